// The view on real GL ES 1.1: its starting state, the frame's clock and camera, the
// projection and the tinted ground quad as pixels.
#include "Classes/EAGLView.h"
#include "Classes/Stars.h"
#include "HeadlessGL.h"
#include "Platform/Accelerometer.h"
#include "Platform/Clock.h"
#include "ViewHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const std::string kWhiteBackdrop = std::string(VESPERA_TEST_DATA) + "/white";

class EAGLViewTest : public RealViewTest {
 protected:
  std::string resources() const override { return kWhiteBackdrop; }
};

TEST_F(EAGLViewTest, StartsEmptyWithTheOverlayAndHelpShowingAndNoSplashScreen) {
  // Frame 0 has been drawn: one fade step has run.
  EXPECT_FLOAT_EQ(view->uiAlpha, 1.65f - 0.002f);
  EXPECT_FLOAT_EQ(view->uiFadeSpeed, 0.002f);
  EXPECT_FALSE(view->splashScreen);
  EXPECT_EQ(view->splashScreenAlpha, 0);
  EXPECT_FLOAT_EQ(view->splashScreenFadeSpeed, 0.009f);
  EXPECT_TRUE(view->displayInitialHelp);

  EXPECT_EQ(view->timeOfDay, 9);
  EXPECT_EQ(view->launch_x, 160);
  EXPECT_EQ(view->launch_y, 240);
  EXPECT_FALSE(view->userLaunch);
  EXPECT_TRUE(view->soundOn);
  EXPECT_FALSE(view->lockCamera);
  EXPECT_FALSE(view->paused);
  EXPECT_EQ(view->fieldOfView, 70);
  EXPECT_EQ(view->zoom, 1.0f);
  EXPECT_EQ(view->camera_rotation, 0);
  EXPECT_EQ(view->camera_rotation_speed, 0);
  EXPECT_EQ(view->camera_rotation_speed_y, 0);
  EXPECT_EQ(view->cameraOffY, 0);
  EXPECT_EQ(view->cameraRotX, 0);
  EXPECT_EQ(view->cameraRotY, 0);
  EXPECT_FALSE(view->accelerometerOK);
  EXPECT_EQ(view->glowy, 0);
  EXPECT_EQ(view->currentTouches, 0);
  EXPECT_EQ(view->accelerometerOffset, 0);
  EXPECT_TRUE(view->multipleTouchEnabled);

  EXPECT_EQ(view->currentCount, 0);
  EXPECT_EQ(view->nextFirework, 0);
  for (Firework* slot : view->myFireworks) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(view->nextInterval, static_cast<int>(800000000.0 + 15.0));
  EXPECT_EQ(view->newTime, 800000000.0);
  EXPECT_EQ(view->dTime, 0);

  ASSERT_NE(view->myStars, nullptr);
  EXPECT_EQ(view->myStars->timeOfDay, 9);
  EXPECT_EQ(Platform::Accelerometer::Shared().delegate, view);
  EXPECT_DOUBLE_EQ(Platform::Accelerometer::Shared().updateInterval, 1.0 / 60.0);
  EXPECT_DOUBLE_EQ(view->animationInterval, 1.0 / 60.0);
  EXPECT_EQ(view->animationTimer, nullptr);  // the delegate starts it

  EXPECT_EQ(view->backingWidth, 320);
  EXPECT_EQ(view->backingHeight, 480);
}

TEST(EAGLViewPicturesTest, MissingPicturesLeaveTheirTextureSlotsAtZeroAndTheShowGoesOn) {
  REQUIRE_GL();
  ViewHarness harness(VESPERA_TEST_DATA);  // a folder of test pictures, none of the show's
  ASSERT_TRUE(harness.ok());
  for (int slot = 0; slot < kTextureSlots; ++slot) EXPECT_EQ(harness.view->spriteTexture[slot], 0u) << slot;
  harness.view->drawView();
  EXPECT_EQ(harness.view->backingWidth, 320);
}

