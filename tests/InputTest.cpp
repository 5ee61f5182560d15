// The desktop's input as the view receives it: SDL's mouse, finger, wheel and key
// events through the real Input unit into a real view.
#include "HeadlessGL.h"
#include "Platform/Input.h"
#include "Platform/desktop/InputEvents.h"
#include "Platform/desktop/Window.h"
#include "ProgramRunner.h"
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
    Platform::HandleInputEvent(input.get(), e);
  }

  void Finger(Uint32 type, SDL_FingerID id, float fx, float fy) {
    SDL_Event e = {};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = fx;
    e.tfinger.y = fy;
    e.tfinger.windowID = SDL_GetWindowID(harness->layer.backend()->glWindow);
    Platform::HandleInputEvent(input.get(), e);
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
  Platform::HandleInputEvent(input.get(), synthesized);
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
  Platform::HandleInputEvent(input.get(), wheel);  // up spreads the fingers: a closer view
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

// Each wheel notch moves the field of view its way from the first one on: from the
// start (the view's last two-finger distance is 0) and right after a real pinch
// (which leaves its own last distance behind, here 140 points).
TEST_F(InputTest, EveryWheelNotchZoomsItsWayFromTheFirst) {
  struct Case {
    bool afterRealPinch;
    int notch;  // +1 up (closer), -1 down (wider)
  };
  const Case cases[] = {{false, -1}, {false, 1}, {true, -1}, {true, 1}};
  const float x = (80 + 320) / 800.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.afterRealPinch << " " << c.notch);
    view->fieldOfView = 70;
    view->lastdeltay = 0;
    if (c.afterRealPinch) {
      Finger(SDL_FINGERDOWN, 1, x, 200 / 960.0f);
      Finger(SDL_FINGERDOWN, 2, x, 280 / 960.0f);
      Finger(SDL_FINGERMOTION, 2, x, 480 / 960.0f);
      input->BeforeFrame();
      Finger(SDL_FINGERUP, 1, x, 200 / 960.0f);
      Finger(SDL_FINGERUP, 2, x, 480 / 960.0f);
    }
    const float lastReal = view->lastdeltay;
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = c.notch;
    for (int step = 0; step < 3; ++step) {
      const float before = view->fieldOfView;
      Platform::HandleInputEvent(input.get(), wheel);
      EXPECT_FLOAT_EQ(view->fieldOfView, before + before / (c.notch > 0 ? -40 : 40)) << step;
    }
    // The real gesture's last distance is left as it was for the next real move.
    EXPECT_EQ(view->lastdeltay, lastReal);
  }
}

// An arrow key held and released tilts the device and brings it back: the pitch
// and roll return to level, as the show takes the first sample's pitch as level.
TEST_F(InputTest, AnArrowKeyPressAndReleaseReturnsTheCameraToLevel) {
  struct Case {
    SDL_Keycode key;
    SDL_Scancode scancode;
    int rollSign, pitchSign;  // of cameraRotX and cameraRotY while held
  };
  const Case cases[] = {{SDLK_UP, SDL_SCANCODE_UP, 0, 1},
                        {SDLK_DOWN, SDL_SCANCODE_DOWN, 0, -1},
                        {SDLK_LEFT, SDL_SCANCODE_LEFT, -1, 0},
                        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 1, 0}};
  // SDL keeps the held keys in its own table, which only a window's key events
  // write; the test writes it as they would.
  Uint8* held = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
  auto sign = [](float v) { return v > 0.5f ? 1 : v < -0.5f ? -1 : 0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    input.reset();
    harness.reset();
    harness = std::make_unique<ViewHarness>(std::string(VESPERA_TEST_DATA) + "/white");
    ASSERT_TRUE(harness->ok());
    view = harness->view;
    input = std::make_unique<Platform::Input>(view, &harness->layer, /*headless=*/true);
    SDL_Event press = {};
    press.type = SDL_KEYDOWN;
    press.key.keysym.sym = c.key;
    press.key.keysym.scancode = c.scancode;
    Platform::HandleInputEvent(input.get(), press);
    held[c.scancode] = 1;
    for (int frame = 0; frame < 30; ++frame) {
      input->BeforeFrame();
      view->drawView();
    }
    EXPECT_EQ(sign(view->cameraRotX), c.rollSign);
    EXPECT_EQ(sign(view->cameraRotY), c.pitchSign);
    held[c.scancode] = 0;
    for (int frame = 0; frame < 400; ++frame) {
      input->BeforeFrame();
      view->drawView();
    }
    EXPECT_NEAR(view->cameraRotX, 0, 0.01);
    EXPECT_NEAR(view->cameraRotY, 0, 0.01);
  }
}

