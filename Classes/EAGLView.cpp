/*
 * Builds and tears down the view with its GL context, its framebuffer and the timer that redraws
 * it, and loads pictures into textures. Creation takes context, framebuffer, scene set-up and a
 * first frame in that order, since GL calls need a current context. A resize replaces the
 * framebuffer and the cached layers, while the context stays. The timer's callback holds a bare
 * pointer to the view, so the timer must stop before the view goes.
 */
#include "Classes/EAGLView.h"

#include "AudioSupport/SoundEngine.h"
#include "Classes/Firework.h"
#include "Classes/Stars.h"
#include "Platform/Console.h"
#include "Platform/Image.h"

const GLfloat groundVertices[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
// Corner (-1, -1) takes texture coordinate (0, 0), so the first row of uploaded pixels lies along
// y = -1.
const GLshort groundTexcoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};

void UseUnitQuadArrays() {
  glVertexPointer(2, GL_FLOAT, 0, groundVertices);
  glEnableClientState(GL_VERTEX_ARRAY);
  glTexCoordPointer(2, GL_SHORT, 0, groundTexcoords);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // With no colour array, the whole quad takes the current GL colour, which lets a caller tint or
  // fade it.
  glDisableClientState(GL_COLOR_ARRAY);
}

EAGLView* EAGLView::initWithCoder(Platform::Layer* layer, const ShowOptions& options) {
  EAGLView* view = new EAGLView();
  view->layer = layer;
  view->showOptions = options;
  view->setSceneScale(options.sceneScale);
  layer->opaque = true;
  layer->retainedBacking = false;
  layer->colorFormat = "RGBA8";

  std::string missing;
  view->context = Platform::GLContext::Create(1, layer, &missing);
  // The tests run left to right: the framebuffer is tried only once the context is current.
  if (view->context == nullptr || !Platform::GLContext::SetCurrentContext(view->context) ||
      !view->createFramebuffer()) {
    Platform::SetLastGraphicsError(view->context ? "complete framebuffer" : missing);
    delete view;
    return nullptr;
  }
  view->animationInterval = 1.0 / 60.0;
  view->setupView();
  view->drawView();
  return view;
}

EAGLView::~EAGLView() {
  SoundEngine_SetStartObserver(nullptr, nullptr);
  SoundEngine_Teardown();
  stopAnimation();
  if (Platform::GLContext::CurrentContext() == context) Platform::GLContext::SetCurrentContext(nullptr);
  delete context;
  context = nullptr;
  // The firework slots and the star field live as long as the view.
  for (Firework*& firework : myFireworks) {
    delete firework;
    firework = nullptr;
  }
  delete myStars;
  myStars = nullptr;
}

void EAGLView::layoutSubviews() {
  surfaceResized();
  drawView();
}

void EAGLView::surfaceResized() {
  Platform::GLContext::SetCurrentContext(context);
  destroyFramebuffer();
  createFramebuffer();
}

bool EAGLView::createFramebuffer() {
  glGenFramebuffersOES(1, &viewFramebuffer);
  glGenRenderbuffersOES(1, &viewRenderbuffer);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, viewFramebuffer);
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, viewRenderbuffer);
  // The renderbuffer's storage comes from the layer, so its width and height can be read back only
  // after this call.
  context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER_OES, static_cast<Platform::Layer*>(layer));
  glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, viewRenderbuffer);
  glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &backingWidth);
  glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &backingHeight);
  phoneBox = static_cast<Platform::Layer*>(layer)->phoneBox();

  const GLenum status = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
  if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
    Platform::Log("failed to make complete framebuffer object %x", status);
    return false;
  }
  return true;
}

void EAGLView::destroyFramebuffer() {
  destroyGroundLayer();
  destroyHelpLayer();
  Platform::GLES::DestroyFrameLayer(&sceneLayer);
  glDeleteFramebuffersOES(1, &viewFramebuffer);
  viewFramebuffer = 0;
  glDeleteRenderbuffersOES(1, &viewRenderbuffer);
  viewRenderbuffer = 0;
}

void EAGLView::startAnimation() {
  // Overwrites the handle, so a running timer has to be stopped first, as setAnimationInterval
  // does.
  animationTimer = Platform::ScheduledTimer(animationInterval, [this] { drawView(); });
}

void EAGLView::stopAnimation() {
  Platform::InvalidateTimer(animationTimer);
  animationTimer = nullptr;
}

void EAGLView::setAnimationInterval(double interval) {
  animationInterval = interval;
  // A running timer keeps the interval it was scheduled with, hence the restart; a stopped one
  // stays stopped and takes the new value at its next start.
  if (animationTimer != nullptr) {
    stopAnimation();
    startAnimation();
  }
}

void LoadTexture(GLuint& texture, const char* name, PictureCoverage* coverage) {
  Platform::Image image;
  if (!Platform::ImageNamed(name, &image)) return;
  if (coverage) *coverage = CoverageOf(image);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.pixels.data());
  // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps: without this line
  // the texture would be incomplete and not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}
