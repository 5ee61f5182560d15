/*
 * Formats printf-style messages straight to stderr, ending each with a newline.
 */
#include "Platform/Console.h"

#include <cstdarg>
#include <cstdio>

namespace Platform {

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

}  // namespace Platform
