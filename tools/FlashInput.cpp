/*
 * Turns a folder of numbered PNG frames, or a video file, into a run of equally sized 24-bit RGB
 * pictures handed out one at a time. A factory builds the source and opens it, which finds the
 * input and creates the decoder, packet and frame that each later next() reuses, so next() relies
 * on an open that succeeded. Decoded frames pass through the source's own converter, whose first
 * picture fixes the size for the rest. A failure returns false or null with a message in *error,
 * while running out of pictures returns false and leaves *error untouched.
 */
#include "tools/FlashInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The largest frame file read: far past any picture the show records.
constexpr long kMostFileBytes = 256L << 20;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string Size(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// Decoded pictures of any pixel format to RGB, all of one size.
class Converter {
 public:
  ~Converter() { sws_freeContext(scaler_); }

  // The first picture sets the size and later ones must match it. Frame and picture stay the
  // caller's; only the picture's contents are replaced.
  bool convert(const AVFrame* frame, const std::string& name, Picture* picture, std::string* error) {
    if (width_ == 0) width_ = frame->width, height_ = frame->height;
    if (frame->width != width_ || frame->height != height_) {
      *error = name + " is " + Size(frame->width, frame->height) + ", the pictures before it " + Size(width_, height_);
      return false;
    }
    const AVPixelFormat format = AVPixelFormat(frame->format);
    // Input and output sizes are equal, so only the pixel format changes. The cached call returns
    // the same context while the parameters stay the same and replaces it when they differ, so a
    // stream that changes format midway still converts. The old pointer may be freed by the call,
    // hence the assignment back to scaler_.
    scaler_ = sws_getCachedContext(scaler_, width_, height_, format, width_, height_, AV_PIX_FMT_RGB24,
                                   SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!scaler_) {
      *error = name + ": cannot convert its pixels (" + (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "?") + ")";
      return false;
    }
    // Video says its own colour range and matrix; without them swscale takes limited-range BT.601.
    const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(format);
    if (described && !(described->flags & AV_PIX_FMT_FLAG_RGB)) {
      const int matrix = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(frame->colorspace);
      // Set for every picture, because the context may be new and the frame's own tags may have
      // changed. The output is full range (the 1 after the second table), with brightness 0 and
      // contrast and saturation at 1.0 in 16.16 fixed point (1 << 16).
      sws_setColorspaceDetails(scaler_, sws_getCoefficients(matrix), frame->color_range == AVCOL_RANGE_JPEG,
                               sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    picture->width = width_;
    picture->height = height_;
    picture->rgb.resize(size_t(width_) * size_t(height_) * 3);
    uint8_t* out[1] = {picture->rgb.data()};
    // Rows are packed without padding: a picture 1920 wide has rows 5760 bytes apart.
    const int outStride[1] = {width_ * 3};
    sws_scale(scaler_, frame->data, frame->linesize, 0, height_, out, outStride);
    return true;
  }

 private:
  SwsContext* scaler_ = nullptr;
  // 0 until the first picture has arrived.
  int width_ = 0, height_ = 0;
};

// ---- A record's folder ----

class FolderSource : public PictureSource {
 public:
  // FFmpeg's free functions accept null pointers, so this also cleans up after an open that
  // stopped halfway.
  ~FolderSource() override {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
  }

  bool open(const std::string& folder, std::string* error) {
    folder_ = folder;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
      *error = folder + ": " + std::strerror(errno);
      return false;
    }
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // The length left once the fixed parts are taken off: "frame-000123.png" has 16 characters,
      // less 10 gives 6. The min keeps a shorter name at 0 instead of wrapping around, and the
      // digits < 6 test then rejects it before name.size() - 4 is computed.
      const size_t digits = name.size() - std::min(name.size(), sizeof "frame-.png" - 1);
      if (digits < 6 || digits > 12 || name.rfind("frame-", 0) != 0 || name.compare(name.size() - 4, 4, ".png") != 0)
        continue;
      const std::string number = name.substr(6, digits);
      if (number.find_first_not_of("0123456789") == std::string::npos) numbers_.push_back(std::stol(number));
    }
    closedir(dir);
    if (numbers_.empty()) {
      *error = folder + ": no frames in it (frame-NNNNNN.png, as vespera --record writes)";
      return false;
    }
    // readdir gives names in no particular order, while next() and firstNumber() need them
    // ascending.
    std::sort(numbers_.begin(), numbers_.end());
    // The run may start at any number but may not have a gap, which would shift every later
    // picture in time. With 4, 5 and 7 the message names frame-000006.png.
    for (size_t i = 1; i < numbers_.size(); ++i)
      if (numbers_[i] != numbers_[i - 1] + 1) {
        *error = folder + ": " + Name(numbers_[i - 1] + 1) + " is missing (the frames must follow one another)";
        return false;
      }
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_PNG);
    codec_ = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    // Stands as the reason when there is no decoder; otherwise avcodec_open2's result replaces it.
    int code = AVERROR_DECODER_NOT_FOUND;
    if (!codec_ || !packet_ || !frame_ || (code = avcodec_open2(codec_, decoder, nullptr)) < 0) {
      *error = "cannot decode PNG (" + AvError(code) + ")";
      return false;
    }
    return true;
  }

  // A folder of pictures carries no rate, so it gives 0, as a video does when its rate cannot be
  // determined.
  double fps() const override { return 0; }
  long firstNumber() const override { return numbers_.front(); }

  bool next(Picture* picture, std::string* error) override {
    if (at_ == numbers_.size()) return false;
    const std::string name = Name(numbers_[at_++]);
    const std::string path = folder_ + "/" + name;
    if (!read(path, name, error)) return false;
    // One picture a file: whatever a damaged file leaves undecoded is reported, not skipped. Each
    // is whole in itself; unmarked, FFmpeg's PNG decoder would add it to the one before.
    packet_->flags |= AV_PKT_FLAG_KEY;
    int code = avcodec_send_packet(codec_, packet_);
    if (code >= 0) code = avcodec_receive_frame(codec_, frame_);
    // The decoder holds its own reference to whatever it still needs, so the packet can be emptied
    // for the next file.
    av_packet_unref(packet_);
    if (code < 0) {
      // Clears what the failed picture left in the decoder, so that it cannot affect a later one.
      avcodec_flush_buffers(codec_);
      *error = path + ": not a PNG picture that can be decoded (" + AvError(code) + ")";
      return false;
    }
    const bool ok = converter_.convert(frame_, path, picture, error);
    av_frame_unref(frame_);
    return ok;
  }

 private:
  static std::string Name(long number) {
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06ld.png", number);
    return name;
  }

  // Loads a whole file into packet_. On success the caller must unref the packet; on failure it is
  // already empty.
  bool read(const std::string& path, const std::string& name, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    struct stat st;
    if (!file || fstat(fileno(file), &st) != 0) {
      *error = path + ": " + std::strerror(errno);
      if (file) std::fclose(file);
      return false;
    }
    bool ok = false;
    // The size limit, 268,435,456 bytes, also keeps the cast to int below in range. av_new_packet
    // adds the zeroed padding that FFmpeg's decoders may read past the data.
    if (!S_ISREG(st.st_mode)) *error = path + ": not a file";
    else if (st.st_size == 0) *error = path + ": an empty file";
    else if (st.st_size > kMostFileBytes) *error = path + ": larger than any frame (" + std::to_string(st.st_size) + " bytes)";
    else if (av_new_packet(packet_, int(st.st_size)) < 0) *error = name + ": out of memory";
    else if (std::fread(packet_->data, 1, size_t(st.st_size), file) != size_t(st.st_size)) *error = path + ": cannot be read";
    else ok = true;
    std::fclose(file);
    if (!ok) av_packet_unref(packet_);
    return ok;
  }

  std::string folder_;
  std::vector<long> numbers_;
  size_t at_ = 0;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  Converter converter_;
};

