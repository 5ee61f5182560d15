// --save-script: the recorder's script lines, read back by the script parser, and a
// real window run under Xvfb whose saved script replays headless to the same trace.
#include "Run/Script.h"
#include "Run/ScriptRecorder.h"
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Harness::ScriptEvent;
using Harness::ScriptRecorder;
using Platform::TouchSet;

// The events of a script after its header comment lines.
std::string Events(const std::string& script) {
  // The loop walks the script line by line and joins the lines it keeps, each still with its
  // newline, so the result can be compared with a literal such as "5 move 12 22 0\n". A line
  // starting with # is dropped wherever it stands, not just at the top.
  std::string events;
  size_t at = 0;
  while (at < script.size()) {
    const size_t end = script.find('\n', at);
    const std::string line = script.substr(at, end - at + 1);
    if (line[0] != '#') events += line;
    // When no further newline is found, the position jumps to the end of the text, which stops the
    // loop.
    at = end == std::string::npos ? script.size() : end + 1;
  }
  return events;
}

// One row of the table below: `input` drives a fresh recorder, and `lines` is the exact event text
// it must leave, header excluded.
struct Recording {
  const char* name;
  std::function<void(ScriptRecorder&)> input;
  std::string lines;
};

TEST(ScriptRecorderTest, WritesTheInputAsScriptLines) {
  const Recording recordings[] = {
      {"a mouse drag: one move a frame, the last position",
       [](ScriptRecorder& r) {
         // Two moves of one finger on frame 5 leave one line with the later position, 12 22. The
         // finger's own number, -1, is written as the small id 0.
         r.setFrame(5);
         r.touches(ScriptEvent::Down, {{10.5f, 20.25f, -1}});
         r.touches(ScriptEvent::Move, {{11, 21, -1}});
         r.touches(ScriptEvent::Move, {{12, 22, -1}});
         r.setFrame(6);
         r.touches(ScriptEvent::Move, {{13.125f, 23, -1}});
         r.setFrame(7);
         r.touches(ScriptEvent::Up, {{13.125f, 23, -1}});
       },
       "5 down 10.5 20.25 0\n5 move 12 22 0\n6 move 13.125 23 0\n7 up 13.125 23 0\n"},
      {"a finger that lifts and comes down again on one frame: the second down waits a frame",
       [](ScriptRecorder& r) {
         // The recorder stays on frame 2 throughout, yet the second down is written on frame 3,
         // after the up on frame 2. The move that follows goes to frame 3 with it, so it cannot
         // land before its own down.
         r.setFrame(2);
         r.touches(ScriptEvent::Down, {{1, 1, -1}});
         r.touches(ScriptEvent::Move, {{2, 2, -1}});
         r.touches(ScriptEvent::Up, {{2, 2, -1}});
         r.touches(ScriptEvent::Down, {{3, 3, -1}});
         r.touches(ScriptEvent::Move, {{4, 4, -1}});
       },
       "2 down 1 1 0\n2 move 2 2 0\n2 up 2 2 0\n3 down 3 3 0\n3 move 4 4 0\n"},
      {"two taps on one frame stay two taps, and what follows keeps its place after them",
       [](ScriptRecorder& r) {
         r.setFrame(4);
         // The second tap is pushed to frame 5, and so is the resign, though it was also noted on
         // frame 4. Otherwise it would stand before the tap it followed. From frame 6 the
         // recorder's own number is ahead again. The new finger -1 gets id 1, since -2 already
         // took 0.
         for (int tap = 0; tap < 2; ++tap) {
           r.touches(ScriptEvent::Down, {{160, 240, -2}});
           r.touches(ScriptEvent::Up, {{160, 240, -2}});
         }
         r.event(ScriptEvent::Resign);
         r.setFrame(6);
         r.touches(ScriptEvent::Down, {{1, 2, -1}});
       },
       "4 down 160 240 0\n4 up 160 240 0\n5 down 160 240 0\n5 up 160 240 0\n5 resign\n6 down 1 2 1\n"},
      {"fingers get small ids in the order they come; a pinch keeps its pair",
       [](ScriptRecorder& r) {
         // Finger -2 has lifted, but its id 0 is not handed to the pinch, whose fingers become 1
         // and 2. The two moves on frame 3 merge finger by finger: the second finger keeps 5020,
         // not 5010, and each finger has a line of its own.
         r.setFrame(3);
         r.touches(ScriptEvent::Down, {{160, 240, -2}});
         r.touches(ScriptEvent::Up, {{160, 240, -2}});
         r.touches(ScriptEvent::Move, {{160, 0, -10}, {160, 5010, -11}});
         r.touches(ScriptEvent::Move, {{160, 0, -10}, {160, 5020, -11}});
       },
       "3 down 160 240 0\n3 up 160 240 0\n3 move 160 0 1\n3 move 160 5020 2\n"},
      {"a tilt is noted when it changes, exactly",
       [](ScriptRecorder& r) {
         // Frame 2 repeats the tilt of frame 1 and leaves no line. The values on frame 3 are
         // written with 17 significant digits, enough for a double to read back unchanged.
         r.setFrame(1);
         r.tilt(0, -1, 0);
         r.setFrame(2);
         r.tilt(0, -1, 0);
         r.setFrame(3);
         r.tilt(0.026176948307873149, -0.99965732497555726, 0);
       },
       "1 tilt 0 -1 0\n3 tilt 0.026176948307873149 -0.99965732497555726 0\n"},
      {"focus and size; a resize to the size it has is the window settling",
       [](ScriptRecorder& r) {
         // The starting size is what the first resize is compared with: 640 x 960 again on frame 1
         // writes nothing, while 800 x 600 on frame 9 does.
         r.startSize(640, 960);
         r.setFrame(1);
         r.event(ScriptEvent::Activate);
         r.resize(640, 960);
         r.setFrame(9);
         r.resize(800, 600);
         r.event(ScriptEvent::Resign);
       },
       "1 activate\n9 resize 800 600\n9 resign\n"},
  };
  for (const Recording& recording : recordings) {
    SCOPED_TRACE(recording.name);
    ScriptRecorder recorder;
    recording.input(recorder);
    // The seed goes into the header, which Events strips, so 42 has no bearing on the lines
    // compared.
    const std::string script = recorder.text(42);
    EXPECT_EQ(Events(script), recording.lines);
    // The script parser takes every line back.
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_TRUE(Harness::ParseScript(script, &events, &error)) << error;
  }
}

