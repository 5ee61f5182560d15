// The scene set-up: the show's starting state, the fixed GL state, the textures,
// the star field and the schedule of the first automatic launch.
#include "Classes/EAGLView.h"

#include "AudioSupport/SoundEngine.h"
#include "Classes/Stars.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/Console.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Texture slots in the order they are loaded; the slot numbers are used by index
// throughout the show.
struct TextureFile {
  int slot;
  const char* name;
};
constexpr TextureFile kTextureFiles[] = {
    {0, "Sprite.png"},          {1, "Sprite2.png"},      {2, "bar.png"},           {3, "Rocket.png"},
    {4, "sound_on.png"},        {5, "sound_off.png"},    {6, "camera_lock.png"},   {7, "camera_unlock.png"},
    {8, "time_7.png"},          {9, "time_9.png"},       {10, "time_12.png"},      {13, "play.png"},
    {14, "pause.png"},          {12, "info.png"},        {15, "help.png"},
};
// The information screen's picture, loaded when it is first opened: most runs never
// open it, and it takes 4 MiB and a share of the start-up.
constexpr TextureFile kSplashPictureFile = {11, "splash_screen.png"};
// The pictures beside the backdrop, loaded when a window first shows them: a 2:3
// window never does, and they take 16 MiB.
constexpr TextureFile kSidePictureFiles[] = {{16, "backdrop_left.png"}, {17, "backdrop_right.png"}};

// Sound slots and their files; slot 11 stays empty. 12 to 16 are the catalogue
// shells' (see Firework.h).
constexpr const char* kSoundFiles[kSoundSlots] = {
    "my_launch",   "arrow_fly_by_10", "arrow_fly_by_10", "arrow_fly_by_10", "tank_fire04", "tank_fire05",
    "tank_fire04", "tank_fire05",     "tank_fire04",     "tank_fire05",     "smoothbutton1", "",
    "shell_boom",  "shell_boom",      "shell_boom",      "crackle",         "whistle",
};
// Under calm a bang's slot plays a soft sound instead: a launch the whoosh, a burst or a
// shell's report the muffled thump, a crackling shell's pops the soft crackle, a whistle
// the whoosh; "" keeps the slot's own.
constexpr const char* kCalmSoundFiles[kSoundSlots] = {
    "",           "soft_whoosh", "soft_whoosh", "soft_whoosh", "soft_thump",   "soft_thump",
    "soft_thump", "soft_thump",  "soft_thump",  "soft_thump",  "",             "",
    "soft_thump", "soft_thump",  "soft_thump",  "soft_crackle", "soft_whoosh",
};

// One sound file as an effect; a missing file gives a null path, which the engine
// refuses, and the id stays 0 (silence).
void LoadSound(const char* name, unsigned int* id) {
  const std::string path = Platform::PathForResource(name, "caf");
  SoundEngine_LoadEffect(path.empty() ? nullptr : path.c_str(), id);
}

}  // namespace

std::vector<std::string> EAGLView::resourceFiles() {
  std::vector<std::string> files;
  for (const TextureFile& file : kTextureFiles) files.push_back(file.name);
  files.push_back(kSplashPictureFile.name);
  for (const TextureFile& file : kSidePictureFiles) files.push_back(file.name);
  for (const char* sound : kSoundFiles)
    if (*sound != '\0') files.push_back(std::string(sound) + ".caf");
  for (const char* sound : kCalmSoundFiles)
    if (*sound != '\0') files.push_back(std::string(sound) + ".caf");
  return files;
}

void EAGLView::loadSidePictures() {
  if (sidePicturesLoaded) return;
  for (const TextureFile& file : kSidePictureFiles) LoadTexture(spriteTexture[file.slot], file.name);
  sidePicturesLoaded = true;
}

void EAGLView::loadSplashPicture() {
  if (splashPictureLoaded) return;
  LoadTexture(spriteTexture[kSplashPictureFile.slot], kSplashPictureFile.name, &splashCoverage);
  splashPictureLoaded = true;
}

void EAGLView::setupSound() {
  // Without a device the engine's calls do nothing and the show runs silent; the
  // loads below still report each file, as the engine does.
  if (SoundEngine_Initialize(44100.0f) != 0) Platform::Log("vespera: no sound device; the show runs silent");
  SoundEngine_SetListenerPosition(0, 0, 0);
  for (int slot = 0; slot < kSoundSlots; ++slot)
    if (*kSoundFiles[slot] != '\0') LoadSound(kSoundFiles[slot], &loudSounds[slot]);
  setCalm(calm);
  SoundEngine_SetReferenceDistance(3.0f);
  SoundEngine_SetMaxDistance(15.0f);
  SoundEngine_SetMasterVolume(soundOn ? showOptions.volume : 0.0f);
  SoundEngine_SetStartObserver(&EAGLView::soundStarted, this);
}

