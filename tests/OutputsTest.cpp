// The program's outputs (--screenshot, --trace, --record) on every kind of target:
// regular files, device nodes, FIFOs, read-only folders, a full disk; what is checked
// before the first frame (status 2), a write that fails at run time (status 1, one
// line), and SIGHUP/SIGINT/SIGTERM (every output completed, a video's last pictures too,
// status 128 + signal).
// A failure always leaves the target exactly as it was.
#include "Platform/Image.h"
#include "ProgramRunner.h"
#include "VideoReader.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A fresh folder of this test process's own.
std::string Folder(const std::string& name) {
  const std::string path = UniqueOutputPath(name);
  if (std::system(("umount -q '" + path + "' 2>/dev/null; rm -rf '" + path + "'").c_str()) != 0) {}
  mkdir(path.c_str(), 0777);
  return path;
}

// What a path is: its kind, device numbers, mode and contents (for regular files).
struct PathState {
  bool exists = false;
  mode_t mode = 0;
  dev_t rdev = 0;
  std::string contents;
  bool operator==(const PathState& o) const {
    return exists == o.exists && mode == o.mode && rdev == o.rdev && contents == o.contents;
  }
};

PathState StateOf(const std::string& path) {
  PathState state;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return state;
  state.exists = true;
  state.mode = st.st_mode;
  state.rdev = st.st_rdev;
  if (S_ISREG(st.st_mode)) state.contents = ReadFile(path);
  return state;
}

std::string Describe(const PathState& s) {
  if (!s.exists) return "absent";
  char text[96];
  std::snprintf(text, sizeof text, "mode %o rdev %u:%u, %zu bytes", static_cast<unsigned>(s.mode), major(s.rdev),
                minor(s.rdev), s.contents.size());
  return text;
}

bool IsPNG(const std::string& bytes, int* width = nullptr) {
  Platform::Image image;
  std::string error;
  if (!Platform::DecodePNGMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image, &error))
    return false;
  if (width) *width = image.width;
  return true;
}

// A small tmpfs mounted on a fresh folder (root only); `reason` says why not.
class SmallDisk {
 public:
  SmallDisk(const std::string& name, const char* options) : path(Folder(name)) {
    if (geteuid() != 0) {
      reason = "mounting a small disk needs root";
      return;
    }
    const unsigned long flags = std::strstr(options, "ro") == options ? MS_RDONLY : 0;
    const char* data = flags ? options + 3 : options;
    if (mount("tmpfs", path.c_str(), "tmpfs", flags, data) != 0) {
      reason = std::string("mount -t tmpfs is not permitted here: ") + std::strerror(errno);
      return;
    }
    mounted = true;
  }
  ~SmallDisk() {
    if (mounted) umount(path.c_str());
    if (std::system(("rm -rf '" + path + "'").c_str()) != 0) {}
  }
  // Fills every byte left with a file of its own.
  void Fill() {
    const int fd = open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    static const char block[4096] = {};
    for (size_t size : {sizeof block, static_cast<size_t>(1)})
      while (write(fd, block, size) > 0) {}
    close(fd);
  }

  std::string path;
  bool mounted = false;
  std::string reason;
};

// A reader on a FIFO for the length of one run: it takes whatever is written.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) : path_(path) {
    mkfifo(path.c_str(), 0666);
    thread_ = std::thread([this] {
      const int fd = open(path_.c_str(), O_RDONLY);
      char buffer[65536];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
      close(fd);
    });
  }
  // After the run: a reader still waiting for a writer is let go.
  std::string Finish() {
    const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    thread_.join();
    return received;
  }
  std::string received;

 private:
  std::string path_;
  std::thread thread_;
};

bool Root() { return geteuid() == 0; }

// One output case: the target prepared, the options that write it, what must follow.
struct OutputCase {
  const char* name;
  const char* option;  // --screenshot, --trace, --record, --save-show
  // Makes the target in `folder` and returns its path, or "" to skip with `skip` said.
  std::function<std::string(const std::string& folder, std::string* skip)> prepare;
  int status;
  const char* message;  // in the one line on standard error; null: none expected
  const char* played = "";  // what the run plays, for outputs that write what was played
};

