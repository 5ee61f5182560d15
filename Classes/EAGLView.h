// The one view of the show: it owns the GL drawing surface and the whole state of
// the show, draws it in drawView every timer frame, and turns touches and tilt
// into camera motion and launches.
//
// The view's work is split by concern: EAGLView.cpp (lifecycle, surface, timer,
// textures), EAGLViewSetup.cpp (setupView), EAGLViewFrame.cpp (drawView),
// EAGLViewShow.cpp (launches and firework slots), EAGLViewInput.cpp (touches, tilt),
// EAGLViewOverlay.cpp (the buttons, help and splash screen), EAGLViewTrace.cpp,
// EAGLViewSky.cpp (the bursts' light on the backdrop), EAGLViewFinale.cpp (the
// finale and the key commands), EAGLViewLens.cpp (each firework's own view beyond
// the phone's shape), EAGLViewMusic.cpp (the track a show is set to).
#pragma once

#include "Classes/PictureCoverage.h"
#include "Classes/Color4f.h"
#include "Classes/DelayedSounds.h"
#include "Classes/ShellCatalogue.h"
#include "Classes/ShowFile.h"
#include "Classes/Smoke.h"
#include "Platform/Accelerometer.h"
#include "Platform/Application.h"
#include "Platform/FrameDamage.h"
#include "Platform/GLES.h"
#include "Platform/GLSurface.h"

#include <cstdint>
#include <string>
#include <vector>

class Firework;
class Stars;

constexpr int kFireworkSlots = 15;
constexpr int kTextureSlots = 18;
constexpr int kSoundSlots = 17;

struct CGPoint {
  float x = 0, y = 0;
};

// A perspective's near-plane rectangle, as glFrustumf takes it.
struct SceneFrustum {
  GLfloat left, right, bottom, top;
};
constexpr GLfloat kSceneNear = 0.1f, kSceneFar = 3000.0f;

// How a run tunes the show; the defaults are the show as it has always been.
struct ShowOptions {
  // No help picture, information screen or button bar, and the first rocket within
  // two seconds: the show runs for nobody's hands (a screensaver's, a video's).
  bool unattended = false;
  bool sound = true;     // the sound switch at start
  float volume = 1;      // master volume while sound is on, 0..1
  double launchRate = -1;  // automatic launches a minute on average; 0: none; negative: the show's own pace
  bool litSky = false;      // bursts light the backdrop from the start
  bool soundDelay = false;  // burst sounds wait for their sound to reach the camera
  bool calm = false;        // the calm mode from the start (see EAGLView::setCalm)
  double finaleAt = -1;     // show seconds of the finale; negative: none
  // A finale asked for at a clock time: when, on the running clock (not a fixed
  // step's); 0: none. It moves finaleAt so the time taken to start is not lost.
  double finaleClock = 0;
  bool opensLinks = true;   // the information screen's link opens the page (nobody watches headless)
  bool keyboard = true;     // the help picture names the wheel and the keys (a touch screen alone: not)
  ShellSet shells;          // the phone show's five kinds, or catalogue shells
  // The wind that carries smoke: degrees from the camera's right, units a second;
  // a negative speed: one drawn for the show.
  float windDegrees = 0, windSpeed = -1;
  double sceneScale = 1;  // the scene's share of the surface's pixels a side from the first frame
};

class EAGLView : public Platform::View, public Platform::AccelerometerDelegate {
 public:
  // Creates the view on `layer`: context, framebuffer, scene set-up and one frame.
  // Null when no GL ES 1.x context can be had or the framebuffer is incomplete.
  static EAGLView* initWithCoder(Platform::Layer* layer, const ShowOptions& options = ShowOptions());
  ~EAGLView() override;  // the view's dealloc

