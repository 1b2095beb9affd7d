/*
 * Turns generated pictures and tones into AVI and Ogg Vorbis files through FFmpeg. Both writers
 * follow one order: open the encoder, add its stream, write the header, send frames, flush with a
 * null frame, write the trailer, then free. Drain moves packets from encoder to container after
 * each frame sent, and Check turns failed FFmpeg calls into exceptions. WriteToneTrack and
 * WriteTitleMovie only prepare samples or a picture callback and hand them to the writers; the
 * title text comes from FreeType as a coverage mask.
 */
#include "MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// FFmpeg reports errors as negative numbers. Zero and positive results pass, which matters for
// avformat_write_header, where 1 is also a success.
void Check(int r, const char* what) {
  if (r < 0) {
    char text[128];
    av_strerror(r, text, sizeof text);
    throw std::runtime_error(std::string("movie writer: ") + what + ": " + text);
  }
}

// setUp has to run before avcodec_open2, which reads the size, format and rate and fixes them. The
// caller owns the context returned and frees it.
AVCodecContext* OpenEncoder(AVCodecID id, const std::function<void(AVCodecContext*)>& setUp) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) throw std::runtime_error("movie writer: no encoder");
  AVCodecContext* c = avcodec_alloc_context3(codec);
  setUp(c);
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  Check(avcodec_open2(c, codec, nullptr), "open encoder");
  return c;
}

// Writes out the packets the encoder has ready. The loop ends on a negative result, normally
// "needs more input" or, after a flush, "end of stream". The muxer takes over the packet's data,
// so the same pkt serves again.
void Drain(AVFormatContext* out, AVCodecContext* c, AVStream* s, AVPacket* pkt) {
  while (avcodec_receive_packet(c, pkt) >= 0) {
    // The muxer may replace a stream's time base while writing the header, so timestamps are
    // converted from the encoder's ticks here and not assumed equal.
    av_packet_rescale_ts(pkt, c->time_base, s->time_base);
    pkt->stream_index = s->index;
    Check(av_interleaved_write_frame(out, pkt), "write");
  }
}

}  // namespace

void WriteMovie(const std::filesystem::path& path, const MovieDescription& movie) {
  AVFormatContext* out = nullptr;
  Check(avformat_alloc_output_context2(&out, nullptr, "avi", path.string().c_str()), "output");
  out->flags |= AVFMT_FLAG_BITEXACT;
  AVCodecContext* video = OpenEncoder(movie.ffv1 ? AV_CODEC_ID_FFV1 : AV_CODEC_ID_RAWVIDEO, [&](AVCodecContext* c) {
    c->width = static_cast<int>(movie.width);
    c->height = static_cast<int>(movie.height);
    // BGR0 has four bytes a pixel and BGR24 three, which is why the copy loop below has two
    // branches.
    c->pix_fmt = movie.ffv1 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
    // One tick is one picture, so the frame number serves directly as the timestamp.
    c->time_base = AVRational{1, static_cast<int>(movie.fps)};
    c->framerate = AVRational{static_cast<int>(movie.fps), 1};
    c->thread_count = 1;
  });
  AVStream* vs = avformat_new_stream(out, nullptr);
  Check(avcodec_parameters_from_context(vs->codecpar, video), "video parameters");
  vs->time_base = video->time_base;
  AVCodecContext* audio = nullptr;
  AVStream* as = nullptr;
  // Without a tone audio stays null, and the later tests of it skip the sound.
  if (movie.toneHz > 0) {
    audio = OpenEncoder(AV_CODEC_ID_PCM_S16LE, [](AVCodecContext* c) {
      c->sample_fmt = AV_SAMPLE_FMT_S16;
      c->sample_rate = 48000;
      c->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
      c->time_base = AVRational{1, 48000};
    });
    as = avformat_new_stream(out, nullptr);
    Check(avcodec_parameters_from_context(as->codecpar, audio), "audio parameters");
    as->time_base = audio->time_base;
  }
  Check(avio_open(&out->pb, path.string().c_str(), AVIO_FLAG_WRITE), "open file");
  // Both streams have to exist by now, since the header describes them.
  Check(avformat_write_header(out, nullptr), "header");

  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<uint8_t> bgr(size_t(movie.width) * movie.height * 3);
  // A rate that divides 48000 keeps sound and pictures equally long: 15 fps gives 3200 samples a
  // picture. fps must not be 0.
  const uint32_t samplesPerFrame = 48000 / movie.fps;
  const double total = double(samplesPerFrame) * movie.frames;
  for (uint32_t n = 0; n < movie.frames; ++n) {
    // The callback fills a tightly packed buffer. The encoder's rows may be padded, so they are
    // copied one by one using linesize.
    movie.picture(n, bgr.data(), movie.width * 3);
    frame->format = video->pix_fmt;
    frame->width = video->width;
    frame->height = video->height;
    // Each picture gets a new buffer because the encoder may still hold the last one. The unref
    // after sending drops only this reference and clears the fields, hence format and size are set
    // again on each pass.
    Check(av_frame_get_buffer(frame, 0), "picture");
    for (uint32_t y = 0; y < movie.height; ++y) {
      uint8_t* row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
      for (uint32_t x = 0; x < movie.width; ++x) {
        const uint8_t* p = &bgr[(size_t(y) * movie.width + x) * 3];
        if (movie.ffv1) {
          row[x * 4] = p[0], row[x * 4 + 1] = p[1], row[x * 4 + 2] = p[2], row[x * 4 + 3] = 0;
        } else {
          row[x * 3] = p[0], row[x * 3 + 1] = p[1], row[x * 3 + 2] = p[2];
        }
      }
    }
    frame->pts = n;
    Check(avcodec_send_frame(video, frame), "encode picture");
    av_frame_unref(frame);
    Drain(out, video, vs, pkt);
    if (audio) {
      frame->format = AV_SAMPLE_FMT_S16;
      frame->nb_samples = static_cast<int>(samplesPerFrame);
      frame->sample_rate = 48000;
      av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
      Check(av_frame_get_buffer(frame, 0), "sound");
      auto* s = reinterpret_cast<int16_t*>(frame->data[0]);
      for (uint32_t i = 0; i < samplesPerFrame; ++i) {
        // t counts samples from the start of the movie, not of this frame, so the sine runs on
        // without a jump between frames.
        const double t = double(n) * samplesPerFrame + i;
        // Falls in a straight line from loudness towards a tenth of it: with 0.5, halfway through
        // it is 0.5 * 0.55 = 0.275. A loudness of at most 1 keeps the sample within 16 bits.
        const double level = movie.loudness * (1.0 - 0.9 * t / total);
        const auto v =
            static_cast<int16_t>(std::lround(32767.0 * level * std::sin(2 * M_PI * movie.toneHz * t / 48000)));
        s[i * 2] = s[i * 2 + 1] = v;
      }
      // Sound timestamps count samples: at 15 fps, frame 2 starts at 6400.
      frame->pts = int64_t(n) * samplesPerFrame;
      Check(avcodec_send_frame(audio, frame), "encode sound");
      av_frame_unref(frame);
      Drain(out, audio, as, pkt);
    }
  }
  // A null frame tells the encoder that input has ended, so Drain can fetch what it still holds.
  // This must come before the trailer.
  avcodec_send_frame(video, nullptr);
  Drain(out, video, vs, pkt);
  if (audio) {
    avcodec_send_frame(audio, nullptr);
    Drain(out, audio, as, pkt);
  }
  Check(av_write_trailer(out), "trailer");
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&video);
  // Accepts the null context of a silent movie.
  avcodec_free_context(&audio);
  // avformat_free_context does not close the file, so it is closed first, while out is still
  // valid.
  avio_closep(&out->pb);
  avformat_free_context(out);
}

