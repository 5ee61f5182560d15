// The automatic show: the launch step that creates fireworks and the slot step that
// draws, updates and retires them.
#include "Classes/EAGLView.h"

#include "Classes/Firework.h"
#include "MathUtils.h"
#include "Platform/Accelerometer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kGroundLevel = -100;     // where rockets and shells start
constexpr float kCameraDistance = 70;    // the camera's distance from the launch line
constexpr double kClassicRise = 2.85;    // a phone-show rocket's rise, between its 2.7 and 3 s
constexpr float kCalmPace = 1.8f;        // calm stretches the show's own waits between launches

// The next automatic launch for `rate` launches a minute on average: the show's own
// spread of waits scaled to that mean. Whole seconds would shorten the mean by the
// fraction they cut off; a uniform second added before the cut gives it back.
int RatedInterval(double now, double rate) {
  const double meanWait = 60.0 / rate;
  const double wait = Random(0.9f, 5.5f) * (meanWait / 3.2);  // 3.2: the spread's own mean
  return static_cast<int>(now + wait + UnitRandom());
}

}  // namespace

void EAGLView::playShow(const ShowFile& show) {
  showFile = show;
  showBursts = ShowBursts(showFile);
  nextShowBurst = 0;
  layOutShow(finaleAt);
}

void EAGLView::startShow(const ShowFile& show) {
  showStart = newTime;
  heldTime = 0;
  showOffset = 0;
  showOptions.launchRate = 0;
  hasMusic = false;
  playShow(show);
}

void EAGLView::layOutShow(double finale) {
  finaleAt = finale;
  const double offset = finaleAt >= 0 && !showBursts.empty() ? finaleAt - showBursts.back().first : 0;
  musicStart += offset - showOffset;  // the track moves with the cues
  showOffset = offset;
}

void EAGLView::showStep() {
  if (paused || splashScreen) return;
  const double now = showClock();
  while (nextShowBurst < showBursts.size()) {
    const double burst = showBursts[nextShowBurst].first + showOffset;
    const int index = showBursts[nextShowBurst].second;
    const ShowCue& cue = showFile.cues[static_cast<size_t>(index)];
    const double rise = cue.classic ? kClassicRise : RiseTime(cue.calibre);
    if (now < burst - rise) break;
    ++nextShowBurst;
    // Late by less than its rise (the frame's granularity, a slow frame): it rises
    // faster. Later than that (a show begun past it): it is left out.
    if (now > burst) continue;
    displayInitialHelp = false;
    launchCue(cue, index, burst - now);
  }
}

void EAGLView::launchCue(const ShowCue& cue, int index, double rise) {
  const float x = cue.x * kUnitsPerMetre, z = -cue.z * kUnitsPerMetre;
  Firework* firework = nullptr;
  if (!cue.classic) {
    Shell shell = DressShell(*ShellKindNamed(cue.kind));
    shell.calibre = cue.calibre;
    if (!cue.colours.empty()) {
      shell.colour = cue.colours[0];
      for (size_t i = 1; i < cue.colours.size() && i < 3; ++i) shell.mixed[i - 1] = cue.colours[i];
      shell.change = cue.change;
      shell.pistil = cue.pistil;
    }
    firework = launchShell(shell, x, z, 0);
  } else {
    firework = launch(x, 0, z);
    firework->kindChoice = ClassicKindChoice(cue.kind);
  }
  // Its clock counts this frame's step in this frame's update, and a burst made in an
  // update is first drawn the next frame: so it bursts a frame before its time, and
  // the first frame that shows it lies within a frame of the cue (a quarter early
  // at most, as light comes before sound).
  firework->burstTime = static_cast<float>(rise - 0.75 * animationInterval);
  firework->endTime = firework->burstTime + 3;
  firework->cue = index;
  firework->placeX = cue.x;
  firework->placeZ = cue.z;
}

void EAGLView::noteBurst(Firework& firework) {
  if (recordedShow == nullptr || firework.effect == nullptr || firework.burstNoted) return;
  firework.burstNoted = true;
  if (firework.cue >= 0) return;  // its cue's line is in the recorded show already
  ShowCue cue;
  cue.time = std::max(0.0, showClock());
  if (firework.shell.kind != nullptr) {
    cue.kind = firework.shell.kind->name;
    cue.calibre = firework.shell.calibre;
    cue.colours.push_back(firework.shell.colour);
    for (StarColour c : firework.shell.mixed)
      if (c != StarColour::none) cue.colours.push_back(c);
    cue.change = firework.shell.change;
    cue.pistil = firework.shell.pistil;
  } else {
    cue.kind = ClassicKindName(*firework.effect);
    cue.classic = true;
  }
  cue.placed = true;
  cue.x = std::round(firework.placeX * 10) / 10;
  cue.z = std::round(firework.placeZ * 10) / 10;
  AddCue(recordedShow, cue);
}

