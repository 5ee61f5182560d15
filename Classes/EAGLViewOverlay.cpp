// The overlay over the scene: the help picture, the splash screen, the fading
// button bar with its five buttons and the glow under the finger; and what a press
// on them does.
#include "Classes/EAGLView.h"

#include "AudioSupport/SoundEngine.h"
#include "Classes/Stars.h"
#include "Platform/Browser.h"
#include "Platform/Clock.h"

#include <algorithm>

namespace {

// The maker's web page, opened from the information screen (its picture shows it too).
constexpr const char* kWebPage = VESPERA_WEB_ADDRESS;

// Button centres in overlay units (x -10..10, y -15..15), by `glowy` number.
constexpr float kButtonX[6] = {0, -9, -4.6f, 0, 4.6f, 9};
constexpr float kButtonY = -13.8f;

void DrawQuad() { glDrawArrays(GL_TRIANGLE_STRIP, 0, 4); }

// White at opacity `alpha`. Opacities above 1 (uiAlpha holds the overlay at full
// strength that way) draw as 1; this GL would otherwise brighten the picture.
void SetWhite(float alpha) { glColor4f(1, 1, 1, std::min(std::max(alpha, 0.0f), 1.0f)); }

}  // namespace

// The screen's edges belong to it, so that a point on them means what it always did.
bool EAGLView::inBar(float x, float y) { return y > 448 && y <= 480 && x >= 0 && x <= 320; }

// Hit areas in screen points; every bound is strict, and the strips between are gaps.
int EAGLView::buttonAt(float x, float y) {
  if (!inBar(x, y)) return 0;
  if (x < 48) return 1;
  if (x > 68 && x < 120) return 2;
  if (x > 128 && x < 192) return 3;
  if (x > 200 && x < 264) return 4;
  if (x > 272) return 5;
  return 0;
}

// The keys S, L, T, P and I stand for taps on the bar's buttons, at their centres.
bool EAGLView::keyTapPoint(const std::string& key, float* x, float* y) const {
  static const char* const kKeys[6] = {"", "s", "l", "t", "p", "i"};
  for (int button = 1; button <= 5; ++button) {
    if (key != kKeys[button]) continue;
    // Overlay units to points: 16 points a unit, y up from the box's middle.
    *x = static_cast<float>((double{kButtonX[button]} + 10) * 16);
    *y = static_cast<float>((15 - double{kButtonY}) * 16);
    return true;
  }
  return false;
}