// What the view in front of the show hands on: without it, a window run that keeps
// its input would lose its button keys and its key commands.
TEST(ScriptRecorderTest, TheRecordingViewHandsEverythingOnAndNotesKeyCommands) {
  struct ShowView : Platform::View {
    void touchesBegan(const TouchSet& t) override { heard += "began " + std::to_string(t.size()) + ";"; }
    void keyCommand(const std::string& key) override { heard += "key " + key + ";"; }
    bool keyTapPoint(const std::string& key, float* x, float* y) const override {
      *x = 16;
      *y = 460.8f;
      return key == "s";
    }
    bool onControls(float, float y) const override { return y > 448; }
    std::string heard;
  } show;
  ScriptRecorder recorder;
  Platform::View* front = recorder.observe(&show, 320, 480);
  // Were the recorder to return the show itself, the forwarding checks below would pass without
  // any recording view in between.
  ASSERT_NE(front, &show);
  recorder.setFrame(4);
  front->touchesBegan({{1, 2, -1}});
  front->keyCommand("g");
  recorder.setFrame(7);
  front->keyCommand("F");
  // The log shows that each call arrived once, in order, and with its key unchanged, the capital F
  // included.
  EXPECT_EQ(show.heard, "began 1;key g;key F;");
  float x = 0, y = 0;
  EXPECT_TRUE(front->keyTapPoint("s", &x, &y));
  EXPECT_EQ(x, 16);
  EXPECT_EQ(y, 460.8f);
  // The refusal has to come through as well as the answer, so a view that returned true for every
  // key would fail here.
  EXPECT_FALSE(front->keyTapPoint("q", &x, &y));
  EXPECT_TRUE(front->onControls(160, 460));
  EXPECT_FALSE(front->onControls(160, 240));

  const std::string script = recorder.text(1);
  // Just the touch and the two key commands are recorded, each on the frame set before it. The
  // questions about tap points and controls leave no line.
  EXPECT_EQ(Events(script), "4 down 1 2 0\n4 key g\n7 key F\n");
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(Harness::ParseScript(script, &events, &error)) << error;
  // This must stop the test when the count is wrong, because the next line reads the third event
  // by index.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].key, "F");
}

