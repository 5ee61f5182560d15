// The flash analyser's pictures: a folder of frames as `vespera --record` writes them
// (frame-NNNNNN.png, numbered without gaps), or a video file of any kind FFmpeg reads. Both are
// decoded through FFmpeg's libraries into 8-bit RGB.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3, top row first
};

class PictureSource {
 public:
  virtual ~PictureSource() = default;

  // Null with a one-line reason when the folder holds no frames or cannot be read.
  static std::unique_ptr<PictureSource> OpenFolder(const std::string& folder, std::string* error);
  // Null with a one-line reason when the file is missing or holds no video FFmpeg decodes.
  static std::unique_ptr<PictureSource> OpenVideo(const std::string& path, std::string* error);

  // Pictures a second as the source tells (0: it does not tell).
  virtual double fps() const = 0;
  // The number of the first picture (a record's first file number; 0 for a video).
  virtual long firstNumber() const = 0;
  // The next picture; false at the end (with `error` left empty) or on a picture that cannot be
  // read or differs in size from the first (with a one-line reason).
  virtual bool next(Picture* picture, std::string* error) = 0;
};
