// The overlay end to end (the real program through scripts, traces and pictures)
// and, where the picture's details matter, a real view in this process.
#include "Classes/EAGLView.h"
#include "HeadlessGL.h"
#include "Platform/Image.h"
#include "ProgramRunner.h"
#include "ViewHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>

namespace {

const std::string kOutput = VESPERA_TEST_OUTPUT;

std::string Press(long frame, float x, float y) {
  return std::to_string(frame) + " down " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(frame + 1) + " up " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

TEST(OverlayTest, EveryHitAreaBoundLiesOutsideTheButtons) {
  struct Case {
    float x, y;
    int button;
  };
  const Case cases[] = {
      {16, 460, 1}, {47.9f, 460, 1}, {48, 460, 0},    {68, 460, 0},  {68.1f, 460, 2}, {120, 460, 0},
      {128, 460, 0}, {160, 460, 3},  {192, 460, 0},  {200, 460, 0}, {232, 460, 4},   {264, 460, 0},
      {272, 460, 0}, {272.1f, 460, 5}, {16, 448, 0}, {16, 448.1f, 1}, {160, 479, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(EAGLView::buttonAt(c.x, c.y), c.button);
  }
  // Through the program: a press on a bound lights nothing and toggles nothing, but
  // brings the overlay back; a press on a button lights it until the release.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const std::vector<std::string> trace = TraceOf(Press(20, c.x, c.y), 22);
    EXPECT_EQ(Number(trace[20], "glowy"), c.button);
    EXPECT_NEAR(Number(trace[20], "uiAlpha"), c.y > 448 ? 1.65 - 0.003 : 1.65 - 21 * 0.002, 1e-4);
    EXPECT_EQ(Number(trace[21], "glowy"), 0);
    const bool toggled = Flag(trace[21], "soundOn") != true || Flag(trace[21], "lockCamera") ||
                         Number(trace[21], "timeOfDay") != 9 || Flag(trace[21], "paused") ||
                         Flag(trace[21], "splashScreen");
    EXPECT_EQ(toggled, c.button != 0);
  }
}

TEST(OverlayTest, TheClickIsSilentWhenSoundGoesOffAndHeardWhenItComesOn) {
  const std::vector<std::string> trace = TraceOf("10 key s\n20 key s\n30 key l\n", 31);
  EXPECT_FALSE(Flag(trace[10], "soundOn"));
  const auto off = Sounds(trace[10]);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0], (std::vector<double>{10, 0, 1}));  // the master volume fell before the click
  EXPECT_TRUE(Flag(trace[20], "soundOn"));
  const auto on = Sounds(trace[20]);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0], (std::vector<double>{10, 0.5, 1}));
  EXPECT_EQ(Sounds(trace[30]).size(), 1u);  // every button clicks
  EXPECT_TRUE(Sounds(trace[11]).empty());
}

TEST(OverlayTest, TimeOfDayCyclesTwelveSevenNine) {
  const std::vector<std::string> trace = TraceOf("10 key t\n20 key t\n30 key t\n", 31);
  EXPECT_EQ(Number(trace[10], "timeOfDay"), 12);
  EXPECT_EQ(Number(trace[20], "timeOfDay"), 7);
  EXPECT_EQ(Number(trace[30], "timeOfDay"), 9);
}

// The sum of the sky's brightness above the backdrop: the stars.
long SkyBrightness(const Platform::Image& image) {
  long sum = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c) sum += image.pixels[(y * image.width + x) * 4 + c];
  return sum;
}

