#include "Run/VideoWriter.h"

#include "Run/OutputFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <pthread.h>
#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Harness {
namespace {

// A null audioEncoder means more than silence: the constructor then leaves odd sizes alone, and
// openVideo takes the palette path with PAL8 pictures. A silent kind with a YUV encoder would need
// those tests changed.
struct VideoKind {
  const char* extension;
  const char* muxer;
  const char* videoEncoder;
  const char* audioEncoder;  // null: no sound track
  int frameStep;             // keep one picture in this many
  // Encoder settings chosen to encode faster than the show plays at 640 x 960 on
  // two cores while the sparks stay sharp.
  const char* videoOptions;
};

constexpr VideoKind kKinds[] = {
    {".mp4", "mp4", "libx264", "aac", 1, "preset=veryfast:crf=20:threads=2"},
    {".webm", "webm", "libvpx-vp9", "libopus", 1,
     "deadline=realtime:cpu-used=8:row-mt=1:crf=32:b=0:threads=2:lag-in-frames=0"},
    {".mkv", "matroska", "libx264", "flac", 1, "preset=veryfast:crf=20:threads=2"},
    {".gif", "gif", "gif", nullptr, 2, ""},
};

// Bands of rows the colour conversion works on at once.
constexpr int kConversionThreads = 4;

// Only a dot after the last slash counts, so "shows.v2/final" has no kind, while "a.b.MP4" is an
// mp4. The result points into the static table, so the writer can keep a reference to it.
const VideoKind* KindOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  for (const VideoKind& kind : kKinds)
    if (strcasecmp(path.c_str() + dot, kind.extension) == 0) return &kind;
  return nullptr;
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// ---- The GIF palette ----

// A coarse colour cube for the sparks, then what the sky needs: ramps along the
// backdrop's three tints of time of day (warm, blue, night) from black to their
// brightest, a few near-blacks and greys. The sky shades without bands; a spark
// finds a colour near its own.
std::vector<uint32_t> ShowPalette() {
  static const int kCube[] = {0, 64, 128, 192, 255};
  static const int kDark[] = {10, 24, 40};
  struct Ramp {
    int steps;
    double r, g, b;  // the ramp's brightest colour
  };
  static const Ramp kRamps[] = {{28, 90, 45, 30}, {32, 56, 56, 112}, {12, 20, 20, 32}};
  std::vector<uint32_t> palette;
  // Entries are 0xAARRGGBB, the layout of a PAL8 palette, with full alpha so that no colour comes
  // out transparent.
  auto add = [&](int r, int g, int b) { palette.push_back(0xFF000000u | r << 16 | g << 8 | b); };
  for (int r : kCube)
    for (int g : kCube)
      for (int b : kCube) add(r, g, b);
  // Steps start at 1 because the cube already has black. The first warm step is 1/28 of (90, 45,
  // 30), rounded to (3, 2, 1).
  for (const Ramp& ramp : kRamps)
    for (int i = 1; i <= ramp.steps; ++i) {
      const double t = double(i) / ramp.steps;
      add(int(ramp.r * t + 0.5), int(ramp.g * t + 0.5), int(ramp.b * t + 0.5));
    }
  for (int r : kDark)
    for (int g : kDark)
      for (int b : kDark) add(r, g, b);
  // With 224 entries before it, i runs from 0 to 31 and the greys from 8 to 248, so no channel
  // passes 255.
  for (int i = 0; palette.size() < 256; ++i) {
    const int grey = 8 + i * 256 / 33;
    add(grey, grey, grey);
  }
  return palette;
}

// The nearest palette entry for every colour at 6 bits a channel.
std::vector<uint8_t> PaletteLookup(const std::vector<uint32_t>& palette) {
  std::vector<uint8_t> lookup(64 * 64 * 64);
  for (int index = 0; index < 64 * 64 * 64; ++index) {
    // Stretches 0..63 to 0..255 so that both ends are exact: 63 becomes 255 and 32 becomes 129. A
    // plain shift left by two would stop at 252 and miss white.
    const int r = (index >> 12) * 255 / 63, g = (index >> 6 & 63) * 255 / 63, b = (index & 63) * 255 / 63;
    long best = -1;
    for (size_t i = 0; i < palette.size(); ++i) {
      const int dr = r - int(palette[i] >> 16 & 255), dg = g - int(palette[i] >> 8 & 255), db = b - int(palette[i] & 255);
      // Squared distance with green weighted most and blue least, roughly as the eye tells them
      // apart.
      const long d = 3L * dr * dr + 4L * dg * dg + 2L * db * db;
      // A negative best means nothing has been compared yet. On a tie the earlier entry stays.
      if (best < 0 || d < best) {
        best = d;
        lookup[index] = static_cast<uint8_t>(i);
      }
    }
  }
  return lookup;
}

// ---- The writer ----

class FFmpegVideoFile : public VideoFile {
 public:
  FFmpegVideoFile(const VideoKind& kind, int width, int height)
      : kind_(kind), width_(width), height_(height), encodedWidth_(width), encodedHeight_(height) {
    if (kind.audioEncoder) {  // yuv420p halves the chroma: the size must be even
      encodedWidth_ &= ~1;
      encodedHeight_ &= ~1;
    }
  }
  ~FFmpegVideoFile() override;

