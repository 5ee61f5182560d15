// The run's per-frame outputs (the trace, the recorded frames, the screenshot, the
// video): each is handed every finished frame, frame 0 included, and asked to finish
// after the last. The frame does not know which are active; the list does not know
// what each writes.
//
// The first output that fails ends the run: one line names it and the reason (exit
// status 1), and every output is dropped: a run that fails replaces no file. Outputs
// are put under their names only once all of them have finished.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Harness {

// A finished frame as the outputs see it. Its picture is read back from the
// presented frame once, when an output first asks for it, into `pixels` (kept by the
// caller from frame to frame, so that a picture of the same size needs no new memory).
class Frame {
 public:
  Frame(long number, std::vector<uint8_t>* pixels) : number(number), pixels_(pixels) {}
  const long number;

  // RGBA, 8 bits a channel, top row first; null when there is no frame to read.
  const std::vector<uint8_t>* pixels(int* width, int* height);

 private:
  bool read_ = false;
  bool ok_ = false;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t>* pixels_;
};

class FrameOutput {
 public:
  virtual ~FrameOutput() = default;
  // Whether the output reads the presented pictures, which the layer then keeps.
  virtual bool readsPictures() const = 0;
  // Before frame 0: false with the line that says why the run cannot start.
  virtual bool start(std::string*) { return true; }
  // After each frame: false with the line to report.
  virtual bool addFrame(Frame& frame, std::string* error) = 0;
  // After the last frame, which `last` is: completes everything short of the
  // names asked for. False with the line to report.
  virtual bool finish(Frame& last, std::string* error) = 0;
  // Once every output has finished: puts each file under its name.
  virtual bool commit(std::string*) { return true; }
  // The run failed: drops what is not committed.
  virtual void abandon() {}
};

// One JSON line a frame (`line` makes it) into `path`, "-" for standard output.
std::unique_ptr<FrameOutput> TraceOutput(const std::string& path, std::function<std::string(long frame)> line);
// Every frame as folder/frame-NNNNNN.png.
std::unique_ptr<FrameOutput> RecordOutput(const std::string& folder);
// The last frame as a PNG file.
std::unique_ptr<FrameOutput> ScreenshotOutput(const std::string& path);
// The show as a video file of `frames` timer frames (opened at frame 0 at the
// surface's size), its sound taken from the sound engine, with a progress line.
std::unique_ptr<FrameOutput> VideoOutput(const std::string& path, long frames);

class FrameOutputs {
 public:
  void add(std::unique_ptr<FrameOutput> output) { outputs_.push_back(std::move(output)); }
  bool readsPictures() const;

  // Before frame 0: false with the line that says why.
  bool start(std::string* error);
  void afterFrame(long frame);
  // After the last frame: every output finished, then every one committed.
  void finish();
  bool failed() const { return failed_; }

 private:
  void fail(const std::string& error);

  std::vector<std::unique_ptr<FrameOutput>> outputs_;
  std::vector<uint8_t> pixels_;  // the frames' pictures, read back one after another
  size_t committed_ = 0;  // outputs_ before this one are under their names
  long last_ = 0;
  bool failed_ = false;
};

}  // namespace Harness
