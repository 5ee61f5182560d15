// The command line: one table of the options makes both the parser and the usage.
#pragma once

#include "Run/Options.h"

#include <string>

namespace Harness {

enum class CommandLineResult { Run, Help, Version, Error };

// Parses argv into `options`. On Error, `error` holds a one-line reason.
CommandLineResult ParseCommandLine(int argc, const char* const* argv, Options* options, std::string* error);

// An X window id as screensaver daemons write it: decimal or 0x hex, not zero.
bool ParseWindowId(const std::string& text, unsigned long* id);

// The screensaver daemon's window (`xscreensaverWindow`, the value of
// XSCREENSAVER_WINDOW, null when unset) stands for --window-id unless the command line
// names a window or runs headless; with --root it is the virtual root (windowId, root
// kept) when it is a window id. Any target turns screensaver mode on. False, with a
// one-line reason, for a value that is no window id (without --root) or a target with
// --headless.
bool ApplyScreensaverTarget(const char* xscreensaverWindow, Options* options, std::string* error);

const char* UsageText();

}  // namespace Harness
