// Console in a browser: the view's log lines go to the browser's console as plain
// log lines (standard error would make them errors there).
#include "Platform/Console.h"

#include <emscripten/emscripten.h>

#include <cstdarg>
#include <cstdio>

namespace Platform {

void Log(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  emscripten_log(EM_LOG_CONSOLE, "%s", line);
}

}  // namespace Platform