  void layoutSubviews() override;
  void surfaceResized() override;
  void setSceneScale(double scale) override;
  void touchesBegan(const Platform::TouchSet& touches) override;
  void touchesMoved(const Platform::TouchSet& touches) override;
  void touchesEnded(const Platform::TouchSet& touches) override;
  void touchesCancelled(const Platform::TouchSet& touches) override;
  bool keyTapPoint(const std::string& key, float* x, float* y) const override;
  bool onControls(float x, float y) const override { return inBar(x, y); }
  float pinchReference() const override { return lastdeltay; }
  void setPinchReference(float distance) override { lastdeltay = distance; }
  bool createFramebuffer();
  void destroyFramebuffer();

  void startAnimation();
  void stopAnimation();
  double getAnimationInterval() const { return animationInterval; }
  void setAnimationInterval(double interval);

  void setupView();
  void setupSound();
  // The file names of every picture and sound the show loads.
  static std::vector<std::string> resourceFiles();
  void drawView();

  // What the sound and clock buttons set, for callers that restore a remembered state:
  // sound on or off (the flag and the master volume), the time of day (7, 9 or 12).
  void setSoundOn(bool on);
  void setTimeOfDay(int hour);

  void accelerometerDidAccelerate(double x, double y, double z) override;
  // g: the lit sky on or off; F: a finale now; k: classic shells to grand, anything
  // else to classic, from the next launch; c: the calm mode on or off.
  void keyCommand(const std::string& name) override;

  // Starts a finale at this frame's clock, unless one is launching now.
  void startFinale();
  // The ground quad's tint this frame: the time of day's colour plus the bursts' light.
  Color4f groundTint() const;

  // The trace line of this frame: the show's fields, its fireworks and the sounds
  // started since the previous line.
  std::string traceLine(long frame) const;

  // A sound slot as it started: the gain (level times master volume) and pitch its
  // source held. Collected for the trace between two of its lines.
  struct StartedSound {
    int slot;
    float level;
    float pitch;
  };
  std::vector<StartedSound> startedSounds;
  static void soundStarted(uint32_t id, float gain, float pitch, void* context);

  // Fields, in declared order.
  int backingWidth = 0;
  int backingHeight = 0;
  // Where the 320 x 480 point screen lies in the renderbuffer (pixels, from the top
  // left); the scene fills the rest at the same scale, the overlay keeps to the box.
  Platform::PixelRect phoneBox;
  ShowOptions showOptions;
  Platform::GLContext* context = nullptr;
  GLuint viewRenderbuffer = 0, viewFramebuffer = 0;
  GLuint spriteTexture[kTextureSlots] = {};
  // Where the help picture and the splash screen can add light at all.
  PictureCoverage helpCoverage, splashCoverage;
  // The ground comes from its cached layer while what it depends on stays the same,
  // and a fading help picture from its own; off, both are drawn every frame.
  bool cacheLayers = true;
  bool helpInGroundLayer = false;  // this frame the help picture came with the ground
  Platform::GLES::FrameLayer helpLayer;  // the fading help picture's; none until it fades
  Platform::Timer* animationTimer = nullptr;
  double animationInterval = 0;
  double _accelerometer[3] = {};
  float cameraRotX = 0;
  float cameraRotY = 0;
  float cameraOffY = 0;
  bool lockCamera = false;
  bool userLaunch = false;
  bool soundOn = false;
  unsigned int _sounds[kSoundSlots] = {};  // the slots' sounds as they play now
  // Each slot's own sound, and the soft one calm plays in its place (loaded when calm
  // is first turned on).
  unsigned int loudSounds[kSoundSlots] = {}, softSounds[kSoundSlots] = {};
  bool softSoundsLoaded = false;
  int timeOfDay = 0;
  float launch_x = 0, launch_y = 0;
  float uiAlpha = 0;
  float uiFadeSpeed = 0;
  float fieldOfView = 0;
  bool uiClick = false;
  bool displayInitialHelp = false;
  float camera_rotation = 0;
  float camera_rotation_speed = 0;
  float camera_rotation_speed_y = 0;
  CGPoint mystartTouchPosition;
  bool splashScreen = false;
  float splashScreenAlpha = 0;
  float splashScreenFadeSpeed = 0;
  bool paused = false;
  int currentCount = 0;
  float zoom = 0;
  bool accelerometerOK = false;
  int glowy = 0;
  float lastdeltay = 0;
  int currentTouches = 0;
  float accelerometerOffset = 0;
  double newTime = 0, lastFrameTime = 0;
  float dTime = 0;