// ---- A video file ----

class VideoSource : public PictureSource {
 public:
  ~VideoSource() override {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }

  bool open(const std::string& path, std::string* error) {
    path_ = path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      *error = path + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      *error = path + ": a folder, not a video file";
      return false;
    }
    // FFmpeg's own reasons ("Invalid data found when processing input") say less than these.
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format_, nullptr) < 0) {
      *error = path + ": not a video FFmpeg can read";
      return false;
    }
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream_ < 0 || !decoder) {
      *error = path + (stream_ == AVERROR_DECODER_NOT_FOUND ? ": no decoder for its pictures" : ": no pictures in it");
      return false;
    }
    AVStream* stream = format_->streams[stream_];
    const AVRational rate = av_guess_frame_rate(format_, stream, nullptr);
    // A rate is a fraction, such as 30000/1001 for about 29.97; 0 means none was found.
    fps_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    int code = AVERROR(ENOMEM);
    codec_ = avcodec_alloc_context3(decoder);
    if (codec_) codec_->thread_count = 2;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!codec_ || !packet_ || !frame_ || avcodec_parameters_to_context(codec_, stream->codecpar) < 0 ||
        (code = avcodec_open2(codec_, decoder, nullptr)) < 0) {
      *error = path + ": cannot decode its pictures (" + AvError(code) + ")";
      return false;
    }
    return true;
  }

  double fps() const override { return fps_; }
  long firstNumber() const override { return 0; }

  bool next(Picture* picture, std::string* error) override {
    // Asks the decoder for a picture first and feeds it a packet only when it wants more (EAGAIN),
    // since one packet may yield no picture or several.
    for (;;) {
      int code = avcodec_receive_frame(codec_, frame_);
      if (code >= 0) {
        const bool ok = converter_.convert(frame_, path_ + ": picture " + std::to_string(decoded_), picture, error);
        av_frame_unref(frame_);
        ++decoded_;
        return ok;
      }
      if (code == AVERROR_EOF) {
        // A file that opens but yields nothing is a failure, not an empty run.
        if (decoded_ == 0) *error = path_ + ": no picture could be decoded from it";
        return false;
      }
      if (code != AVERROR(EAGAIN)) {
        *error = path_ + ": damaged after picture " + std::to_string(decoded_) + " (" + AvError(code) + ")";
        return false;
      }
      code = av_read_frame(format_, packet_);
      if (code == AVERROR_EOF) {
        // The null packet starts draining: the following rounds receive the pictures the decoder
        // still holds, then AVERROR_EOF ends the loop.
        avcodec_send_packet(codec_, nullptr);
        continue;
      }
      if (code < 0) {
        *error = path_ + ": cannot be read after picture " + std::to_string(decoded_) + " (" + AvError(code) + ")";
        return false;
      }
      // A packet the decoder refuses is damaged data: its picture is missing, which would shift
      // every later one in time, so it ends the analysis.
      if (packet_->stream_index == stream_) code = avcodec_send_packet(codec_, packet_);
      // Packets of other streams, such as sound, are dropped here undecoded; code then still holds
      // the successful read's result.
      av_packet_unref(packet_);
      if (code < 0 && code != AVERROR(EAGAIN)) {
        *error = path_ + ": damaged after picture " + std::to_string(decoded_) + " (" + AvError(code) + ")";
        return false;
      }
    }
  }

 private:
  std::string path_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  double fps_ = 0;
  long decoded_ = 0;
  Converter converter_;
};

}  // namespace

// The log level is global to the process, and is set before opening so that it covers the probing
// too. If open fails, the half-built source is destroyed on return and frees what it had acquired.
std::unique_ptr<PictureSource> PictureSource::OpenFolder(const std::string& folder, std::string* error) {
  av_log_set_level(AV_LOG_QUIET);  // failures reach the user as our one line
  auto source = std::make_unique<FolderSource>();
  if (!source->open(folder, error)) return nullptr;
  return source;
}

std::unique_ptr<PictureSource> PictureSource::OpenVideo(const std::string& path, std::string* error) {
  av_log_set_level(AV_LOG_QUIET);
  auto source = std::make_unique<VideoSource>();
  if (!source->open(path, error)) return nullptr;
  return source;
}
