// Bundle: where the show's pictures and sounds are. The folder is --resources when
// given, else Resources/ next to the executable (a build), else ../share/vespera
// from the executable (an install).
#pragma once

#include <string>

namespace Platform {

void SetResourceDirectory(const std::string& directory);
std::string ResourceDirectory();

// Path of resource `name` with extension `type` ("caf"), or "" when there is no such
// file. `type` may be null or empty when `name` already carries its extension.
std::string PathForResource(const char* name, const char* type);

}  // namespace Platform