std::string ExistingPicture(const std::string& folder, std::string*) {
  WriteFile(folder + "/picture.png", "an old picture");
  return folder + "/picture.png";
}

std::string Node(const std::string& folder, int minorNumber, std::string* skip) {
  if (!Root()) {
    *skip = "making a device node needs root";
    return "";
  }
  const std::string path = folder + (minorNumber == 7 ? "/full" : "/null");
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minorNumber)) != 0) {
    *skip = std::string("mknod: ") + std::strerror(errno);
    return "";
  }
  return path;
}

const char kFull[] = "No space left on device";

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputCasesTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputCasesTest, StatusMessageAndTargetAsPromised) {
  const OutputCase& c = GetParam();
  const std::string folder = Folder(std::string("case-") + c.name);
  std::string skip;
  const std::string target = c.prepare(folder, &skip);
  if (target.empty()) GTEST_SKIP() << skip;
  const PathState before = StateOf(target);
  const std::vector<std::string> namesBefore = FolderNames(folder);

  const ProgramRun run = Vespera(std::string("--headless --seed 1 --frames 3 ") + c.played + c.option + " " + target);
  EXPECT_EQ(run.status, c.status) << run.err;
  if (c.message == nullptr) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("vespera: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(target), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  const PathState after = StateOf(target);
  if (c.status != 0 || (before.exists && !S_ISREG(before.mode))) {
    EXPECT_TRUE(after == before) << "before: " << Describe(before) << "; after: " << Describe(after);
    EXPECT_EQ(FolderNames(folder), namesBefore) << "a file was made or left";
  } else if (std::string(c.option) == "--screenshot") {
    EXPECT_TRUE(IsPNG(after.contents));
  }
}

const OutputCase kOutputCases[] = {
    {"screenshot_new_file", "--screenshot", [](const std::string& f, std::string*) { return f + "/new.png"; }, 0,
     nullptr},
    {"screenshot_over_a_file", "--screenshot", ExistingPicture, 0, nullptr},
    {"screenshot_on_a_full_device", "--screenshot", [](const std::string& f, std::string* s) { return Node(f, 7, s); },
     1, kFull},
    {"screenshot_on_a_null_device", "--screenshot", [](const std::string& f, std::string* s) { return Node(f, 3, s); },
     0, nullptr},
    {"trace_on_a_full_device", "--trace", [](const std::string& f, std::string* s) { return Node(f, 7, s); }, 1,
     kFull},
    {"trace_on_a_null_device", "--trace", [](const std::string& f, std::string* s) { return Node(f, 3, s); }, 0,
     nullptr},
    {"screenshot_on_a_folder", "--screenshot", [](const std::string& f, std::string*) { return f; }, 2, "is a folder"},
    {"trace_on_a_folder", "--trace", [](const std::string& f, std::string*) { return f; }, 2, "is a folder"},
    {"screenshot_in_no_folder", "--screenshot", [](const std::string& f, std::string*) { return f + "/no/new.png"; },
     2, "no such folder"},
    {"trace_in_no_folder", "--trace", [](const std::string& f, std::string*) { return f + "/no/trace.json"; }, 2,
     "no such folder"},
    {"record_on_a_file", "--record",
     [](const std::string& f, std::string*) {
       WriteFile(f + "/passwd", "root:x:0:0::/root:/bin/sh\n");
       return f + "/passwd";
     },
     2, "not a folder"},
    {"record_in_no_folder", "--record", [](const std::string& f, std::string*) { return f + "/no/frames"; }, 2,
     "cannot create the folder"},
    {"save_show_on_a_full_device", "--save-show", [](const std::string& f, std::string* s) { return Node(f, 7, s); },
     1, kFull, "--show " VESPERA_SOURCE_DIR "/docs/example.show "},
    {"save_show_on_a_folder", "--save-show", [](const std::string& f, std::string*) { return f; }, 2, "is a folder",
     "--show " VESPERA_SOURCE_DIR "/docs/example.show "},
    {"save_show_in_no_folder", "--save-show", [](const std::string& f, std::string*) { return f + "/no/new.show"; }, 2,
     "no such folder", "--show " VESPERA_SOURCE_DIR "/docs/example.show "},
};

INSTANTIATE_TEST_SUITE_P(Targets, OutputCasesTest, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A read-only folder: every output refused before the first frame, nothing made.
TEST(OutputsTest, ReadOnlyFolderIsRefusedBeforeTheFirstFrame) {
  SmallDisk disk("read-only", "ro,size=64k");
  if (!disk.mounted) {
    if (Root()) GTEST_SKIP() << disk.reason;
    chmod(disk.path.c_str(), 0555);  // not root: permissions are enough
  }
  for (const std::string option : {"--screenshot", "--trace", "--record", "--video"}) {
    SCOPED_TRACE(option);
    const std::string target = disk.path + (option == "--record" ? "" : option == "--video" ? "/out.mp4" : "/out");
    const ProgramRun run = Vespera("--headless --frames 3 " + option + " " + target);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(option + " " + target + ": "), std::string::npos) << run.err;
    EXPECT_TRUE(FolderNames(disk.path).empty());
  }
}

TEST(OutputsTest, TraceAndScreenshotOnTheSameFileAreRefused) {
  const std::string folder = Folder("same-file");
  WriteFile(folder + "/out", "old");
  ASSERT_EQ(symlink("out", (folder + "/link").c_str()), 0);
  for (const std::string& other : {folder + "/out", folder + "/./out", folder + "/link"}) {
    const ProgramRun run = Vespera("--headless --frames 3 --trace " + folder + "/out --screenshot " + other);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("same file"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(folder + "/out"), "old");
  }
}

// Any two outputs on one file, and a file output where --record writes a frame, would
// each undo the other: refused before the first frame, nothing written.
TEST(OutputsTest, OutputsSharingAFileAreRefusedBeforeTheFirstFrame) {
  const std::string folder = Folder("shared-files");
  struct Case {
    std::string args;
    std::string message;  // "" for a run that goes ahead
  };
  const std::string v = folder + "/show.mp4", frames = folder + "/frames";
  ASSERT_EQ(mkdir(frames.c_str(), 0777), 0);
  const Case cases[] = {
      {"--video " + v + " --trace " + v, "--trace and --video name the same file"},
      {"--video " + v + " --screenshot " + folder + "/./show.mp4", "--screenshot and --video name the same file"},
      {"--record " + frames + " --trace " + frames + "/frame-000002.png", "--trace and --record name the same file"},
      {"--record " + frames + " --screenshot " + frames + "/../frames/frame-1000000.png",
       "--screenshot and --record name the same file"},
      {"--video " + folder + "/no/such/folder/show.mp4", "--video " + folder + "/no/such/folder/show.mp4: "},
      {"--record " + frames + " --trace " + frames + "/frame-2.png", ""},
      {"--record " + frames + " --trace " + frames + "/frame-000002.png.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ProgramRun run = Vespera("--headless --frames 2 " + c.args);
    if (c.message.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("vespera: " + c.message, 0), 0u) << run.err;
    EXPECT_NE(access(v.c_str(), F_OK), 0);
  }
}

// One output failing (here the trace, on a device that is always full) fails the
// run: no other output of it replaces what was there.
TEST(OutputsTest, ARunThatFailsReplacesNoOutput) {
  const std::string folder = Folder("failed-run");
  const std::string video = folder + "/show.gif", shot = folder + "/shot.png", frames = folder + "/frames";
  ASSERT_EQ(Vespera("--headless --frames 4 --video " + video + " --screenshot " + shot + " --record " + frames).status,
            0);
  const std::string oldVideo = ReadFile(video), oldShot = ReadFile(shot), oldFrame = ReadFile(frames + "/frame-000001.png");
  for (const char* when : {"--frames 30", "--frames 1"}) {
    SCOPED_TRACE(when);
    const ProgramRun run = Vespera(std::string("--headless --seed 9 ") + when + " --trace /dev/full --video " + video +
                                   " --screenshot " + shot + " --record " + frames);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(ReadFile(video), oldVideo);
    EXPECT_EQ(ReadFile(shot), oldShot);
    EXPECT_EQ(ReadFile(frames + "/frame-000001.png"), oldFrame);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"frames", "shot.png", "show.gif"}));
    EXPECT_EQ(FolderNames(frames).size(), 5u);
  }
}

