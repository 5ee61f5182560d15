// The command line of the desktop show.
#pragma once

#include "Platform/Application.h"

#include <string>

namespace Platform {

enum class CommandLineResult { Run, Help, Version, Error };

// Parses argv into `options`. On Error, `error` holds a one-line reason.
CommandLineResult ParseCommandLine(int argc, const char* const* argv, Options* options, std::string* error);

const char* UsageText();

}  // namespace Platform
