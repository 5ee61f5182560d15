// Windows of other shapes than the phone's, seen on real GL ES with the show's own
// pictures: a burst keeps its round shape wherever it lies in a window from 1:4 to
// 4:1, and the town beside the phone box goes on without repeating itself.
#include "Classes/EAGLView.h"
#include "Classes/Firework.h"
#include "Classes/Stars.h"
#include "HeadlessGL.h"
#include "Platform/Clock.h"
#include "ViewHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Column-major 4 x 4 matrices, as GL keeps them.
struct Matrix {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

Matrix operator*(const Matrix& a, const Matrix& b) {
  Matrix c;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[col * 4 + k];
      c.m[col * 4 + row] = sum;
    }
  return c;
}

// glRotatef's matrix about a unit axis.
Matrix Rotation(double degrees, double x, double y, double z) {
  const double a = degrees / 180 * M_PI, c = std::cos(a), s = std::sin(a), t = 1 - c;
  Matrix r;
  const double rows[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                             {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                             {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r.m[col * 4 + row] = rows[row][col];
  return r;
}

Matrix Translation(double x, double y, double z) {
  Matrix t;
  t.m[12] = x;
  t.m[13] = y;
  t.m[14] = z;
  return t;
}

// Where a perspective puts a model point: in the near-plane units of `scene`, so that
// two frusta's answers compare directly.
struct NearPoint {
  double x, y;
};

NearPoint Project(const Matrix& modelview, const SceneFrustum& frustum, const SceneFrustum& scene,
                  const Vector3f& p) {
  const double* m = modelview.m;
  const double ex = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  const double ey = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  const double ez = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  // glFrustumf's normalised device coordinates, then the scene's near plane.
  const double nx = (2 * kSceneNear * ex / (frustum.right - frustum.left) +
                     (frustum.right + frustum.left) / (frustum.right - frustum.left) * ez) / -ez;
  const double ny = (2 * kSceneNear * ey / (frustum.top - frustum.bottom) +
                     (frustum.top + frustum.bottom) / (frustum.top - frustum.bottom) * ez) / -ez;
  return {scene.left + (nx + 1) / 2 * (scene.right - scene.left), scene.bottom + (ny + 1) / 2 * (scene.top - scene.bottom)};
}

TEST(WideViewTest, AnAimedFrustumShowsTheCentreWhereTheSceneDoesAndASmallBallRound) {
  // The frustum of a 1920 x 1080 window at field of view 70, its box in the middle.
  const double right = 0.1 * std::tan(35 / 180.0 * M_PI), top = right * 1.5;
  const SceneFrustum scene{static_cast<GLfloat>(-right * 960 / 360), static_cast<GLfloat>(right * 960 / 360),
                           static_cast<GLfloat>(-top), static_cast<GLfloat>(top)};
  struct Case {
    const char* what;
    Matrix modelview;
    Vector3f at;
  };
  const Matrix rest = Translation(0, 0, -70);
  const Case cases[] = {
      {"on the axis", rest, Vector3f(0, 0, 0)},
      {"far right", rest, Vector3f(120, 0, 0)},
      {"left and high", rest, Vector3f(-90, 60, -20)},
      {"low, far back", rest, Vector3f(30, -50, -400)},
      {"rolled, pitched and turned", Rotation(25, 0, 0, 1) * Rotation(20, -1, 0, 0) * Translation(0, 34, -50) *
                                         Rotation(40, 0, 1, 0),
       Vector3f(60, 40, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GLfloat modelview[16], turned[16];
    for (int i = 0; i < 16; ++i) modelview[i] = static_cast<GLfloat>(c.modelview.m[i]);
    SceneFrustum aimed{};
    ASSERT_TRUE(AimFrustum(modelview, c.at, scene, turned, &aimed));
    Matrix aimedView;
    for (int i = 0; i < 16; ++i) aimedView.m[i] = turned[i];

    // 1. The centre lands where the scene's frustum shows it.
    const NearPoint centre = Project(c.modelview, scene, scene, c.at);
    const NearPoint aimedCentre = Project(aimedView, aimed, scene, c.at);
    EXPECT_NEAR(aimedCentre.x, centre.x, 1e-6);
    EXPECT_NEAR(aimedCentre.y, centre.y, 1e-6);

    // 2. Small steps across the line of sight, one rightwards and one upwards, show as
    // equally long (round), as long as the scene's frustum shows an upright step at
    // the centre's depth.
    const double* m = c.modelview.m;
    const Vector3f eyeRight(static_cast<float>(m[0]), static_cast<float>(m[4]), static_cast<float>(m[8]));
    const Vector3f eyeUp(static_cast<float>(m[1]), static_cast<float>(m[5]), static_cast<float>(m[9]));
    const double ex = m[0] * c.at.x + m[4] * c.at.y + m[8] * c.at.z + m[12];
    const double ey = m[1] * c.at.x + m[5] * c.at.y + m[9] * c.at.z + m[13];
    const double ez = m[2] * c.at.x + m[6] * c.at.y + m[10] * c.at.z + m[14];
    const double distance = std::sqrt(ex * ex + ey * ey + ez * ez), step = 0.01;
    auto shown = [&](const Vector3f& along) {
      const Vector3f p(c.at.x + static_cast<float>(step * along.x), c.at.y + static_cast<float>(step * along.y),
                       c.at.z + static_cast<float>(step * along.z));
      const NearPoint q = Project(aimedView, aimed, scene, p);
      return std::hypot(q.x - aimedCentre.x, q.y - aimedCentre.y);
    };
    // Directions across the line of sight: the eye's up and right made square to it.
    auto across = [&](const Vector3f& v) {
      const double sight[3] = {ex / distance, ey / distance, ez / distance};
      // The line of sight in model space: the transposed rotation of the eye's direction.
      const double mx = m[0] * sight[0] + m[1] * sight[1] + m[2] * sight[2];
      const double my = m[4] * sight[0] + m[5] * sight[1] + m[6] * sight[2];
      const double mz = m[8] * sight[0] + m[9] * sight[1] + m[10] * sight[2];
      const double d = v.x * mx + v.y * my + v.z * mz;
      Vector3f out(static_cast<float>(v.x - d * mx), static_cast<float>(v.y - d * my), static_cast<float>(v.z - d * mz));
      const double length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
      return Vector3f(static_cast<float>(out.x / length), static_cast<float>(out.y / length),
                      static_cast<float>(out.z / length));
    };
    const double sideways = shown(across(eyeRight)), upwards = shown(across(eyeUp));
    EXPECT_NEAR(sideways / upwards, 1, 1e-3);
    EXPECT_NEAR(upwards, kSceneNear * step / -ez, 2e-3 * upwards);
  }
  GLfloat rest16[16], turned[16];
  for (int i = 0; i < 16; ++i) rest16[i] = static_cast<GLfloat>(rest.m[i]);
  SceneFrustum aimed{};
  EXPECT_FALSE(AimFrustum(rest16, Vector3f(0, 0, 100), scene, turned, &aimed)) << "behind the eye";
  EXPECT_FALSE(AimFrustum(rest16, Vector3f(50, 0, 70), scene, turned, &aimed)) << "beside the eye";
}

// The view at rest at night, with no overlay and no stars: only what the test puts
// in the sky is bright.
std::unique_ptr<ViewHarness> DarkView(int width, int height) {
  auto harness = std::make_unique<ViewHarness>(VESPERA_RESOURCES_DIR, width, height);
  if (!harness->ok()) return harness;
  EAGLView* view = harness->view;
  view->lockCamera = true;
  view->displayInitialHelp = false;
  view->uiAlpha = 0;
  view->setTimeOfDay(12);
  Stars& stars = *view->myStars;
  for (int i = 0; i < PARTICLE_COUNT * VERTICES_PER_PARTICLE * 4; i += 4)
    stars.colors[i] = stars.colors[i + 1] = stars.colors[i + 2] = 0;
  return harness;
}

// The world point at the camera's rest depth (70 in front of it) that the scene's
// frustum shows at window pixel (x, y) from the top left.
Vector3f PointAtPixel(const EAGLView& view, double x, double y) {
  const Platform::PixelRect& box = view.phoneBox;
  const double focal = box.width / 2.0 / std::tan(view.fieldOfView / 180.0 * M_PI / 2);
  const double depth = 70;
  return Vector3f(static_cast<float>((x - box.x - box.width / 2.0) * depth / focal),
                  static_cast<float>(-(y - box.y - box.height / 2.0) * depth / focal), 0);
}

// An explosion burst at `at`, its sparks spread for half a second of frames.
void BurstAt(EAGLView* view, const Vector3f& at) {
  Firework* firework = new Firework(view->spriteTexture[0], at.x, 0, at.z);
  firework->kindChoice = 0.5;  // an explosion: a round ball of sparks
  firework->time = firework->burstTime + 0.001f;
  firework->Update(0);
  firework->effect->origin->Set(at.x, at.y, at.z);
  view->myFireworks[0] = firework;
  view->currentCount = 1;
  for (int frame = 0; frame < 30; ++frame) {
    Platform::AdvanceVirtualClock(1.0 / 60.0);
    view->drawView();
  }
}

// The bright region's spread across and up: the square roots of the second moments
// of its pixels' positions, each pixel weighted by its brightness; and its centre.
struct Spread {
  double across = 0, up = 0, x = 0, y = 0;
};

Spread BrightSpread(const std::vector<uint8_t>& pixels, int width, int height) {
  double sum = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      const int bright = std::max({p[0], p[1], p[2]});
      if (bright < 40) continue;  // the night ground stays below 20
      sum += bright;
      sx += bright * x;
      sy += bright * y;
      sxx += bright * static_cast<double>(x) * x;
      syy += bright * static_cast<double>(y) * y;
    }
  Spread s;
  if (sum <= 0) return s;
  s.x = sx / sum;
  s.y = sy / sum;
  s.across = std::sqrt(sxx / sum - s.x * s.x);
  s.up = std::sqrt(syy / sum - s.y * s.y);
  return s;
}

TEST(WideViewTest, ABurstIsRoundAtTheBoxCentreAndBesideTheBoxInEveryShape) {
  REQUIRE_GL();
  struct Case {
    const char* what;
    int width, height;
    double x, y;  // where the scene's frustum shows the burst's centre
  };
  const Case cases[] = {
      {"2:3, centre", 320, 480, 160, 240},
      {"16:9, centre", 1920, 1080, 960, 540},
      {"16:9, right of the box", 1920, 1080, 1700, 540},
      {"16:9, left of the box, high", 1920, 1080, 260, 300},
      {"4:1, centre", 1920, 480, 960, 240},
      {"4:1, near the right edge", 1920, 480, 1790, 240},
      {"4:1, near the left edge, low", 1920, 480, 130, 330},
      {"1:4, centre", 320, 1280, 160, 640},
      {"1:4, above the box near the top", 320, 1280, 160, 130},
      {"1:4, below the box near the bottom", 320, 1280, 160, 1150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ViewHarness> harness = DarkView(c.width, c.height);
    ASSERT_TRUE(harness->ok());
    BurstAt(harness->view, PointAtPixel(*harness->view, c.x, c.y));
    int w = 0, h = 0;
    const std::vector<uint8_t> pixels = harness->Pixels(&w, &h);
    const Spread s = BrightSpread(pixels, w, h);
    ASSERT_GT(s.up, 5) << "no burst to be seen";
    // Where the frustum puts it (the sparks sink a little as they spread), and round.
    EXPECT_NEAR(s.x, c.x, 0.1 * s.across);
    EXPECT_NEAR(s.y, c.y, 0.3 * s.up);
    const double ratio = std::max(s.across / s.up, s.up / s.across);
    EXPECT_LE(ratio, 1.2) << "across " << s.across << ", up " << s.up;
  }
}

// The `count` rows whose colours change most from column to column: the town's, where
// the buildings and their windows are (the sky and the water are smooth).
std::vector<int> BusiestRows(const std::vector<uint8_t>& pixels, int width, int height, int count) {
  std::vector<std::pair<double, int>> busy;
  for (int y = 0; y < height; ++y) {
    double change = 0;
    for (int x = 0; x + 1 < width; ++x) {
      const uint8_t* a = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      change += std::abs(a[0] - a[4]) + std::abs(a[1] - a[5]) + std::abs(a[2] - a[6]);
    }
    busy.push_back({change, y});
  }
  std::sort(busy.rbegin(), busy.rend());
  std::vector<int> rows;
  for (int i = 0; i < count; ++i) rows.push_back(busy[i].second);
  return rows;
}

// How unlike those rows are to themselves moved `shift` columns across: the mean
// difference of the colours of columns x and x + shift.
double ShiftDifference(const std::vector<uint8_t>& pixels, int width, const std::vector<int>& rows, int shift) {
  double sum = 0;
  long count = 0;
  for (int y : rows)
    for (int x = 0; x + shift < width; ++x) {
      const uint8_t* a = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      const uint8_t* b = a + static_cast<size_t>(shift) * 4;
      sum += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
      ++count;
    }
  return sum / static_cast<double>(count);
}

TEST(WideViewTest, TheTownDoesNotRepeatAcrossAFourToOneWindow) {
  REQUIRE_GL();
  struct Case {
    int width, height;
    float fieldOfView;  // 70 at rest, 90 the widest a pinch makes it
  };
  const Case cases[] = {{1920, 480, 70}, {1920, 480, 90}, {1280, 320, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", field of view " << c.fieldOfView);
    std::unique_ptr<ViewHarness> harness = DarkView(c.width, c.height);
    ASSERT_TRUE(harness->ok());
    harness->view->setTimeOfDay(7);  // the brightest tint shows the town best
    harness->view->fieldOfView = c.fieldOfView;
    harness->view->drawView();
    const std::vector<uint8_t> pixels = harness->Pixels();
    const std::vector<int> rows = BusiestRows(pixels, c.width, c.height, c.height / 8);
    // Shifts of a sixteenth of the width and more, with at least that much overlap:
    // a repeating town comes back to itself at its period, a town that goes on never.
    std::vector<double> differences;
    int least = 0;
    for (int shift = c.width / 16; shift <= c.width - c.width / 16; shift += 1) {
      differences.push_back(ShiftDifference(pixels, c.width, rows, shift));
      if (differences.back() <= differences[least]) least = static_cast<int>(differences.size()) - 1;
    }
    std::vector<double> sorted = differences;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    // A town drawn as one tile comes back to within a twentieth of the median; one that
    // goes on stays near half of it.
    EXPECT_GT(differences[least], 0.25 * median)
        << "the town repeats after " << c.width / 16 + least << " columns";
  }
}

}  // namespace
