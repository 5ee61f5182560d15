// Bundle: where the show's pictures and sounds are. The folders looked in, in order:
// --resources when given (then only that one); else Resources/ next to the
// executable (a build) and ../share/vespera from it (an install moved as a whole),
// the compiled-in install prefix's share/vespera, then vespera/ in each entry of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share). The resource folder is the
// first of them that holds any of the show's files.
#pragma once

#include <string>
#include <vector>

namespace Platform {

void SetResourceDirectory(const std::string& directory);
std::string ResourceDirectory();

// The folders looked in, in order, each once.
std::vector<std::string> ResourceSearchPath();

// Makes the first folder of the search path that holds any of `files` the resource
// folder. False when none does, with one line in `error` naming every folder
// looked in and --resources.
bool FindResources(const std::vector<std::string>& files, std::string* error);

// Path of resource `name` with extension `type` ("caf"), or "" when there is no such
// file. `type` may be null or empty when `name` already carries its extension.
std::string PathForResource(const char* name, const char* type);

}  // namespace Platform
