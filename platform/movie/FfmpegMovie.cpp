// Movies through FFmpeg, bounded: the bytes come through an AVIOContext over
// the file layer, only AVI and the data builder's codecs are accepted,
// pictures over 4096 x 4096 are refused before anything is allocated for
// them, and the library's largest allocation is capped.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "../common/MovieBackend.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Fault.h"
#include "platform/File.h"
#include "platform/Movie.h"

// Plays an AVI file one picture per call, with its sound pushed to an audio stream on the side.
// MovieOpen builds the demuxer, decoders and resampler; MovieNextFrame then asks the video decoder
// for a picture and feeds it packets whenever it runs short. Packets come out of the file
// interleaved, so ReadPacket decodes sound on the spot and queues video packets in order. Both
// decoders share one AVFrame, so a picture must be converted before more sound is decoded. End of
// stream reaches callers as the raw AVERROR_EOF, which the assertion below ties to the platform's
// constant.
static_assert(platform::kMovieEndOfStream == AVERROR_EOF);

namespace platform {

// Owns everything it points to. The null defaults matter: MovieClose also runs on a half-built
// movie when MovieOpen fails.
struct MovieFile {
  std::FILE* file = nullptr;
  int64_t size = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoIndex = -1, audioIndex = -1;
  SwrContext* resampler = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  std::vector<uint8_t> picture;  // BGR0
  uint32_t width = 0, height = 0;
  // 0 means no sound output; decoded sound is then dropped.
  uint32_t stream = 0;
  uint64_t startedMs = 0;
  // Three stages of the end: readEnded when the file gives no more packets, draining once the
  // video decoder has been told so, ended when its last picture is out. Queued packets may remain
  // after readEnded.
  bool ended = false, draining = false, readEnded = false;
  std::vector<int16_t> sound;
  uint64_t soundQueued = 0;        // frames pushed since the start
  std::deque<AVPacket*> pictures;  // read ahead of the decoder
};

namespace {

constexpr size_t kIoBuffer = 32 * 1024;
// A 4096 x 4096 picture at 4 bytes per pixel takes 64 MiB, well under this cap.
constexpr size_t kMaxAlloc = 256u * 1024 * 1024;

// The backend is looked up at the first call and kept for the rest of the process.
const MovieOps& Ops() {
  static const MovieOps& ops = ActiveBackend() == Backend::Sdl ? sdl::MovieOpsTable() : headless::MovieOpsTable();
  return ops;
}

// Bytes that were read win over an error met on the way. The end must be AVERROR_EOF, as AVIO does
// not take 0 for the end.
int Read(void* opaque, uint8_t* buffer, int size) {
  auto* m = static_cast<MovieFile*>(opaque);
  int error = 0;
  const size_t got = ReadFile(buffer, static_cast<size_t>(size), m->file, &error);
  if (got > 0) return static_cast<int>(got);
  return error ? AVERROR(error) : AVERROR_EOF;
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<MovieFile*>(opaque);
  // AVSEEK_SIZE is a question about the length, not a move; the file position stays put.
  if (whence & AVSEEK_SIZE) return m->size;
  // The force bit is only a hint to the callback and would make whence invalid for fseeko.
  whence &= ~AVSEEK_FORCE;
  if (fseeko(m->file, offset, whence) != 0) return AVERROR(errno);
  return ftello(m->file);
}

// Writes out only on success, so on failure the caller's pointer stays null and MovieClose has
// nothing to free there.
int OpenDecoder(AVFormatContext* format, int index, AVCodecContext** out) {
  const AVCodecParameters* par = format->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return AVERROR_DECODER_NOT_FOUND;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return AVERROR(ENOMEM);
  int r = avcodec_parameters_to_context(c, par);
  if (r >= 0) {
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    r = avcodec_open2(c, codec, nullptr);
  }
  if (r < 0) {
    avcodec_free_context(&c);
    return r;
  }
  *out = c;
  return 0;
}

// The picture into BGR0 at its size: RGB sources by hand, others through
// libswscale with exact rounding.
int Convert(MovieFile* m, const AVFrame* f) {
  // The output buffer was sized once from the headers; a larger frame would write past its end.
  if (f->width != static_cast<int>(m->width) || f->height != static_cast<int>(m->height)) return AVERROR_INVALIDDATA;
  const uint32_t w = m->width, h = m->height;
  uint8_t* out = m->picture.data();
  const auto format = static_cast<AVPixelFormat>(f->format);
  if (format == AV_PIX_FMT_BGR24 || format == AV_PIX_FMT_RGB24 || format == AV_PIX_FMT_BGR0 ||
      format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_RGB0 || format == AV_PIX_FMT_RGBA) {
    const bool three = format == AV_PIX_FMT_BGR24 || format == AV_PIX_FMT_RGB24;
    const bool rgb = format == AV_PIX_FMT_RGB24 || format == AV_PIX_FMT_RGB0 || format == AV_PIX_FMT_RGBA;
    for (uint32_t y = 0; y < h; ++y) {
      // linesize may include padding, and is negative for pictures stored bottom-up, so the offset
      // is computed signed.
      const uint8_t* row = f->data[0] + ptrdiff_t(y) * f->linesize[0];
      uint8_t* o = out + size_t(y) * w * 4;
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* p = row + size_t(x) * (three ? 3 : 4);
        o[x * 4 + 0] = rgb ? p[2] : p[0];
        o[x * 4 + 1] = p[1];
        o[x * 4 + 2] = rgb ? p[0] : p[2];
        o[x * 4 + 3] = 0;
      }
    }
    return 0;
  }
  // The context is reused while size and format stay the same and replaced otherwise, so the
  // result must be stored back.
  m->scaler = sws_getCachedContext(m->scaler, f->width, f->height, format, f->width, f->height, AV_PIX_FMT_BGR0,
                                   SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!m->scaler) return AVERROR(EINVAL);
  uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(w * 4), 0, 0, 0};
  sws_scale(m->scaler, f->data, f->linesize, 0, f->height, planes, strides);
  return 0;
}