// A run started with standard error (or input) closed: the trace must not take its
// number, or the program's messages land inside it.
TEST(OutputsTest, ClosedStandardStreamsKeepMessagesOutOfTheOutputs) {
  const std::string folder = Folder("closed-streams");
  for (const std::string closed : {"2>&-", "0<&- 2>&-"}) {
    SCOPED_TRACE(closed);
    const std::string trace = folder + "/trace.json";
    // No such sound driver: the run says so on standard error, and goes on.
    const ProgramRun run = Vespera("--headless --sound --frames 3 --trace " + trace + " " + closed, "ALSOFT_DRIVERS=none");
    EXPECT_EQ(run.status, 0);
    const std::string lines = ReadFile(trace);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;
    for (size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1) EXPECT_EQ(lines[at], '{') << lines;
  }
}

// Standard output named as a file (/dev/stdout, /dev/fd/1, a link to one) is written
// through the descriptor: a log it appends to keeps its earlier lines.
TEST(OutputsTest, StandardOutputByNameAppendsToTheLogItGoesTo) {
  const std::string folder = Folder("stdout-by-name"), log = folder + "/log";
  ASSERT_EQ(symlink("/dev/stdout", (folder + "/out").c_str()), 0);
  for (const std::string& target : std::vector<std::string>{"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", folder + "/out"}) {
    SCOPED_TRACE(target);
    WriteFile(log, "earlier line\n");
    const ProgramRun run = Vespera("--headless --frames 2 --trace " + target + " >>" + log);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.rfind("earlier line\n{\"frame\":0,", 0), 0u) << text.substr(0, 80);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"log", "out"}));
  }
}