  bool open(const std::string& path, std::string* error);
  bool wantsSound() const override { return audio_ != nullptr; }
  bool addPicture(const uint8_t* rgba, int width, int height, std::string* error) override;
  bool addSound(const float* samples, std::string* error) override;
  bool complete(std::string* error) override;
  bool commit(std::string* error) override;

 private:
  bool openVideo(std::string* error);
  bool openAudio(std::string* error);
  AVStream* addStream(AVCodecContext* codec, std::string* error);
  const uint8_t* fitPicture(const uint8_t* rgba, int width, int height, std::string* error);
  bool convertPicture(const uint8_t* rgba, std::string* error);
  bool encodeAudio(bool last, std::string* error);
  bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string* error);
  bool fail(const std::string& what, int code, std::string* error);

  const VideoKind& kind_;
  int width_, height_, encodedWidth_, encodedHeight_;
  std::string target_;
  OutputFile file_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  AVFrame* source_ = nullptr;  // the picture being converted, lent by the caller
  SwsContext* resizer_ = nullptr;  // pictures of another size to the video's
  std::vector<uint8_t> resized_;
  SwrContext* resampler_ = nullptr;
  uint8_t* converted_[2] = {};  // one frame's sound in the encoder's format
  AVAudioFifo* fifo_ = nullptr;
  std::vector<uint8_t> paletteLookup_;
  std::vector<uint32_t> palette_;
  long pictures_ = 0;      // pictures offered
  int64_t samplesOut_ = 0;  // samples handed to the audio encoder
  bool headerWritten_ = false;
};