void QueueSound(MovieFile* m, const AVFrame* f) {
  if (!m->resampler || !m->stream) return;
  // An upper bound that includes samples the resampler still holds; swr_convert returns the number
  // really written, per channel.
  const int room = swr_get_out_samples(m->resampler, f->nb_samples);
  if (room <= 0) return;
  m->sound.resize(size_t(room) * kAudioChannels);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m->sound.data())};
  const int n = swr_convert(m->resampler, out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (n > 0) {
    PushAudioStream(m->stream, m->sound.data(), static_cast<uint32_t>(n));
    m->soundQueued += static_cast<uint64_t>(n);
  }
}

void DecodeSound(MovieFile* m, const AVPacket* packet) {
  // The loop below empties the decoder after each packet, so it has room for the next one.
  if (!m->audio || avcodec_send_packet(m->audio, packet) < 0) return;
  while (avcodec_receive_frame(m->audio, m->frame) >= 0) {
    QueueSound(m, m->frame);
    av_frame_unref(m->frame);
  }
}

// Reads one packet: sound is decoded into the stream at once, pictures wait
// in order for the decoder. False once nothing more can be read (the end,
// or data that cannot be read any further: the stream ends there).
bool ReadPacket(MovieFile* m) {
  if (m->readEnded) return false;
  if (av_read_frame(m->format, m->packet) < 0) {
    m->readEnded = true;
    return false;
  }
  if (m->packet->stream_index == m->videoIndex) {
    // The clone holds its own reference to the data, so the unref below does not disturb the
    // queue.
    m->pictures.push_back(av_packet_clone(m->packet));
  } else if (m->packet->stream_index == m->audioIndex) {
    DecodeSound(m, m->packet);
  }
  av_packet_unref(m->packet);
  return true;
}

// With sound on the output, the sound is decoded ahead of the pictures, so
// that it never runs dry while a picture waits for its time.
constexpr double kSoundLead = 0.5;

void ReadSoundAhead(MovieFile* m, double due) {
  if (!m->stream) return;
  // For a picture due at 2.0 s this reads until 2.5 s of sound is queued. The limit of 64 waiting
  // pictures bounds memory when the file holds little sound.
  while (double(m->soundQueued) / kAudioRate < due + kSoundLead && m->pictures.size() < 64 && ReadPacket(m)) {
  }
}

void DropPictures(MovieFile* m) {
  // av_packet_free clears only the loop's copy of the pointer, so the queue must be emptied right
  // after.
  for (AVPacket* p : m->pictures) av_packet_free(&p);
  m->pictures.clear();
}

}  // namespace

