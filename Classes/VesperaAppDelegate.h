// The application delegate: starts the frame timer when launching has finished and
// slows it while the application is inactive.
#pragma once

#include "Platform/Application.h"

class EAGLView;

class VesperaAppDelegate : public Platform::ApplicationDelegate {
 public:
  ~VesperaAppDelegate() override;  // dealloc

  void applicationDidFinishLaunching() override;
  void applicationWillResignActive() override;
  void applicationDidBecomeActive() override;

  Platform::Window* getWindow() const { return window; }
  void setWindow(Platform::Window* newWindow);

  EAGLView* glView = nullptr;
};