TEST_F(EAGLViewTest, ClockAdvancesOnlyWhileNeitherPausedNorUnderTheSplashScreen) {
  Platform::AdvanceVirtualClock(1.0 / 60.0);
  view->drawView();
  EXPECT_NEAR(view->dTime, 1.0 / 60.0, 1e-6);
  EXPECT_DOUBLE_EQ(view->newTime, 800000000.0 + 1.0 / 60.0);

  view->paused = true;
  const double before = view->newTime;
  Platform::AdvanceVirtualClock(5.0);
  view->drawView();
  EXPECT_EQ(view->dTime, 0);
  EXPECT_EQ(view->newTime, before);
  EXPECT_EQ(view->lastFrameTime, 800000000.0);

  // A shown splash screen (fade 0) also holds the clock; a fading one that drops
  // below 0 clears itself and lets this very frame advance.
  view->paused = false;
  view->splashScreen = true;
  view->splashScreenAlpha = 0.85f;
  view->splashScreenFadeSpeed = 0;
  view->drawView();
  EXPECT_EQ(view->dTime, 0);
  view->splashScreenAlpha = 0.005f;
  view->splashScreenFadeSpeed = 0.009f;
  view->drawView();
  EXPECT_FALSE(view->splashScreen);
  EXPECT_NEAR(view->dTime, 5.0, 1e-6);
}

TEST_F(EAGLViewTest, CameraMomentumDecaysPerFrameAndAnglesStayInTheirRanges) {
  view->camera_rotation_speed = 4;
  view->camera_rotation_speed_y = 2;
  view->drawView();
  EXPECT_FLOAT_EQ(view->camera_rotation, 4);
  EXPECT_FLOAT_EQ(view->cameraOffY, 2);
  EXPECT_FLOAT_EQ(view->cameraRotY, 2);
  EXPECT_FLOAT_EQ(view->camera_rotation_speed, 4 * 0.975f);
  EXPECT_FLOAT_EQ(view->camera_rotation_speed_y, 2 * 0.975f);

  struct Case {
    float offY, speedY;
    double tiltZ;
    float expectOffY;
  };
  const Case cases[] = {
      {89, 5, 0, 90},       // the offset clamps at 90
      {-59, -5, 0, -60},    // the offset clamps at -60, the pitch at -5
      {0, 0, 2.0, 0},       // tilt alone pushes the pitch past 90
      {-10, 0, 0.05, -10},  // 5.4 - 10: inside the range
      {-10, 0, -0.05, -10}, // -5.4 - 10: clamped to -5
  };
  for (const Case& c : cases) {
    view->cameraOffY = c.offY;
    view->camera_rotation_speed_y = c.speedY;
    view->_accelerometer[2] = c.tiltZ;
    view->drawView();
    const float pitch = static_cast<float>(90.0 * c.tiltZ * 1.2 + c.expectOffY);
    EXPECT_FLOAT_EQ(view->cameraOffY, c.expectOffY);
    EXPECT_FLOAT_EQ(view->cameraRotY, std::max(-5.0f, std::min(90.0f, pitch)));
  }

  // Locked: speeds are forced to 0 at once and the angles keep their values.
  view->_accelerometer[0] = 0.5;
  view->lockCamera = true;
  view->camera_rotation_speed = 10;
  view->camera_rotation_speed_y = 10;
  const float yaw = view->camera_rotation, roll = view->cameraRotX, offY = view->cameraOffY;
  view->drawView();
  EXPECT_EQ(view->camera_rotation_speed, 0);
  EXPECT_EQ(view->camera_rotation_speed_y, 0);
  EXPECT_EQ(view->camera_rotation, yaw);
  EXPECT_EQ(view->cameraRotX, roll);
  EXPECT_EQ(view->cameraOffY, offY);
  // The pitch is clamped even while locked.
  view->cameraRotY = -30;
  view->drawView();
  EXPECT_EQ(view->cameraRotY, -5);
}

// The first row from the top, in the middle column, where the backdrop begins.
int GroundTopRow(const std::vector<uint8_t>& pixels, int width, int height) {
  auto ground = [&](int y) { return pixels[(y * width + width / 2) * 4 + 2] > 60; };
  for (int y = 0; y + 4 < height; ++y)
    if (ground(y) && ground(y + 1) && ground(y + 2) && ground(y + 3) && ground(y + 4)) return y;
  return height;
}