// A FIFO that nobody reads would hold the run in its open, deaf to signals: it is one
// line and status 1 instead, at once.
TEST(OutputsTest, AFifoThatNobodyReadsFailsTheRunAtOnce) {
  const std::string folder = Folder("unread-fifos");
  for (const char* option : {"--trace", "--screenshot"}) {
    SCOPED_TRACE(option);
    const std::string fifo = folder + "/fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ProgramRun run = Vespera(std::string("--headless --frames 3 ") + option + " " + fifo, "timeout 60");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("a FIFO that nobody reads"), std::string::npos) << run.err;
  }
}

// A reader that goes away (SIGPIPE) and a file-size limit (SIGXFSZ) would kill the run
// mid-write: each is a failed write instead, one line and status 1, no temporary left.
TEST(OutputsTest, ABrokenPipeOrASizeLimitIsAFailedWrite) {
  const std::string folder = Folder("write-signals");
  const std::string binary = kSanitizerEnvironment + "ALSOFT_DRIVERS=null " + ProgramUnderTest();
  struct Case {
    std::string command;
    const char* reason;
  };
  const Case cases[] = {
      {binary + " --headless --frames 300 --trace - --screenshot " + folder + "/a.png 2>" + folder +
           "/err | head -1 >/dev/null; exit ${PIPESTATUS[0]}",
       "cannot write --trace -: Broken pipe"},
      {"ulimit -f 64; " + binary + " --headless --frames 300 --trace " + folder + "/trace --screenshot " + folder +
           "/b.png 2>" + folder + "/err",
       "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string script = folder + "/run.sh";
    WriteFile(script, c.command + "\n");
    const ProgramRun run = Command("bash " + script);
    EXPECT_EQ(run.status, 1);
    const std::string err = ReadFile(folder + "/err");
    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"err", "run.sh"}));
  }
}