TEST(OverlayTest, TimeOfDaySetsTheBackdropColourAndTheStarsBrightness) {
  struct Case {
    int presses;
    int timeOfDay;
    int r, g, b;  // the tint of a white backdrop
  };
  const Case cases[] = {{0, 9, 51, 51, 102}, {1, 12, 13, 13, 20}, {2, 7, 77, 38, 26}};
  long sky[3] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeOfDay);
    std::string script = "5 tap 10 10\n";  // any touch takes the help picture away
    for (int i = 0; i < c.presses; ++i) script += std::to_string(10 + 5 * i) + " key t\n";
    for (const char* resources : {"white", ""}) {
      const std::string shot = kOutput + "/time-" + std::to_string(c.timeOfDay) + resources + ".png";
      WriteFile(kOutput + "/time.txt", script);
      const std::string folder = *resources ? " --resources " VESPERA_TEST_DATA "/white" : "";
      ASSERT_EQ(Vespera("--headless --seed 4 --frames 30 --script " + kOutput + "/time.txt --screenshot " + shot +
                        folder).status, 0);
      Platform::Image image;
      std::string error;
      ASSERT_TRUE(Platform::DecodePNGFile(shot, &image, &error)) << error;
      if (*resources) {
        const uint8_t* ground = &image.pixels[(400 * image.width + 160) * 4];
        EXPECT_NEAR(ground[0], c.r, 2);
        EXPECT_NEAR(ground[1], c.g, 2);
        EXPECT_NEAR(ground[2], c.b, 2);
      } else {
        sky[c.presses] = SkyBrightness(image);
      }
    }
  }
  // Stars shine at 0.5, 0.6 and 0.7 for 7, 9 and 12 (a chained term carries it on).
  EXPECT_GT(sky[1], sky[0] * 1.08);  // 12 over 9
  EXPECT_LT(sky[2], sky[0] * 0.92);  // 7 under 9
}

TEST(OverlayTest, PauseAndResumeLeaveNoJumpInTheFireworks) {
  const std::vector<std::string> trace = TraceOf("2 tap 160 240\n30 key p\n200 key p\n", 230);
  ASSERT_EQ(Fireworks(trace[29]).size(), 1u);
  EXPECT_TRUE(Flag(trace[30], "paused"));
  const double frozen = FireworkNumber(Fireworks(trace[30])[0], "time");
  for (int frame = 30; frame < 200; ++frame) {
    EXPECT_EQ(Number(trace[frame], "dTime"), 0);
    EXPECT_EQ(FireworkNumber(Fireworks(trace[frame])[0], "time"), frozen);
  }
  EXPECT_FALSE(Flag(trace[200], "paused"));
  // The first frame after resuming moves by one frame, not by the pause.
  EXPECT_NEAR(Number(trace[200], "dTime"), 1.0 / 60, 1e-6);
  EXPECT_NEAR(FireworkNumber(Fireworks(trace[200])[0], "time") - frozen, 1.0 / 60, 1e-4);
  // Nothing launches by itself while paused, however long.
  const std::vector<std::string> longPause = TraceOf("10 key p\n", 1500);
  EXPECT_EQ(Fireworks(longPause[1500]).size(), 0u);
}

TEST(OverlayTest, InfoOpensAndClosesTheInformationScreenAndHeadlessItsLinkOpensNothing) {
  // A stand-in xdg-open records what it was asked to open.
  const std::string bin = kOutput + "/fake-bin", opened = kOutput + "/opened.txt";
  mkdir(bin.c_str(), 0755);
  WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> " + opened + "\n");
  chmod((bin + "/xdg-open").c_str(), 0755);
  auto run = [&](const std::string& script, long frames) {
    std::remove(opened.c_str());
    WriteFile(kOutput + "/info.txt", script);
    const ProgramRun result = Vespera("--headless --seed 1 --frames " + std::to_string(frames) + " --script " +
                                          kOutput + "/info.txt --trace -",
                                      "env PATH=" + bin + ":$PATH");
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(result.out.substr(start, end - start));
    return lines;
  };

  // The press that opens the screen does not close it; the next one does.
  std::vector<std::string> trace = run("10 key i\n40 key i\n", 45);
  EXPECT_TRUE(Flag(trace[10], "splashScreen"));
  EXPECT_FLOAT_EQ(Number(trace[10], "splashScreenAlpha"), 0.85f);
  EXPECT_EQ(Number(trace[39], "dTime"), 0);  // the show stands still under it
  EXPECT_FALSE(Flag(trace[40], "splashScreen"));
  EXPECT_EQ(ReadFile(opened), "");

  // A release on the link closes the screen; a headless run (a video, a test) has
  // nobody to show the page to, so it opens nothing.
  trace = run("10 key i\n" + Press(20, 160, 430), 30);
  EXPECT_FALSE(Flag(trace[21], "splashScreen"));
  usleep(200000);
  EXPECT_EQ(ReadFile(opened), "");

  // A release elsewhere only closes it.
  trace = run("10 key i\n" + Press(20, 160, 200), 30);
  EXPECT_FALSE(Flag(trace[21], "splashScreen"));
  usleep(200000);
  EXPECT_EQ(ReadFile(opened), "");
}