void EAGLView::launchStep() {
  // The show file's launches come on time, whatever else launches this frame.
  showStep();
  // A finale, once begun, takes the place of the automatic launches; taps still launch.
  // A show file's finale is its own.
  if (finaleLaunches < 0 && finaleAt >= 0 && showBursts.empty() && showClock() >= finaleAt) startFinale();
  float screenX = launch_x, screenY = launch_y;
  double kind = -1;
  const bool automatic = finaleLaunches < 0 && showOptions.launchRate != 0 && newTime > nextInterval;
  const bool due = automatic || userLaunch || finaleLaunchDue(&screenX, &screenY, &kind);
  if (!due || paused || currentCount > 14) return;

  // 1. Ask for tilt again until a sample has arrived.
  if (!accelerometerOK) {
    Platform::Accelerometer::Shared().updateInterval = 1.0 / 60.0;
    Platform::Accelerometer::Shared().delegate = this;
  }
  // 2. The first launch removes the initial help picture.
  displayInitialHelp = false;

  // 3. The next automatic launch, in whole seconds of the clock; the finale keeps
  // its own schedule and never cuts its own fireworks short.
  if (userLaunch) {
    screenX = launch_x;
    screenY = launch_y;
    kind = -1;
    nextInterval = static_cast<int>(newTime + Random(6.0f, 10.0f));
    userLaunch = false;
  } else if (automatic && showOptions.launchRate > 0) {
    nextInterval = RatedInterval(newTime, showOptions.launchRate);
  } else if (automatic) {
    nextInterval = static_cast<int>(newTime + Random(0.9f, 5.5f) * (calm ? kCalmPace : 1.0f));
  } else {
    takeFinaleLaunch();
  }

  // 5-6. The launch point across the viewing direction, and the rise-speed boost.
  float x, y, z;
  LaunchPoint(screenX, screenY, fieldOfView, camera_rotation, &x, &y, &z);
  Firework* firework = nullptr;
  if (showOptions.shells.classic) {
    firework = launch(x, y, z);
    firework->kindChoice = kind;
  } else {
    firework = launchShell(kind >= 0 ? FinaleShell(showOptions.shells, kind) : ChooseShell(showOptions.shells), x, z,
                           camera_rotation);
  }
  firework->placeX = x / kUnitsPerMetre;
  firework->placeZ = -z / kUnitsPerMetre;
}

Firework* EAGLView::launch(float x, float y, float z) {
  return occupySlot(new Firework(spriteTexture[0], x, y, z));
}

Firework* EAGLView::launchShell(const Shell& shell, float x, float z, float rotation) {
  // Back along the line of sight until the burst's top is in view: at the default
  // field of view the phone's view reaches 1.05 units up a unit away, and the stars
  // that fly farthest (a crossette's arms, a multi-break's second bursts) go a fifth
  // beyond the kind's reach. The point across grows with the distance, so the shell
  // keeps its place on the screen.
  const float reach = BurstReach(shell.calibre) * std::max(1.0f, shell.kind->reach) * 1.2f;
  const float distance = std::max(kCameraDistance, (kGroundLevel + BurstHeight(shell.calibre) + reach) / 0.95f);
  const float grow = distance / kCameraDistance, back = distance - kCameraDistance;
  const double r = rotation / 180.0 * M_PI;
  const float groundX = x * grow + back * static_cast<float>(sin(r));
  const float groundZ = z * grow - back * static_cast<float>(cos(r));
  return occupySlot(new Firework(calm ? CalmShell(shell) : shell, spriteTexture[0], groundX, groundZ));
}

Firework* EAGLView::occupySlot(Firework* firework) {
  // 4. Slots are taken round-robin; an occupant is cut short.
  const int k = nextFirework;
  if (myFireworks[k] != nullptr) {
    delete myFireworks[k];
    myFireworks[k] = nullptr;
    currentCount--;
  }
  currentCount++;
  myFireworks[k] = firework;

  // 7. What the firework needs from the view.
  firework->spriteTexture1 = spriteTexture[0];
  firework->spriteTexture2 = spriteTexture[1];
  firework->sounds = &_sounds[0];
  if (soundDelay) firework->delayedSounds = &delayedSounds;

  // 8. The next slot.
  nextFirework += 1;
  if (nextFirework > 14) nextFirework = 0;
  return firework;
}

void EAGLView::slotStep() {
  for (Firework*& firework : myFireworks) {
    if (firework == nullptr) continue;
    const bool aimed = aimAt(*firework);
    firework->Draw(dTime, currentCount);
    if (aimed) endAim();
    firework->Update(dTime);
    leaveSmoke(*firework);
    noteBurst(*firework);
    if (firework->done) {
      delete firework;
      firework = nullptr;
      currentCount--;
    }
  }
}

void EAGLView::leaveSmoke(Firework& firework) {
  if (firework.shell.kind == nullptr || firework.effect == nullptr || firework.smokeLeft) return;
  firework.smokeLeft = true;
  if (!windSet) {
    // Degrees from the camera's right as it looks now, along the ground.
    const float degrees = showOptions.windSpeed >= 0 ? showOptions.windDegrees : Random(0, 360);
    const float speed = showOptions.windSpeed >= 0 ? showOptions.windSpeed : Random(1, 5);
    const double r = camera_rotation / 180.0 * M_PI, w = degrees / 180.0 * M_PI;
    const double across = cos(w) * speed, away = sin(w) * speed;
    smoke.wind = Vector3f(static_cast<float>(across * cos(r) + away * sin(r)), 0,
                          static_cast<float>(across * sin(r) - away * cos(r)));
    windSet = true;
  }
  smoke.AddBurst(*firework.effect->origin, BurstReach(firework.shell.calibre));
}

void LaunchPoint(float launchX, float launchY, float fieldOfView, float cameraRotation, float* x, float* y,
                 float* z) {
  const float s = (160 - launchX) / -3.2f;  // -50 at the left edge, +50 at the right
  const float f = fieldOfView / 70;
  const double r = cameraRotation / 180.0 * M_PI;
  *x = static_cast<float>(static_cast<double>(f * s) * cos(r));
  *z = static_cast<float>(static_cast<double>(f * s) * sin(r));
  // 0 at the middle row, faster towards the top of the screen. Beyond the top the
  // curve would turn down again, beyond the bottom rockets would sink: the edges hold.
  const float rowY = std::clamp(launchY, 0.0f, 480.0f);
  *y = static_cast<float>(static_cast<double>(57600 - rowY * rowY) * 0.000004);
}