TEST(OutputsTest, FifosAreWrittenInPlaceAndStayFifos) {
  const std::string folder = Folder("fifos");
  FifoReader trace(folder + "/trace"), picture(folder + "/picture");
  const ProgramRun run =
      Vespera("--headless --seed 1 --frames 3 --trace " + folder + "/trace --screenshot " + folder + "/picture");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string lines = trace.Finish(), png = picture.Finish();
  EXPECT_EQ(Lines(lines), 4);
  EXPECT_EQ(lines.rfind("{\"frame\":0,", 0), 0u);
  EXPECT_TRUE(IsPNG(png));
  for (const char* name : {"/trace", "/picture"}) {
    struct stat st;
    ASSERT_EQ(lstat((folder + name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
  }
  EXPECT_EQ(FolderNames(folder).size(), 2u);
}

// On a full disk: an existing picture, trace and show file survive a failed write.
TEST(OutputsTest, FullDiskLeavesExistingOutputsAsTheyWere) {
  SmallDisk disk("full-disk", "size=64k");
  if (!disk.mounted) GTEST_SKIP() << disk.reason;
  WriteFile(disk.path + "/picture.png", "an old picture");
  WriteFile(disk.path + "/trace.json", "an old trace\n");
  WriteFile(disk.path + "/old.show", "1 peony 3in red\n");
  disk.Fill();
  const std::vector<std::string> names = FolderNames(disk.path);
  const std::string played = "--show " VESPERA_SOURCE_DIR "/docs/example.show ";
  for (const std::string option : {"--screenshot", "--trace", "--save-show"}) {
    SCOPED_TRACE(option);
    const std::string target =
        disk.path + (option == "--trace" ? "/trace.json" : option == "--save-show" ? "/old.show" : "/picture.png");
    const PathState before = StateOf(target);
    const ProgramRun run = Vespera("--headless --frames 3 " + played + option + " " + target);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vespera: cannot write " + option + " " + target + ": " + kFull + "\n");
    EXPECT_TRUE(StateOf(target) == before);
    EXPECT_EQ(FolderNames(disk.path), names);
  }
}

// A trace that fills the disk part way through: the run stops there, status 1, and
// no cut trace is left under the name.
TEST(OutputsTest, TraceFillingTheDiskStopsTheRunAndLeavesNoCutTrace) {
  SmallDisk disk("trace-fills", "size=64k");
  if (!disk.mounted) GTEST_SKIP() << disk.reason;
  const std::string target = disk.path + "/trace.json";
  const ProgramRun run = Vespera("--headless --frames 2000 --trace " + target);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vespera: cannot write --trace " + target + ": " + kFull + "\n");
  EXPECT_TRUE(FolderNames(disk.path).empty());
}

// Recording onto a disk that fills: one line, the run stops at the first failed
// frame, every frame left is a whole picture.
TEST(OutputsTest, RecordFillingTheDiskStopsAtTheFirstFailedFrame) {
  SmallDisk disk("record-fills", "size=256k");
  if (!disk.mounted) GTEST_SKIP() << disk.reason;
  const std::string frames = disk.path + "/frames";
  const ProgramRun run = Vespera("--headless --frames 200 --record " + frames);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("vespera: cannot write --record " + frames + "/frame-"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(kFull), std::string::npos) << run.err;
  const std::vector<std::string> names = FolderNames(frames);
  EXPECT_LT(names.size(), 200u);
  for (size_t i = 0; i < names.size(); ++i) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "frame-%06zu.png", i);
    EXPECT_EQ(names[i], expected);
    EXPECT_TRUE(IsPNG(ReadFile(frames + "/" + names[i]))) << names[i];
  }
}

// --- Signals ---

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output
};

