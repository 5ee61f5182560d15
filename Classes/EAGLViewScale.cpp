// The 3D scene in fewer pixels than the surface: drawn into a layer of its own at
// the scene scale, then scaled up, filtered, into the surface, where the overlay
// draws at full size. At scale 1 none of this runs and the frame is what it was.
#include "Classes/EAGLView.h"

#include <algorithm>
#include <cmath>

namespace {

int Scaled(int pixels, double scale) { return static_cast<int>(std::lround(pixels * scale)); }

}  // namespace

void EAGLView::setSceneScale(double scale) {
  sceneScale = std::isfinite(scale) ? std::clamp(scale, 0.01, 1.0) : 1;
}

// Binds the scene layer and makes the view's size, box and framebuffer its own; false
// (the surface's framebuffer bound, the layer gone) at scale 1 or when GL cannot draw
// into the layer.
bool EAGLView::beginScaledScene() {
  if (sceneScale >= 1 || backingWidth <= 0 || backingHeight <= 0) {
    if (sceneLayer.framebuffer != 0) Platform::GLES::DestroyFrameLayer(&sceneLayer);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, viewFramebuffer);
    return false;
  }
  const int w = std::max(1, Scaled(backingWidth, sceneScale)), h = std::max(1, Scaled(backingHeight, sceneScale));
  const bool kept = sceneLayer.framebuffer != 0 && sceneLayer.texture.frameWidth == w &&
                    sceneLayer.texture.frameHeight == h;
  if (!Platform::GLES::BindFrameLayer(&sceneLayer, w, h, viewFramebuffer)) return false;
  if (!kept) {
    // Scaled up, each pixel mixes the texels around it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    sceneLayerFrame = -1;
  }
  surface = {backingWidth, backingHeight, phoneBox, viewFramebuffer};
  // The box at the same place in the layer, its 2:3 shape kept as closely as whole pixels allow.
  Platform::PixelRect box;
  box.x = Scaled(phoneBox.x, sceneScale);
  box.y = Scaled(phoneBox.y, sceneScale);
  box.width = std::max(1, std::min(Scaled(phoneBox.width, sceneScale), w - box.x));
  box.height = std::max(1, std::min(Scaled(phoneBox.height, sceneScale), h - box.y));
  backingWidth = w;
  backingHeight = h;
  phoneBox = box;
  viewFramebuffer = sceneLayer.framebuffer;
  drawingScaledScene = true;
  return true;
}

// Back to the surface, the scene layer drawn over all of it; or, where present reads
// the picture back and no overlay comes over the scene, handed to present, which
// scales it up on the way outside GL (true).
bool EAGLView::endScaledScene() {
  drawingScaledScene = false;
  sceneLayerFrame = framesPresented;
  backingWidth = surface.width;
  backingHeight = surface.height;
  phoneBox = surface.phoneBox;
  viewFramebuffer = surface.framebuffer;
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, viewFramebuffer);
  glViewport(0, 0, backingWidth, backingHeight);
  if (showOptions.unattended && context->CanScaleUpOnPresent()) {
    context->SetScaledPicture(sceneLayer.framebuffer, sceneLayer.texture.frameWidth, sceneLayer.texture.frameHeight);
    return true;
  }
  Platform::GLES::DrawFrameTexture(sceneLayer.texture);
  glEnable(GL_BLEND);  // the overlay adds its light as the scene's draws do
  return false;
}
