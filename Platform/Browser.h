// Browser: opens a web address in the desktop's browser through xdg-open, started
// directly (never through a shell). Failure is ignored, as the caller expects.
#pragma once

namespace Platform {

void OpenURL(const char* url);

}  // namespace Platform