  // The view's file-level state in the original layout; kept per view here so that
  // tests can build more than one.
  Firework* myFireworks[kFireworkSlots] = {};
  Stars* myStars = nullptr;
  int nextFirework = 0;
  int nextInterval = 0;

  // Switches of the show, off unless asked for; set before the first timer frame.
  bool litSky = false;      // bursts light the backdrop; the stars dim under the light
  bool soundDelay = false;  // burst sounds wait for their sound to reach the camera
  // The calm mode: nothing flashes (the sky is never lit, strobe and glitter stars burn
  // steady), the automatic launches and the finale come at a slower pace, a drag's spin
  // eases out sooner, and soft sounds take the bangs' slots. Set through setCalm, which
  // also serves a change while the show runs: from the next launch on, the sounds at once.
  bool calm = false;
  void setCalm(bool on);
  double finaleAt = -1;     // show seconds of the finale; negative: none
  double showStart = 0;     // the clock when the show was set up
  bool showClockStarted = false;
  double heldTime = 0;      // clock time the show stood still (paused, under the splash screen)
  // Seconds into the show: what a show file's cues and its track count, pauses left out.
  double showClock() const { return newTime - showStart - heldTime; }
  // The clock goes on from now; the time since its last frame is held, not run.
  void restartClock();
  int finaleLaunches = -1;  // finale launches made so far; -1 before a finale
  double finaleNext = 0;    // the clock of the finale's next launch
  // The bursts' light on the backdrop this frame: r, g, b added to the tint, and in
  // a how near the light is to its limit (0 dark to 1).
  Color4f skyLight{0, 0, 0, 0};
  DelayedSounds delayedSounds;
  // The catalogue's bursts leave smoke; the wind is set by the first of them.
  Smoke smoke;
  bool windSet = false;
  // A show file to play: each cue's shell launched its rise time before its burst.
  // Set before the first timer frame.
  ShowFile showFile;
  std::vector<std::pair<double, int>> showBursts;  // ShowBursts(showFile)
  size_t nextShowBurst = 0;
  double showOffset = 0;  // seconds the show's cues are moved by (so its end lands on finaleAt)
  // Moves the finale to `finale` show seconds, the show's cues and track with it.
  void layOutShow(double finale);
  double musicSeconds = -1;  // seconds into the track heard now; negative: no music
  // A track set in the sound engine (SoundEngine_SetMusic) plays from show time
  // `startsAt` for `seconds` (EAGLViewMusic.cpp).
  void setMusic(double startsAt, double seconds);
  // Whether the track has played to its end.
  bool musicOver() const;
  // What burst, as a show file: the played show's lines and a cue for each burst
  // of no cue of it (taps, automatic launches). Null: nothing is recorded.
  ShowFile* recordedShow = nullptr;
  // Plays `show` from the show's start (replacing any other); with a finale time, its
  // last burst is its finale and lands on that time (cues before the start are left out).
  void playShow(const ShowFile& show);
  // Plays `show` from now, in place of the automatic launches and any show before it
  // (a track dropped on the page mid-run): its time 0 is this frame.
  void startShow(const ShowFile& show);

