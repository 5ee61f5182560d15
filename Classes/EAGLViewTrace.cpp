// The trace: one JSON object a frame with the show's state, for scripted checks.
#include "Classes/EAGLView.h"

#include "Classes/Firework.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace {

// Shortest text that reads back as the same value.
void Number(std::string& out, double value, int digits) {
  // The longest double at 17 digits, such as -1.7976931348623157e+308, takes 24 characters, so 40
  // leaves room.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
  out += buffer;
}

// Writes the keys and values of one object into a string it doesn't own. The caller writes the
// braces, so nested objects can append to the same text, each through its own Json with its own
// comma state.
struct Json {
  std::string& out;
  bool first = true;

  // Puts the comma before each key but the first, so no field has to know whether another follows.
  // The value must be appended next.
  void Key(const char* name) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += name;
    out += "\":";
  }
  // Nine significant digits bring a float back exactly and a double needs 17; 0.1f comes out as
  // 0.100000001.
  void Field(const char* name, float value) { Key(name), Number(out, value, 9); }
  void Field(const char* name, double value) { Key(name), Number(out, value, 17); }
  void Field(const char* name, int value) { Key(name), out += std::to_string(value); }
  void Field(const char* name, long value) { Key(name), out += std::to_string(value); }
  void Field(const char* name, bool value) { Key(name), out += value ? "true" : "false"; }
  // A null pointer becomes JSON null. Text goes in unescaped, so it must hold no quotes,
  // backslashes or control characters.
  void Field(const char* name, const char* text) {
    Key(name);
    if (text == nullptr) {
      out += "null";
    } else {
      out += '"';
      out += text;
      out += '"';
    }
  }
};

// The class name of a burst effect, as the trace names it ("Explosion", "Ring", ...).
std::string ClassName(const ParticleSystem& system) {
  int status = 0;
  // The demangler allocates its result with malloc, so it is copied into the string and then
  // freed. On failure the raw type name stands in.
  char* demangled = abi::__cxa_demangle(typeid(system).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : typeid(system).name();
  std::free(demangled);
  return name;
}

}  // namespace

// Builds the object on one line without a newline at its end. It changes nothing in the view, so
// startedSounds still holds its entries afterwards.
std::string EAGLView::traceLine(long frame) const {
  std::string out = "{";
  Json json{out};
  json.Field("frame", frame);
  json.Field("newTime", newTime);
  json.Field("dTime", dTime);
  json.Field("currentCount", currentCount);
  json.Field("nextFirework", nextFirework);
  json.Field("nextInterval", nextInterval);
  json.Field("userLaunch", userLaunch);
  json.Field("paused", paused);
  json.Field("splashScreen", splashScreen);
  json.Field("splashScreenAlpha", splashScreenAlpha);
  json.Field("uiAlpha", uiAlpha);
  json.Field("uiFadeSpeed", uiFadeSpeed);
  json.Field("displayInitialHelp", displayInitialHelp);
  json.Field("glowy", glowy);
  json.Field("soundOn", soundOn);
  json.Field("lockCamera", lockCamera);
  json.Field("timeOfDay", timeOfDay);
  json.Field("fieldOfView", fieldOfView);
  json.Field("cameraRotX", cameraRotX);
  json.Field("cameraRotY", cameraRotY);
  json.Field("cameraOffY", cameraOffY);
  json.Field("camera_rotation", camera_rotation);
  json.Field("camera_rotation_speed", camera_rotation_speed);
  json.Field("camera_rotation_speed_y", camera_rotation_speed_y);
  json.Field("currentTouches", currentTouches);
  json.Field("launch_x", launch_x);
  json.Field("launch_y", launch_y);
  json.Field("accelerometerOK", accelerometerOK);
  // Seconds into the track heard now; null without music.
  if (musicSeconds >= 0)
    json.Field("music", musicSeconds);
  else
    json.Field("music", static_cast<const char*>(nullptr));

  // Arrays are written by hand after a bare key, with a flag of their own for the commas between
  // elements. Empty slots are skipped, hence the slot number in each entry.
  json.Key("fireworks");
  out += '[';
  bool firstFirework = true;
  for (int slot = 0; slot < kFireworkSlots; ++slot) {
    const Firework* firework = myFireworks[slot];
    if (firework == nullptr) continue;
    if (!firstFirework) out += ',';
    firstFirework = false;
    out += '{';
    Json item{out};
    item.Field("slot", slot);
    item.Field("time", firework->time);
    item.Field("burstTime", firework->burstTime);
    item.Field("endTime", firework->endTime);
    // Burst deletes the rocket once the effect exists, so the origin is the rocket's until then
    // and the burst's afterwards. The cast gives both branches one pointer type.
    const ParticleSystem* system = firework->rocket ? static_cast<const ParticleSystem*>(firework->rocket)
                                                    : firework->effect;
    item.Field("stage", firework->rocket ? "rising" : "bursting");
    // Kept in a local string because the field below takes a pointer into it. A catalogue shell
    // gives its kind's name; other bursts give their class name.
    const std::string effect = firework->effect == nullptr ? std::string()
                               : firework->shell.kind != nullptr ? firework->shell.kind->name
                                                                 : ClassName(*firework->effect);
    // Null while the rocket is still rising.
    item.Field("effect", firework->effect ? effect.c_str() : nullptr);
    if (firework->shell.kind != nullptr) item.Field("calibre", firework->shell.calibre);
    item.Key("origin");
    out += '[';
    if (system != nullptr) {
      Number(out, system->origin->x, 9);
      out += ',';
      Number(out, system->origin->y, 9);
      out += ',';
      Number(out, system->origin->z, 9);
    }
    out += "]}";
  }
  out += ']';

  json.Key("sounds");
  out += '[';
  bool firstSound = true;
  for (const StartedSound& sound : startedSounds) {
    if (!firstSound) out += ',';
    firstSound = false;
    out += '{';
    Json item{out};
    item.Field("slot", sound.slot);
    item.Field("level", sound.level);
    item.Field("pitch", sound.pitch);
    out += '}';
  }
  // Closes the sounds array and the object opened at the top.
  out += "]}";
  return out;
}
