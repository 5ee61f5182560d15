/*
 * Sets the resource directory and virtual clock before creating the view, which stays null without
 * a working surface.
 */
#include "BenchView.h"

#include "Platform/Bundle.h"
#include "Platform/Clock.h"

BenchView::BenchView(int scale) : surface(&layer, 320 * scale, 480 * scale) {
  if (!surface.ok()) return;
  Platform::SetResourceDirectory(VESPERA_RESOURCES_DIR);
  Platform::UseVirtualClock();
  view = EAGLView::initWithCoder(&layer);
}

BenchView::~BenchView() { delete view; }
