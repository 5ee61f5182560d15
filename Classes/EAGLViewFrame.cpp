// One frame of the show, drawn every timer tick.
#include "Classes/EAGLView.h"

#include "Classes/Stars.h"
#include "Platform/Clock.h"

#include <algorithm>
#include <cmath>

namespace {

double Radians(double degrees) { return degrees / 180.0 * M_PI; }

// A spin's share kept each frame under calm: half gone in 9 frames, not 27.
constexpr double kCalmSpinDecay = 0.925;

}  // namespace

void EAGLView::restartClock() {
  const double now = Platform::AbsoluteTimeGetCurrent();
  heldTime += now - newTime;
  lastFrameTime = newTime = now;
}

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

  // 4. Draw into the view's framebuffer, or a scaled scene into its own layer.
  const bool scaled = beginScaledScene();

  // 5. The show clock stands still while paused or under the splash screen.
  if (!paused && !splashScreen) {
    lastFrameTime = newTime;
    newTime = Platform::AbsoluteTimeGetCurrent();
    dTime = static_cast<float>(newTime - lastFrameTime);
  } else {
    dTime = 0;
  }

  // A show and its track start with the first frame, not with the window's set-up; a
  // finale at a clock time is as far off as that time is now.
  if (!showClockStarted) {
    showStart = newTime;
    showClockStarted = true;
    if (showOptions.finaleClock > 0 && !Platform::VirtualClockActive())
      layOutShow(std::max(0.0, showOptions.finaleClock - newTime));
  }

  // The track a show is set to moves with the show's clock.
  musicStep();

  // 6. Launch step: at most one firework a frame.
  launchStep();

  // 7. The clear (no depth buffer) comes with the ground, which may draw over the
  // frame before instead.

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

  // 12. The ground quad, far behind the scene, lit by the bursts when the sky is lit
  // (never under calm: the light's swings are flashes); it follows roll and pitch only.
  if (calm)
    skyLight = Color4f(0, 0, 0, 0);
  else
    updateSkyLight();
  drawGround();
  // From here on everything adds light over the ground: what it touches is noted.
  DrawnFrame& drawing = drawnFrames[framesPresented % kDrawnFrames];
  drawing.damage.Reset(backingWidth, backingHeight);
  drawing.number = framesPresented;
  Platform::GLES::BeginDamage(&drawing.damage, viewFramebuffer);

  // 13. Camera position and yaw: fireworks and stars live in this space.
  const double pitch = Radians(cameraRotY);
  glTranslatef(0, static_cast<float>(zoom * (sin(pitch) * 100)), static_cast<float>(zoom * (sin(pitch) * 60 - 70)));
  glRotatef(camera_rotation, 0, 1, 0);

  // 14. The star field: untextured points, blended.
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glPushMatrix();
  glTranslatef(0, -200, 0);
  myStars->brightness = starBrightness();
  myStars->Draw(dTime, currentCount);
  glPopMatrix();

  // 15. Fireworks are textured sprites in white light.
  glColor4f(1, 1, 1, 1);
  glEnable(GL_TEXTURE_2D);

  // Smoke, under the sparks (both add light, so the order only keeps it tidy).
  if (!smoke.puffs.empty()) {
    smoke.Step(dTime);
    smoke.Draw(smokeLight(), spriteTexture[0]);
  }

  // 16. Sounds on their way arrive while the clock runs; firework slots: draw,
  // update and retire; a finished finale ends the run once the sky is empty.
  delayedSounds.SetListener(cameraPosition(), animationInterval);
  if (!paused && !splashScreen) delayedSounds.Tick();
  slotStep();
  endAfterFinale();

  // 17. Back out of the camera's space; a scaled scene goes over the whole surface,
  // which then differs from its last picture everywhere.
  glPopMatrix();
  bool presentScales = false;  // the layer goes to present, which scales it up
  if (scaled) {
    Platform::GLES::EndDamage();
    presentScales = endScaledScene();
  }

  // 18. Overlay: help, splash screen, the button bar and the glow; none unattended.
  if (!showOptions.unattended) drawOverlay();

  if (!scaled) Platform::GLES::EndDamage();
  // Drawn over the last presented picture, it differs from it only where either drew
  // (a scene layer that present scales up: the layer's last picture).
  if ((!scaled || presentScales) && drawnOver != nullptr && drawnOver->number == framesPresented - 1) {
    changedDamage.Reset(drawing.damage.width(), drawing.damage.height());
    changedDamage.Add(drawnOver->damage);
    changedDamage.Add(drawing.damage);
    context->SetChangedRectangles(&changedDamage.Rectangles());
  }

  // 19. Show the picture.
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, viewRenderbuffer);
  context->PresentRenderbuffer(GL_RENDERBUFFER_OES);
  ++framesPresented;
}

// The phone box's frustum, carried out to the surface's edges at the box's own
// scale: a 2:3 surface gets exactly the phone's frustum.
SceneFrustum EAGLView::sceneFrustum() const {
  const GLfloat right = 0.1f * tanf(static_cast<float>(fieldOfView / 180.0 * M_PI * 0.5));
  const GLfloat top = right / (static_cast<GLfloat>(phoneBox.width) / static_cast<GLfloat>(phoneBox.height));
  // Frustum units per pixel, across and up, and the surface's pixels around the box.
  const GLfloat across = 2 * right / static_cast<GLfloat>(phoneBox.width);
  const GLfloat up = 2 * top / static_cast<GLfloat>(phoneBox.height);
  const int leftOf = phoneBox.x, rightOf = backingWidth - phoneBox.x - phoneBox.width;
  const int above = phoneBox.y, below = backingHeight - phoneBox.y - phoneBox.height;
  return {-right - static_cast<GLfloat>(leftOf) * across, right + static_cast<GLfloat>(rightOf) * across,
          -top - static_cast<GLfloat>(below) * up, top + static_cast<GLfloat>(above) * up};
}

void EAGLView::applyProjection() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const SceneFrustum f = sceneFrustum();
  glFrustumf(f.left, f.right, f.bottom, f.top, kSceneNear, kSceneFar);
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
    // Momentum decays per frame, not per second; calm eases a spin out in about a
    // third of the time.
    const double decay = calm ? kCalmSpinDecay : 0.975;
    camera_rotation_speed = static_cast<float>(camera_rotation_speed * decay);
    camera_rotation_speed_y = static_cast<float>(camera_rotation_speed_y * decay);
  } else {
    camera_rotation_speed = 0;
    camera_rotation_speed_y = 0;
  }
  if (cameraRotY < -5) cameraRotY = -5;
  if (cameraRotY > 90) cameraRotY = 90;
}

// The eye sits where the camera's translation and yaw bring the origin: undoing
// the yaw on the negated translation.
Vector3f EAGLView::cameraPosition() const {
  const double pitch = Radians(cameraRotY);
  const double up = zoom * (sin(pitch) * 100), back = zoom * (sin(pitch) * 60 - 70);
  const double yaw = Radians(camera_rotation);
  return Vector3f(static_cast<float>(sin(yaw) * back), static_cast<float>(-up), static_cast<float>(-cos(yaw) * back));
}