FFmpegVideoFile::~FFmpegVideoFile() {
  if (format_ && format_->pb) avio_closep(&format_->pb);
  avformat_free_context(format_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  av_frame_free(&picture_);
  av_frame_free(&source_);
  av_frame_free(&sound_);
  av_packet_free(&packet_);
  sws_freeContext(scaler_);
  sws_freeContext(resizer_);
  swr_free(&resampler_);
  av_freep(&converted_[0]);
  if (fifo_) av_audio_fifo_free(fifo_);
}

// Returns false so that callers can return its result directly. FFmpeg's reason is added only for
// a negative code; pass 0 when there is none.
bool FFmpegVideoFile::fail(const std::string& what, int code, std::string* error) {
  *error = "cannot write " + target_ + (what.empty() ? "" : ": " + what) + (code < 0 ? ": " + AvError(code) : "");
  return false;
}

// The muxer comes first because the encoders read its flags and add their streams to it. Both
// streams must exist before the header is written, since it describes them.
bool FFmpegVideoFile::open(const std::string& path, std::string* error) {
  target_ = path;
  av_log_set_level(AV_LOG_QUIET);  // failures reach the user as our one line
  if (encodedWidth_ < 2 || encodedHeight_ < 2) return fail("the picture is too small", 0, error);
  if (!file_.Open(path)) {
    *error = "cannot write " + path + ": " + file_.error();
    return false;
  }
  int code = avformat_alloc_output_context2(&format_, nullptr, kind_.muxer, file_.path().c_str());
  if (code < 0) return fail("no " + std::string(kind_.muxer) + " writer", code, error);
  packet_ = av_packet_alloc();
  if (!packet_ || !openVideo(error) || (kind_.audioEncoder && !openAudio(error))) return false;
  if ((code = avio_open(&format_->pb, file_.path().c_str(), AVIO_FLAG_WRITE)) < 0) return fail("open", code, error);
  if ((code = avformat_write_header(format_, nullptr)) < 0) return fail("header", code, error);
  headerWritten_ = true;
  return true;
}

// Call this after avcodec_open2: the encoder fills in its header data there, and the copy made
// here is what the muxer stores.
AVStream* FFmpegVideoFile::addStream(AVCodecContext* codec, std::string* error) {
  AVStream* stream = avformat_new_stream(format_, nullptr);
  int code = stream ? avcodec_parameters_from_context(stream->codecpar, codec) : AVERROR(ENOMEM);
  if (code < 0) {
    fail("stream", code, error);
    return nullptr;
  }
  // A wish only: the muxer may choose another time base while writing the header, which is why
  // encode rescales each packet.
  stream->time_base = codec->time_base;
  return stream;
}

bool FFmpegVideoFile::openVideo(std::string* error) {
  const AVCodec* codec = avcodec_find_encoder_by_name(kind_.videoEncoder);
  if (!codec) return fail(std::string("no ") + kind_.videoEncoder + " encoder", 0, error);
  video_ = avcodec_alloc_context3(codec);
  if (!video_) return fail("encoder", AVERROR(ENOMEM), error);
  const bool gif = kind_.audioEncoder == nullptr;
  video_->width = encodedWidth_;
  video_->height = encodedHeight_;
  video_->time_base = {kind_.frameStep, 60};
  video_->framerate = {60, kind_.frameStep};
  video_->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
  video_->gop_size = 120;
  video_->color_range = AVCOL_RANGE_MPEG;
  video_->colorspace = AVCOL_SPC_SMPTE170M;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  av_dict_parse_string(&options, kind_.videoOptions, "=", ":", 0);
  int code = avcodec_open2(video_, codec, &options);
  av_dict_free(&options);
  if (code < 0) return fail(std::string("the ") + kind_.videoEncoder + " encoder", code, error);
  if (!(videoStream_ = addStream(video_, error))) return false;

  picture_ = av_frame_alloc();
  if (!picture_) return fail("picture", AVERROR(ENOMEM), error);
  picture_->format = video_->pix_fmt;
  picture_->width = encodedWidth_;
  picture_->height = encodedHeight_;
  if ((code = av_frame_get_buffer(picture_, 0)) < 0) return fail("picture", code, error);
  if (gif) {
    palette_ = ShowPalette();
    paletteLookup_ = PaletteLookup(palette_);
    return true;
  }
  // The colour conversion is a fifth of a full-HD export: it runs on bands of rows at
  // once, which the scaler makes bit-exact with one pass over the whole picture.
  scaler_ = sws_alloc_context();
  source_ = av_frame_alloc();
  if (!scaler_ || !source_) return fail("colour conversion", AVERROR(ENOMEM), error);
  av_opt_set_int(scaler_, "srcw", encodedWidth_, 0);
  av_opt_set_int(scaler_, "srch", encodedHeight_, 0);
  av_opt_set_pixel_fmt(scaler_, "src_format", AV_PIX_FMT_RGBA, 0);
  av_opt_set_int(scaler_, "dstw", encodedWidth_, 0);
  av_opt_set_int(scaler_, "dsth", encodedHeight_, 0);
  av_opt_set_pixel_fmt(scaler_, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(scaler_, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
  av_opt_set_int(scaler_, "threads", kConversionThreads, 0);
  if ((code = sws_init_context(scaler_, nullptr, nullptr)) < 0) return fail("colour conversion", code, error);
  source_->format = AV_PIX_FMT_RGBA;
  source_->width = encodedWidth_;
  source_->height = encodedHeight_;
  return true;
}

bool FFmpegVideoFile::openAudio(std::string* error) {
  const AVCodec* codec = avcodec_find_encoder_by_name(kind_.audioEncoder);
  if (!codec) return fail(std::string("no ") + kind_.audioEncoder + " encoder", 0, error);
  audio_ = avcodec_alloc_context3(codec);
  if (!audio_) return fail("encoder", AVERROR(ENOMEM), error);
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&audio_->ch_layout, &stereo);
  audio_->sample_rate = kSampleRate;
  audio_->time_base = {1, kSampleRate};
  audio_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLT;
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP) audio_->sample_fmt = *f;  // no rounding of the mix
  if (std::strcmp(kind_.audioEncoder, "flac") != 0) audio_->bit_rate = 160000;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int code = avcodec_open2(audio_, codec, nullptr);
  if (code < 0) return fail(std::string("the ") + kind_.audioEncoder + " encoder", code, error);
  if (!(audioStream_ = addStream(audio_, error))) return false;

  code = swr_alloc_set_opts2(&resampler_, &audio_->ch_layout, audio_->sample_fmt, kSampleRate, &stereo,
                             AV_SAMPLE_FMT_FLT, kSampleRate, 0, nullptr);
  if (code < 0 || (code = swr_init(resampler_)) < 0) return fail("sound conversion", code, error);
  if ((code = av_samples_alloc(converted_, nullptr, 2, kSamplesPerFrame, audio_->sample_fmt, 0)) < 0)
    return fail("sound", code, error);
  const int frameSize = audio_->frame_size > 0 ? audio_->frame_size : kSamplesPerFrame;
  fifo_ = av_audio_fifo_alloc(audio_->sample_fmt, 2, frameSize + kSamplesPerFrame);
  sound_ = av_frame_alloc();
  if (!fifo_ || !sound_) return fail("sound", AVERROR(ENOMEM), error);
  sound_->format = audio_->sample_fmt;
  sound_->nb_samples = frameSize;
  sound_->sample_rate = kSampleRate;
  av_channel_layout_copy(&sound_->ch_layout, &stereo);
  if ((code = av_frame_get_buffer(sound_, 0)) < 0) return fail("sound", code, error);
  return true;
}

bool FFmpegVideoFile::convertPicture(const uint8_t* rgba, std::string* error) {
  int code = av_frame_make_writable(picture_);
  if (code < 0) return fail("picture", code, error);
  if (scaler_) {
    // The caller's picture lent to the scaler, which holds pictures by reference.
    source_->data[0] = const_cast<uint8_t*>(rgba);
    source_->linesize[0] = width_ * 4;
    source_->buf[0] = av_buffer_create(source_->data[0], size_t(width_) * 4 * encodedHeight_, [](void*, uint8_t*) {},
                                       nullptr, AV_BUFFER_FLAG_READONLY);
    if (!source_->buf[0]) return fail("colour conversion", AVERROR(ENOMEM), error);
    code = sws_scale_frame(scaler_, picture_, source_);
    av_buffer_unref(&source_->buf[0]);
    return code < 0 ? fail("colour conversion", code, error) : true;
  }
  std::memcpy(picture_->data[1], palette_.data(), 256 * 4);
  for (int y = 0; y < encodedHeight_; ++y) {
    const uint8_t* in = rgba + size_t(y) * width_ * 4;
    uint8_t* out = picture_->data[0] + size_t(y) * picture_->linesize[0];
    for (int x = 0; x < encodedWidth_; ++x, in += 4)
      out[x] = paletteLookup_[(in[0] >> 2) << 12 | (in[1] >> 2) << 6 | in[2] >> 2];
  }
  return true;
}

// The picture at the video's size: itself, or scaled into a buffer of ours.
const uint8_t* FFmpegVideoFile::fitPicture(const uint8_t* rgba, int width, int height, std::string*) {
  if (width == width_ && height == height_) return rgba;
  // Keeps the context while the size stays the same and replaces it when the size changes. The old
  // pointer may be freed here, so the result must go back into resizer_.
  resizer_ = sws_getCachedContext(resizer_, width, height, AV_PIX_FMT_RGBA, width_, height_, AV_PIX_FMT_RGBA,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
  resized_.resize(size_t(width_) * height_ * 4);
  if (!resizer_) {  // a shape the scaler refuses (8192 x 2): each pixel from its nearest
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        // Rounds down, so the source position stays inside the picture. From 2 rows to 960, rows 0
        // to 479 read row 0 and the rest row 1.
        const long sx = long(x) * width / width_, sy = long(y) * height / height_;
        std::memcpy(&resized_[(size_t(y) * width_ + x) * 4], rgba + (size_t(sy) * width + sx) * 4, 4);
      }
    return resized_.data();
  }
  const uint8_t* source[] = {rgba};
  const int sourceStride[] = {width * 4};
  uint8_t* target[] = {resized_.data()};
  const int targetStride[] = {width_ * 4};
  sws_scale(resizer_, source, sourceStride, 0, height, target, targetStride);
  return resized_.data();
}

bool FFmpegVideoFile::addPicture(const uint8_t* rgba, int width, int height, std::string* error) {
  const long index = pictures_++;
  if (index % kind_.frameStep != 0) return true;  // a GIF keeps every second picture, the first among them
  if (!(rgba = fitPicture(rgba, width, height, error)) || !convertPicture(rgba, error)) return false;
  // Skipped pictures are counted too, so time holds: a GIF's picture 6 gets timestamp 3, and 3 x
  // 2/60 s is the same 0.1 s as 6/60.
  picture_->pts = index / kind_.frameStep;
  return encode(video_, videoStream_, picture_, error);
}

bool FFmpegVideoFile::addSound(const float* samples, std::string* error) {
  if (!audio_) return true;
  const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(samples)};
  int code = swr_convert(resampler_, converted_, kSamplesPerFrame, in, kSamplesPerFrame);
  if (code >= 0) code = av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_), code);
  if (code < 0) return fail("sound", code, error);
  return encodeAudio(false, error);
}

