// Console: the view's log lines, one per call, on standard error.
#pragma once

namespace Platform {

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Platform
