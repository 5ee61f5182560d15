// VideoWriter: the show as a video file, encoded through FFmpeg's libraries (never
// by running a program). The file name's extension chooses the kind:
//   .mp4   H.264 (yuv420p) with AAC sound     .webm  VP9 (yuv420p) with Opus sound
//   .mkv   H.264 (yuv420p) with FLAC sound    .gif   no sound, 30 pictures a second
// Pictures arrive at 60 a second; a GIF keeps every second one, in a palette made
// for a dark sky with bright sparks (no dithering, so sparks stay crisp). H.264 and
// VP9 need even sizes: an odd last column or row is left out.
//
// The file is written under a hidden temporary name beside the target and renamed
// over it by finish(); a failure or an unfinished writer leaves nothing under the
// target's name. A target that exists and is not a regular file (a device, a FIFO)
// is written in place and never removed.
#pragma once

#include "Run/FrameOutput.h"

#include <memory>
#include <string>

namespace Platform {

// Whether the extension of `path` names a kind of video this writer makes.
bool IsVideoFileName(const std::string& path);

// The extensions the writer knows, for messages: ".mp4, .webm, .mkv or .gif".
const char* VideoFileKinds();

// Opens a video of width x height pixels for `path`; null with a one-line reason.
std::unique_ptr<FrameOutput> OpenVideoFile(const std::string& path, int width, int height, std::string* error);

}  // namespace Platform