// Hands the encoder every whole block the queue holds; with `last`, the rest too.
bool FFmpegVideoFile::encodeAudio(bool last, std::string* error) {
  const int frameSize = sound_->nb_samples;
  while (av_audio_fifo_size(fifo_) >= frameSize || (last && av_audio_fifo_size(fifo_) > 0)) {
    int code = av_frame_make_writable(sound_);
    if (code < 0) return fail("sound", code, error);
    // With blocks of 1024 and 2500 samples queued at the end, the blocks are 1024, 1024 and 452,
    // at timestamps 0, 1024 and 2048.
    const int count = std::min(frameSize, av_audio_fifo_size(fifo_));
    sound_->nb_samples = count;
    if ((code = av_audio_fifo_read(fifo_, reinterpret_cast<void**>(sound_->data), count)) < 0)
      return fail("sound", code, error);
    sound_->pts = samplesOut_;
    samplesOut_ += count;
    const bool ok = encode(audio_, audioStream_, sound_, error);
    // Restored even after a failure: the next call reads the block size from here, and a new
    // buffer for the frame is sized by it.
    sound_->nb_samples = frameSize;
    if (!ok) return false;
  }
  return true;
}

// Sends one frame (null: the end) and writes every packet the encoder returns.
bool FFmpegVideoFile::encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string* error) {
  int code = avcodec_send_frame(codec, frame);
  if (code < 0) return fail("encoding", code, error);
  // Emptying the encoder after each frame leaves it ready for the next. EAGAIN means it wants more
  // input; the end code comes only after the null frame, and no frame may follow that.
  for (;;) {
    code = avcodec_receive_packet(codec, packet_);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) return fail("encoding", code, error);
    if (packet_->duration == 0 && codec == video_) packet_->duration = 1;  // the last picture's too
    // From the encoder's ticks to the stream's: in a WebM counting milliseconds, picture 3 at 1/60
    // s goes to 50.
    av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    code = av_interleaved_write_frame(format_, packet_);
    // Output is buffered, so a failed write, as on a full disk, may show only in the output's own
    // error field.
    if (code == 0 && format_->pb->error < 0) code = format_->pb->error;
    if (code < 0) return fail("", code, error);
  }
}

