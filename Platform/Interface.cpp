/*
 * A failed load passes its reason through one shared string: SetLastGraphicsError stores it, and
 * MakeInterface prints it when the loader returns no delegate.
 */
#include "Platform/Interface.h"

#include <cstdio>
#include <string>

namespace Platform {
namespace {

std::string graphicsError;  // what the last loader found missing

}  // namespace

void SetLastGraphicsError(const std::string& error) { graphicsError = error; }

View* MakeInterface(const MainInterfaceLoader& load, Layer* layer, std::unique_ptr<ApplicationDelegate>* delegate) {
  // Cleared first, or a reason left by an earlier load could be printed for this one.
  graphicsError.clear();
  delegate->reset(load(layer));
  if (!*delegate) {
    std::fprintf(stderr, "vespera: cannot draw: no %s\n",
                 graphicsError.empty() ? "usable OpenGL ES 1.1 surface" : graphicsError.c_str());
    return nullptr;
  }
  View* view = (*delegate)->window ? (*delegate)->window->contentView : nullptr;
  if (view == nullptr) std::fprintf(stderr, "vespera: the interface has no view\n");
  return view;
}

}  // namespace Platform
