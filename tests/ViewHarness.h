// A real EAGLView on an offscreen layer of a given size, for tests of the show's
// state and pictures. The view draws frame 0 as it is created.
#pragma once

#include "Classes/EAGLView.h"
#include "HeadlessGL.h"
#include "Platform/GLSurface.h"
#include "Platform/HeadlessSurface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ViewHarness {
 public:
  // `resources`: the folder the view loads its pictures from.
  explicit ViewHarness(const std::string& resources, int width = 320, int height = 480);
  ~ViewHarness();

  bool ok() const { return view != nullptr; }

  // The window (and so the layer) becomes w x h; the view lays itself out again.
  void Resize(int w, int h);
  // The same picture in w x h pixels: the view follows without a frame of its own.
  void ResizeSurface(int w, int h);

  // The last presented frame: RGBA, top row first.
  std::vector<uint8_t> Pixels(int* width = nullptr, int* height = nullptr);

  Platform::Layer layer;
  EAGLView* view = nullptr;

 private:
  Platform::HeadlessSurface surface_;  // the layer's, made after it
};

// A test of a real 320 x 480 view over the build's pictures and sounds (or the folder
// `resources` names), made in SetUp (skipped without GL). A subclass's SetUp calls this
// one first and stops when it skipped or failed.
class RealViewTest : public ::testing::Test {
 protected:
  virtual std::string resources() const { return VESPERA_RESOURCES_DIR; }
  void SetUp() override {
    REQUIRE_GL();
    harness = std::make_unique<ViewHarness>(resources());
    ASSERT_TRUE(harness->ok());
    view = harness->view;
  }

  std::unique_ptr<ViewHarness> harness;
  EAGLView* view = nullptr;
};
