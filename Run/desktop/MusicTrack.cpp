// Reads a track through FFmpeg's libraries: the container's best sound stream,
// decoded and mixed down to mono floats at the asked rate. A damaged packet is
// skipped as players skip it; a file with no sound at all is refused.
#include "Run/Music.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace Harness {
namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string Minutes(double seconds) { return std::to_string(static_cast<long>(seconds / 60 + 0.5)) + " minutes"; }

// The decoder's state, freed whichever way reading ends.
class TrackDecoder {
 public:
  ~TrackDecoder() {
    swr_free(&resampler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }

  // Opens the file and its best sound stream; false with what is wrong.
  bool open(const std::string& path, int rate, std::string* why);
  // Decodes everything into `samples`; false with what is wrong.
  bool decode(std::vector<float>* samples, std::string* why);

 private:
  bool convert(const AVFrame* frame, std::vector<float>* samples, std::string* why);
  bool receive(std::vector<float>* samples, std::string* why);

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  int rate_ = 0;
  size_t most_ = 0;  // samples in the longest track taken
};

bool TrackDecoder::open(const std::string& path, int rate, std::string* why) {
  rate_ = rate;
  most_ = static_cast<size_t>(kLongestTrack * rate);
  av_log_set_level(AV_LOG_QUIET);  // failures reach the user as our one line
  // FFmpeg's own reason ("End of file", "Invalid data") says less than this.
  if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format_, nullptr) < 0) {
    *why = "not a sound file FFmpeg can read";
    return false;
  }
  const AVCodec* decoder = nullptr;
  stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (stream_ < 0 || decoder == nullptr) {
    *why = stream_ == AVERROR_DECODER_NOT_FOUND ? "no decoder for its sound" : "no sound in it";
    return false;
  }
  // Said before a long decode when the container knows its length.
  if (format_->duration != AV_NOPTS_VALUE && format_->duration > kLongestTrack * AV_TIME_BASE) {
    *why = "longer than " + Minutes(kLongestTrack) + " (" + Minutes(double(format_->duration) / AV_TIME_BASE) + ")";
    return false;
  }
  int code = AVERROR(ENOMEM);
  codec_ = avcodec_alloc_context3(decoder);
  if (!codec_ || avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0 ||
      (code = avcodec_open2(codec_, decoder, nullptr)) < 0) {
    *why = "cannot decode its sound (" + AvError(code) + ")";
    return false;
  }
  // Some containers leave the channels unnamed: the usual layout for their number.
  AVChannelLayout in;
  if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, codec_->ch_layout.nb_channels);
  else av_channel_layout_copy(&in, &codec_->ch_layout);
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  code = swr_alloc_set_opts2(&resampler_, &mono, AV_SAMPLE_FMT_FLT, rate, &in, codec_->sample_fmt,
                             codec_->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  if (code < 0 || (code = swr_init(resampler_)) < 0) {
    *why = "cannot convert its sound (" + AvError(code) + ")";
    return false;
  }
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!packet_ || !frame_) {
    *why = AvError(AVERROR(ENOMEM));
    return false;
  }
  return true;
}

// Appends the frame's samples (or, with no frame, what the resampler still holds).
bool TrackDecoder::convert(const AVFrame* frame, std::vector<float>* samples, std::string* why) {
  const int in = frame ? frame->nb_samples : 0;
  const int room = swr_get_out_samples(resampler_, in);
  if (room < 0) return true;
  const size_t at = samples->size();
  samples->resize(at + static_cast<size_t>(room));
  uint8_t* out = reinterpret_cast<uint8_t*>(samples->data() + at);
  const uint8_t** data = frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr;
  const int made = swr_convert(resampler_, &out, room, data, in);
  samples->resize(at + static_cast<size_t>(std::max(made, 0)));
  if (samples->size() > most_) {
    *why = "longer than " + Minutes(kLongestTrack);
    return false;
  }
  return true;
}

// Takes every frame the decoder has ready.
bool TrackDecoder::receive(std::vector<float>* samples, std::string* why) {
  for (;;) {
    const int code = avcodec_receive_frame(codec_, frame_);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) return true;  // a damaged frame: the rest still plays
    const bool ok = convert(frame_, samples, why);
    av_frame_unref(frame_);
    if (!ok) return false;
  }
}

bool TrackDecoder::decode(std::vector<float>* samples, std::string* why) {
  int code = 0;
  while ((code = av_read_frame(format_, packet_)) >= 0) {
    const bool ours = packet_->stream_index == stream_;
    // A packet the decoder refuses is skipped: damaged data in the middle of a track.
    if (ours) avcodec_send_packet(codec_, packet_);
    av_packet_unref(packet_);
    if (ours && !receive(samples, why)) return false;
  }
  if (code != AVERROR_EOF && samples->empty()) {
    *why = "cannot be read (" + AvError(code) + ")";
    return false;
  }
  avcodec_send_packet(codec_, nullptr);
  if (!receive(samples, why) || !convert(nullptr, samples, why)) return false;
  if (samples->empty()) {
    *why = "no sound could be decoded from it";
    return false;
  }
  return true;
}

}  // namespace

bool ReadTrack(const std::string& path, MusicTrack* track, std::string* error, int rate) {
  struct stat st;
  std::string why;
  if (stat(path.c_str(), &st) != 0) why = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) why = "a folder, not a sound file";
  else if (S_ISREG(st.st_mode) && st.st_size == 0) why = "an empty file";
  MusicTrack read;
  read.name = path;
  read.rate = rate;
  TrackDecoder decoder;
  if (why.empty() && decoder.open(path, rate, &why) && decoder.decode(&read.samples, &why)) {
    read.samples.shrink_to_fit();
    read.seconds = double(read.samples.size()) / rate;
    *track = std::move(read);
    return true;
  }
  *error = path + ": " + why;
  return false;
}

}  // namespace Harness