TEST(ScriptRecorderTest, TheHeaderNamesTheSeedAndTheReplay) {
  ScriptRecorder recorder;
  // One recorder is used for the whole test and asked for its text several times; each text
  // reflects what has been set up so far. With no input recorded, the first text is the header
  // alone.
  recorder.startSize(640, 960);
  EXPECT_EQ(recorder.text(1234567),
            "# Vespera input, recorded in a window of 640 x 960 pixels.\n"
            "# seed 1234567\n"
            "# Replay: vespera --seed 1234567 --size 640x960 --fixed-step --script FILE\n"
            "# As a video: vespera --headless --seed 1234567 --size 640x960 --script FILE --frames N --video show.mp4\n");
  recorder.startSettings("sound=off time-of-day=12");
  const std::string script = recorder.text(7);
  // The newlines in the searched text pin the order: seed, then settings, then the replay command.
  EXPECT_NE(script.find("\n# seed 7\n# settings: sound=off time-of-day=12\n# Replay: "), std::string::npos) << script;
  // A replay plays the same show file and track; the track's end ends the video.
  recorder.playedFiles("shows/new year.show", "it's.ogg");
  // File names are quoted for a shell. In it's.ogg the apostrophe closes the quotes, is written as
  // \' and opens them again, giving 'it'\''s.ogg'. With a track given, the video command also
  // loses its --frames N.
  EXPECT_NE(recorder.text(7).find("# Replay: vespera --seed 7 --size 640x960 --show 'shows/new year.show' --music "
                                  "'it'\\''s.ogg' --fixed-step --script FILE\n# As a video: vespera --headless --seed 7 "
                                  "--size 640x960 --show 'shows/new year.show' --music 'it'\\''s.ogg' --script FILE "
                                  "--video show.mp4\n"),
            std::string::npos)
      << recorder.text(7);
}

TEST(SaveScriptTest, IsRefusedHeadless) {
  // Only the first line of the error output is compared, so text after it does not matter here.
  // Status 2 sets the refusal apart from a normal end.
  const ProgramRun run = Vespera("--headless --frames 2 --save-script " + UniqueOutputPath("refused.script"));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
            "vespera: --save-script records a window run's input: leave out --headless");
}

// A shell pattern for the temporary file an output is written to until the run ends.
std::string TraceInProgress(const std::string& path) {
  // For "out/window.trace" this gives "out/.window.trace.tmp-*". Without a slash, rfind returns
  // npos, and adding 1 wraps to 0, so the folder part is empty and the name still comes out right.
  const size_t slash = path.rfind('/');
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp-*";
}

