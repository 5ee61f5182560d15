// Frame damage: tiles marked and merged into rectangles, and frames drawn over the
// frame before them (the background put back where that frame drew) against the same
// frames drawn whole.
#include "HeadlessGL.h"
#include "Platform/FrameDamage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using Platform::GLES::FrameDamage;
constexpr int kTile = FrameDamage::kTile;

// Splits the flat list, four ints to a rectangle in the order x, y, width, height, so that a
// case's rectangles compare as plain vectors.
std::vector<std::vector<int>> RectanglesOf(FrameDamage& damage) {
  const std::vector<int>& flat = damage.Rectangles();
  std::vector<std::vector<int>> rects;
  for (size_t i = 0; i < flat.size(); i += 4) rects.push_back({flat[i], flat[i + 1], flat[i + 2], flat[i + 3]});
  return rects;
}

TEST(FrameDamageTest, MarksBecomeWholeTilesMergedIntoRectanglesClippedToTheSurface) {
  struct Mark {
    float x0, y0, x1, y1;
  };
  struct Case {
    const char* name;
    int width, height;
    std::vector<Mark> marks;
    // The expected order matters too, since the vectors are compared element by element: lower y
    // first, then lower x.
    std::vector<std::vector<int>> rects;  // x, y, width, height
  };
  // Marks include both end pixels and tiles are 16 wide, so 16 to 31 is one tile and 32 opens the
  // next. On 100 x 60 the last column starts at 96 and the last row at 48: a mark from (90, 50)
  // outwards starts at tile (80, 48) and is cut to 20 x 12.
  const Case cases[] = {
      {"nothing", 100, 60, {}, {}},
      {"one pixel", 100, 60, {{20, 20, 20, 20}}, {{16, 16, 16, 16}}},
      {"a tile's edge pixels stay in it", 100, 60, {{16, 16, 31, 31}}, {{16, 16, 16, 16}}},
      {"one pixel over the edge takes the next tile", 100, 60, {{16, 16, 32, 31}}, {{16, 16, 32, 16}}},
      {"rows of the same run merge upwards", 100, 60, {{0, 0, 20, 40}}, {{0, 0, 32, 48}}},
      {"different runs stay apart", 100, 60, {{0, 0, 20, 10}, {0, 16, 40, 20}}, {{0, 0, 32, 16}, {0, 16, 48, 16}}},
      {"the last column and row are cut to the surface", 100, 60, {{90, 50, 500, 500}}, {{80, 48, 20, 12}}},
      {"outside the surface marks nothing", 100, 60, {{-50, -50, -1, -1}, {100, 0, 120, 10}}, {}},
      {"reaching in from outside marks the edge", 100, 60, {{-50, -50, 3, 3}}, {{0, 0, 16, 16}}},
      {"a gap between runs", 100, 60, {{0, 0, 5, 5}, {40, 0, 45, 5}}, {{0, 0, 16, 16}, {32, 0, 16, 16}}},
      {"a backwards or NaN mark is none", 100, 60, {{30, 30, 10, 10}, {NAN, 0, 5, 5}}, {}},
  };
  // One object serves all the cases, so Reset() must also drop the marks of the case before; the
  // cases that expect no rectangles would show any left over.
  FrameDamage damage;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    damage.Reset(c.width, c.height);
    for (const Mark& m : c.marks) damage.Mark(m.x0, m.y0, m.x1, m.y1);
    EXPECT_EQ(RectanglesOf(damage), c.rects);
  }
  // MarkAll() takes in the small mark made before it and gives the surface's exact size, not one
  // rounded up to whole tiles.
  damage.Reset(100, 60);
  damage.Mark(1, 1, 2, 2);
  damage.MarkAll();
  EXPECT_EQ(RectanglesOf(damage), (std::vector<std::vector<int>>{{0, 0, 100, 60}}));
  damage.Clear();
  EXPECT_TRUE(RectanglesOf(damage).empty());
}

// ---- drawn over the frame before, against drawn whole ----

