// The ground quad behind the scene, and beside and below it, outside the phone box,
// its surround. It follows roll, pitch, field of view, the surface's size and its tint
// only, and it fills most of the frame with texels scaled from a large picture: so
// it is drawn into a layer of its own when one of those changed, and otherwise that
// layer is copied texel for pixel, which gives every pixel the value drawing the
// quad would.
// Everything drawn after the ground adds its light (blending source alpha, one), and
// additions that saturate in whole steps give the same sum in any order: so the
// help picture, while it holds steady, is added into the layer once instead of
// over the frame every time.
#include "Classes/EAGLView.h"

#include <algorithm>

namespace {

// The ground's colour: the time of day's, lit by the bursts.
void SetGroundTint(const Color4f& tint) { glColor4f(tint.r, tint.g, tint.b, tint.a); }

}  // namespace

bool EAGLView::GroundKey::operator==(const GroundKey& o) const {
  return rotX == o.rotX && rotY == o.rotY && fieldOfView == o.fieldOfView && width == o.width &&
         height == o.height && tint.r == o.tint.r && tint.g == o.tint.g && tint.b == o.tint.b &&
         helpOpacity == o.helpOpacity;
}

float EAGLView::steadyHelpOpacity() {
  // The overlay draws the picture at its clamped opacity, and none at 0.
  const float opacity = displayInitialHelp && !showOptions.unattended ? std::min(std::max(uiAlpha, 0.0f), 1.0f) : 0;
  const bool steady = opacity == lastHelpOpacity;
  lastHelpOpacity = opacity;
  return steady ? opacity : 0;
}

void EAGLView::drawGround() {
  // Under a scaled scene the help picture stays with the overlay, at the surface's size.
  const float helpOpacity = steadyHelpOpacity();
  const GroundKey key{cameraRotX, cameraRotY, fieldOfView, backingWidth, backingHeight, groundTint(),
                      drawingScaledScene ? 0 : helpOpacity};
  helpInGroundLayer = false;
  DrawnFrame& drawing = drawnFrames[framesPresented % kDrawnFrames];
  drawing.ground = 0;
  drawnOver = nullptr;
  // A lit sky changes the tint from frame to frame: a layer would be redrawn every time.
  const bool cache = cacheLayers && skyLight.a <= 0;
  if (!cache || !(groundLayerValid && key == groundKey)) {
    glClear(GL_COLOR_BUFFER_BIT);
    if (!cache || !drawGroundLayer(key.helpOpacity)) {
      drawGroundQuad();
      return;
    }
    ++groundDrawings;
    groundKey = key;
    groundLayerValid = true;
  } else {
    drawnOver = pictureBehind();
    if (drawnOver == nullptr) glClear(GL_COLOR_BUFFER_BIT);
  }
  helpInGroundLayer = key.helpOpacity > 0;
  copyGroundLayer();
  drawing.ground = groundDrawings;
}

EAGLView::DrawnFrame* EAGLView::pictureBehind() {
  // The scene layer keeps its picture, as a framebuffer object does.
  int age = context != nullptr ? context->BackBufferAge() : 0;
  if (drawingScaledScene) age = sceneLayerFrame >= 0 ? static_cast<int>(framesPresented - sceneLayerFrame) : 0;
  if (age < 1 || age >= kDrawnFrames || framesPresented < age) return nullptr;
  DrawnFrame& frame = drawnFrames[(framesPresented - age) % kDrawnFrames];
  if (frame.number != framesPresented - age || frame.ground == 0 || frame.ground != groundDrawings) return nullptr;
  if (frame.damage.width() != backingWidth || frame.damage.height() != backingHeight) return nullptr;
  return &frame;
}

void EAGLView::drawGroundQuad() {
  glBindTexture(GL_TEXTURE_2D, spriteTexture[3]);
  glDisable(GL_BLEND);
  UseUnitQuadArrays();
  SetGroundTint(groundTint());
  glPushMatrix();
  glTranslatef(0, -300, -1000);
  glScalef(2250, 1000, 1000);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  drawGroundSurround();
  glPopMatrix();
}

// The cleared frame with the ground on it, into the layer's texture; false when the
// layer cannot be made.
bool EAGLView::drawGroundLayer(float helpOpacity) {
  if (!Platform::GLES::BindFrameLayer(&groundLayer, backingWidth, backingHeight, viewFramebuffer)) return false;
  glClear(GL_COLOR_BUFFER_BIT);
  drawGroundQuad();
  if (helpOpacity > 0) {
    // As the overlay draws it: its flat space under the scene's base matrix, blended.
    glPushMatrix();
    glLoadIdentity();
    useOverlaySpace();
    glEnable(GL_BLEND);
    drawFullScreenPicture(spriteTexture[15], helpCoverage, helpOpacity);
    glDisable(GL_BLEND);
    glPopMatrix();
    applyProjection();
    glMatrixMode(GL_MODELVIEW);
  }
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, viewFramebuffer);
  return true;
}

void EAGLView::destroyGroundLayer() {
  Platform::GLES::DestroyFrameLayer(&groundLayer);
  groundLayerValid = false;
}