// A window run under Xvfb, clicked and dragged by xdotool: its saved script, with
// the seed the run chose, replays headless to the very trace the window wrote.
TEST(SaveScriptTest, AWindowRunReplaysHeadlessToTheSameTrace) {
  // The tools are looked for at these two paths, and a machine without them there skips the test
  // instead of failing it.
  if (access("/usr/bin/xvfb-run", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "needs xvfb-run and xdotool";
  const std::string saved = UniqueOutputPath("saved.script"), windowTrace = UniqueOutputPath("window.trace");
  const std::string shell = UniqueOutputPath("window.sh");
  // The window starts from remembered settings, which the replay must start from too,
  // and from the command line's choice over them.
  const std::string config = UniqueOutputPath("saved-config");
  std::system(("mkdir -p " + config + "/vespera").c_str());
  WriteFile(config + "/vespera/settings", "sound=off\ncamera-lock=on\ntime-of-day=12\nshells=grand\ncalm=on\n");
  // The program runs in the background so that the same shell can send it input. The closing wait
  // keeps the shell alive until the 420 frames are done, since xvfb-run takes the display away
  // when its command ends. The private XDG_CONFIG_HOME keeps the tester's own settings out of the
  // run.
  WriteFile(shell, "XDG_CONFIG_HOME=" + config + " " + kSanitizerEnvironment + "ALSOFT_DRIVERS=null " + VESPERA_BINARY +
                       " --frames 420 --shells peony --save-script " +
                       saved + " --trace " + windowTrace +
                       " >/dev/null 2>&1 &\n"
                       "w=$(xdotool search --sync --onlyvisible --name Vespera | head -1)\n"
                       // The input comes once the show runs: its trace, written beside its
                       // name until the run ends, has lines (the window shows before that).
                       "for i in $(seq 200); do [ \"$(cat " + TraceInProgress(windowTrace) +
                       " 2>/dev/null | wc -l)\" -ge 5 ] && break; sleep 0.1; done\n"
                       // Each step some frames apart, even when a sanitizer build draws slowly.
                       "xdotool mousemove --window $w 320 300 mousedown 1 sleep 0.4 mousemove --window $w 360 330 "
                       "sleep 0.4 mouseup 1 sleep 0.4 key space sleep 0.4 key g sleep 0.4 key k sleep 0.4 key c sleep 0.4 key space\n"
                       "wait\n");
  ASSERT_EQ(std::system(("xvfb-run -a -s '-screen 0 800x1000x24' sh " + shell + " >/dev/null 2>&1").c_str()), 0);
  const std::string script = ReadFile(saved);
  ASSERT_NE(script.find("\n# seed "), std::string::npos) << script;
  // The text searched for is 8 characters long, newline included. In "\n# seed 42\n" found at p,
  // the number starts at p + 8 and the next newline is at p + 10, so the length is 2. That second
  // search starts at p + 1 so as not to find the first newline again.
  const std::string seed = script.substr(script.find("\n# seed ") + 8, script.find('\n', script.find("\n# seed ") + 1) -
                                                                          script.find("\n# seed ") - 8);
  // The spaces around the words, and the newline after the keys below, tie each match to a whole
  // word of an event line.
  EXPECT_NE(script.find(" down "), std::string::npos) << script;
  EXPECT_NE(script.find(" move "), std::string::npos) << script;
  EXPECT_NE(script.find(" up "), std::string::npos) << script;
  EXPECT_NE(script.find(" key g\n"), std::string::npos) << script;
  EXPECT_NE(script.find(" key k\n"), std::string::npos) << script;
  EXPECT_NE(script.find(" key c\n"), std::string::npos) << script;
  // These are the values at the start: shells=peony from the command line beats the file's grand,
  // and the keys pressed later do not show. Keys missing from the file, lit-sky and volume, appear
  // with their defaults.
  EXPECT_NE(script.find("\n# settings: sound=off camera-lock=on time-of-day=12 lit-sky=off shells=peony calm=on volume=1\n"),
            std::string::npos)
      << script;

  const std::string headlessTrace = UniqueOutputPath("replay.trace");
  // No shells or other settings are given here, so the replay can learn the window's starting
  // state only from the saved script.
  const ProgramRun replay = Vespera("--headless --seed " + seed + " --frames 420 --script " + saved + " --trace " +
                                    headlessTrace);
  ASSERT_EQ(replay.status, 0) << replay.err;
  const std::string window = ReadFile(windowTrace), headless = ReadFile(headlessTrace);
  // The 420 frames make 421 lines. Checking the count first means that two empty or cut-off traces
  // cannot pass as equal.
  EXPECT_EQ(std::count(window.begin(), window.end(), '\n'), 421);
  // Comparing inside EXPECT_TRUE keeps a failure to one message instead of printing two long
  // traces.
  EXPECT_TRUE(window == headless) << "the replay's trace differs from the window's";
  for (const std::string& path : {saved, windowTrace, shell, headlessTrace}) std::remove(path.c_str());
}

}  // namespace
