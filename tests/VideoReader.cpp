/*
 * Opens a media file, describes each stream, then feeds every packet to the decoder of its stream
 * and collects what comes out in one DecodedVideo. DecodeVideo drives the work: Drain passes
 * packets on and hands the frames to KeepPicture or KeepSamples. The error string also steers the
 * flow, since once it is set no more packets are read or decoders flushed.
 */
#include "VideoReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace {

// Owns its codec context and sample converter, and index is its stream's place in
// DecodedVideo::streams. The destructor also copes with members left null, as both free functions
// accept that. A copy would free them twice, so decoders are held by unique_ptr.
struct Decoder {
  AVCodecContext* codec = nullptr;
  SwrContext* toFloat = nullptr;
  int index = -1;
  ~Decoder() {
    avcodec_free_context(&codec);
    swr_free(&toFloat);
  }
};

// The picture's planes row by row, without the padding at the rows' ends; a
// paletted picture's palette last.
void KeepPicture(const AVFrame* frame, DecodedVideo* video) {
  const auto format = static_cast<AVPixelFormat>(frame->format);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  const bool paletted = (desc->flags & AV_PIX_FMT_FLAG_PAL) != 0;
  std::vector<uint8_t> bytes;
  for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
    const bool palette = paletted && plane == 1;
    const bool chroma = !paletted && (plane == 1 || plane == 2);
    // A palette is 256 entries of 4 bytes, one row of 1024. Chroma rows round up, so 5 picture
    // rows at half height give 3. A 320 x 480 yuv420p picture comes to 153600 + 2 * 38400 = 230400
    // bytes.
    const int width = palette ? 1024 : av_image_get_linesize(format, frame->width, plane);
    const int rows = palette ? 1 : chroma ? AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h) : frame->height;
    for (int y = 0; y < rows; ++y) {
      // Rows lie linesize bytes apart, which can be more than the width that is kept.
      const uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
      bytes.insert(bytes.end(), row, row + width);
    }
  }
  video->pictures.push_back(std::move(bytes));
}

void KeepSamples(Decoder& decoder, const AVFrame* frame, DecodedVideo* video) {
  // The converter is built from the first frame's format and kept for the rest of the stream. The
  // rate stays the same, so only layout and sample type change.
  if (!decoder.toFloat) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    swr_alloc_set_opts2(&decoder.toFloat, &stereo, AV_SAMPLE_FMT_FLT, frame->sample_rate, const_cast<AVChannelLayout*>(&frame->ch_layout),
                        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    swr_init(decoder.toFloat);
  }
  const size_t at = video->samples.size();
  // Makes room for the whole frame, two floats per sample frame, before taking the pointer, since
  // growing may move the buffer. The second resize trims to what was converted, or to nothing if
  // the conversion failed.
  video->samples.resize(at + size_t(frame->nb_samples) * 2);
  uint8_t* out[] = {reinterpret_cast<uint8_t*>(video->samples.data() + at)};
  const int got = swr_convert(decoder.toFloat, out, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
  video->samples.resize(at + size_t(got > 0 ? got : 0) * 2);
}

// Sends one packet (null: the end) and takes every frame the decoder gives back.
void Drain(Decoder& decoder, const AVPacket* packet, bool keepPictures, DecodedVideo* video) {
  if (avcodec_send_packet(decoder.codec, packet) < 0) {
    video->error = "a packet does not decode";
    return;
  }
  AVFrame* frame = av_frame_alloc();
  DecodedStream& stream = video->streams[decoder.index];
  // One packet may yield no frame or several, so this runs until the decoder wants more input or
  // has ended.
  while (avcodec_receive_frame(decoder.codec, frame) == 0) {
    if (stream.kind == "video") {
      ++stream.frames;
      if (keepPictures) KeepPicture(frame, video);
    } else {
      stream.frames += frame->nb_samples;
      KeepSamples(decoder, frame, video);
    }
  }
  av_frame_free(&frame);
}

}  // namespace

// Gives the first stream of that kind, or null. The pointer leads into streams, so it lasts only
// as long as this object and that vector stay unchanged.
const DecodedStream* DecodedVideo::stream(const std::string& kind) const {
  for (const DecodedStream& s : streams)
    if (s.kind == kind) return &s;
  return nullptr;
}

DecodedVideo DecodeVideo(const std::string& path, bool keepPictures) {
  DecodedVideo video;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    video.error = "cannot open " + path;
    // A failed open leaves format null, which this call accepts; if only the stream info failed,
    // the file is still open and is closed here.
    avformat_close_input(&format);
    return video;
  }
  std::vector<std::unique_ptr<Decoder>> decoders;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* s = format->streams[i];
    DecodedStream info;
    const AVCodecParameters* p = s->codecpar;
    info.kind = p->codec_type == AVMEDIA_TYPE_VIDEO ? "video" : p->codec_type == AVMEDIA_TYPE_AUDIO ? "audio" : "other";
    info.codec = avcodec_get_name(p->codec_id);
    info.width = p->width;
    info.height = p->height;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
      const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format));
      info.pixelFormat = name ? name : "";
    }
    info.frameRate = s->r_frame_rate.den ? av_q2d(s->r_frame_rate) : 0;
    info.sampleRate = p->sample_rate;
    info.channels = p->ch_layout.nb_channels;
    // An unknown duration is negative in FFmpeg, so the container's, counted in microseconds, is
    // used instead. A stream duration of 2000 at a time base of 1/1000 gives 2 seconds.
    info.seconds = s->duration > 0 ? s->duration * av_q2d(s->time_base) : format->duration / double(AV_TIME_BASE);
    video.streams.push_back(info);
    auto decoder = std::make_unique<Decoder>();
    decoder->index = int(i);
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    decoder->codec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder->codec || avcodec_parameters_to_context(decoder->codec, p) < 0 ||
        avcodec_open2(decoder->codec, codec, nullptr) < 0)
      video.error = "no decoder for " + info.codec;
    // Added even when opening failed, so that a packet's stream_index finds the right decoder.
    decoders.push_back(std::move(decoder));
  }
  AVPacket* packet = av_packet_alloc();
  while (video.error.empty() && av_read_frame(format, packet) >= 0) {
    Drain(*decoders[packet->stream_index], packet, keepPictures, &video);
    av_packet_unref(packet);
  }
  // Decoders may hold frames back, and the null packet makes them hand over the last ones.
  for (auto& decoder : decoders)
    if (video.error.empty()) Drain(*decoder, nullptr, keepPictures, &video);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return video;
}