namespace {

// A line of text in DejaVu Sans, the sample font, as coverage bytes.
struct TextImage {
  uint32_t width = 0, height = 0;
  // One byte a pixel, row after row without padding: 0 is empty and 255 fully covered.
  std::vector<uint8_t> coverage;
};

// Goes over the text twice: first adding up advances to size the image, then drawing. Each byte is
// taken as one character code, so UTF-8 sequences are not decoded.
TextImage RenderText(const char* text, uint32_t pixelHeight) {
  TextImage image;
  FT_Library library;
  if (FT_Init_FreeType(&library)) throw std::runtime_error("FreeType does not start");
  FT_Face face;
  if (FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face)) {
    FT_Done_FreeType(library);
    throw std::runtime_error("cannot read DejaVuSans.ttf");
  }
  FT_Set_Pixel_Sizes(face, 0, pixelHeight);
  // FreeType metrics are in 1/64 pixel, hence the shifts by 6: 1280 is 20 pixels. The ascent is
  // the baseline's row from the top.
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  image.height = static_cast<uint32_t>((face->size->metrics.height >> 6) + 1);
  uint32_t pen = 0;
  for (const char* c = text; *c; ++c) {
    if (!FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_DEFAULT)) pen += face->glyph->advance.x >> 6;
  }
  // One spare column on each side, matching the pen's start at 1 below.
  image.width = pen + 2;
  image.coverage.assign(size_t(image.width) * image.height, 0);
  pen = 1;
  for (const char* c = text; *c; ++c) {
    if (FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot g = face->glyph;
    for (uint32_t y = 0; y < g->bitmap.rows; ++y) {
      for (uint32_t x = 0; x < g->bitmap.width; ++x) {
        const int tx = int(pen) + g->bitmap_left + int(x), ty = ascent - g->bitmap_top + int(y);
        // Glyphs may reach outside their advance box, for instance with a negative bitmap_left, so
        // pixels beyond the image are dropped.
        if (tx < 0 || ty < 0 || tx >= int(image.width) || ty >= int(image.height)) continue;
        image.coverage[size_t(ty) * image.width + size_t(tx)] = g->bitmap.buffer[y * g->bitmap.pitch + x];
      }
    }
    pen += g->advance.x >> 6;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return image;
}

}  // namespace