// Through the program: "key minus" and "key plus" move the traced field of view
// step by step their way, from the first press and after a real two-finger spread.
TEST(InputProgramTest, ZoomKeysStepTheFieldOfViewTheirWay) {
  const std::string realSpread =
      "5 down 160 100 0\n5 down 160 200 1\n6 move 160 75 0\n6 move 160 225 1\n7 up 160 75 0\n7 up 160 225 1\n";
  struct Case {
    std::string before;
    const char* key;
    double factor;  // of each press
  };
  const Case cases[] = {
      {"", "minus", 1 + 1 / 40.0}, {"", "plus", 1 - 1 / 40.0},
      {realSpread, "minus", 1 + 1 / 40.0}, {realSpread, "plus", 1 - 1 / 40.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << (c.before.empty() ? "" : " after a real spread"));
    const std::string key = std::string(" key ") + c.key + "\n";
    const std::vector<std::string> trace = TraceOf(c.before + "10" + key + "11" + key + "12" + key, 12);
    ASSERT_EQ(trace.size(), 13u);
    for (int frame = 10; frame <= 12; ++frame) {
      const double before = Number(trace[frame - 1], "fieldOfView");
      EXPECT_NEAR(Number(trace[frame], "fieldOfView"), before * c.factor, 1e-3) << frame;
    }
  }
}

TEST_F(InputTest, GTogglesTheLitSkyKTheShellsAndShiftFStartsAFinale) {
  struct Case {
    SDL_Keycode key;
    Uint16 mod;
    bool litSky;
    bool finale;
    const char* shells;
  };
  // In order: each case sees what the ones before it did.
  const Case cases[] = {
      {SDLK_f, KMOD_NONE, false, false, "classic"},   // plain F: nothing
      {SDLK_g, KMOD_NONE, true, false, "classic"},    // G: on
      {SDLK_k, KMOD_NONE, true, false, "grand"},      // K: a real show's shells
      {SDLK_f, KMOD_LSHIFT, true, true, "grand"},     // Shift+F: a finale now
      {SDLK_g, KMOD_RSHIFT, false, true, "grand"},    // Shift+G is G: off again
      {SDLK_k, KMOD_LSHIFT, false, true, "classic"},  // Shift+K is K: the phone's five again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << SDL_GetKeyName(c.key) << " mod " << c.mod);
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = c.key;
    e.key.keysym.mod = c.mod;
    Platform::HandleInputEvent(input.get(), e);
    EXPECT_EQ(view->litSky, c.litSky);
    EXPECT_EQ(view->finaleLaunches >= 0, c.finale);
    EXPECT_EQ(view->showOptions.shells.name, c.shells);
    EXPECT_EQ(view->showOptions.shells.classic, c.shells == std::string("classic"));
  }
  // A held key repeats nothing.
  SDL_Event held = {};
  held.type = SDL_KEYDOWN;
  held.key.keysym.sym = SDLK_g;
  held.key.repeat = 1;
  Platform::HandleInputEvent(input.get(), held);
  EXPECT_FALSE(view->litSky);
  held.key.keysym.sym = SDLK_k;
  Platform::HandleInputEvent(input.get(), held);
  EXPECT_TRUE(view->showOptions.shells.classic);

  // A list of kinds gives way to the phone show's five, not to the whole catalogue.
  std::string error;
  ASSERT_TRUE(ParseShellSet("willow,heart", &view->showOptions.shells, &error)) << error;
  SDL_Event k = {};
  k.type = SDL_KEYDOWN;
  k.key.keysym.sym = SDLK_k;
  Platform::HandleInputEvent(input.get(), k);
  EXPECT_TRUE(view->showOptions.shells.classic);
  EXPECT_TRUE(view->showOptions.shells.kinds.empty());
  EXPECT_EQ(view->showOptions.shells.name, "classic");
}

}  // namespace