 private:
  EAGLView() = default;
  // The perspective for `fieldOfView` and the surface's shape, and its viewport.
  void applyProjection();
  SceneFrustum sceneFrustum() const;
  // Outside a 2:3 surface, turns the camera to look at the firework and sets the
  // projection that pastes its picture where the scene's puts it (EAGLViewLens.cpp);
  // false when it leaves the view as it is. endAim undoes a true one.
  bool aimAt(const Firework& firework);
  void endAim();
  void updateCamera();
  // The ground quad, through its cached layer when it can (EAGLViewGround.cpp).
  void drawGround();
  void drawGroundQuad();
  // The town carried on beside the backdrop and its bottom rows below it, in the
  // surface's bands outside the phone box: a wide or tall window shows no black
  // bands and no repeated town, and the box keeps the phone's own picture.
  void drawGroundSurround();
  // The pictures beside the backdrop into texture slots 16 and 17, once.
  void loadSidePictures();
  bool sidePicturesLoaded = false;
  void loadSplashPicture();
  bool splashPictureLoaded = false;
  bool drawGroundLayer(float helpOpacity);
  void destroyGroundLayer();
  void copyGroundLayer();
  // The help picture's opacity when it can go into the ground's layer: while it holds
  // steady (a fading one would redraw the layer every frame); else 0.
  float steadyHelpOpacity();
  // What the layer's pixels depend on.
  struct GroundKey {
    float rotX, rotY, fieldOfView;
    int width, height;
    Color4f tint;
    float helpOpacity;  // the help picture added in at this opacity; 0: not in it
    bool operator==(const GroundKey& other) const;
  };
  GroundKey groundKey = {};
  float lastHelpOpacity = -1;
  bool groundLayerValid = false;
  Platform::GLES::FrameLayer groundLayer;
  // A frame drawn over an earlier picture of the same ground layer puts the layer
  // back only where that picture's draws were (Platform/FrameDamage.h). What the last
  // few frames drew, by their number among the presented ones.
  struct DrawnFrame {
    Platform::GLES::FrameDamage damage;
    long number = -1;
    unsigned ground = 0;  // the ground layer's drawing it lay on; 0: not the layer
  };
  static constexpr int kDrawnFrames = 4;
  DrawnFrame drawnFrames[kDrawnFrames];
  long framesPresented = 0;
  unsigned groundDrawings = 0;  // the ground layer's drawings so far
  // The frame now in the view's framebuffer when it is one of the layer's current
  // drawing and its damage is known; else null.
  DrawnFrame* pictureBehind();
  DrawnFrame* drawnOver = nullptr;  // this frame's picture behind; null when drawn whole
  // Where this frame differs from the last presented one: what either drew.
  Platform::GLES::FrameDamage changedDamage;
  // A scene in fewer pixels than the surface is drawn into a layer of its own (over its
  // picture of the frame before, as the surface's would be), then scaled up, filtered,
  // under the overlay at the surface's size. While it draws, the view's size, box and
  // framebuffer are the layer's; `surface` keeps the surface's.
  struct SurfaceSize {
    int width = 0, height = 0;
    Platform::PixelRect phoneBox;
    GLuint framebuffer = 0;
  };
  double sceneScale = 1;
  Platform::GLES::FrameLayer sceneLayer;
  long sceneLayerFrame = -1;  // the frame last drawn into the scene layer at its size
  SurfaceSize surface;
  bool drawingScaledScene = false;
  bool beginScaledScene();
  bool endScaledScene();
  // The camera's place in the space fireworks are drawn in.
  Vector3f cameraPosition() const;
  // skyLight from the bursts alive now (zero unless litSky).
  void updateSkyLight();
  // How bright the stars are drawn under the sky's light: 1 when it is dark.
  float starBrightness() const;
  // Whether a finale launch is due this frame; if so, where on the screen and its kind.
  bool finaleLaunchDue(float* screenX, float* screenY, double* kind) const;
  // Counts the finale launch being made, schedules the next and moves to a free slot.
  void takeFinaleLaunch();
  // After the slot step: a finished finale ends the run once the sky is empty.
  void endAfterFinale();
  void launchStep();
  // Launches into the next slot from the ground point (x, z) with rise boost y.
  Firework* launch(float x, float y, float z);
  // Fires a catalogue shell into the next slot from the launch line's point (x, z),
  // moved back from the camera, looking `rotation` degrees round, as far as its
  // calibre needs to fit in the view.
  Firework* launchShell(const Shell& shell, float x, float z, float rotation);
  // Takes slot nextFirework for `firework`, cutting short what held it.
  Firework* occupySlot(Firework* firework);
  void slotStep();
  // The show file's launches due this frame, all of them.
  void showStep();
  // The track started, paused and kept in step with the show clock.
  void musicStep();
  bool hasMusic = false, musicPlaying = false;
  double musicStart = 0, musicLength = 0;
  double musicDriftSince = -1;  // the track's time when it began to part from the show's
  // A cue's shell (or phone-show rocket) launched to burst `rise` seconds from now.
  void launchCue(const ShowCue& cue, int index, double rise);
  // A burst not of a cue of the played show, added to the recorded show.
  void noteBurst(Firework& firework);
  // A catalogue burst's smoke, once, from the frame it bursts.
  void leaveSmoke(Firework& firework);
  // The light that falls on the smoke: the town's glow and, lit, the bursts'.
  Color4f smokeLight() const;
  void drawOverlay();
  // Flat space over the phone box, with the unit quad for every picture.
  void useOverlaySpace();
  void drawFullScreenPicture(GLuint texture, const PictureCoverage& coverage, float alpha);
  // The bound picture's quad once for each of its coverage rectangles, clipped to it;
  // with a layer, the layer's pixels there instead.
  void drawCoveredQuad(const PictureCoverage& coverage, const Platform::GLES::FrameTexture* layer = nullptr);
  // The help picture at `alpha` over the scene: from its layer when it can.
  void drawHelp(float alpha);
  // The help picture at full opacity, pixel for pixel as the overlay draws it, in a
  // layer the view's size, made once per framebuffer; false when it cannot be made.
  bool updateHelpLayer();
  void destroyHelpLayer();
  void drawButton(int number, GLuint texture, bool bind = true);
  // A finger down or moving in the button bar: the overlay comes back, and the
  // button under it glows.
  void pressInBar(float x, float y);
  // A release: the buttons, the splash screen and its link, the click.
  void releaseOnOverlay(float x, float y);