TEST(OverlayTest, OverlayFadesAndComesBackWhenTheBarIsTouched) {
  const std::vector<std::string> trace = TraceOf("900 down 58 460\n901 move 60 470\n902 up 60 470\n", 905);
  EXPECT_GT(Number(trace[300], "uiAlpha"), 1.0);   // still full
  EXPECT_EQ(Number(trace[830], "uiAlpha"), 0);     // gone after 825 frames
  EXPECT_FLOAT_EQ(Number(trace[900], "uiAlpha"), 1.65f - 0.003f);
  EXPECT_FLOAT_EQ(Number(trace[900], "uiFadeSpeed"), 0.003f);
}

// Opacities above 1 draw as 1: uiAlpha falls from 1.65 to 1.01 over frames 1 to 320,
// and the bar band (the bar, its buttons, the help picture over them) stays the same.
TEST(OverlayTest, TheOverlayHoldsFullStrengthWhileItsOpacityIsAboveOne) {
  std::vector<uint8_t> first;
  for (long frames : {1, 200, 320}) {
    SCOPED_TRACE(frames);
    const std::string shot = UniqueOutputPath("bar.png");
    ASSERT_EQ(Vespera("--headless --seed 3 --frames " + std::to_string(frames) + " --screenshot " + shot).status, 0);
    Platform::Image image;
    std::string error;
    ASSERT_TRUE(Platform::DecodePNGFile(shot, &image, &error)) << error;
    const std::vector<uint8_t> band(image.pixels.begin() + 440 * image.width * 4,
                                    image.pixels.begin() + 472 * image.width * 4);
    if (first.empty()) first = band;
    EXPECT_TRUE(band == first);
  }
}

TEST(OverlayTest, LockedCameraIgnoresDragsAndTilt) {
  const std::vector<std::string> trace =
      TraceOf("5 key l\n10 tilt 0.6 -0.8 0.3\n20 down 200 200\n21 move 100 150\n22 up 100 150\n", 120);
  EXPECT_TRUE(Flag(trace[5], "lockCamera"));
  for (const std::string& line : trace) {
    EXPECT_EQ(Number(line, "camera_rotation"), 0);
    EXPECT_EQ(Number(line, "cameraRotX"), 0);
    EXPECT_EQ(Number(line, "cameraRotY"), 0);
    EXPECT_EQ(Number(line, "camera_rotation_speed"), 0);
  }
  // Two fingers leave the field of view alone too.
  const std::vector<std::string> pinch =
      TraceOf("5 key l\n10 move 160 0 0\n10 move 160 100 1\n11 move 160 0 0\n11 move 160 300 1\n", 12);
  EXPECT_EQ(Number(pinch[12], "fieldOfView"), 70);
}

// --- In process: what the overlay draws --------------------------------------------

class OverlayPictureTest : public RealViewTest {
 protected:
  void SetUp() override {
    RealViewTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    view->displayInitialHelp = false;
  }

  // The 32 x 32 pixels of button `number`'s square, grey levels.
  std::vector<int> ButtonSquare(int number) {
    const int left = static_cast<int>(160 + 16 * (number == 1 ? -9 : 9) - 16);
    int w = 0;
    const std::vector<uint8_t> pixels = harness->Pixels(&w);
    std::vector<int> square;
    for (int y = 445; y < 477; ++y)
      for (int x = left; x < left + 32; ++x) {
        const uint8_t* p = &pixels[(y * w + x) * 4];
        square.push_back(p[0] + p[1] + p[2]);
      }
    return square;
  }