TEST_F(EAGLViewTest, ProjectionFollowsTheFieldOfViewAndTheSurfaceSize) {
  struct Case {
    int windowW, windowH;
    Platform::PixelRect box;
    float fieldOfView;
  };
  const Case cases[] = {
      {320, 480, {0, 0, 320, 480}, 70},
      {320, 480, {0, 0, 320, 480}, 40},
      {320, 480, {0, 0, 320, 480}, 90},
      {640, 960, {0, 0, 640, 960}, 90},
      {800, 600, {200, 0, 400, 600}, 70},   // wider: the scene fills the window, the box is centred
      {320, 960, {0, 240, 320, 480}, 70},   // taller
      {1280, 320, {534, 1, 212, 318}, 70},  // 4:1; the box's scale need not be whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.windowW << "x" << c.windowH << " at " << c.fieldOfView);
    harness->Resize(c.windowW, c.windowH);
    EXPECT_EQ(view->backingWidth, c.windowW);
    EXPECT_EQ(view->backingHeight, c.windowH);
    EXPECT_EQ(view->phoneBox, c.box);
    view->fieldOfView = c.fieldOfView;
    view->drawView();
    int w = 0, h = 0;
    const std::vector<uint8_t> pixels = harness->Pixels(&w, &h);
    ASSERT_EQ(w, c.windowW);
    ASSERT_EQ(h, c.windowH);
    // The backdrop's top edge lies 700 above eye level at depth 1000; the box's
    // frustum half-height there is 1000 tan(fov / 2) times the box's height over
    // width, and eye level is the box's middle row.
    const Platform::PixelRect& box = c.box;
    const double halfHeight = 1000 * std::tan(c.fieldOfView / 180.0 * M_PI / 2) * box.height / box.width;
    const double expected = std::max(0.0, box.y + box.height / 2.0 - 700 / halfHeight * box.height / 2.0);
    EXPECT_NEAR(GroundTopRow(pixels, w, h), expected, 2);
  }
}

// A frame-time controller's change of pixels: the view takes the new size with no
// frame of its own (a new layout draws one: the overlay fades a step, a launch
// waiting for the frame goes), and the next frame draws the same picture in it.
TEST_F(EAGLViewTest, ASurfaceResizedDrawsNoFrameOfItsOwn) {
  view->userLaunch = true;
  const float alpha = view->uiAlpha;
  harness->ResizeSurface(640, 960);
  EXPECT_EQ(view->backingWidth, 640);
  EXPECT_EQ(view->backingHeight, 960);
  EXPECT_EQ(view->phoneBox, (Platform::PixelRect{0, 0, 640, 960}));
  EXPECT_EQ(view->uiAlpha, alpha);
  EXPECT_TRUE(view->userLaunch);
  view->userLaunch = false;
  view->drawView();
  int w = 0, h = 0;
  const std::vector<uint8_t> fine = harness->Pixels(&w, &h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 960);
  harness->ResizeSurface(320, 480);
  view->drawView();
  const std::vector<uint8_t> coarse = harness->Pixels(&w, &h);
  ASSERT_EQ(w, 320);
  // The same picture: each coarse pixel near the mean of the four fine ones it covers,
  // away from the edges of things (the stars are single pixels at any size).
  long near = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 320; ++x) {
      int mean = 0;
      for (int i = 0; i < 4; ++i) mean += fine[((2 * y + i / 2) * 640 + 2 * x + i % 2) * 4 + 2];
      near += std::abs(mean / 4 - coarse[(y * 320 + x) * 4 + 2]) < 24;
    }
  EXPECT_GT(near, 320 * 480 * 9 / 10);
  // A layout does draw a frame.
  harness->Resize(640, 960);
  EXPECT_LT(view->uiAlpha, alpha);
}

TEST_F(EAGLViewTest, GroundQuadIsTintedByTheTimeOfDay) {
  struct Case {
    int timeOfDay;
    testgl::RGBA tint;
  };
  // A white backdrop shows the tint itself: 0.3 * 255 = 76.5, and so on.
  const Case cases[] = {{7, {77, 38, 26, 255}}, {9, {51, 51, 102, 255}}, {12, {13, 13, 20, 255}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeOfDay);
    view->timeOfDay = c.timeOfDay;
    view->drawView();
    int w = 0;
    const std::vector<uint8_t> pixels = harness->Pixels(&w);
    const testgl::RGBA ground = testgl::MedianAround(pixels, w, 160, 400);
    EXPECT_NEAR(ground.r, c.tint.r, 1);
    EXPECT_NEAR(ground.g, c.tint.g, 1);
    EXPECT_NEAR(ground.b, c.tint.b, 1);
    // Above the ground's top edge the sky is black.
    const testgl::RGBA sky = testgl::MedianAround(pixels, w, 160, 30);
    EXPECT_EQ(sky.r + sky.g + sky.b, 0);
  }
}

TEST_F(EAGLViewTest, FrameLeavesTheModelViewMatrixAsItFoundIt) {
  view->camera_rotation = 33;
  view->_accelerometer[0] = 0.3;
  view->drawView();
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

}  // namespace

