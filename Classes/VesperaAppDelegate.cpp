/*
 * Keeps the view's frame timer at 60 frames a second while active and 5 while inactive. glView
 * must be set before launching finishes.
 */
#include "Classes/VesperaAppDelegate.h"

#include "Classes/EAGLView.h"
#include "Platform/Console.h"

VesperaAppDelegate::~VesperaAppDelegate() {
  // The timer stops while the view still exists; deleting the window deletes it.
  if (glView) glView->stopAnimation();
  setWindow(nullptr);  // releases the window, and with it the view
  glView = nullptr;
}

void VesperaAppDelegate::applicationDidFinishLaunching() {
  Platform::SetStatusBarHidden(true);
  glView->setAnimationInterval(1.0 / 60.0);
  glView->startAnimation();
}

void VesperaAppDelegate::applicationWillResignActive() {
  Platform::Log("applicationWillResignActive:");
  glView->setAnimationInterval(0.2);
}

void VesperaAppDelegate::applicationDidBecomeActive() {
  Platform::Log("applicationDidBecomeActive:");
  glView->setAnimationInterval(1.0 / 60.0);
}

void VesperaAppDelegate::setWindow(Platform::Window* newWindow) {
  // Setting the current window again must not delete it.
  if (newWindow == window) return;
  delete window;
  window = newWindow;
}
