// The desktop's input as the view receives it: SDL's mouse, finger, wheel and key
// events through the real Input unit into a real view.
#include "HeadlessGL.h"
#include "Platform/Input.h"
#include "ViewHarness.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_GL();
    // A window wider than 2:3: the phone box is 640 x 960 at x = 80.
    harness = std::make_unique<ViewHarness>(std::string(VESPERA_TEST_DATA) + "/white", 800, 960);
    ASSERT_TRUE(harness->ok());
    view = harness->view;
    ASSERT_EQ(harness->layer.phoneBox().x, 80);
    input = std::make_unique<Platform::Input>(view, &harness->layer, /*headless=*/true);
  }

  void Mouse(Uint32 type, int x, int y) {
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    input->HandleEvent(e);
  }

  void Finger(Uint32 type, SDL_FingerID id, float fx, float fy) {
    SDL_Event e = {};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = fx;
    e.tfinger.y = fy;
    e.tfinger.windowID = SDL_GetWindowID(harness->layer.glWindow);
    input->HandleEvent(e);
  }

  std::unique_ptr<ViewHarness> harness;
  EAGLView* view = nullptr;
  std::unique_ptr<Platform::Input> input;
};

TEST_F(InputTest, MouseIsOneFingerInPointsAndAClickLaunchesThere) {
  Mouse(SDL_MOUSEBUTTONDOWN, 80 + 200, 300);  // window pixels: (100, 150) in points
  EXPECT_EQ(view->currentTouches, 1);
  EXPECT_FLOAT_EQ(view->mystartTouchPosition.x, 100);
  EXPECT_FLOAT_EQ(view->mystartTouchPosition.y, 150);
  Mouse(SDL_MOUSEBUTTONUP, 80 + 204, 304);
  EXPECT_EQ(view->currentTouches, 0);
  EXPECT_TRUE(view->userLaunch);
  EXPECT_FLOAT_EQ(view->launch_x, 102);
  EXPECT_FLOAT_EQ(view->launch_y, 152);

  // A drag turns the camera.
  view->userLaunch = false;
  Mouse(SDL_MOUSEBUTTONDOWN, 80 + 400, 300);
  Mouse(SDL_MOUSEMOTION, 80 + 200, 300);
  EXPECT_NE(view->camera_rotation_speed, 0);
  Mouse(SDL_MOUSEBUTTONUP, 80 + 200, 300);
  EXPECT_FALSE(view->userLaunch);
}

TEST_F(InputTest, BesideThePhoneBoxTheMouseTapsAndDragsAtTheBoxsScale) {
  // A click left of the box, beside the bar's height: a tap at negative x, no button.
  Mouse(SDL_MOUSEBUTTONDOWN, 20, 930);
  EXPECT_EQ(view->currentTouches, 1);
  EXPECT_EQ(view->glowy, 0);
  Mouse(SDL_MOUSEBUTTONUP, 20, 930);
  EXPECT_TRUE(view->userLaunch);
  EXPECT_FLOAT_EQ(view->launch_x, -30);
  EXPECT_FLOAT_EQ(view->launch_y, 465);
  EXPECT_TRUE(view->soundOn) << "the sound button stays as it was";

  // A drag that starts beside the box and ends inside it spins the camera.
  view->userLaunch = false;
  Mouse(SDL_MOUSEBUTTONDOWN, 790, 300);
  Mouse(SDL_MOUSEMOTION, 400, 300);
  EXPECT_FLOAT_EQ(view->camera_rotation_speed, (355 - 160) / 30.0f);
  Mouse(SDL_MOUSEBUTTONUP, 400, 300);
  EXPECT_FALSE(view->userLaunch);
  EXPECT_EQ(view->currentTouches, 0);
}

TEST_F(InputTest, FingersAreRealMultiTouchAndSynthesizedMouseEventsAreIgnored) {
  // Two fingers, 40 and then 70 points apart vertically: a spread narrows the view.
  const float x = (80 + 320) / 800.0f;
  Finger(SDL_FINGERDOWN, 1, x, 200 / 960.0f);
  Finger(SDL_FINGERDOWN, 2, x, 280 / 960.0f);
  EXPECT_EQ(view->currentTouches, 2);
  SDL_Event synthesized = {};
  synthesized.type = SDL_MOUSEBUTTONDOWN;
  synthesized.button.which = SDL_TOUCH_MOUSEID;
  synthesized.button.button = SDL_BUTTON_LEFT;
  input->HandleEvent(synthesized);
  EXPECT_EQ(view->currentTouches, 2);

  view->lastdeltay = 40;  // the fingers began 40 points apart
  Finger(SDL_FINGERMOTION, 1, x, 180 / 960.0f);
  Finger(SDL_FINGERMOTION, 2, x, 320 / 960.0f);
  input->BeforeFrame();  // both moves in one set: one spread
  EXPECT_FLOAT_EQ(view->fieldOfView, 70 - 70 / 40.0f);
  EXPECT_EQ(view->lastdeltay, 70);
  EXPECT_EQ(view->camera_rotation_speed, 0);

  Finger(SDL_FINGERUP, 2, x, 320 / 960.0f);
  Finger(SDL_FINGERUP, 1, x, 180 / 960.0f);
  Finger(SDL_FINGERUP, 1, x, 200 / 960.0f);  // an unknown finger lifts nothing
  EXPECT_EQ(view->currentTouches, 0);
}

TEST_F(InputTest, WheelAndPlusMinusPinchAndFocusLossLiftsHeldFingers) {
  SDL_Event wheel = {};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  input->HandleEvent(wheel);  // up spreads the fingers: a closer view
  EXPECT_LT(view->fieldOfView, 70);
  input->PressKey("minus");
  input->PressKey("minus");
  EXPECT_GT(view->fieldOfView, 70 - 70 / 40.0f);
  EXPECT_EQ(view->currentTouches, 0);  // the pinch's fingers never touch down

  Mouse(SDL_MOUSEBUTTONDOWN, 80 + 200, 300);
  Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
  EXPECT_EQ(view->currentTouches, 2);
  input->CancelTouches();
  EXPECT_EQ(view->currentTouches, 0);
}

TEST_F(InputTest, ShortcutsPressTheButtonsAndSpaceLaunchesAtThePointer) {
  input->PressKey("l");
  EXPECT_TRUE(view->lockCamera);
  input->PressKey("t");
  EXPECT_EQ(view->timeOfDay, 12);
  input->PressKey("p");
  EXPECT_TRUE(view->paused);
  input->PressKey("i");
  EXPECT_TRUE(view->splashScreen);
  input->PressKey("i");
  EXPECT_FALSE(view->splashScreen);

  Mouse(SDL_MOUSEMOTION, 80 + 100, 200);  // (50, 100) in points
  input->PressKey("space");
  EXPECT_TRUE(view->userLaunch);
  EXPECT_FLOAT_EQ(view->launch_x, 50);
  EXPECT_FLOAT_EQ(view->launch_y, 100);
  // Over the button bar the pointer would press a button: Space launches at the centre.
  view->userLaunch = false;
  Mouse(SDL_MOUSEMOTION, 80 + 100, 930);
  input->PressKey("space");
  EXPECT_TRUE(view->userLaunch);
  EXPECT_FLOAT_EQ(view->launch_x, 160);
  EXPECT_FLOAT_EQ(view->launch_y, 240);
}

}  // namespace