struct Target {
  GLuint framebuffer = 0, renderbuffer = 0;
};

// Leaves the new framebuffer bound. Its pixels are undefined until something is drawn over all of
// them.
Target MakeTarget(int w, int h) {
  Target t;
  glGenFramebuffersOES(1, &t.framebuffer);
  glGenRenderbuffersOES(1, &t.renderbuffer);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, t.framebuffer);
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, t.renderbuffer);
  glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, w, h);
  glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, t.renderbuffer);
  return t;
}

// One frame's light: untextured shapes added over the background, in a perspective
// that puts some of them partly behind the eye, under a scissor now and then, as
// lines, points of two sizes and indexed triangles.
struct Shape {
  GLenum mode;
  std::vector<GLfloat> vertices;  // x, y, z
  std::vector<GLushort> indices;  // empty: drawn as arrays
  GLfloat colour[4];
  float yaw, pointSize;
  bool scissor;
};

// Draws from the caller's generator, so a frame's shapes depend on the frames made before it. The
// caller makes them once a frame and draws the same list into both targets.
std::vector<Shape> FrameShapes(std::mt19937& random, int frame) {
  std::uniform_real_distribution<float> at(-6, 6), near(-0.5f, 0.5f), unit(0, 1);
  std::vector<Shape> shapes;
  const int count = frame % 5 == 4 ? 0 : 1 + frame % 4;  // now and then an empty frame
  for (int s = 0; s < count; ++s) {
    Shape shape{};
    // Kinds 2 to 4 are all triangles: 2 plain, 3 indexed, 4 with its first vertex moved to z = 2.
    const int kind = static_cast<int>(random() % 5);
    shape.mode = kind == 0 ? GL_POINTS : kind == 1 ? GL_LINES : GL_TRIANGLES;
    const int vertices = shape.mode == GL_LINES ? 4 : shape.mode == GL_POINTS ? 40 : 9;
    const float cx = at(random), cy = at(random), cz = -4 - 10 * unit(random);
    for (int v = 0; v < vertices; ++v) {
      shape.vertices.push_back(cx + near(random) * 3);
      shape.vertices.push_back(cy + near(random) * 3);
      // Now and then one vertex behind the eye.
      shape.vertices.push_back(kind == 4 && v == 0 ? 2.0f : cz + near(random));
    }
    // Nine vertices give the indices 8, 6, 4, 2, 0, and the trim below leaves 8, 6, 4: one whole
    // triangle that differs from what the array order would draw.
    if (kind == 3)
      for (int i = vertices - 1; i >= 0; i -= 2) shape.indices.push_back(static_cast<GLushort>(i));
    while (shape.indices.size() % 3 != 0) shape.indices.pop_back();
    // No channel or alpha falls below 0.2, so even the dimmest shape adds about 0.04, some 10
    // steps of 255, and a spot not put back shows in the comparison.
    for (float& c : shape.colour) c = 0.2f + 0.8f * unit(random);
    shape.yaw = 40 * near(random);
    shape.pointSize = random() % 2 ? 1 : 3;
    shape.scissor = random() % 4 == 0;
    shapes.push_back(shape);
  }
  return shapes;
}

// The light is added, so drawing over a place that was not put back leaves it brighter than in the
// whole frame.
void DrawShapes(const std::vector<Shape>& shapes) {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  for (const Shape& shape : shapes) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustumf(-0.1f, 0.1f, -0.12f, 0.12f, 0.1f, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(shape.yaw, 0, 1, 0);
    glColor4f(shape.colour[0], shape.colour[1], shape.colour[2], shape.colour[3]);
    glPointSize(shape.pointSize);
    if (shape.scissor) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(30, 40, 70, 50);
    }
    glVertexPointer(3, GL_FLOAT, 0, shape.vertices.data());
    if (shape.indices.empty())
      glDrawArrays(shape.mode, 0, static_cast<GLsizei>(shape.vertices.size() / 3));
    else
      glDrawElements(shape.mode, static_cast<GLsizei>(shape.indices.size()), GL_UNSIGNED_SHORT,
                     shape.indices.data());
    // Switched off after each shape, so the box limits neither the next shape nor the background
    // drawn after the last one.
    glDisable(GL_SCISSOR_TEST);
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(1, 1, 1, 1);
  glPointSize(1);
}

