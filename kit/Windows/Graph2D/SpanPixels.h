// The span fillers' shared arithmetic: the pixel format's masks, the
// saturating and fogging blends, the values a span steps along, the texel
// bounds and the ranges a run of rows is checked against once, and the
// processor's choice of pixel runs.
// Its definitions have internal linkage: SpanTable.cpp alone includes it,
// so that every row's loop is built, and inlined, in one place.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "kit/Windows/Graph2D/EdgeStep.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/RendererSlots.h"
#include "kit/Windows/Graph2D/SpanTable.h"

#if defined(__x86_64__)
// g++ 12's AVX-512 intrinsics start results from undefined registers, which
// its own uninitialised-use check then reports inside the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define ZOLTARIC_WIDE_PIXELS 1
#endif

#if ZOLTARIC_WIDE_PIXELS
#define ZOLTARIC_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))
#endif

namespace {

using software::ShiftLeft;
using software::ShiftRight;

// Masks of the current pixel format.
struct Masks {
  uint32_t top4, carry4, halving, halvingWide;
  int32_t red, green, blue;
};

Masks CurrentMasks(const Renderer& r) {
  const PixelChannelShifts& s = r.display->shifts;
  const uint32_t h = ~(ShiftRight(0x80, s.blue - 1) | ShiftLeft(0x80, s.green + 1)) & 0x7FFF;
  return {BlendMasks.top4, BlendMasks.carryShifted4, h, h | 0x8000, s.red, s.green, s.blue};
}

inline uint32_t SatAdd(const Masks& m, uint32_t x, uint32_t y) {
  const uint32_t s = (x & m.top4) + (y & m.top4);
  return (s & m.top4) | (((s >> 4) & m.carry4) * 15);
}
inline uint32_t SatSub(const Masks& m, uint32_t x, uint32_t y) {
  const uint32_t s = (x | BlendMasks.carry) - (y & m.top4);
  return s & m.top4 & (((s >> 4) & m.carry4) * 15);
}
template <bool Checked = true>
inline uint32_t Fog(const Masks& m, uint32_t x, int32_t f) {
  if constexpr (Checked) f = std::clamp(f, -1, 16);
  const uint32_t s = (x & m.top4) + FogRamp[f];
  return (s & m.top4) | (((s >> 4) & m.carry4) * 15);
}
inline uint32_t Light(const Masks& m, int32_t r, int32_t g, int32_t b) {
  return ShiftLeft(uint32_t(r >> 16) & 0xFF0, m.red) + ShiftLeft(uint32_t(g >> 16) & 0xFF0, m.green) +
         ShiftRight(uint32_t(b >> 16) & 0xFF0, m.blue);
}

// The channel shifts of the two usual 16-bit layouts, for loops that run
// with them as constants (red 5 bits at 11, green 6 at 5, blue 5 at 0; and
// 5, 5, 5 at 10, 5, 0), or any other as read from the display.
enum Layout : int { kLayoutAny = 0, kLayout565 = 1, kLayout555 = 2 };
inline int LayoutOf(const Renderer& r) {
  const PixelChannelShifts& s = r.display->shifts;
  if (s.red == 7 && s.green == 2 && s.blue == 4) return kLayout565;
  if (s.red == 6 && s.green == 1 && s.blue == 4) return kLayout555;
  return kLayoutAny;
}
template <int L>
inline uint32_t LightIn(const Masks& m, int32_t r, int32_t g, int32_t b) {
  if constexpr (L == kLayoutAny) return Light(m, r, g, b);
  constexpr int kRed = L == kLayout565 ? 7 : 6, kGreen = L == kLayout565 ? 2 : 1;
  return ((uint32_t(r >> 16) & 0xFF0) << kRed) + ((uint32_t(g >> 16) & 0xFF0) << kGreen) +
         ((uint32_t(b >> 16) & 0xFF0) >> 4);
}

// A value interpolated along one span.
struct Run {
  uint32_t value;
  uint32_t step;
};

template <class W>
inline void AdvanceRow(EdgeStepper* s) {
  for (int i = 0; i < W::kCount; ++i) s->w[i] = int32_t(uint32_t(s->w[i]) + uint32_t(s->w[W::kCount + i]));
}

// Starts word `word` at `from` and steps it toward `to` over the span.
template <class W>
inline Run Interpolate(const EdgeStepper* from, const EdgeStepper* to, int word, uint32_t reciprocal, bool adjust) {
  const int i = W::Index(word);
  const int64_t d = int64_t(to->w[i]) - from->w[i];
  return {uint32_t(from->w[i]), uint32_t(adjust ? EdgeStepAdjusted(d, reciprocal) : EdgeStep(d, reciprocal))};
}

inline uint32_t LevelIndex(int64_t value) { return uint32_t(std::clamp<int64_t>(value >> 16, 0, 31)); }

// The wide runs: unchecked textured rows and long flat fills on AVX2,
// eight pixels a step with the same integer arithmetic as the one-pixel
// loops, so both draw the same bytes; on AVX-512 (with its byte and word
// permutes) the unlit palettised rows also run 32 pixels a step, and the
// 16-bit rows' spans of 8 to 15 pixels draw in one 16-lane block. Chosen
// once from the processor; the one-pixel loops stay the baseline x86-64
// path. The AVX2 runs read texels and colours lane by lane, as the gather
// instruction is no faster on the processors measured; the 32-pixel runs
// look their colours up in registers and read a block's texels with one
// load where they lie within 64 bytes of one texture row.
constinit std::atomic<int> WidePixels{-1};

int WidePixelsSupported() {
#if ZOLTARIC_WIDE_PIXELS
  if (!__builtin_cpu_supports("avx2")) return kSpanPixelsBaseline;
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512vbmi"))
    return kSpanPixelsAvx512;
  return kSpanPixelsAvx2;
#else
  return kSpanPixelsBaseline;
#endif
}

inline int WidePixelsLevel() {
  int on = WidePixels.load(std::memory_order_relaxed);
  if (on < 0) {
    on = WidePixelsSupported();
    WidePixels.store(on, std::memory_order_relaxed);
  }
  return on;
}
inline bool UseWidePixels() { return WidePixelsLevel() != kSpanPixelsBaseline; }

// Texel reads bounded to the texture memory.
template <int Bytes, bool Checked>
inline uint32_t TexelOffset(const SpanTexture& t, uint32_t u, uint32_t v) {
  if constexpr (!Checked) return (v >> 16) * kTextureRowBytes + (u >> 16) * Bytes;
  constexpr uint32_t kMaxColumn = Bytes == 1 ? 2047 : 1023;
  const uint32_t column = std::min(u >> 16, kMaxColumn);
  const uint32_t line = std::min(v >> 16, t.maxRow);
  return std::min(line * kTextureRowBytes + column * Bytes, t.lastOffset);
}

// The two ends of a run of n values from `start` by `step`, without wrap.
struct Ends {
  int64_t low, high;
};
inline Ends EndsOf(const Run& r, int64_t n, bool asUnsigned) {
  const int64_t first = asUnsigned ? int64_t(r.value) : int64_t(int32_t(r.value));
  const int64_t last = first + (n - 1) * int64_t(int32_t(r.step));
  return {std::min(first, last), std::max(first, last)};
}

// Whether every texel of the run lies inside the texture memory with no
// bound taking effect, so the unchecked loop draws the same pixels.
// `spare` more bytes after the last texel must be readable too.
template <int Bytes>
inline bool TexelsInside(const SpanTexture& t, const Run& u, const Run& v, int64_t n, int64_t spare = 0) {
  constexpr int64_t kMaxColumn = Bytes == 1 ? 2047 : 1023;
  const Ends eu = EndsOf(u, n, true), ev = EndsOf(v, n, true);
  if (eu.low < 0 || ev.low < 0 || eu.high >= (kMaxColumn + 1) << 16 || ev.high >= (int64_t(t.maxRow) + 1) << 16)
    return false;
  return (ev.high >> 16) * kTextureRowBytes + (eu.high >> 16) * Bytes + spare <= int64_t(t.lastOffset);
}

// The least and greatest value a word takes at either edge over `rows`
// rows from here, exact in 64 bits (a value that wraps lies outside every
// range the rows check, and so fails the check).
template <class W>
inline Ends OverRun(const EdgeStepper* a, const EdgeStepper* b, int word, int32_t rows) {
  const int i = W::Index(word);
  const int64_t last = int64_t(rows) - 1;
  const int64_t a0 = a->w[i], a1 = a0 + last * a->w[W::kCount + i];
  const int64_t b0 = b->w[i], b1 = b0 + last * b->w[W::kCount + i];
  return {std::min({a0, a1, b0, b1}), std::max({a0, a1, b0, b1})};
}

// A span's values lie between its two edge values: a step is at most the
// difference over the pixel count, and rounded toward zero (x, v, colours,
// levels, fog) it never passes the far end. A step rounded down (the
// palettised rows' u) may pass the lesser end by under one unit a pixel, so
// those words keep kRunSlack units from their lower bound, for spans of at
// most kRunSlack pixels.
inline constexpr int64_t kRunSlack = 4096;

// Whether every span of a run of rows between two edges, whose words stay
// inside the ranges `u` and `v`, reads texels that lie inside the texture
// memory with no bound taking effect.
template <int Bytes>
inline bool RunTexelsInside(const SpanTexture& t, const Ends& u, const Ends& v, int64_t spare = 0) {
  constexpr int64_t kMaxColumn = Bytes == 1 ? 2047 : 1023;
  if (u.low < 0 || v.low < 0 || u.high >= (kMaxColumn + 1) << 16 || v.high >= (int64_t(t.maxRow) + 1) << 16)
    return false;
  return (v.high >> 16) * kTextureRowBytes + (u.high >> 16) * Bytes + spare <= int64_t(t.lastOffset);
}

// The 16-bit rows' spans of 1 to 15 pixels may read two bytes past each
// texel (the AVX-512 gather reads a whole word a lane).
inline constexpr int64_t kSmallSpare = 2;

}  // namespace