// Starts the program with `args` (through the shell's exec, so the pid is the
// program's), its standard output on a pipe and its standard error in `errPath`.
Child Spawn(const std::string& args, const std::string& errPath) {
  int pipeFds[2];
  Child child;
  if (pipe(pipeFds) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string command = "exec env " + kSanitizerEnvironment + "ALSOFT_DRIVERS=null " + ProgramUnderTest() + " " + args;
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  if (posix_spawn(&child.pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  child.out = pipeFds[0];
  return child;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));  // a cut last line
  return lines;
}

// Some lines of output in, the signal; then everything the program still writes, and
// its wait status in `raw` (0, as if it ended well, when the signal was never sent).
std::string SignalAfterLines(Child& child, int signo, int lines, int* raw) {
  std::string out;
  char buffer[65536];
  bool signalled = false;
  for (ssize_t n; (n = read(child.out, buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<size_t>(n));
    if (!signalled && Lines(out) >= lines) {
      kill(child.pid, signo);
      signalled = true;
    }
  }
  close(child.out);
  waitpid(child.pid, raw, 0);
  if (!signalled) *raw = 0;
  return out;
}

class SignalTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalTest, FinishesTheFrameCompletesEveryOutputAndExitsWith128PlusTheSignal) {
  const int signo = GetParam();
  const std::string folder = Folder("signal-" + std::to_string(signo));
  const std::string frames = folder + "/frames", shot = folder + "/last.png", err = folder + "/err";
  Child child = Spawn("--headless --seed 1 --frames 100000 --trace - --record " + frames + " --screenshot " + shot, err);
  ASSERT_GT(child.pid, 0);
  int raw = 0;
  const std::string out = SignalAfterLines(child, signo, 8, &raw);
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  EXPECT_EQ(WEXITSTATUS(raw), 128 + signo) << ReadFile(err);

  // Every trace line whole, frames 0 to the last one in order, each recorded whole.
  const std::vector<std::string> lines = SplitLines(out);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(out.back(), '\n');
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("{\"frame\":" + std::to_string(i) + ",", 0), 0u) << lines[i].substr(0, 40);
    EXPECT_TRUE(lines[i].size() > 2 && lines[i].compare(lines[i].size() - 2, 2, "]}") == 0) << "line " << i << " cut";
  }
  const std::vector<std::string> names = FolderNames(frames);
  EXPECT_EQ(names.size(), lines.size()) << "a frame was traced and not recorded, or recorded and not traced";
  for (const std::string& name : names) EXPECT_TRUE(IsPNG(ReadFile(frames + "/" + name))) << name;
  EXPECT_TRUE(IsPNG(ReadFile(shot))) << "the screenshot of the last frame";
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"err", "frames", "last.png"}));
}

INSTANTIATE_TEST_SUITE_P(EndSignals, SignalTest,
                         ::testing::Values(SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A video is encoded a few frames behind the show, the furthest behind at a size whose
// pictures take longer to encode than to draw. Ended by a signal there, it still holds
// a picture for each traced frame after frame 0 (which only opens it): none of those
// on their way is dropped.
TEST(OutputsTest, AVideoEndedByASignalKeepsThePicturesOnTheirWay) {
  const std::string folder = Folder("signal-video");
  const std::string video = folder + "/show.mp4", err = folder + "/err";
  Child child = Spawn("--headless --seed 1 --frames 100000 --size 1920x1080 --script " VESPERA_SOURCE_DIR
                      "/bench/busy-show.script --trace - --video " + video,
                      err);
  ASSERT_GT(child.pid, 0);
  int raw = 0;
  const std::string out = SignalAfterLines(child, SIGINT, 40, &raw);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGINT) << ReadFile(err);
  const DecodedVideo decoded = DecodeVideo(video);
  ASSERT_EQ(decoded.error, "");
  ASSERT_NE(decoded.stream("video"), nullptr);
  EXPECT_EQ(decoded.stream("video")->frames, long(SplitLines(out).size()) - 1);
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"err", "show.mp4"}));
}

}  // namespace