// Two targets get the same shapes: `over` keeps its last picture and has only the damaged
// rectangles put back, while `whole` gets the full background each time. Any drawn pixel the
// damage missed stays in `over` and differs one frame later.
TEST(FrameDamageTest, FramesDrawnOverTheFrameBeforeAreTheFramesDrawnWhole) {
  REQUIRE_GL();
  // 203 is 12 tiles and 11 pixels, 151 is 9 tiles and 7, so the last column and row are cut ones.
  const int w = 203, h = 151;  // not whole tiles
  testgl::Bind(w, h);
  // A background with a different value in every pixel.
  Platform::GLES::FrameTexture background;
  Platform::GLES::MakeFrameTexture(&background, w, h);
  // Sized by the texture's own width and height, which need not be w and h.
  std::vector<uint8_t> pattern(static_cast<size_t>(background.width) * background.height * 4);
  // Values stay below 200, which leaves at least 56 steps for added light before a channel
  // saturates and hides a difference.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>((i * 37 + i / 4 / 251) % 200);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, background.width, background.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pattern.data());
  const Target over = MakeTarget(w, h), whole = MakeTarget(w, h);
  glViewport(0, 0, w, h);

  std::mt19937 random(5);
  FrameDamage damage[2];
  damage[0].Reset(w, h);
  damage[1].Reset(w, h);
  size_t restoredPixels = 0;
  for (int frame = 0; frame < 60; ++frame) {
    SCOPED_TRACE(frame);
    const std::vector<Shape> shapes = FrameShapes(random, frame);
    // The two records swap roles each frame: frame 7 writes damage[1] and puts back what frame 6
    // wrote in damage[0].
    FrameDamage& before = damage[(frame + 1) % 2];
    FrameDamage& now = damage[frame % 2];

    glBindFramebufferOES(GL_FRAMEBUFFER_OES, over.framebuffer);
    // The first frame has no picture under it, so the whole background is drawn.
    if (frame == 0) {
      Platform::GLES::DrawFrameTexture(background);
    } else {
      for (size_t i = 0; i < before.Rectangles().size(); i += 4)
        restoredPixels += static_cast<size_t>(before.Rectangles()[i + 2]) * before.Rectangles()[i + 3];
      Platform::GLES::RestoreFrameTexture(background, &before);
    }
    // Drops the marks of two frames ago, which would otherwise be put back again. Recording starts
    // only after the background is restored, so the restore does not count as this frame's damage.
    now.Reset(w, h);
    Platform::GLES::BeginDamage(&now, over.framebuffer);
    DrawShapes(shapes);
    // Ends before the other target is drawn, so the reference frame is not recorded.
    Platform::GLES::EndDamage();
    const std::vector<uint8_t> drawnOver = testgl::ReadPixels();

    glBindFramebufferOES(GL_FRAMEBUFFER_OES, whole.framebuffer);
    Platform::GLES::DrawFrameTexture(background);
    DrawShapes(shapes);
    const std::vector<uint8_t> drawnWhole = testgl::ReadPixels();

    ASSERT_EQ(drawnOver.size(), drawnWhole.size());
    // Counts differing bytes, so a failure prints one number and not two lists of 122612 values.
    size_t differing = 0;
    for (size_t i = 0; i < drawnOver.size(); ++i) differing += drawnOver[i] != drawnWhole[i];
    EXPECT_EQ(differing, 0u);
  }
  // Drawing over the frame before puts back less than the whole frame each time.
  EXPECT_LT(restoredPixels, static_cast<size_t>(w) * h * 59 / 2);
}

}  // namespace