 public:
  // The bar's button (1 sound, 2 camera, 3 time of day, 4 play/pause, 5 info) whose
  // hit area holds the screen point, or 0.
  static int buttonAt(float x, float y);
  // The point lies in the button bar: the bottom 32 points of the screen, not beside
  // or below it.
  static bool inBar(float x, float y);
};

// The starting values of a firework launched at screen point (launchX, launchY):
// x and z across the viewing direction after the camera's yaw, y the boost to the
// rocket's rise speed. Points beside the screen launch farther out on the same line;
// above or below it they rise as from its top or bottom edge.
void LaunchPoint(float launchX, float launchY, float fieldOfView, float cameraRotation, float* x, float* y,
                 float* z);

// The view through which a firework at `at` (model space) keeps its round shape
// anywhere in the scene's frustum `scene`, whose camera is `modelview`
// (column-major): `turned` is the model-view of a camera turned to look straight
// at it, with no roll, and `aimed` the frustum that shows the firework's centre
// where `scene` does, at the scale `scene` gives things at its depth. False, and
// nothing written, when `at` lies behind or nearly beside the eye.
bool AimFrustum(const GLfloat modelview[16], const Vector3f& at, const SceneFrustum& scene, GLfloat turned[16],
                SceneFrustum* aimed);

// Loads the bundle image `name` into a new GL texture and writes its name to
// `texture`; a missing or unreadable image leaves `texture` as it was. With
// `coverage`, also works out where the picture has any alpha.
void LoadTexture(GLuint& texture, const char* name, PictureCoverage* coverage = nullptr);

// The unit quad every flat picture is drawn from (triangle-strip order).
extern const GLfloat groundVertices[8];
extern const GLshort groundTexcoords[8];
// Hands the unit quad to GL as vertex and texture-coordinate arrays, no colour array.
void UseUnitQuadArrays();
