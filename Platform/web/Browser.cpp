// Browser link in a web page: the address opens in a new tab. Called from a touch's
// handler, so the browser counts it as the user's own and lets it through.
#include "Platform/Browser.h"

#include <emscripten.h>

namespace Platform {

void OpenURL(const char* url) {
  EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, url);
}

}  // namespace Platform