// Queued sound goes out before the audio encoder is ended, and both encoders are drained before
// the trailer, which for an mp4 holds the index players need. Add nothing afterwards, as the
// output is closed.
bool FFmpegVideoFile::complete(std::string* error) {
  if (!headerWritten_) return fail("not open", 0, error);
  if (audio_ && (!encodeAudio(true, error) || !encode(audio_, audioStream_, nullptr, error))) return false;
  if (!encode(video_, videoStream_, nullptr, error)) return false;
  int code = av_write_trailer(format_);
  if (code >= 0) {
    // Forces the last bytes out so that their error is seen. The output is closed even after a
    // failure, and the first error is the one reported.
    avio_flush(format_->pb);
    code = format_->pb->error;
  }
  const int closed = avio_closep(&format_->pb);
  if (code >= 0) code = closed;
  if (code < 0) return fail("", code, error);
  if (file_.Close()) return true;
  *error = "cannot write " + target_ + ": " + file_.error();
  return false;
}

// Call it only after complete has returned true; the trailer and the last buffered bytes are
// written there.
bool FFmpegVideoFile::commit(std::string* error) {
  if (file_.Commit()) return true;
  *error = "cannot write " + target_ + ": " + file_.error();
  return false;
}

// ---- Encoding beside the show ----

