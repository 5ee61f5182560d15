// Video export renders offscreen through FFmpeg's libraries, which the page does not
// carry: in the browser no file name is a video the show can write.
#include "Run/VideoWriter.h"

namespace Harness {

bool IsVideoFileName(const std::string&) { return false; }

const char* VideoFileKinds() { return "video (the browser page writes none)"; }

std::unique_ptr<VideoFile> OpenVideoFile(const std::string& path, int, int, std::string* error) {
  *error = "cannot write " + path + ": the browser page writes no video";
  return nullptr;
}

}  // namespace Harness