namespace {

// The cached ground layer against the ground drawn afresh, with the show's own
// backdrop, through changes of everything the ground depends on: each change must
// reach the picture at once, and a copied layer must equal the drawn quad exactly.
// The help picture, which goes into the layer while it holds steady and comes from a
// layer of its own while it fades, must give the pixels it gives drawn over the
// finished scene, at every size, also once it is gone.
TEST(EAGLViewGroundTest, CachedGroundGivesTheDrawnGroundsPixelsThroughEveryChange) {
  REQUIRE_GL();
  struct Step {
    const char* name;
    int timeOfDay;
    double roll;  // accelerometer x
    float offY;
    float fieldOfView;
    int w, h;
    float uiAlpha;  // the help picture's opacity, clamped to 1
    bool help;
  };
  const Step steps[] = {
      {"start", 9, 0, 0, 70, 320, 480, 1.65f, true},
      {"again, from the layer", 9, 0, 0, 70, 320, 480, 1.65f, true},
      {"morning", 7, 0, 0, 70, 320, 480, 1.65f, true},
      {"noon", 12, 0, 0, 70, 320, 480, 1.65f, true},
      {"rolled", 12, 0.3, 0, 70, 320, 480, 1.65f, true},
      {"pitched", 12, 0.3, 40, 70, 320, 480, 1.65f, true},
      {"zoomed", 12, 0.3, 40, 45, 320, 480, 1.65f, true},
      {"fading at 1x", 12, 0.3, 40, 45, 320, 480, 0.5f, true},
      {"fading on at 1x", 12, 0.3, 40, 45, 320, 480, 0.25f, true},
      {"resized", 9, -0.2, 20, 45, 640, 960, 1.65f, true},
      {"fading", 9, -0.2, 20, 45, 640, 960, 0.7f, true},
      {"held at the faded opacity", 9, -0.2, 20, 45, 640, 960, 0.7f, true},
      {"fading on", 9, -0.2, 20, 45, 640, 960, 0.3f, true},
      {"faded out", 9, -0.2, 20, 45, 640, 960, 0, true},
      {"resized again, odd", 9, -0.2, 20, 45, 301, 455, 1.65f, true},
      {"held, odd", 9, -0.2, 20, 45, 301, 455, 1.65f, true},
      {"fading, odd", 9, -0.2, 20, 45, 301, 455, 0.9f, true},
      {"fading on, odd", 9, -0.2, 20, 45, 301, 455, 0.05f, true},
      {"help gone", 9, -0.2, 20, 45, 301, 455, 1.65f, false},
      {"unknown time of day", 8, 0, 0, 70, 301, 455, 1.65f, false},
  };
  ViewHarness harness(VESPERA_RESOURCES_DIR);
  ASSERT_TRUE(harness.ok());
  EAGLView* view = harness.view;
  view->uiFadeSpeed = 0;  // the same overlay frame after frame
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (view->backingWidth != s.w || view->backingHeight != s.h) harness.Resize(s.w, s.h);
    view->timeOfDay = s.timeOfDay;
    view->_accelerometer[0] = s.roll;
    view->cameraOffY = s.offY;
    view->fieldOfView = s.fieldOfView;
    view->uiAlpha = s.uiAlpha;
    view->displayInitialHelp = s.help;
    view->cacheLayers = true;
    view->drawView();
    const bool baked = view->helpInGroundLayer;
    const bool helpLayer = view->helpLayer.framebuffer != 0;
    const std::vector<uint8_t> cached = harness.Pixels();
    view->cacheLayers = false;
    view->drawView();
    const std::vector<uint8_t> drawn = harness.Pixels();
    ASSERT_EQ(cached.size(), drawn.size());
    size_t differing = 0;
    for (size_t i = 0; i < cached.size(); ++i) differing += cached[i] != drawn[i];
    EXPECT_EQ(differing, 0u);
    // A steady picture comes with the layer; a fading one is drawn over the scene.
    const float before = &s == steps ? 1.65f : (&s - 1)->uiAlpha;  // frame 0 is drawn at 1.65
    const bool steady = s.help && s.uiAlpha > 0 && s.uiAlpha == before;
    EXPECT_EQ(baked, steady);
    // A fading one comes from its own layer, which goes with the picture.
    if (s.help && s.uiAlpha > 0 && !steady) {
      EXPECT_TRUE(helpLayer);
    }
    if (!s.help) {
      EXPECT_FALSE(helpLayer);
    }
  }
}

}  // namespace