// Hands each frame's picture and sound to the writer on a thread of its own, so that
// the show draws the next frame while this one is converted, encoded and written. A
// few slots carry frames across, each keeping its buffers for the frames after; the
// show waits while all are full, so memory stays flat however long the video. The
// writer gets the very calls, in the same order, that the show would make itself:
// the file is the same byte for byte. Its first failure is what the next call here
// (or complete()) reports.
class EncodingThread : public VideoFile {
 public:
  explicit EncodingThread(std::unique_ptr<VideoFile> writer)
      : writer_(std::move(writer)), wantsSound_(writer_->wantsSound()) {}
  ~EncodingThread() override { stop(true); }  // what waits is dropped with the file

  // False when no thread can be had; the writer is then still whole (release()).
  bool start();
  std::unique_ptr<VideoFile> release() { return std::move(writer_); }

  bool wantsSound() const override { return wantsSound_; }
  bool addPicture(const uint8_t* rgba, int width, int height, std::string* error) override;
  bool addSound(const float* samples, std::string* error) override;
  bool complete(std::string* error) override;
  bool commit(std::string* error) override { return writer_->commit(error); }

 private:
  // One frame on its way: its picture, its sound, or both.
  struct Slot {
    std::vector<uint8_t> picture;
    int width = 0, height = 0;
    bool hasPicture = false;
    std::vector<float> sound = std::vector<float>(2 * kSamplesPerFrame);
    bool hasSound = false;
  };
  static constexpr size_t kSlots = 4;

  Slot* fill(std::string* error);
  void send();
  void stop(bool drop);
  void run();

