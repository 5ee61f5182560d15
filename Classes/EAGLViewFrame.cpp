// One frame of the show, drawn every timer tick.
#include "Classes/EAGLView.h"

#include "Classes/Stars.h"
#include "Platform/Clock.h"

#include <cmath>

namespace {

double Radians(double degrees) { return degrees / 180.0 * M_PI; }

}  // namespace

void EAGLView::drawView() {
  // 1. Draw with the view's context.
  Platform::GLContext::SetCurrentContext(context);

  // 2. The overlay fades by itself.
  uiAlpha -= uiFadeSpeed;
  if (uiAlpha < 0) uiAlpha = 0;

  // 3. So does the splash screen; gone, it lets the clock run again this frame.
  splashScreenAlpha -= splashScreenFadeSpeed;
  if (splashScreenAlpha < 0) {
    splashScreenAlpha = 0;
    splashScreen = false;
  }

  // 4. Draw into the view's framebuffer.
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, viewFramebuffer);

  // 5. The show clock stands still while paused or under the splash screen.
  if (!paused && !splashScreen) {
    lastFrameTime = newTime;
    newTime = Platform::AbsoluteTimeGetCurrent();
    dTime = static_cast<float>(newTime - lastFrameTime);
  } else {
    dTime = 0;
  }

  // 6. Launch step: at most one firework a frame.
  launchStep();

  // 7. Clear (no depth buffer).
  glClear(GL_COLOR_BUFFER_BIT);

  // 8. Projection, rebuilt every frame so a new field of view shows at once.
  applyProjection();

  // 9. The camera's matrix.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();

  // 10. Camera state from tilt, drags and momentum.
  updateCamera();

  // 11. Roll and pitch.
  glRotatef(cameraRotX, 0, 0, 1);
  glRotatef(cameraRotY, -1, 0, 0);

  // 12. The ground quad, far behind the scene; it follows roll and pitch only.
  drawGround();

  // 13. Camera position and yaw: fireworks and stars live in this space.
  const double pitch = Radians(cameraRotY);
  glTranslatef(0, static_cast<float>(zoom * (sin(pitch) * 100)), static_cast<float>(zoom * (sin(pitch) * 60 - 70)));
  glRotatef(camera_rotation, 0, 1, 0);

  // 14. The star field: untextured points, blended.
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glPushMatrix();
  glTranslatef(0, -200, 0);
  myStars->Draw(dTime, currentCount);
  glPopMatrix();

  // 15. Fireworks are textured sprites in white light.
  glColor4f(1, 1, 1, 1);
  glEnable(GL_TEXTURE_2D);

  // 16. Firework slots: draw, update and retire.
  slotStep();

  // 17. Back out of the camera's space.
  glPopMatrix();

  // 18. Overlay: help, splash screen, the button bar and the glow; none for a screensaver.
  if (!showOptions.screensaver) drawOverlay();

  // 19. Show the picture.
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, viewRenderbuffer);
  context->PresentRenderbuffer(GL_RENDERBUFFER_OES);
}

// The phone box's frustum, carried out to the surface's edges at the box's own
// scale: a 2:3 surface gets exactly the phone's frustum.
void EAGLView::applyProjection() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const GLfloat right = 0.1f * tanf(static_cast<float>(fieldOfView / 180.0 * M_PI * 0.5));
  const GLfloat top = right / (static_cast<GLfloat>(phoneBox.width) / static_cast<GLfloat>(phoneBox.height));
  // Frustum units per pixel, across and up, and the surface's pixels around the box.
  const GLfloat across = 2 * right / static_cast<GLfloat>(phoneBox.width);
  const GLfloat up = 2 * top / static_cast<GLfloat>(phoneBox.height);
  const int leftOf = phoneBox.x, rightOf = backingWidth - phoneBox.x - phoneBox.width;
  const int above = phoneBox.y, below = backingHeight - phoneBox.y - phoneBox.height;
  glFrustumf(-right - static_cast<GLfloat>(leftOf) * across, right + static_cast<GLfloat>(rightOf) * across,
             -top - static_cast<GLfloat>(below) * up, top + static_cast<GLfloat>(above) * up, 0.1f, 3000.0f);
  glViewport(0, 0, backingWidth, backingHeight);
}