int32_t MovieOpen(const char* path, MovieFile** out) {
  *out = nullptr;
  // This cap and the log level are process-wide in libavutil, not per movie.
  av_max_alloc(kMaxAlloc);
  av_log_set_level(AV_LOG_QUIET);
  if (CheckFault(FaultKind::MovieAlloc) != kOk) return AVERROR(ENOMEM);
  auto* m = new MovieFile;
  // Frees whatever is stored in m so far, so each resource has to go into m as soon as it exists.
  auto fail = [&](int r) {
    MovieClose(m);
    return r;
  };
  int error = 0;
  m->file = OpenFile(path, "rb", nullptr, &error, kMovieFileMax);
  if (!m->file) return fail(AVERROR(error ? error : ENOENT));
  fseeko(m->file, 0, SEEK_END);
  m->size = ftello(m->file);
  fseeko(m->file, 0, SEEK_SET);
  // Must come from av_malloc, since the library may free this buffer and put another in its place.
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  if (!buffer) return fail(AVERROR(ENOMEM));
  m->io = avio_alloc_context(buffer, kIoBuffer, 0, m, Read, nullptr, Seek);
  if (!m->io) {
    // No context has taken the buffer yet, so MovieClose would not find it.
    av_free(buffer);
    return fail(AVERROR(ENOMEM));
  }
  m->format = avformat_alloc_context();
  if (!m->format) return fail(AVERROR(ENOMEM));
  m->format->pb = m->io;
  // Keeps avformat_close_input from closing the AVIOContext, which MovieClose frees itself.
  m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The format context frees these strings with itself, so they must be av_strdup copies.
  m->format->format_whitelist = av_strdup("avi");
  m->format->codec_whitelist = av_strdup("rawvideo,ffv1,pcm_s16le");
  int r = avformat_open_input(&m->format, nullptr, av_find_input_format("avi"), nullptr);
  if (r < 0) {
    m->format = nullptr;  // freed by the failed open
    return fail(r);
  }
  // The headers' sizes are checked before the stream probe decodes anything.
  for (unsigned i = 0; i < m->format->nb_streams; ++i) {
    const AVCodecParameters* p = m->format->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO && (p->width > int(kMovieMaxSide) || p->height > int(kMovieMaxSide))) {
      return fail(AVERROR_INVALIDDATA);
    }
  }
  if ((r = avformat_find_stream_info(m->format, nullptr)) < 0) return fail(r);
  m->videoIndex = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (m->videoIndex < 0) return fail(m->videoIndex);
  const AVCodecParameters* par = m->format->streams[m->videoIndex]->codecpar;
  // Checked again because the probe may have changed the sizes; zero and negative ones are refused
  // here too.
  if (par->width <= 0 || par->height <= 0 || par->width > int(kMovieMaxSide) || par->height > int(kMovieMaxSide)) {
    return fail(AVERROR_INVALIDDATA);
  }
  m->width = static_cast<uint32_t>(par->width);
  m->height = static_cast<uint32_t>(par->height);
  if ((r = OpenDecoder(m->format, m->videoIndex, &m->video)) < 0) return fail(r);
  m->audioIndex = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, m->videoIndex, nullptr, 0);
  // Sound that cannot be decoded does not fail the open: with index -1 ReadPacket skips its
  // packets and the movie plays silent.
  if (m->audioIndex >= 0 && OpenDecoder(m->format, m->audioIndex, &m->audio) < 0) m->audioIndex = -1;
  if (m->audio) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&m->resampler, &stereo, AV_SAMPLE_FMT_S16, kAudioRate, &m->audio->ch_layout,
                            m->audio->sample_fmt, m->audio->sample_rate, 0, nullptr) < 0 ||
        swr_init(m->resampler) < 0) {
      // A null resampler is what marks the movie as silent for MovieHasSound, MovieStartSound and
      // QueueSound.
      swr_free(&m->resampler);
    }
  }
  m->packet = av_packet_alloc();
  m->frame = av_frame_alloc();
  if (!m->packet || !m->frame) return fail(AVERROR(ENOMEM));
  m->picture.assign(size_t(m->width) * m->height * 4, 0);
  *out = m;
  return 0;
}

