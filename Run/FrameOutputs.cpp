/*
 * Writes what a run produces (a text trace, numbered pictures, one last picture, a video) to files
 * that only take their final place once the run has gone well. FrameOutputs drives the outputs in
 * a fixed order: start, addFrame for each frame, then finish on all of them before commit on any.
 * The outputs of one frame share a single Frame, whose pixels are read from the GL context when
 * first asked for. The first failure after start abandons what is not yet committed, prints one
 * line and quits.
 */
#include "Run/FrameOutput.h"

#include "AudioSupport/SoundEngine.h"
#include "Platform/Application.h"
#include "Platform/Image.h"
#include "Run/OutputFile.h"
#include "Run/Progress.h"
#include "Run/VideoWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace Harness {
namespace {

std::string CannotWrite(const char* option, const std::string& target, const std::string& reason) {
  return std::string("cannot write ") + option + " " + target + ": " + reason;
}

// `ok`, or false with the line naming the output and why its file failed.
bool Written(bool ok, const char* option, const std::string& path, const OutputFile& file, std::string* error) {
  // The file is passed by reference and its error is read here, after the caller's operation has
  // run, so the reason belongs to that operation. On success *error is left untouched.
  if (!ok) *error = CannotWrite(option, path, file.error());
  return ok;
}

// Writes the frame's picture as a PNG file short of its name (`file` commits it); false
// with the line to report.
bool StagePicture(Frame& frame, const char* option, const std::string& path, OutputFile* file, std::string* error) {
  int w = 0, h = 0;
  // Stands when there are no pixels, as the encoder is then skipped.
  std::string reason = "no frame to write";
  const std::vector<uint8_t>* pixels = frame.pixels(&w, &h);
  std::vector<uint8_t> png;
  if (pixels != nullptr && Platform::EncodePNG(w, h, pixels->data(), &png, &reason)) {
    // The chain stops at the first step that fails, so file->error() below tells of that step.
    if (file->Open(path) && file->Write(png.data(), png.size()) && file->Close()) return true;
    reason = file->error();
  }
  *error = CannotWrite(option, path, reason);
  return false;
}

class Trace : public FrameOutput {
 public:
  Trace(const std::string& path, std::function<std::string(long)> line) : path_(path), line_(std::move(line)) {}
  bool readsPictures() const override { return false; }

  bool start(std::string* error) override {
    if (!file_.Open(path_, true)) {
      *error = "--trace " + path_ + ": " + file_.error();
      return false;
    }
    if (file_.standardOutput()) {
      // The trace keeps standard output to itself; the sound engine's console lines,
      // which also go there, move to standard error.
      std::fflush(stdout);
      // From here descriptor 1 leads to standard error for the whole process. Text still buffered
      // in stdout would go there too, hence the flush before it.
      if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        *error = "--trace: cannot write to standard output";
        return false;
      }
    }
    return true;
  }

  bool addFrame(Frame& frame, std::string* error) override {
    return Written(file_.Write(line_(frame.number) + "\n"), "--trace", path_, file_, error);
  }
  bool finish(Frame&, std::string* error) override { return Written(file_.Close(), "--trace", path_, file_, error); }
  bool commit(std::string* error) override { return Written(file_.Commit(), "--trace", path_, file_, error); }

  void abandon() override { file_.Abandon(); }

 private:
  std::string path_;
  std::function<std::string(long)> line_;
  OutputFile file_;
};

// Each frame is written whole as it comes, under a temporary name until the run
// commits its outputs.
class Record : public FrameOutput {
 public:
  explicit Record(const std::string& folder) : folder_(folder) {}
  bool readsPictures() const override { return true; }

  bool addFrame(Frame& frame, std::string* error) override {
    char name[32];
    // Frame 42 gives "/frame-000042.png"; numbers beyond six digits just make the name longer. The
    // buffer holds the longest 64-bit number: 7 + 20 + 4 characters and the terminator make 32.
    std::snprintf(name, sizeof name, "/frame-%06ld.png", frame.number);
    // Kept in the list before it is written, so that abandon() also reaches a file whose writing
    // failed halfway.
    frames_.push_back(std::make_unique<OutputFile>());
    return StagePicture(frame, "--record", folder_ + name, frames_.back().get(), error);
  }

  bool finish(Frame&, std::string*) override { return true; }

  bool commit(std::string* error) override {
    for (auto& frame : frames_)
      if (!Written(frame->Commit(), "--record", frame->target(), *frame, error)) return false;
    frames_.clear();
    return true;
  }

  void abandon() override { frames_.clear(); }  // each removes its temporary file

 private:
  std::string folder_;
  std::vector<std::unique_ptr<OutputFile>> frames_;
};

class Screenshot : public FrameOutput {
 public:
  explicit Screenshot(const std::string& path) : path_(path) {}
  bool readsPictures() const override { return true; }
  bool addFrame(Frame&, std::string*) override { return true; }
  // Only the frame handed over here is encoded; the ones before it pass through addFrame
  // untouched.
  bool finish(Frame& last, std::string* error) override {
    return StagePicture(last, "--screenshot", path_, &file_, error);
  }
  bool commit(std::string* error) override { return Written(file_.Commit(), "--screenshot", path_, file_, error); }
  void abandon() override { file_.Abandon(); }

 private:
  std::string path_;
  OutputFile file_;
};