void EAGLView::setCalm(bool on) {
  calm = on;
  // Most runs never turn calm on: its sounds are loaded the first time it is.
  if (calm && !softSoundsLoaded) {
    for (int slot = 0; slot < kSoundSlots; ++slot)
      if (*kCalmSoundFiles[slot] != '\0') LoadSound(kCalmSoundFiles[slot], &softSounds[slot]);
    softSoundsLoaded = true;
  }
  // A firework in the sky plays from the table, so even its burst is soft from now on.
  for (int slot = 0; slot < kSoundSlots; ++slot)
    _sounds[slot] = calm && *kCalmSoundFiles[slot] != '\0' ? softSounds[slot] : loudSounds[slot];
}

// Notes a started sound by its slot for the trace.
void EAGLView::soundStarted(SoundEngineEffectID id, float gain, float pitch, void* context) {
  EAGLView* view = static_cast<EAGLView*>(context);
  for (int slot = 0; slot < kSoundSlots; ++slot)
    if (view->_sounds[slot] == id) {
      view->startedSounds.push_back({slot, gain, pitch});
      return;
    }
}

void EAGLView::setupView() {
  // 1. State of the show.
  timeOfDay = 9;
  launch_x = 160;
  launch_y = 240;
  uiAlpha = 1.65f;  // full for 325 frames, gone after 825
  uiFadeSpeed = 0.002f;
  userLaunch = false;
  soundOn = showOptions.sound;
  litSky = showOptions.litSky;
  calm = showOptions.calm;
  soundDelay = showOptions.soundDelay;
  finaleAt = showOptions.finaleAt;
  camera_rotation = camera_rotation_speed = camera_rotation_speed_y = 0;
  uiClick = false;
  // Set but cleared by the first frame's fade before anything is drawn.
  splashScreen = true;
  splashScreenAlpha = 0;
  splashScreenFadeSpeed = 0.009f;
  paused = false;
  currentCount = 0;
  cameraOffY = 0;
  displayInitialHelp = !showOptions.unattended;  // nobody is there to read it
  zoom = 1.0f;
  accelerometerOK = false;
  glowy = 0;
  currentTouches = 0;
  accelerometerOffset = 0;

  // 2. Multiple touches.
  multipleTouchEnabled = true;

  // 3. The show clock.
  newTime = lastFrameTime = Platform::AbsoluteTimeGetCurrent();
  showStart = newTime;

  // 4. One generator serves the whole show.
  srand(Platform::RandomSeed());

  // 5-6. Projection for the starting field of view.
  fieldOfView = 70;
  applyProjection();
  glMatrixMode(GL_MODELVIEW);
  glClearColor(0, 0, 0, 1);

  // 7. Textures; the help without keys where there are none.
  for (const TextureFile& file : kTextureFiles)
    LoadTexture(spriteTexture[file.slot], file.slot == 15 && !showOptions.keyboard ? "help_touch.png" : file.name,
                file.slot == 15 ? &helpCoverage : nullptr);

  // 8. The star field.
  myStars = new Stars();
  myStars->Reset(Vector3f());
  myStars->timeOfDay = timeOfDay;

  // 9. Fixed GL state: additive blending over the whole run, no depth.
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);

  // 10. Launch state: the first automatic launch comes 14 to 15 seconds from now; an
  // unattended show's within a second.
  nextFirework = 0;
  nextInterval = static_cast<int>(Platform::AbsoluteTimeGetCurrent() + (showOptions.unattended ? 1.0 : 15.0));
  for (Firework*& slot : myFireworks) slot = nullptr;

  // 11. Tilt samples every frame.
  Platform::Accelerometer::Shared().updateInterval = 1.0 / 60.0;
  Platform::Accelerometer::Shared().delegate = this;

  // 12. Sound: the engine, the listener at the origin and one effect per sound slot,
  // so copies of a sound can play together. (Sounds mix with others' on the desktop
  // anyway: there is no audio session to declare as ambient.)
  setupSound();

  // 13. The camera starts free.
  lockCamera = false;
}