// A tone loop as Ogg Vorbis: whole periods, so that it loops without a click.
void WriteVorbisTrack(const std::filesystem::path& path, const std::vector<float>& stereo) {
  AVFormatContext* out = nullptr;
  Check(avformat_alloc_output_context2(&out, nullptr, "ogg", path.string().c_str()), "output");
  out->flags |= AVFMT_FLAG_BITEXACT;
  AVCodecContext* audio = nullptr;
  {
    // Asked for by name because FFmpeg also has a Vorbis encoder of its own, which a search by
    // codec id could return.
    const AVCodec* codec = avcodec_find_encoder_by_name("libvorbis");
    if (!codec) throw std::runtime_error("movie writer: no Vorbis encoder");
    audio = avcodec_alloc_context3(codec);
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = 48000;
    audio->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    audio->time_base = AVRational{1, 48000};
    audio->bit_rate = 64000;
    audio->flags |= AV_CODEC_FLAG_BITEXACT;
    Check(avcodec_open2(audio, codec, nullptr), "open encoder");
  }
  AVStream* as = avformat_new_stream(out, nullptr);
  Check(avcodec_parameters_from_context(as->codecpar, audio), "audio parameters");
  as->time_base = audio->time_base;
  Check(avio_open(&out->pb, path.string().c_str(), AVIO_FLAG_WRITE), "open file");
  Check(avformat_write_header(out, nullptr), "header");
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Counts left and right pairs; an odd last value is ignored.
  const auto total = static_cast<int64_t>(stereo.size() / 2);
  // An encoder with a fixed frame size accepts a shorter frame only at the end. With chunks of
  // 1024, 2500 pairs go out as 1024, 1024 and 452.
  const int chunk = audio->frame_size > 0 ? audio->frame_size : 1024;
  for (int64_t at = 0; at < total; at += chunk) {
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = static_cast<int>(std::min<int64_t>(chunk, total - at));
    frame->sample_rate = 48000;
    av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
    Check(av_frame_get_buffer(frame, 0), "sound");
    for (int i = 0; i < frame->nb_samples; ++i) {
      // The encoder takes planar floats, so the interleaved pairs are split into one plane per
      // channel.
      reinterpret_cast<float*>(frame->data[0])[i] = stereo[2 * size_t(at + i)];
      reinterpret_cast<float*>(frame->data[1])[i] = stereo[2 * size_t(at + i) + 1];
    }
    frame->pts = at;
    Check(avcodec_send_frame(audio, frame), "encode sound");
    av_frame_unref(frame);
    Drain(out, audio, as, pkt);
  }
  // Without this flush the last samples, still inside the encoder, would be missing from the loop.
  avcodec_send_frame(audio, nullptr);
  Drain(out, audio, as, pkt);
  Check(av_write_trailer(out), "trailer");
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&audio);
  avio_closep(&out->pb);
  avformat_free_context(out);
}

// The end meets the start only when hz times seconds is a whole number: 440 Hz over 2 seconds is
// 880 periods.
void WriteToneTrack(const std::filesystem::path& path, double hz, uint32_t seconds) {
  std::vector<float> stereo(size_t(seconds) * 48000 * 2);
  for (size_t i = 0; i < stereo.size() / 2; ++i)
    stereo[2 * i] = stereo[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * hz * double(i) / 48000));
  WriteVorbisTrack(path, stereo);
}

void WriteTitleMovie(const std::filesystem::path& folder) {
  MovieDescription movie;
  movie.width = 320;
  movie.height = 240;
  movie.fps = 15;
  movie.frames = 60;
  movie.ffv1 = true;
  movie.toneHz = 880;
  // Bytes are in blue, green, red order, so {0, 255, 255} is yellow.
  static const uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                      {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
  const TextImage name = RenderText("Zoltaric", 32);
  // name is captured by reference, which holds because WriteMovie makes its calls before this
  // function returns.
  movie.picture = [&name](uint32_t n, uint8_t* bgr, uint32_t stride) {
    // Centres the text. The arithmetic is unsigned, so the text may be at most 320 pixels wide.
    const uint32_t left = (320 - name.width) / 2, top = 120 - name.height / 2;
    for (uint32_t y = 0; y < 240; ++y) {
      for (uint32_t x = 0; x < 320; ++x) {
        uint8_t* p = bgr + y * stride + x * 3;
        // Eight bars of 40 pixels move left by 4 pixels a frame and wrap around: at x = 0, frame
        // 10 shows bar 1.
        const uint32_t bar = ((x + n * 4) / 40) % 8;
        // The band reaches 4 rows beyond the text above and below. Adding 4 to y rather than
        // taking it from top avoids unsigned wraparound.
        const bool band = y + 4 >= top && y < top + name.height + 4;
        for (int c = 0; c < 3; ++c) p[c] = band ? 16 : kBars[bar][c];
        if (x >= left && x < left + name.width && y >= top && y < top + name.height) {
          const uint32_t a = name.coverage[(y - top) * name.width + (x - left)];
          // Blends white over the band by coverage: 0 leaves 16, 255 gives 255, and 128 gives 135.
          for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * (255 - a) + 255 * a) / 255);
        }
      }
    }
  };
  WriteMovie(folder / "Title.avi", movie);
}