// Opened at frame 0 with the surface's size, the file takes every later timer
// frame's picture and then its sound block, mixed by the sound engine for it.
class Video : public FrameOutput {
 public:
  Video(const std::string& path, long frames) : path_(path), progress_(path, frames) {
    // Switches the sound engine as soon as the object is made, before any frame asks it for a
    // block.
    SoundEngine_UseRenderedOutput(VideoFile::kSampleRate);
  }
  bool readsPictures() const override { return true; }

  // *error is filled in ahead of any failure and keeps that text on success, so callers must go by
  // the return value.
  bool addFrame(Frame& frame, std::string* error) override {
    int w = 0, h = 0;
    *error = "no frame to write to " + path_;
    const std::vector<uint8_t>* pixels = frame.pixels(&w, &h);
    bool ok = pixels != nullptr;
    // Frame 0 has to come first: the other branch relies on the file opened here.
    if (ok && frame.number == 0) {
      ok = (file_ = OpenVideoFile(path_, w, h, error)) != nullptr;
    } else if (ok) {
      ok = file_->addPicture(pixels->data(), w, h, error);
      if (ok && file_->wantsSound()) {
        // A block the engine cannot render becomes silence instead of an error, so the sound keeps
        // in step with the pictures.
        if (SoundEngine_RenderOutput(sound_.data(), VideoFile::kSamplesPerFrame) != 0)
          std::fill(sound_.begin(), sound_.end(), 0.0f);
        ok = file_->addSound(sound_.data(), error);
      }
    }
    if (!ok) return false;
    // Frame 0 adds no picture, so with consecutive numbers the last one is also the count: after
    // frames 0 to 3 the file holds three.
    frames_ = frame.number;
    progress_.update(frame.number);
    return true;
  }

  bool finish(Frame&, std::string* error) override { return file_ && file_->complete(error); }

  bool commit(std::string* error) override {
    // Needs a finish() that succeeded, which proves file_ is set.
    if (!file_->commit(error)) return false;
    progress_.finish(frames_);
    return true;
  }

  // The bar in progress ends before the reason's line; the unfinished file goes.
  void abandon() override {
    progress_.stop();
    file_.reset();
  }

 private:
  std::string path_;
  Progress progress_;
  std::unique_ptr<VideoFile> file_;
  // Two floats for each sample of a frame's block, reused from frame to frame.
  std::vector<float> sound_ = std::vector<float>(2 * VideoFile::kSamplesPerFrame);
  long frames_ = 0;  // handed to the file so far
};

}  // namespace

const std::vector<uint8_t>* Frame::pixels(int* width, int* height) {
  if (!read_) {
    // Set before the attempt, so a failed read is not tried again and each output sees the same
    // result for this frame.
    read_ = true;
    Platform::GLContext* context = Platform::GLContext::CurrentContext();
    ok_ = context != nullptr && context->ReadPresentedPixels(&width_, &height_, pixels_);
  }
  *width = width_;
  *height = height_;
  // The buffer belongs to the caller that made the Frame and is reused for later frames, so the
  // pointer must not be kept.
  return ok_ ? pixels_ : nullptr;
}

std::unique_ptr<FrameOutput> TraceOutput(const std::string& path, std::function<std::string(long)> line) {
  return std::make_unique<Trace>(path, std::move(line));
}

std::unique_ptr<FrameOutput> RecordOutput(const std::string& folder) { return std::make_unique<Record>(folder); }

std::unique_ptr<FrameOutput> ScreenshotOutput(const std::string& path) { return std::make_unique<Screenshot>(path); }

std::unique_ptr<FrameOutput> VideoOutput(const std::string& path, long frames) {
  return std::make_unique<Video>(path, frames);
}

bool FrameOutputs::readsPictures() const {
  return std::any_of(outputs_.begin(), outputs_.end(), [](const auto& o) { return o->readsPictures(); });
}

// A failure here goes back to the caller without passing through fail(): nothing is abandoned and
// failed_ stays false.
bool FrameOutputs::start(std::string* error) {
  for (auto& output : outputs_)
    if (!output->start(error)) return false;
  return true;
}

void FrameOutputs::afterFrame(long frame) {
  // Frames may still arrive after a failure has asked the program to quit; they are ignored.
  if (failed_) return;
  last_ = frame;
  Frame finished(frame, &pixels_);
  std::string error;
  for (auto& output : outputs_)
    if (!output->addFrame(finished, &error)) return fail(error);
}

void FrameOutputs::finish() {
  if (failed_) return;
  Frame last(last_, &pixels_);
  std::string error;
  // While outputs are still finishing, committed_ is 0, so a failure here abandons them all and
  // none takes its final place.
  for (auto& output : outputs_)
    if (!output->finish(last, &error)) return fail(error);
  // Renames only from here: a failure now leaves those before it in place.
  for (; committed_ < outputs_.size(); ++committed_)
    if (!outputs_[committed_]->commit(&error)) return fail(error);
}

void FrameOutputs::fail(const std::string& error) {
  // With three outputs and a failed commit of the second, committed_ is 1: the first stays, the
  // second and third are abandoned. This comes before the message because abandoning a video ends
  // its progress bar.
  for (size_t i = committed_; i < outputs_.size(); ++i) outputs_[i]->abandon();
  std::fprintf(stderr, "vespera: %s\n", error.c_str());
  failed_ = true;
  Platform::Quit();
}

}  // namespace Harness