// One quad over the whole view, each pixel taking its own texel unchanged (over the
// picture behind, only where that picture's draws were). It leaves the state the
// ground quad leaves: its picture bound, its tint, the unit quad.
void EAGLView::copyGroundLayer() {
  if (drawnOver != nullptr)
    Platform::GLES::RestoreFrameTexture(groundLayer.texture, &drawnOver->damage);
  else
    Platform::GLES::DrawFrameTexture(groundLayer.texture);
  glBindTexture(GL_TEXTURE_2D, spriteTexture[3]);
  UseUnitQuadArrays();
  SetGroundTint(groundTint());
}

namespace {

// The ground quad's surround in its own units: cells beside it and below it, out to
// kReach, far enough for a 4:1 surface at the widest view rolled on its side. Beside
// the quad lies a picture on each side (one picture is 2 units wide) that carries
// the town on, repeated farther out, where only a view rolled or pitched far reaches;
// below, the pictures' bottom rows carry on (the textures are clamped vertically
// while they draw). Without the side pictures the middle one repeats.
constexpr GLshort kReach = 11;
constexpr GLshort kTiles = (kReach - 1) / 2;  // pictures beside the quad on each side
constexpr int kCellVertices = 6;

// The cells by picture: the left one's, the middle one's (below the quad) and the
// right one's.
enum Group { kLeft, kMiddle, kRight, kGroups };
constexpr int kFirstCell[kGroups + 1] = {0, 2, 3, 5};
constexpr int kSurroundVertices = kFirstCell[kGroups] * kCellVertices;

struct Surround {
  GLfloat vertices[kSurroundVertices * 2];
  GLshort texcoords[kSurroundVertices * 2];
};

// One cell x0..x1, y0..y1 as two triangles, its texture coordinates s0..s1, t0..t1.
void AddCell(Surround* surround, int cell, const GLshort x[2], const GLshort y[2], const GLshort s[2],
             const GLshort t[2]) {
  static const int kCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < kCellVertices; ++i) {
    const int v = (cell * kCellVertices + i) * 2;
    surround->vertices[v] = x[kCorners[i][0]];
    surround->vertices[v + 1] = y[kCorners[i][1]];
    surround->texcoords[v] = s[kCorners[i][0]];
    surround->texcoords[v + 1] = t[kCorners[i][1]];
  }
}

const Surround& GroundSurround() {
  static const Surround surround = [] {
    Surround made{};
    const GLshort left[2] = {-kReach, -1}, middle[2] = {-1, 1}, right[2] = {1, kReach}, under[2] = {-kReach, -1};
    // The left picture's right edge and the right one's left edge meet the quad.
    const GLshort leftTiles[2] = {1 - kTiles, 1}, picture[2] = {0, 1}, rightTiles[2] = {0, kTiles};
    const GLshort bottomRow[2] = {0, 0};
    AddCell(&made, kFirstCell[kLeft], left, middle, leftTiles, picture);
    AddCell(&made, kFirstCell[kLeft] + 1, left, under, leftTiles, bottomRow);
    AddCell(&made, kFirstCell[kMiddle], middle, under, picture, bottomRow);
    AddCell(&made, kFirstCell[kRight], right, middle, rightTiles, picture);
    AddCell(&made, kFirstCell[kRight] + 1, right, under, rightTiles, bottomRow);
    return made;
  }();
  return surround;
}

}  // namespace

// Relies on the ground quad's colour and matrix; may leave the arrays pointing at the
// surround; leaves the ground quad's picture bound and every picture's wrapping at
// GL's default.
void EAGLView::drawGroundSurround() {
  const int boxBottom = backingHeight - phoneBox.y - phoneBox.height;  // GL counts rows up
  const Platform::PixelRect bands[4] = {
      {0, 0, phoneBox.x, backingHeight},
      {phoneBox.x + phoneBox.width, 0, backingWidth - phoneBox.x - phoneBox.width, backingHeight},
      {phoneBox.x, 0, phoneBox.width, boxBottom},
      {phoneBox.x, boxBottom + phoneBox.height, phoneBox.width, phoneBox.y},
  };
  bool any = false;
  for (const Platform::PixelRect& band : bands) any = any || (band.width > 0 && band.height > 0);
  if (!any) return;
  loadSidePictures();  // a tall window rolled on its side shows them above and below the box
  const Surround& surround = GroundSurround();
  glEnable(GL_SCISSOR_TEST);
  const GLuint pictures[kGroups] = {spriteTexture[16] != 0 ? spriteTexture[16] : spriteTexture[3], spriteTexture[3],
                                    spriteTexture[17] != 0 ? spriteTexture[17] : spriteTexture[3]};
  for (int group = 0; group < kGroups; ++group) {
    // Each group's cells are drawn from the arrays' start: the browser's GL emulation
    // copies a draw's first `count` vertices whatever its `first`.
    const int first = kFirstCell[group] * kCellVertices;
    glVertexPointer(2, GL_FLOAT, 0, surround.vertices + first * 2);
    glTexCoordPointer(2, GL_SHORT, 0, surround.texcoords + first * 2);
    glBindTexture(GL_TEXTURE_2D, pictures[group]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    for (const Platform::PixelRect& band : bands) {
      if (band.width <= 0 || band.height <= 0) continue;
      glScissor(band.x, band.y, band.width, band.height);
      glDrawArrays(GL_TRIANGLES, 0, (kFirstCell[group + 1] - kFirstCell[group]) * kCellVertices);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  }
  glDisable(GL_SCISSOR_TEST);
  glBindTexture(GL_TEXTURE_2D, spriteTexture[3]);
}
