// The ground quad behind the scene. It follows roll, pitch, field of view, the
// surface's size and its tint only, and it fills most of the frame with
// texels scaled from a large picture: so it is drawn into a layer of its own when
// one of those changed, and otherwise that layer is copied texel for pixel, which
// gives every pixel the value drawing the quad would.
#include "Classes/EAGLView.h"

namespace {

// The ground's colour: the time of day's, lit by the bursts.
void SetGroundTint(const Color4f& tint) { glColor4f(tint.r, tint.g, tint.b, tint.a); }

}  // namespace

bool EAGLView::GroundKey::operator==(const GroundKey& o) const {
  return rotX == o.rotX && rotY == o.rotY && fieldOfView == o.fieldOfView && width == o.width &&
         height == o.height && tint.r == o.tint.r && tint.g == o.tint.g && tint.b == o.tint.b;
}

void EAGLView::drawGround() {
  const GroundKey key{cameraRotX, cameraRotY, fieldOfView, backingWidth, backingHeight, groundTint()};
  // A lit sky changes the tint from frame to frame: a layer would be redrawn every time.
  const bool cache = cacheGround && skyLight.a <= 0;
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
  SetGroundTint(groundTint());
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
  SetGroundTint(groundTint());
}
