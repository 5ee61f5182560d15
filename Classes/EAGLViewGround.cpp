// The ground quad behind the scene. It follows roll, pitch, field of view, the
// surface's size and the time of day only, and it fills most of the frame with
// texels scaled from a large picture: so it is drawn into a layer of its own when
// one of those changed, and otherwise that layer is copied texel for pixel, which
// gives every pixel the value drawing the quad would.
#include "Classes/EAGLView.h"

namespace {

// The ground's colour by the time of day; any other time keeps the current colour.
void SetGroundTint(int timeOfDay) {
  switch (timeOfDay) {
    case 7: glColor4f(0.3f, 0.15f, 0.1f, 1); break;
    case 9: glColor4f(0.2f, 0.2f, 0.4f, 1); break;
    case 12: glColor4f(0.05f, 0.05f, 0.08f, 1); break;
    default: break;
  }
}

}  // namespace

bool EAGLView::GroundKey::operator==(const GroundKey& o) const {
  return rotX == o.rotX && rotY == o.rotY && fieldOfView == o.fieldOfView && width == o.width &&
         height == o.height && timeOfDay == o.timeOfDay;
}

void EAGLView::drawGround() {
  const GroundKey key{cameraRotX, cameraRotY, fieldOfView, backingWidth, backingHeight, timeOfDay};
  // An unknown time of day keeps whatever colour is current: nothing to cache by.
  const bool knownTime = timeOfDay == 7 || timeOfDay == 9 || timeOfDay == 12;
  const bool cache = cacheGround && knownTime;
  if (!cache || !(groundLayerValid && key == groundKey)) {
    if (!cache || !drawGroundLayer()) {
      drawGroundQuad();
      return;
    }
    groundKey = key;
    groundLayerValid = true;
  }
  copyGroundLayer();
}

void EAGLView::drawGroundQuad() {
  glBindTexture(GL_TEXTURE_2D, spriteTexture[3]);
  glDisable(GL_BLEND);
  UseUnitQuadArrays();
  SetGroundTint(timeOfDay);
  glPushMatrix();
  glTranslatef(0, -300, -1000);
  glScalef(2250, 1000, 1000);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glPopMatrix();
}

// The cleared frame with the ground on it, into the layer's texture; false when the
// layer cannot be made.
bool EAGLView::drawGroundLayer() {
  if (groundFramebuffer == 0 && !makeGroundLayer()) return false;
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, groundFramebuffer);
  glClear(GL_COLOR_BUFFER_BIT);
  drawGroundQuad();
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, viewFramebuffer);
  return true;
}

bool EAGLView::makeGroundLayer() {
  Platform::GLES::MakeFrameTexture(&groundLayer, backingWidth, backingHeight);
  glGenFramebuffersOES(1, &groundFramebuffer);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, groundFramebuffer);
  glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, groundLayer.name, 0);
  const bool complete = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, viewFramebuffer);
  if (!complete) destroyGroundLayer();
  return complete;
}

void EAGLView::destroyGroundLayer() {
  glDeleteFramebuffersOES(1, &groundFramebuffer);
  groundFramebuffer = 0;
  glDeleteTextures(1, &groundLayer.name);
  groundLayer = Platform::GLES::FrameTexture();
  groundLayerValid = false;
}

// One quad over the whole view, each pixel taking its own texel unchanged. It leaves
// the state the ground quad leaves: its picture bound, its tint, the unit quad.
void EAGLView::copyGroundLayer() {
  Platform::GLES::DrawFrameTexture(groundLayer);
  glBindTexture(GL_TEXTURE_2D, spriteTexture[3]);
  UseUnitQuadArrays();
  SetGroundTint(timeOfDay);
}