  std::unique_ptr<VideoFile> writer_;
  const bool wantsSound_;
  Slot slots_[kSlots];
  std::mutex mutex_;
  std::condition_variable changed_;
  // Slot i % kSlots holds frame i. The show fills slot `sent_` and then sends it; the
  // thread writes those before it. Both counts only grow.
  size_t sent_ = 0, written_ = 0;
  Slot* filling_ = nullptr;  // the show's, not yet sent
  bool ending_ = false;      // nothing more comes: the thread writes what waits
  bool dropping_ = false;    // nothing more is written
  std::string error_;        // the writer's first failure, once it failed
  std::thread thread_;
};

bool EncodingThread::start() {
  try {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "vespera:encode");
      run();
    });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// The next free slot for the show to fill, once there is one; null with the
// writer's failure.
EncodingThread::Slot* EncodingThread::fill(std::string* error) {
  if (filling_) send();  // a picture whose sound did not follow goes alone
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !error_.empty() || sent_ - written_ < kSlots; });
  if (!error_.empty()) {
    *error = error_;
    return nullptr;
  }
  filling_ = &slots_[sent_ % kSlots];
  filling_->hasPicture = filling_->hasSound = false;
  return filling_;
}

void EncodingThread::send() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++sent_;
    filling_ = nullptr;
  }
  changed_.notify_all();
}

bool EncodingThread::addPicture(const uint8_t* rgba, int width, int height, std::string* error) {
  Slot* slot = fill(error);
  if (!slot) return false;
  slot->picture.assign(rgba, rgba + size_t(width) * height * 4);  // within the capacity it had
  slot->width = width;
  slot->height = height;
  slot->hasPicture = true;
  if (!wantsSound_) send();
  return true;
}

bool EncodingThread::addSound(const float* samples, std::string* error) {
  if (!wantsSound_) return true;
  Slot* slot = filling_ && !filling_->hasSound ? filling_ : fill(error);
  if (!slot) return false;
  std::copy_n(samples, slot->sound.size(), slot->sound.begin());
  slot->hasSound = true;
  send();
  return true;
}

bool EncodingThread::complete(std::string* error) {
  if (filling_) send();
  stop(false);
  if (!error_.empty()) {
    *error = error_;
    return false;
  }
  return writer_->complete(error);
}

// Ends the thread once it has written what waits, or at once when `drop`.
void EncodingThread::stop(bool drop) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    dropping_ = dropping_ || drop;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void EncodingThread::run() {
  std::string error;
  for (;;) {
    Slot* slot = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return written_ < sent_ || ending_; });
      if (dropping_ || written_ == sent_) return;
      slot = &slots_[written_ % kSlots];
    }
    const bool ok = (!slot->hasPicture || writer_->addPicture(slot->picture.data(), slot->width, slot->height, &error)) &&
                    (!slot->hasSound || writer_->addSound(slot->sound.data(), &error));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ok) ++written_;
      else error_ = error;
    }
    changed_.notify_all();
    if (!ok) return;
  }
}

}  // namespace

// Judges the name alone; whether this FFmpeg has the encoders shows only when the file is opened.
bool IsVideoFileName(const std::string& path) {
  return KindOf(path) != nullptr;
}

// Written by hand to read well inside a message, so a new row in kKinds needs its extension added
// here.
const char* VideoFileKinds() {
  return ".mp4, .webm, .mkv or .gif";
}

std::unique_ptr<VideoFile> OpenVideoFile(const std::string& path, int width, int height, std::string* error) {
  const VideoKind* kind = KindOf(path);
  if (!kind) {
    *error = "cannot write " + path + ": not a " + std::string(VideoFileKinds()) + " file";
    return nullptr;
  }
  auto video = std::make_unique<FFmpegVideoFile>(*kind, width, height);
  if (!video->open(path, error)) return nullptr;
  auto beside = std::make_unique<EncodingThread>(std::move(video));
  if (beside->start()) return beside;
  return beside->release();  // no thread to be had: encoded on the show's own
}

}  // namespace Harness