void EAGLView::useOverlaySpace() {
  glViewport(phoneBox.x, backingHeight - phoneBox.y - phoneBox.height, phoneBox.width, phoneBox.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(-10, 10, -15, 15, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  UseUnitQuadArrays();
}

void EAGLView::drawOverlay() {
  // 1. Flat space over the phone box, the unit quad for every picture.
  useOverlaySpace();

  // 2. The help picture, until the show gets going (unless it came with the ground).
  if (displayInitialHelp && !helpInGroundLayer) drawHelp(uiAlpha);
  if (!displayInitialHelp && helpLayer.framebuffer != 0) destroyHelpLayer();  // it never comes back

  // 3. The splash screen covers the rest of the overlay.
  if (splashScreen) {
    loadSplashPicture();
    drawFullScreenPicture(spriteTexture[11], splashCoverage, splashScreenAlpha);
    return;
  }

  // 4. The bar and the first four buttons while the overlay shows.
  if (uiAlpha > 0) {
    glBindTexture(GL_TEXTURE_2D, spriteTexture[2]);
    glPushMatrix();
    glTranslatef(0, -13.5f, 0);
    glScalef(10, 1, 1);
    SetWhite(static_cast<float>(uiAlpha + 0.1));
    DrawQuad();
    glPopMatrix();

    drawButton(1, spriteTexture[soundOn ? 4 : 5]);
    drawButton(2, spriteTexture[lockCamera ? 6 : 7]);
    const bool knownTime = timeOfDay == 7 || timeOfDay == 9 || timeOfDay == 12;
    if (knownTime) glBindTexture(GL_TEXTURE_2D, spriteTexture[timeOfDay == 7 ? 8 : timeOfDay == 9 ? 9 : 10]);
    drawButton(3, 0, /*bind=*/false);
    drawButton(4, spriteTexture[paused ? 14 : 13]);
  }

  // 5. The info button, whenever it can be seen.
  if (uiAlpha > 0) drawButton(5, spriteTexture[12]);

  // 6. The glow under the finger.
  if (glowy != 0) {
    glBindTexture(GL_TEXTURE_2D, spriteTexture[0]);
    glPushMatrix();
    glTranslatef(kButtonX[glowy], kButtonY, 0);
    glScalef(1.9f, 1.9f, 1);
    glColor4f(1, 1, 1, 0.8f);
    DrawQuad();
    glPopMatrix();
  }
}

// A 32 x 32 unit picture whose left and bottom edges lie on the screen's; at alpha 0
// additive blending would add nothing, so it is not drawn.
void EAGLView::drawFullScreenPicture(GLuint texture, const PictureCoverage& coverage, float alpha) {
  if (!(alpha > 0)) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glPushMatrix();
  glTranslatef(6, 1, 0);
  glScalef(16, 16, 1);
  SetWhite(alpha);
  if (coverage.known)
    drawCoveredQuad(coverage);
  else
    DrawQuad();
  glPopMatrix();
}

// A fading picture is new every frame, so it cannot go into the ground's layer. Drawn
// from the picture it is filtered texel by texel each frame; its layer holds what that
// filtering gives, which each frame then takes texel for pixel through the same colour
// and blending. Fragments of alpha 0 would add nothing, so they are not blended.
void EAGLView::drawHelp(float alpha) {
  if (!(alpha > 0)) return;
  if (!cacheLayers || !helpCoverage.known || !updateHelpLayer()) {
    drawFullScreenPicture(spriteTexture[15], helpCoverage, alpha);
    return;
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  SetWhite(alpha);
  glViewport(0, 0, backingWidth, backingHeight);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0);
  drawCoveredQuad(helpCoverage, &helpLayer.texture);
  glDisable(GL_ALPHA_TEST);
  useOverlaySpace();
}

// The view's size and box change only with a new framebuffer, which drops the layer.
bool EAGLView::updateHelpLayer() {
  if (helpLayer.framebuffer != 0) return true;
  if (!Platform::GLES::BindFrameLayer(&helpLayer, backingWidth, backingHeight, viewFramebuffer)) return false;
  GLfloat clearColor[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
  // Unblended at full opacity, each pixel keeps the colour the picture's filtering gives it.
  glDisable(GL_BLEND);
  drawFullScreenPicture(spriteTexture[15], helpCoverage, 1);
  glEnable(GL_BLEND);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, viewFramebuffer);
  return true;
}

void EAGLView::destroyHelpLayer() { Platform::GLES::DestroyFrameLayer(&helpLayer); }

// Every rectangle draws the same whole quad, so each pixel gets exactly the value the
// whole quad gives it; the scissor only keeps the pixels where the texels are clear.
void EAGLView::drawCoveredQuad(const PictureCoverage& coverage, const Platform::GLES::FrameTexture* layer) {
  // The picture spans 32 of the screen's 20 x 30 units from its bottom-left corner,
  // the phone box's.
  const int left = phoneBox.x, bottom = backingHeight - phoneBox.y - phoneBox.height;
  const double pictureWidth = phoneBox.width * 32.0 / 20.0, pictureHeight = phoneBox.height * 32.0 / 30.0;
  glEnable(GL_SCISSOR_TEST);
  for (const TexelRect& r : coverage.rects) {
    const int x0 = left + std::max(0, PixelAtTexelBoundary(r.x0, coverage.width, pictureWidth));
    const int x1 = left + std::min(phoneBox.width, PixelAtTexelBoundary(r.x1, coverage.width, pictureWidth));
    const int y0 = bottom + std::max(0, PixelAtTexelBoundary(r.y0, coverage.height, pictureHeight));
    const int y1 = bottom + std::min(phoneBox.height, PixelAtTexelBoundary(r.y1, coverage.height, pictureHeight));
    if (x0 >= x1 || y0 >= y1) continue;
    glScissor(x0, y0, x1 - x0, y1 - y0);
    if (layer)
      Platform::GLES::BlendFrameTexture(*layer);
    else
      DrawQuad();
  }
  glDisable(GL_SCISSOR_TEST);
}

void EAGLView::drawButton(int number, GLuint texture, bool bind) {
  if (bind) glBindTexture(GL_TEXTURE_2D, texture);
  glPushMatrix();
  glTranslatef(kButtonX[number], kButtonY, 0);
  // Keep the pictures upright when the device lies on its side.
  if (cameraRotX > 45)
    glRotatef(90, 0, 0, 1);
  else if (cameraRotX < -45)
    glRotatef(-90, 0, 0, 1);
  SetWhite(uiAlpha);
  DrawQuad();
  glPopMatrix();
}

void EAGLView::setSoundOn(bool on) {
  SoundEngine_SetMasterVolume(on ? showOptions.volume : 0.0f);
  soundOn = on;
}

void EAGLView::setTimeOfDay(int hour) {
  timeOfDay = hour;
  myStars->timeOfDay = hour;
}

void EAGLView::pressInBar(float x, float y) {
  uiAlpha = 1.65f;
  uiFadeSpeed = 0.003f;
  const int button = buttonAt(x, y);
  if (button != 0) glowy = button;
}

void EAGLView::releaseOnOverlay(float x, float y) {
  bool splashOpened = false;
  // 1. The bar's buttons.
  switch (buttonAt(x, y)) {
    case 1:  // the master volume changes before the click, so switching on is heard
      setSoundOn(!soundOn);
      uiClick = true;
      break;
    case 2:
      lockCamera = !lockCamera;
      uiClick = true;
      break;
    case 3:
      setTimeOfDay(timeOfDay == 9 ? 12 : timeOfDay == 12 ? 7 : 9);
      uiClick = true;
      break;
    case 4:
      uiClick = true;
      paused = !paused;
      restartClock();
      break;
    case 5:
      uiAlpha = 1.65f;
      uiFadeSpeed = 0.009f;
      uiClick = true;
      if (!splashScreen) {
        splashScreen = true;
        splashScreenAlpha = 0.85f;
        splashScreenFadeSpeed = 0;  // it stays until closed
        splashOpened = true;
      } else {
        splashScreen = false;
        splashScreenAlpha = 0;
        splashScreenFadeSpeed = 0;
        uiAlpha = 1.0f;
        uiFadeSpeed = 0.003f;
        restartClock();
      }
      break;
    default:
      break;
  }

  // 2. Any other release closes the splash screen; one on its link opens the page.
  if (splashScreen && !splashOpened) {
    if (y > 418 && y < 448 && x > 50 && x < 270 && showOptions.opensLinks) Platform::OpenURL(kWebPage);
    uiAlpha = 1.0f;
    uiFadeSpeed = 0.003f;
    splashScreen = false;
    restartClock();
  }

  // 3. The click.
  if (uiClick) {
    SoundEngine_SetEffectLevel(_sounds[10], 0.5f);
    SoundEngine_SetEffectPitch(_sounds[10], 1.0f);
    SoundEngine_SetEffectPosition(_sounds[10], 0, 0, 0);
    SoundEngine_StartEffect(_sounds[10]);
    uiClick = false;
  }
}