// Accepts null and partly opened movies. The order follows use: the demuxer reads through io and
// io reads from file, so they go in that order.
void MovieClose(MovieFile* m) {
  if (!m) return;
  MovieStopSound(m);
  DropPictures(m);
  av_frame_free(&m->frame);
  av_packet_free(&m->packet);
  swr_free(&m->resampler);
  sws_freeContext(m->scaler);
  avcodec_free_context(&m->video);
  avcodec_free_context(&m->audio);
  if (m->format) avformat_close_input(&m->format);
  if (m->io) {
    // Frees the context's current buffer, which may no longer be the one MovieOpen allocated;
    // avio_context_free leaves it alone.
    av_freep(&m->io->buffer);
    avio_context_free(&m->io);
  }
  if (m->file) std::fclose(m->file);
  delete m;
}

uint32_t MovieWidth(const MovieFile* m) { return m->width; }
uint32_t MovieHeight(const MovieFile* m) { return m->height; }
bool MovieHasSound(const MovieFile* m) { return m->resampler != nullptr; }

void MovieStartSound(MovieFile* m) {
  // The clock restarts even for a silent movie, because picture timing uses it; a call with a
  // stream already open does only this.
  m->startedMs = MonotonicMilliseconds();
  if (m->stream || !m->resampler || OpenAudio() != kOk) return;
  m->stream = CreateAudioStream(kAudioRate * 2);
  m->soundQueued = 0;
}

void MovieStopSound(MovieFile* m) {
  if (m->stream) DestroyAudioStream(m->stream);
  m->stream = 0;
}

uint32_t MovieSoundStream(const MovieFile* m) { return m->stream; }

// Blocks in the backend's wait for the picture's time. The pixels handed out belong to the movie
// and are overwritten by the next picture.
int32_t MovieNextFrame(MovieFile* m, const uint8_t** bgr0, uint32_t* stride) {
  if (m->ended) return AVERROR_EOF;
  for (;;) {
    int r = avcodec_receive_frame(m->video, m->frame);
    if (r >= 0) {
      const AVStream* s = m->format->streams[m->videoIndex];
      const int64_t pts = m->frame->best_effort_timestamp;
      // Seconds from the stream's start: timestamp 50 with start 0 and a time base of 1/25 gives
      // 2.0. A picture without a timestamp counts as due at 0.
      const double due = pts == AV_NOPTS_VALUE ? 0.0
                                               : double(pts - (s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time)) *
                                                     av_q2d(s->time_base);
      r = Convert(m, m->frame);
      // Released before ReadSoundAhead, which decodes sound into this same frame.
      av_frame_unref(m->frame);
      if (r < 0) continue;  // a picture of the wrong size: skipped
      ReadSoundAhead(m, due);
      Ops().waitForPicture(due, m->startedMs, m->stream);
      *bgr0 = m->picture.data();
      *stride = m->width * 4;
      return 0;
    }
    if (r == AVERROR_EOF || m->draining) {
      m->ended = true;
      return AVERROR_EOF;
    }
    // The decoder wants more data.
    while (m->pictures.empty() && ReadPacket(m)) {
    }
    if (m->pictures.empty()) {
      m->draining = true;
      // A null packet makes the decoder give out the pictures it still holds, then AVERROR_EOF.
      avcodec_send_packet(m->video, nullptr);
      continue;
    }
    AVPacket* next = m->pictures.front();
    m->pictures.pop_front();
    avcodec_send_packet(m->video, next);  // an undecodable packet is skipped
    // Sending does not take over the packet, so it is freed whether or not the decoder accepted
    // it.
    av_packet_free(&next);
  }
}

// A failed seek returns before decoders, queue or flags are touched. The clock and sound stream
// are left as they are; MovieStartSound restarts the clock.
int32_t MovieRewind(MovieFile* m) {
  if (const Result f = CheckFault(FaultKind::MovieSeek)) return -static_cast<int32_t>(f);
  const int r = av_seek_frame(m->format, m->videoIndex, 0, AVSEEK_FLAG_BACKWARD);
  if (r < 0) return r;
  // A drained decoder accepts no packets until flushed, and old pictures would otherwise come out
  // after the seek.
  avcodec_flush_buffers(m->video);
  if (m->audio) avcodec_flush_buffers(m->audio);
  DropPictures(m);
  m->ended = m->draining = m->readEnded = false;
  return 0;
}

bool MovieErrorText(int32_t code, char* text, size_t size) {
  if (size == 0) return false;
  // av_strerror writes a generic text even for codes it does not know; that is replaced by an
  // empty string.
  if (code >= 0 || av_strerror(code, text, size) < 0) {
    text[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace platform