  static double Difference(const std::vector<int>& a, const std::vector<int>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum / a.size();
  }

  // The square turned a quarter turn counter-clockwise on screen.
  static std::vector<int> TurnedLeft(const std::vector<int>& s) {
    std::vector<int> turned(s.size());
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) turned[(31 - x) * 32 + y] = s[y * 32 + x];
    return turned;
  }
};

// A view that opens links (a window run's) opens the page from the information screen.
TEST_F(OverlayPictureTest, TheInformationScreensLinkOpensThePage) {
  const std::string bin = kOutput + "/fake-bin-view", opened = kOutput + "/opened-by-view.txt";
  mkdir(bin.c_str(), 0755);
  WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> " + opened + "\n");
  chmod((bin + "/xdg-open").c_str(), 0755);
  std::remove(opened.c_str());
  const std::string path = std::getenv("PATH");
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  view->showOptions.opensLinks = true;
  const float taps[2][2] = {{304, 460.8f}, {160, 430}};  // the info button, then the link
  for (const auto& tap : taps) {
    view->touchesBegan({{tap[0], tap[1], 1}});
    view->touchesEnded({{tap[0], tap[1], 1}});
  }
  setenv("PATH", path.c_str(), 1);
  for (int i = 0; i < 100 && ReadFile(opened).empty(); ++i) usleep(20000);
  EXPECT_EQ(ReadFile(opened), "https://vespera.example.org\n");
}

TEST_F(OverlayPictureTest, ButtonPicturesTurnWhenTheDeviceLiesOnItsSideButTheBarDoesNot) {
  // The sound glyph alone: each frame less the same frame with a clear sound picture
  // (the scene behind rolls with the device, so each roll has its own background).
  Platform::GLContext::SetCurrentContext(view->context);
  GLuint clear = 0;
  const uint8_t nothing[4] = {0, 0, 0, 0};
  glGenTextures(1, &clear);
  glBindTexture(GL_TEXTURE_2D, clear);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nothing);
  const GLuint soundPicture = view->spriteTexture[4];
  auto glyph = [&](double roll, std::vector<int>* background) {
    view->_accelerometer[0] = roll;
    view->uiAlpha = 1.0f;
    view->spriteTexture[4] = clear;
    view->drawView();
    *background = ButtonSquare(1);
    view->uiAlpha = 1.0f;
    view->spriteTexture[4] = soundPicture;
    view->drawView();
    std::vector<int> square = ButtonSquare(1);
    for (size_t i = 0; i < square.size(); ++i) square[i] -= (*background)[i];
    return square;
  };
  std::vector<int> barUpright, barOnItsSide;
  const std::vector<int> upright = glyph(0, &barUpright);
  const std::vector<int> onItsSide = glyph(0.8, &barOnItsSide);  // roll 72 degrees
  ASSERT_GT(view->cameraRotX, 45);

  EXPECT_GT(Difference(upright, onItsSide), 5);  // the speaker glyph is not symmetric
  EXPECT_LT(Difference(TurnedLeft(upright), onItsSide), Difference(upright, onItsSide) / 3);
  // The bar does not turn: its band covers the same rows either way.
  int w = 0;
  const std::vector<uint8_t> pixels = harness->Pixels(&w);
  EXPECT_GT(pixels[(445 * w + 58) * 4 + 2], pixels[(436 * w + 58) * 4 + 2]);
  glDeleteTextures(1, &clear);
}

TEST_F(OverlayPictureTest, InfoButtonAndGlowShowAfterTheBarHasFaded) {
  view->uiAlpha = 0;
  view->uiFadeSpeed = 0;
  view->drawView();
  const std::vector<int> faded = ButtonSquare(5);
  double brightness = 0;
  for (int v : faded) brightness += v;
  view->glowy = 5;
  view->drawView();
  double glowing = 0;
  for (int v : ButtonSquare(5)) glowing += v;
  EXPECT_GT(glowing, brightness * 1.5 + 1000);
}

}  // namespace
