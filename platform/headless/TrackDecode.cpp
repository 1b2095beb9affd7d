/*
 * Decodes one audio file into interleaved 16-bit stereo at the output's rate, using FFmpeg.
 * DecodeTrack opens the file, lets FFmpeg read it through the Read and Seek callbacks, picks the
 * best audio stream and sets up a decoder and a resampler. Each decoded frame then passes through
 * Convert, which appends to the caller's vector until the length limit is reached. Decode owns
 * every handle, so each early return only has to give its reason as text.
 */
#include "TrackDecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cerrno>
#include <cstdio>

#include "platform/Audio.h"
#include "platform/File.h"

namespace platform::headless {
namespace {

constexpr uint64_t kTrackMaxBytes = 1ull << 30;
constexpr int kIoBuffer = 64 * 1024;

int Read(void* opaque, uint8_t* out, int size) {
  const size_t got = std::fread(out, 1, size_t(size), static_cast<std::FILE*>(opaque));
  // FFmpeg expects a read callback to signal the end with AVERROR_EOF, not 0. A short read is
  // passed on as it is.
  return got ? static_cast<int>(got) : AVERROR_EOF;
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  auto* f = static_cast<std::FILE*>(opaque);
  // A request for the size, not a move. After the refusal FFmpeg finds the size by seeking to the
  // end.
  if (whence == AVSEEK_SIZE) return -1;
  if (fseeko(f, offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
  return ftello(f);
}

// Everything the decode holds, freed on every way out.
struct Decode {
  std::FILE* file = nullptr;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // The order matters: the format context reads through io, and io through file, so they close in
  // that sequence. The buffer is freed through io because FFmpeg may have replaced the one first
  // allocated.
  ~Decode() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&resampler);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    if (file) std::fclose(file);
  }
};

std::string Text(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// Adds the frame's converted samples (or, without one, what the resampler
// still holds) to out, up to the most a track keeps.
bool Convert(Decode& d, const AVFrame* frame, std::vector<int16_t>* out) {
  const size_t have = out->size() / kAudioChannels;
  if (have >= kTrackMostFrames) return false;
  // An upper bound that includes samples the resampler still holds. The vector grows by it and is
  // then trimmed: with 1000 frames present, room 1300 and 1254 written, it goes to 4600 values and
  // back to 4508.
  const int room = swr_get_out_samples(d.resampler, frame ? frame->nb_samples : 0);
  if (room <= 0) return true;
  out->resize((have + size_t(room)) * kAudioChannels);
  // Packed stereo has a single plane, so one pointer is enough.
  uint8_t* to[1] = {reinterpret_cast<uint8_t*>(out->data() + have * kAudioChannels)};
  const int n = swr_convert(d.resampler, to, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                            frame ? frame->nb_samples : 0);
  out->resize((have + size_t(n > 0 ? n : 0)) * kAudioChannels);
  if (out->size() / kAudioChannels > kTrackMostFrames) out->resize(size_t(kTrackMostFrames) * kAudioChannels);
  return n >= 0;
}

}  // namespace

std::string DecodeTrack(const std::string& path, std::vector<int16_t>* frames) {
  frames->clear();
  Decode d;
  ReadOpen open = OpenForReading(path, kTrackMaxBytes);
  if (open.result != WholeRead::Ok) return open.Describe(kTrackMaxBytes);
  d.file = open.file;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  if (!buffer) return "out of memory";
  d.io = avio_alloc_context(buffer, kIoBuffer, 0, d.file, Read, nullptr, Seek);
  if (!d.io) {
    // Until the context exists nothing else owns the buffer, so Decode's destructor would not free
    // it.
    av_free(buffer);
    return "out of memory";
  }
  d.format = avformat_alloc_context();
  if (!d.format) return "out of memory";
  d.format->pb = d.io;
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Limits probing to these containers. The string must come from av_strdup, because the context
  // frees it.
  d.format->format_whitelist = av_strdup("ogg,flac,mp3,wav");
  int r = avformat_open_input(&d.format, nullptr, nullptr, nullptr);
  if (r < 0) {
    d.format = nullptr;  // freed by the failed open
    return Text(r);
  }
  if ((r = avformat_find_stream_info(d.format, nullptr)) < 0) return Text(r);
  const int index = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return "it holds no sound";
  const AVCodecParameters* par = d.format->streams[index]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
  if (!decoder) return "its sound cannot be decoded";
  d.codec = avcodec_alloc_context3(decoder);
  if (!d.codec || avcodec_parameters_to_context(d.codec, par) < 0) return "out of memory";
  if ((r = avcodec_open2(d.codec, decoder, nullptr)) < 0) return Text(r);
  if (d.codec->sample_rate < 1000 || d.codec->sample_rate > 192000 || d.codec->ch_layout.nb_channels < 1 ||
      d.codec->ch_layout.nb_channels > 8) {
    return "its sound has a rate or channel count no output plays";
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (swr_alloc_set_opts2(&d.resampler, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &d.codec->ch_layout,
                          d.codec->sample_fmt, d.codec->sample_rate, 0, nullptr) < 0 ||
      swr_init(d.resampler) < 0) {
    return "its sound cannot be converted";
  }
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.packet || !d.frame) return "out of memory";
  bool more = true;
  while (more && av_read_frame(d.format, d.packet) >= 0) {
    // A packet the decoder refuses is skipped, and decoding continues with the next.
    if (d.packet->stream_index == index && avcodec_send_packet(d.codec, d.packet) >= 0) {
      while (more && avcodec_receive_frame(d.codec, d.frame) >= 0) more = Convert(d, d.frame, frames);
    }
    av_packet_unref(d.packet);
  }
  // A null packet makes the decoder give up the frames it still holds. The resampler's own
  // remainder comes after them, so it is flushed last, and only if the track is not already full.
  avcodec_send_packet(d.codec, nullptr);
  while (more && avcodec_receive_frame(d.codec, d.frame) >= 0) more = Convert(d, d.frame, frames);
  if (more) Convert(d, nullptr, frames);
  return {};
}

}  // namespace platform::headless