void EAGLView::updateCamera() {
  if (!lockCamera) {
    cameraOffY += camera_rotation_speed_y;
    if (cameraOffY > 90) cameraOffY = 90;
    if (cameraOffY < -60) cameraOffY = -60;
    cameraRotX = static_cast<float>(90.0 * _accelerometer[0]);
    cameraRotY = static_cast<float>(90.0 * _accelerometer[2] * 1.2 + cameraOffY);
    camera_rotation += camera_rotation_speed;
    // Momentum decays per frame, not per second.
    camera_rotation_speed = static_cast<float>(camera_rotation_speed * 0.975);
    camera_rotation_speed_y = static_cast<float>(camera_rotation_speed_y * 0.975);
  } else {
    camera_rotation_speed = 0;
    camera_rotation_speed_y = 0;
  }
  if (cameraRotY < -5) cameraRotY = -5;
  if (cameraRotY > 90) cameraRotY = 90;
}

void EAGLView::drawGround() {
  glBindTexture(GL_TEXTURE_2D, spriteTexture[3]);
  glDisable(GL_BLEND);
  UseUnitQuadArrays();
  switch (timeOfDay) {
    case 7: glColor4f(0.3f, 0.15f, 0.1f, 1); break;
    case 9: glColor4f(0.2f, 0.2f, 0.4f, 1); break;
    case 12: glColor4f(0.05f, 0.05f, 0.08f, 1); break;
    default: break;
  }
  glPushMatrix();
  glTranslatef(0, -300, -1000);
  glScalef(2250, 1000, 1000);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  drawGroundSurround();
  glPopMatrix();
}

namespace {

// The ground quad's surround in its own units: cells beside it and below it, out to
// kReach, far enough for a 4:1 surface at the widest view rolled on its side. Beside
// the quad its picture repeats (one picture is 2 units wide); below it, the picture's
// bottom row carries on (the texture is clamped vertically while they draw).
constexpr GLshort kReach = 11;
constexpr GLshort kTiles = (kReach - 1) / 2;  // pictures beside the quad on each side
constexpr int kSurroundCells = 5;
constexpr int kSurroundVertices = kSurroundCells * 6;

struct Surround {
  GLfloat vertices[kSurroundVertices * 2];
  GLshort texcoords[kSurroundVertices * 2];
};

// One cell x0..x1, y0..y1 as two triangles, its texture coordinates s0..s1, t0..t1.
void AddCell(Surround* surround, int cell, const GLshort x[2], const GLshort y[2], const GLshort s[2],
             const GLshort t[2]) {
  static const int kCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 6; ++i) {
    const int v = (cell * 6 + i) * 2;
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
    const GLshort leftTiles[2] = {-kTiles, 0}, picture[2] = {0, 1}, rightTiles[2] = {1, 1 + kTiles};
    const GLshort bottomRow[2] = {0, 0};
    AddCell(&made, 0, left, middle, leftTiles, picture);
    AddCell(&made, 1, right, middle, rightTiles, picture);
    AddCell(&made, 2, left, under, leftTiles, bottomRow);
    AddCell(&made, 3, middle, under, picture, bottomRow);
    AddCell(&made, 4, right, under, rightTiles, bottomRow);
    return made;
  }();
  return surround;
}

}  // namespace

// Relies on the ground quad's texture, colour and matrix; may leave the arrays
// pointing at the surround; leaves the texture's wrapping at GL's default.
void EAGLView::drawGroundSurround() {
  const int boxBottom = backingHeight - phoneBox.y - phoneBox.height;  // GL counts rows up
  const Platform::PixelRect bands[4] = {
      {0, 0, phoneBox.x, backingHeight},
      {phoneBox.x + phoneBox.width, 0, backingWidth - phoneBox.x - phoneBox.width, backingHeight},
      {phoneBox.x, 0, phoneBox.width, boxBottom},
      {phoneBox.x, boxBottom + phoneBox.height, phoneBox.width, phoneBox.y},
  };
  bool set = false;
  for (const Platform::PixelRect& band : bands) {
    if (band.width <= 0 || band.height <= 0) continue;
    if (!set) {
      const Surround& surround = GroundSurround();
      glVertexPointer(2, GL_FLOAT, 0, surround.vertices);
      glTexCoordPointer(2, GL_SHORT, 0, surround.texcoords);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glEnable(GL_SCISSOR_TEST);
      set = true;
    }
    glScissor(band.x, band.y, band.width, band.height);
    glDrawArrays(GL_TRIANGLES, 0, kSurroundVertices);
  }
  if (!set) return;
  glDisable(GL_SCISSOR_TEST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}
