// The span fillers. Every decision that can be made per polygon (texel
// format, blend, colour key, shade) is a template parameter, so each row's
// inner loop holds only its own arithmetic.
#include "kit/Windows/Graph2D/SpanTable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kit/Windows/Graph2D/EdgeStep.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/RendererSlots.h"

#if defined(__x86_64__)
// g++ 12's AVX-512 intrinsics start results from undefined registers, which
// its own uninitialised-use check then reports inside the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define ZOLTARIC_WIDE_PIXELS 1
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

#if ZOLTARIC_WIDE_PIXELS
// A run of one colour of at least 16 pixels: an unaligned store over each
// end, aligned 32-byte stores between, four a step.
__attribute__((target("avx2"))) void FillWordsWide(uint16_t* p, uint32_t n, uint16_t colour) {
  const __m256i v = _mm256_set1_epi16(int16_t(colour));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  uint32_t i = uint32_t((32 - (reinterpret_cast<uintptr_t>(p) & 31)) & 31) / 2;
  for (; i + 64 <= n; i += 64) {
    __m256i* at = reinterpret_cast<__m256i*>(p + i);
    _mm256_store_si256(at, v);
    _mm256_store_si256(at + 1, v);
    _mm256_store_si256(at + 2, v);
    _mm256_store_si256(at + 3, v);
  }
  for (; i + 16 <= n; i += 16) _mm256_store_si256(reinterpret_cast<__m256i*>(p + i), v);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + n - 16), v);
}
#endif

inline void FillWords(uint16_t* p, uint32_t n, uint16_t colour) {
#if ZOLTARIC_WIDE_PIXELS
  if (n >= 16 && UseWidePixels()) return FillWordsWide(p, n, colour);
#endif
  std::fill(p, p + n, colour);
}

// Untextured flat rows: shade 0 and 1 of every block.
template <int Block>
void FlatSpan(Renderer& r, uint8_t* row, EdgeStepper* left, EdgeStepper* right) {
  const uint32_t xl = uint32_t(left->w[0]) >> 16, xr = uint32_t(right->w[0]) >> 16;
  uint16_t* p = reinterpret_cast<uint16_t*>(row);
  const uint32_t colour = r.flatColour & 0xFFFF;
  if constexpr (Block == kBlockOpaque) {
    if (xr > xl) FillWords(p + xl, xr - xl, uint16_t(colour));
  } else {
    const Masks m = CurrentMasks(r);
    const uint32_t half = (colour >> 1) & m.halving;
    for (uint32_t x = xl; x < xr; ++x) {
      const uint32_t d = p[x];
      p[x] = uint16_t(Block == kBlockTranslucent ? ((d >> 1) & m.halving) + half : SatAdd(m, d, half));
    }
  }
  AdvanceRow<PlainWords>(left);
  AdvanceRow<PlainWords>(right);
}

#if ZOLTARIC_WIDE_PIXELS
// A shift left by a count that may be negative, as ShiftLeft, eight lanes.
__attribute__((target("avx2"))) inline __m256i ShiftLanes(__m256i v, int32_t count) {
  return _mm256_srl_epi32(_mm256_sll_epi32(v, _mm_cvtsi32_si128(std::max(count, 0))),
                          _mm_cvtsi32_si128(std::max(-count, 0)));
}

// Eight untextured gouraud pixels at p from the channels' words.
__attribute__((target("avx2"))) inline void GouraudBlock(const Masks& m, uint16_t* p, __m256i vr, __m256i vg,
                                                         __m256i vb) {
  const __m256i channel = _mm256_set1_epi32(0xFF0);
  const __m256i light =
      _mm256_add_epi32(_mm256_add_epi32(ShiftLanes(_mm256_and_si256(_mm256_srli_epi32(vr, 16), channel), m.red),
                                        ShiftLanes(_mm256_and_si256(_mm256_srli_epi32(vg, 16), channel), m.green)),
                       ShiftLanes(_mm256_and_si256(_mm256_srli_epi32(vb, 16), channel), -m.blue));
  const __m256i out = _mm256_and_si256(light, _mm256_set1_epi32(0xFFFF));
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(out, out), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
}

// Untextured gouraud pixels xl to xr - 1 (at least eight), eight a step left
// to right; the last block lies over the span's last eight pixels, whose
// colours it draws again the same.
__attribute__((target("avx2"), noinline)) void GouraudWide(const Renderer& r, uint16_t* p, uint32_t xl, uint32_t xr,
                                                           Run cr, Run cg, Run cb) {
  const Masks m = CurrentMasks(r);
  const uint32_t n = xr - xl;
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i vr = _mm256_add_epi32(_mm256_set1_epi32(int32_t(cr.value)),
                                _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t(cr.step))));
  __m256i vg = _mm256_add_epi32(_mm256_set1_epi32(int32_t(cg.value)),
                                _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t(cg.step))));
  __m256i vb = _mm256_add_epi32(_mm256_set1_epi32(int32_t(cb.value)),
                                _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t(cb.step))));
  const __m256i sr = _mm256_set1_epi32(int32_t(cr.step * 8)), sg = _mm256_set1_epi32(int32_t(cg.step * 8)),
                sb = _mm256_set1_epi32(int32_t(cb.step * 8));
  uint32_t x = xl;
  for (; x + 8 <= xr; x += 8) {
    GouraudBlock(m, p + x, vr, vg, vb);
    vr = _mm256_add_epi32(vr, sr);
    vg = _mm256_add_epi32(vg, sg);
    vb = _mm256_add_epi32(vb, sb);
  }
  if (x < xr) {
    const uint32_t first = n - 8;
    vr = _mm256_add_epi32(_mm256_set1_epi32(int32_t(cr.value + cr.step * first)),
                          _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t(cr.step))));
    vg = _mm256_add_epi32(_mm256_set1_epi32(int32_t(cg.value + cg.step * first)),
                          _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t(cg.step))));
    vb = _mm256_add_epi32(_mm256_set1_epi32(int32_t(cb.value + cb.step * first)),
                          _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t(cb.step))));
    GouraudBlock(m, p + xr - 8, vr, vg, vb);
  }
}
#endif

// Untextured gouraud rows: opaque in every block.
template <class W>
void GouraudSpan(Renderer& r, uint8_t* row, EdgeStepper* left, EdgeStepper* right) {
  const uint32_t xl = uint32_t(left->w[0]) >> 16, xr = uint32_t(right->w[0]) >> 16;
  if (xr > xl) {
    const uint32_t rec = Reciprocal(int64_t(xr) - xl);
    Run cr = Interpolate<W>(left, right, kVertexRed, rec, true);
    Run cg = Interpolate<W>(left, right, kVertexGreen, rec, true);
    Run cb = Interpolate<W>(left, right, kVertexBlue, rec, true);
    uint16_t* p = reinterpret_cast<uint16_t*>(row);
#if ZOLTARIC_WIDE_PIXELS
    if (xr - xl >= 16 && UseWidePixels()) {
      GouraudWide(r, p, xl, xr, cr, cg, cb);
      AdvanceRow<W>(left);
      AdvanceRow<W>(right);
      return;
    }
#endif
    const Masks m = CurrentMasks(r);
    for (uint32_t x = xl; x < xr; ++x) {
      p[x] = uint16_t(Light(m, int32_t(cr.value), int32_t(cg.value), int32_t(cb.value)));
      cr.value += cr.step;
      cg.value += cg.step;
      cb.value += cb.step;
    }
  }
  AdvanceRow<W>(left);
  AdvanceRow<W>(right);
}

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

// Palettised rows: written from the right end down to the left.
template <class W, int Block, bool Keyed, int Shade, bool Pairs, bool Checked>
uint16_t PalettisedRun(Renderer& r, uint16_t* p, int64_t xl, int64_t xr, Run u, Run v, Run level, Run fog, uint16_t d) {
  const Masks m = CurrentMasks(r);
  const SpanTexture& t = r.spanTexture;
  const uint16_t* palette = t.palette;
  const uint32_t flatBase = r.flatLightLevel & 31;
  if constexpr (Shade == kShadeFog) d = uint16_t(d * 9u);
  int64_t x = xr - 1;
  while (x >= xl) {
    const uint32_t texel = t.texels[TexelOffset<1, Checked>(t, u.value, v.value)];
    bool pair = false;
    if constexpr (Pairs) pair = x > xl && (reinterpret_cast<uintptr_t>(p + x) & 3) == 2;
    int32_t n1 = 0, n2 = 0;
    if constexpr (Block == kBlockOpaque && Shade == kShadeGouraud) {
      d = uint16_t(d * 9u);
      n1 = int16_t(d);
    } else if constexpr (Shade == kShadeFog) {
      n1 = int16_t(d);
      d = uint16_t(d * 9u);
      n2 = int16_t(d);
    }
    if (!Keyed || texel != 0) {
      if constexpr (Shade == kShadeGouraud && Block >= kBlockAdditive) {
        d = uint16_t(d * 17405u);
        n1 = int16_t(d);
      }
      uint32_t index;
      if constexpr (Shade == kShadeUnlit) {
        index = t.plainBase + texel;
      } else if constexpr (Shade == kShadeFlat) {
        index = texel * 32 + flatBase;
      } else if constexpr (Checked) {
        index = texel * 32 + LevelIndex(int64_t(int32_t(level.value)) + n1);
      } else {
        index = texel * 32 + ((level.value + uint32_t(n1)) >> 16);
      }
      const uint32_t source = palette[Checked ? std::min(index, t.lastEntry) : index];
      const uint32_t dest = p[x];
      uint32_t out;
      if constexpr (Shade == kShadeFog) {
        const int32_t f = int32_t(uint32_t(fog.value) + uint32_t(n2) * 16) >> 20;
        if constexpr (Block == kBlockOpaque) {
          out = Fog<Checked>(m, source, f);
        } else {
          out = (Fog<Checked>(m, source << 1, f) + (dest & m.top4)) >> 1;
        }
        d = uint16_t(d * 9u);
      } else if constexpr (Block == kBlockOpaque) {
        out = source;
      } else if constexpr (Block == kBlockTranslucent) {
        out = source + ((dest >> 1) & m.halving);
      } else if constexpr (Block == kBlockAdditive) {
        out = SatAdd(m, source, dest);
      } else {
        out = SatSub(m, dest, source);
      }
      p[x] = uint16_t(out);
      if (pair) p[x - 1] = uint16_t(source + ((uint32_t(p[x - 1]) >> 1) & m.halving));
    }
    const uint32_t steps = pair ? 2 : 1;
    u.value += u.step * steps;
    v.value += v.step * steps;
    if constexpr (Shade >= kShadeGouraud) level.value += level.step * steps;
    if constexpr (Shade == kShadeFog) fog.value += fog.step;
    x -= steps;
  }
  return d;
}

// The palettised rows with an eight-pixel run: those whose dither does not
// depend on the colour key (it steps whatever the texel) and that gain by
// it: the fog rows, opaque gouraud, the unlit and flat ones but for keyed
// opaque and halving rows (which skip their keyed pixels cheaper one by
// one), and not the pair-writing translucent rows. Spans under 16 pixels stay on the
// one-pixel loop, which is as fast there.
template <int Block, bool Keyed, int Shade, bool Pairs>
constexpr bool HasWideRun() {
  if constexpr (Pairs) return false;
  if constexpr (Shade <= kShadeFlat) return !Keyed || Block >= kBlockAdditive;
  if constexpr (Shade == kShadeGouraud) return Block == kBlockOpaque && !Keyed;
  return !Keyed && Block <= kBlockTranslucent;
}

#if ZOLTARIC_WIDE_PIXELS
// The dither word of pixel k of a block is d x Power[k]; the next block
// starts at d x Step. Gouraud rows step the word once a pixel, fog rows
// twice (the level's word, then the fog's).
template <int Shade>
struct WideDither {
  static constexpr uint32_t kFogPowers[8] = {1, 81, 6561, 7153, 55105, 7057, 47329, 32561};
  static constexpr uint32_t kLitPowers[8] = {9, 81, 729, 6561, 59049, 7153, 64377, 55105};
  static constexpr const uint32_t* kPowers = Shade == kShadeFog ? kFogPowers : kLitPowers;
  static constexpr uint32_t kStep = Shade == kShadeFog ? 16001 : 55105;  // 81^8, 9^8 mod 2^16
  // The inverse of one pixel's step (81 or 9) mod 2^16.
  static constexpr uint32_t kInverse = Shade == kShadeFog ? 18609 : 36409;
};

// Run values at the eight pixels of a block, and their step over a block.
__attribute__((target("avx2"))) inline __m256i Along(const Run& run, __m256i lane) {
  return _mm256_add_epi32(_mm256_set1_epi32(int32_t(run.value)),
                          _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t(run.step))));
}
__attribute__((target("avx2"))) inline __m256i By8(const Run& run) { return _mm256_set1_epi32(int32_t(run.step * 8)); }
// (s & top4) | (((s >> 4) & carry4) x 15): the saturating sum's limit.
__attribute__((target("avx2"))) inline __m256i Saturate(__m256i top4, __m256i carry4, __m256i s) {
  const __m256i c = _mm256_and_si256(_mm256_srli_epi32(s, 4), carry4);
  return _mm256_or_si256(_mm256_and_si256(s, top4), _mm256_sub_epi32(_mm256_slli_epi32(c, 4), c));
}

// Runs pixels xr - 1 down to xl (at least eight) in blocks of eight; the
// last block, when the count is not a multiple of eight, lies over the
// span's first eight pixels and draws again those the block before drew,
// the same: it blends with what lay there before the run, read before the
// first store (a read of pixels just stored at another offset would wait
// for the stores to finish). `d` is the dither word before the first
// pixel's first step; returns it after the last. Where every pixel's level
// is `base` or the one above it (`Paired`), a texel's colours of the two
// lie side by side in the palette: one read a lane takes both, and the
// level picks one in the vector, so no lane's level is read out of the
// registers (most of a landscape's fogged rows; four levels a read measured
// no faster).
template <int Block, bool Keyed, int Shade, bool Paired = false>
__attribute__((target("avx2"))) uint16_t PalettisedWide(Renderer& r, uint16_t* p, int64_t xl, int64_t xr, Run u, Run v,
                                                        Run level, Run fog, uint16_t d, uint32_t base = 0) {
  static_assert(!Paired || (Shade >= kShadeGouraud && !Keyed));
  const int64_t n = xr - xl, blocks = n / 8;
  const uint32_t rest = uint32_t(n % 8);
  const Masks m = CurrentMasks(r);
  const SpanTexture& t = r.spanTexture;
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i vu = Along(u, lane), vv = Along(v, lane), vl = Along(level, lane), vf = Along(fog, lane);
  const __m256i su = By8(u), sv = By8(v), sl = By8(level), sf = By8(fog);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const __m256i top4 = _mm256_set1_epi32(int32_t(m.top4)), carry4 = _mm256_set1_epi32(int32_t(m.carry4));
  const __m256i halving = _mm256_set1_epi32(int32_t(m.halving)), carry = _mm256_set1_epi32(int32_t(BlendMasks.carry));
  const __m256i powers = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(WideDither<Shade>::kPowers));
  const uint32_t flatLevel = r.flatLightLevel & 31, plainBase = t.plainBase;
  // Locals, so the stores of the loop cannot make the compiler read them again.
  const uint8_t* const texelBase = t.texels;
  const uint16_t* const palette = t.palette;
  const uint16_t* const pairs = palette + base;
  const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  // The fog ramp's 18 entries in three registers.
  const __m256i ramp0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(FogRampEntries));
  const __m256i ramp1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(FogRampEntries + 8));
  const __m256i ramp2 = _mm256_setr_epi32(int32_t(FogRampEntries[16]), int32_t(FogRampEntries[17]), 0, 0, 0, 0, 0, 0);
  const __m128i reverse = _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
  constexpr bool kReadsDest = Keyed || Block != kBlockOpaque;
  __m128i firstDest = _mm_setzero_si128();
  if (kReadsDest && rest)
    firstDest = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + xl)), reverse);
  int64_t x = xr - 8;
  for (int64_t b = 0; b < blocks + (rest ? 1 : 0); ++b, x -= 8) {
    if (b == blocks) {
      // Pixels n - 8 to n - 1 of the run; the first 8 - rest are drawn.
      const uint32_t first = uint32_t(n - 8), back = 8 - rest;
      x = xl;
      vu = Along({u.value + u.step * first, u.step}, lane);
      vv = Along({v.value + v.step * first, v.step}, lane);
      vl = Along({level.value + level.step * first, level.step}, lane);
      vf = Along({fog.value + fog.step * first, fog.step}, lane);
      if constexpr (Shade >= kShadeGouraud)
        for (uint32_t k = 0; k < back; ++k) d = uint16_t(d * WideDither<Shade>::kInverse);
    }
    __m256i dither = _mm256_setzero_si256();
    if constexpr (Shade >= kShadeGouraud) {
      dither = _mm256_and_si256(_mm256_mullo_epi32(_mm256_set1_epi32(d), powers), low16);
      d = uint16_t(d * WideDither<Shade>::kStep);
    }
    // Texels and colours lane by lane; offsets and dithered levels from the
    // vector side.
    alignas(32) uint32_t offsets[8], levels[8], colours[8];
    uint32_t zeros = 0;
    const __m256i offsetLanes =
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(vv, 16), 11), _mm256_srli_epi32(vu, 16));
    if constexpr (!Paired) _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), offsetLanes);
    __m256i levelLanes = _mm256_setzero_si256();
    if constexpr (Shade >= kShadeGouraud) {
      const __m256i n1 = _mm256_srai_epi32(_mm256_slli_epi32(dither, 16), 16);
      levelLanes = _mm256_srli_epi32(_mm256_add_epi32(vl, n1), 16);
      if constexpr (!Paired) _mm256_store_si256(reinterpret_cast<__m256i*>(levels), levelLanes);
    }
    if constexpr (Paired) {
      // Two lanes' offsets at a time out of the registers.
      const __m128i o0 = _mm256_castsi256_si128(offsetLanes), o1 = _mm256_extracti128_si256(offsetLanes, 1);
      const uint64_t twos[4] = {uint64_t(_mm_cvtsi128_si64(o0)), uint64_t(_mm_extract_epi64(o0, 1)),
                                uint64_t(_mm_cvtsi128_si64(o1)), uint64_t(_mm_extract_epi64(o1, 1))};
      for (int k = 0; k < 4; ++k) {
        std::memcpy(&colours[2 * k], pairs + uint32_t(texelBase[uint32_t(twos[k])]) * 32, 4);
        std::memcpy(&colours[2 * k + 1], pairs + uint32_t(texelBase[twos[k] >> 32]) * 32, 4);
      }
    }
    for (int k = 0; k < (Paired ? 0 : 8); ++k) {
      const uint32_t texel = texelBase[offsets[k]];
      if constexpr (Keyed) zeros |= uint32_t(texel == 0) << k;
      uint32_t index;
      if constexpr (Shade == kShadeUnlit) {
        index = plainBase + texel;
      } else if constexpr (Shade == kShadeFlat) {
        index = texel * 32 + flatLevel;
      } else {
        index = texel * 32 + levels[k];
      }
      colours[k] = palette[index];
    }
    __m256i source = _mm256_load_si256(reinterpret_cast<const __m256i*>(colours));
    if constexpr (Paired) {
      // Each lane's colour moved down to its low word.
      const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(levelLanes, _mm256_set1_epi32(int32_t(base))), 4);
      source = _mm256_and_si256(_mm256_srlv_epi32(source, shift), low16);
    }
    __m128i dest16 = _mm_setzero_si128();
    if constexpr (kReadsDest)
      dest16 =
          b == blocks ? firstDest : _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), reverse);
    const __m256i dest = _mm256_cvtepu16_epi32(dest16);
    __m256i out;
    if constexpr (Shade == kShadeFog) {
      const __m256i n2 = _mm256_srai_epi32(_mm256_slli_epi32(_mm256_mullo_epi32(dither, _mm256_set1_epi32(9)), 16), 16);
      const __m256i f = _mm256_srai_epi32(_mm256_add_epi32(vf, _mm256_slli_epi32(n2, 4)), 20);
      const __m256i at = _mm256_add_epi32(f, _mm256_set1_epi32(1));
      __m256i fogged = _mm256_permutevar8x32_epi32(ramp0, at);
      fogged = _mm256_blendv_epi8(fogged, _mm256_permutevar8x32_epi32(ramp1, at),
                                  _mm256_cmpgt_epi32(at, _mm256_set1_epi32(7)));
      fogged = _mm256_blendv_epi8(fogged, _mm256_permutevar8x32_epi32(ramp2, at),
                                  _mm256_cmpgt_epi32(at, _mm256_set1_epi32(15)));
      if constexpr (Block == kBlockOpaque) {
        out = Saturate(top4, carry4, _mm256_add_epi32(_mm256_and_si256(source, top4), fogged));
      } else {
        const __m256i lit =
            Saturate(top4, carry4, _mm256_add_epi32(_mm256_and_si256(_mm256_slli_epi32(source, 1), top4), fogged));
        out = _mm256_srli_epi32(_mm256_add_epi32(lit, _mm256_and_si256(dest, top4)), 1);
      }
    } else if constexpr (Block == kBlockOpaque) {
      out = source;
    } else if constexpr (Block == kBlockTranslucent) {
      out = _mm256_add_epi32(source, _mm256_and_si256(_mm256_srli_epi32(dest, 1), halving));
    } else if constexpr (Block == kBlockAdditive) {
      out = Saturate(top4, carry4, _mm256_add_epi32(_mm256_and_si256(source, top4), _mm256_and_si256(dest, top4)));
    } else {
      const __m256i s = _mm256_sub_epi32(_mm256_or_si256(dest, carry), _mm256_and_si256(source, top4));
      const __m256i c = _mm256_and_si256(_mm256_srli_epi32(s, 4), carry4);
      out = _mm256_and_si256(_mm256_and_si256(s, top4), _mm256_sub_epi32(_mm256_slli_epi32(c, 4), c));
    }
    out = _mm256_and_si256(out, low16);
    if constexpr (Keyed) {
      const __m256i zero = _mm256_and_si256(_mm256_set1_epi32(int32_t(zeros)), laneBits);
      out = _mm256_blendv_epi8(out, dest, _mm256_cmpeq_epi32(zero, laneBits));
    }
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(out, out), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm_shuffle_epi8(_mm256_castsi256_si128(packed), reverse));
    vu = _mm256_add_epi32(vu, su);
    vv = _mm256_add_epi32(vv, sv);
    if constexpr (Shade >= kShadeGouraud) vl = _mm256_add_epi32(vl, sl);
    if constexpr (Shade == kShadeFog) vf = _mm256_add_epi32(vf, sf);
  }
  return d;
}
#endif

#if ZOLTARIC_WIDE_PIXELS
#define ZOLTARIC_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))

// The unlit colours of 32 texels (words) from the palette's 256 in eight
// registers: colours 0-63, 64-127, 128-191, 192-255, chosen by the texel's
// top two bits.
ZOLTARIC_AVX512 inline __m512i UnlitColours(const __m512i* table, __m512i texel) {
  const __m512i c01 = _mm512_permutex2var_epi16(table[0], texel, table[1]);
  const __m512i c23 = _mm512_permutex2var_epi16(table[2], texel, table[3]);
  const __m512i c45 = _mm512_permutex2var_epi16(table[4], texel, table[5]);
  const __m512i c67 = _mm512_permutex2var_epi16(table[6], texel, table[7]);
  const __mmask32 bit6 = _mm512_test_epi16_mask(texel, _mm512_set1_epi16(0x40));
  const __mmask32 bit7 = _mm512_test_epi16_mask(texel, _mm512_set1_epi16(0x80));
  return _mm512_mask_mov_epi16(_mm512_mask_mov_epi16(c01, bit6, c23), bit7, _mm512_mask_mov_epi16(c45, bit6, c67));
}

// Unlit palettised pixels xl to xr - 1, 32 a step left to right; the last
// block writes only the pixels left. Pixel x takes the texel of step
// xr - 1 - x of the run, as in the one-pixel loop that walks the span from
// its right end. The unlit palette's 256 colours lie in eight registers; a
// block's texels come from one load of their texture row where they lie
// within 64 bytes of it (a magnified or gently sloping texture), else from
// two gathers, which read three bytes past a texel: the caller checks that
// those bytes lie in the texture memory too.
template <int Block, bool Keyed>
ZOLTARIC_AVX512 void PalettisedUnlit32(Renderer& r, uint16_t* p, int64_t xl, int64_t xr, Run u, Run v) {
  const Masks m = CurrentMasks(r);
  const uint8_t* const texels = r.spanTexture.texels;
  const uint16_t* const colours = r.spanTexture.palette + r.spanTexture.plainBase;
  __m512i table[8];
  for (int k = 0; k < 8; ++k) table[k] = _mm512_loadu_si512(colours + 32 * k);
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i backU = _mm512_mullo_epi32(lane, _mm512_set1_epi32(-int32_t(u.step)));
  const __m512i backV = _mm512_mullo_epi32(lane, _mm512_set1_epi32(-int32_t(v.step)));
  const __m512i top4 = _mm512_set1_epi32(int32_t(m.top4)), carry4 = _mm512_set1_epi32(int32_t(m.carry4));
  const __m512i carry = _mm512_set1_epi32(int32_t(BlendMasks.carry));
  const __m512i halving = _mm512_set1_epi16(int16_t(m.halving));
  // A texture row's colours (and texels) for up to 64 texels, kept while
  // the blocks' texels stay among them (a magnified texture's span reads
  // few texels): a block's colours are then one permute of its texels'
  // places. The window holds only texels the span reads, from the block's
  // on in the direction the span's texels go.
  const Ends columns = EndsOf(u, xr - xl, true);
  const uint32_t spanLow = uint32_t(columns.low >> 16), spanHigh = uint32_t(columns.high >> 16);
  __m512i windowColours[2] = {_mm512_setzero_si512(), _mm512_setzero_si512()};
  __m512i windowTexels[2] = {windowColours[0], windowColours[0]};
  uint32_t windowRow = ~0u, windowStart = 0, windowEnd = 0;
  for (int64_t x = xl; x < xr; x += 32) {
    const uint32_t count = uint32_t(std::min<int64_t>(32, xr - x));
    const __mmask32 valid = count == 32 ? ~__mmask32(0) : (__mmask32(1) << count) - 1;
    // The run's values at the block's first pixel (lane 0) and last.
    const uint32_t first = uint32_t(xr - 1 - x);
    const uint32_t u0 = u.value + u.step * first, v0 = v.value + v.step * first;
    const uint32_t u1 = u0 - u.step * (count - 1), v1 = v0 - v.step * (count - 1);
    const __m512i uLow = _mm512_add_epi32(_mm512_set1_epi32(int32_t(u0)), backU);
    const __m512i uHigh = _mm512_add_epi32(_mm512_set1_epi32(int32_t(u0 - u.step * 16)), backU);
    const uint32_t c0 = std::min(u0, u1) >> 16, c1 = std::max(u0, u1) >> 16;
    __m512i texel, place = _mm512_setzero_si512();
    bool cachedSource = false;
    const uint32_t row = v0 >> 16;
    const bool oneRow = row == (v1 >> 16) && c1 - c0 < 64;
    const bool kept = oneRow && row == windowRow && c0 >= windowStart && c1 <= windowEnd;
    // A new window where it will serve the next block too.
    if (kept || (oneRow && c1 - c0 < 32)) {
      if (!kept) {
        // Pixels to the right read lower columns when u steps up.
        windowStart = int32_t(u.step) > 0 ? std::max(spanLow, c1 >= 63 ? c1 - 63 : 0) : c0;
        windowEnd = std::min(windowStart + 63, spanHigh);
        windowRow = row;
        const __m512i bytes = _mm512_maskz_loadu_epi8(~__mmask64(0) >> (63 - (windowEnd - windowStart)),
                                                      texels + row * kTextureRowBytes + windowStart);
        windowTexels[0] = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(bytes));
        windowTexels[1] = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(bytes, 1));
        windowColours[0] = UnlitColours(table, windowTexels[0]);
        windowColours[1] = UnlitColours(table, windowTexels[1]);
      }
      const __m512i base = _mm512_set1_epi32(int32_t(windowStart));
      texel = _mm512_inserti64x4(
          _mm512_castsi256_si512(_mm512_cvtepi32_epi16(_mm512_sub_epi32(_mm512_srli_epi32(uLow, 16), base))),
          _mm512_cvtepi32_epi16(_mm512_sub_epi32(_mm512_srli_epi32(uHigh, 16), base)), 1);
      place = texel;
      if constexpr (Keyed) texel = _mm512_permutex2var_epi16(windowTexels[0], place, windowTexels[1]);
      cachedSource = true;
    } else if (oneRow) {
      const uint8_t* at = texels + row * kTextureRowBytes + c0;
      const __m512i window = _mm512_maskz_loadu_epi8(~__mmask64(0) >> (63 - (c1 - c0)), at);
      const __m512i base = _mm512_set1_epi32(int32_t(c0));
      const __m128i low = _mm512_cvtepi32_epi8(_mm512_sub_epi32(_mm512_srli_epi32(uLow, 16), base));
      const __m128i high = _mm512_cvtepi32_epi8(_mm512_sub_epi32(_mm512_srli_epi32(uHigh, 16), base));
      const __m512i index = _mm512_zextsi256_si512(_mm256_inserti128_si256(_mm256_zextsi128_si256(low), high, 1));
      texel = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_permutexvar_epi8(index, window)));
    } else {
      const __m512i vLow = _mm512_add_epi32(_mm512_set1_epi32(int32_t(v0)), backV);
      const __m512i vHigh = _mm512_add_epi32(_mm512_set1_epi32(int32_t(v0 - v.step * 16)), backV);
      const __m512i oLow =
          _mm512_add_epi32(_mm512_slli_epi32(_mm512_srli_epi32(vLow, 16), 11), _mm512_srli_epi32(uLow, 16));
      const __m512i oHigh =
          _mm512_add_epi32(_mm512_slli_epi32(_mm512_srli_epi32(vHigh, 16), 11), _mm512_srli_epi32(uHigh, 16));
      const __m512i gLow = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), __mmask16(valid), oLow, texels, 1);
      const __m512i gHigh =
          _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), __mmask16(valid >> 16), oHigh, texels, 1);
      texel = _mm512_and_si512(
          _mm512_inserti64x4(_mm512_zextsi256_si512(_mm512_cvtepi32_epi16(gLow)), _mm512_cvtepi32_epi16(gHigh), 1),
          _mm512_set1_epi16(0xFF));
    }
    const __m512i source = cachedSource ? _mm512_permutex2var_epi16(windowColours[0], place, windowColours[1])
                                        : UnlitColours(table, texel);
    __mmask32 write = valid;
    if constexpr (Keyed) write &= _mm512_test_epi16_mask(texel, texel);
    __m512i out = source;
    if constexpr (Block != kBlockOpaque) {
      const __m512i dest = _mm512_maskz_loadu_epi16(write, p + x);
      if constexpr (Block == kBlockTranslucent) {
        out = _mm512_add_epi16(source, _mm512_and_si512(_mm512_srli_epi16(dest, 1), halving));
      } else {
        __m256i halves[2];
        for (int h = 0; h < 2; ++h) {
          const __m512i s =
              _mm512_cvtepu16_epi32(h ? _mm512_extracti64x4_epi64(source, 1) : _mm512_castsi512_si256(source));
          const __m512i d =
              _mm512_cvtepu16_epi32(h ? _mm512_extracti64x4_epi64(dest, 1) : _mm512_castsi512_si256(dest));
          __m512i o;
          if constexpr (Block == kBlockAdditive) {
            const __m512i sum = _mm512_add_epi32(_mm512_and_si512(s, top4), _mm512_and_si512(d, top4));
            const __m512i c = _mm512_and_si512(_mm512_srli_epi32(sum, 4), carry4);
            o = _mm512_or_si512(_mm512_and_si512(sum, top4), _mm512_sub_epi32(_mm512_slli_epi32(c, 4), c));
          } else {
            const __m512i difference = _mm512_sub_epi32(_mm512_or_si512(d, carry), _mm512_and_si512(s, top4));
            const __m512i c = _mm512_and_si512(_mm512_srli_epi32(difference, 4), carry4);
            o = _mm512_and_si512(_mm512_and_si512(difference, top4), _mm512_sub_epi32(_mm512_slli_epi32(c, 4), c));
          }
          halves[h] = _mm512_cvtepi32_epi16(o);
        }
        out = _mm512_inserti64x4(_mm512_zextsi256_si512(halves[0]), halves[1], 1);
      }
    }
    _mm512_mask_storeu_epi16(p + x, write, out);
  }
}
#endif

// The level and fog ranges inside which the palettised rows' unchecked
// loops read the entries and ramp steps the checked ones do (the dither
// moves a level by under a half, the fog by under a half step).
inline bool LevelsInside(const Ends& e) { return e.low >= 32768 && e.high + 32767 < (int64_t(32) << 16); }
inline bool PalettisedFogInside(const Ends& e) {
  return e.low - 524288 >= -(int64_t(1) << 20) && e.high + 524272 < (int64_t(17) << 20);
}

// Whether every span of `rows` rows between steppers a and b draws as the
// unchecked loop, its spans at most kRunSlack pixels wide: the bounds
// checked once for the run instead of for each span.
template <class W, int Shade>
bool PalettisedRunInside(const Renderer& r, const EdgeStepper* a, const EdgeStepper* b, int32_t rows) {
  const SpanTexture& t = r.spanTexture;
  if (uint64_t(Shade == kShadeUnlit ? t.plainBase + 255 : 255 * 32 + 31) > t.lastEntry) return false;
  const Ends u = OverRun<W>(a, b, kVertexU, rows);
  if (u.low < kRunSlack || !RunTexelsInside<1>(t, u, OverRun<W>(a, b, kVertexV, rows))) return false;
  if constexpr (Shade >= kShadeGouraud) {
    if (!LevelsInside(OverRun<W>(a, b, kVertexLevel, rows))) return false;
  }
  if constexpr (Shade == kShadeFog) {
    if (!PalettisedFogInside(OverRun<W>(a, b, kVertexFog, rows))) return false;
  }
  return true;
}

// A palettised span; `known`: its run of rows passed PalettisedRunInside.
template <class W, int Block, bool Keyed, int Shade, bool Pairs>
inline void PalettisedSpanIn(Renderer& r, uint8_t* row, EdgeStepper* left, EdgeStepper* right, bool known) {
  const uint32_t xl = uint32_t(left->w[0]) >> 16, xr = uint32_t(right->w[0]) >> 16;
  if (xr > xl) {
    const int64_t n = int64_t(xr) - xl;
    const uint32_t rec = Reciprocal(n);
    const Run u = Interpolate<W>(right, left, kVertexU, rec, false);
    const Run v = Interpolate<W>(right, left, kVertexV, rec, true);
    Run level{0, 0}, fog{0, 0};
    if constexpr (Shade >= kShadeGouraud) level = Interpolate<W>(right, left, kVertexLevel, rec, true);
    if constexpr (Shade == kShadeFog) fog = Interpolate<W>(right, left, kVertexFog, rec, true);
    const SpanTexture& t = r.spanTexture;
    bool inside = known && n <= kRunSlack;
    if (!inside) {
      inside = TexelsInside<1>(t, u, v, n);
      inside = inside && uint64_t(Shade == kShadeUnlit ? t.plainBase + 255 : 255 * 32 + 31) <= t.lastEntry;
      if constexpr (Shade >= kShadeGouraud) inside = inside && LevelsInside(EndsOf(level, n, false));
      if constexpr (Shade == kShadeFog) inside = inside && PalettisedFogInside(EndsOf(fog, n, false));
    }
    uint16_t* p = reinterpret_cast<uint16_t*>(row);
#if ZOLTARIC_WIDE_PIXELS
    if constexpr (Shade == kShadeUnlit) {
      if (inside && n >= 16 && WidePixelsLevel() == kSpanPixelsAvx512 && TexelsInside<1>(t, u, v, n, 3)) {
        PalettisedUnlit32<Block, Keyed>(r, p, xl, xr, u, v);
        AdvanceRow<W>(left);
        AdvanceRow<W>(right);
        return;
      }
    }
    if constexpr (HasWideRun<Block, Keyed, Shade, Pairs>()) {
      if (inside && n >= 16 && UseWidePixels()) {
        uint16_t d = r.ditherWord;
        // Fog rows step the word once before their first pixel.
        if constexpr (Shade == kShadeFog) d = uint16_t(d * 9u);
        if constexpr (Shade >= kShadeGouraud) {
          // The dither moves a level by under a half either way.
          const Ends e = EndsOf(level, n, false);
          const int64_t low = (e.low - 32768) >> 16, high = (e.high + 32767) >> 16;
          if (high - low <= 1) {
            // The levels' range checked above keeps `low` at 30 at most;
            // the bound keeps the read within the texel's 32 entries anyway.
            const uint32_t base = uint32_t(std::min<int64_t>(low, 30));
            r.ditherWord = PalettisedWide<Block, Keyed, Shade, true>(r, p, xl, xr, u, v, level, fog, d, base);
            AdvanceRow<W>(left);
            AdvanceRow<W>(right);
            return;
          }
        }
        r.ditherWord = PalettisedWide<Block, Keyed, Shade>(r, p, xl, xr, u, v, level, fog, d);
        AdvanceRow<W>(left);
        AdvanceRow<W>(right);
        return;
      }
    }
#endif
    r.ditherWord =
        inside ? PalettisedRun<W, Block, Keyed, Shade, Pairs, false>(r, p, xl, xr, u, v, level, fog, r.ditherWord)
               : PalettisedRun<W, Block, Keyed, Shade, Pairs, true>(r, p, xl, xr, u, v, level, fog, r.ditherWord);
  }
  AdvanceRow<W>(left);
  AdvanceRow<W>(right);
}

template <class W, int Block, bool Keyed, int Shade, bool Pairs>
void PalettisedSpan(Renderer& r, uint8_t* row, EdgeStepper* left, EdgeStepper* right) {
  PalettisedSpanIn<W, Block, Keyed, Shade, Pairs>(r, row, left, right, false);
}

// 16-bit rows: written from left to right.
template <class W, int Block, bool Keyed, int Shade, bool Checked, int L = kLayoutAny>
void WideRun(Renderer& r, uint16_t* p, uint32_t xl, uint32_t xr, Run u, Run v, Run cr, Run cg, Run cb, Run fog) {
  const Masks m = CurrentMasks(r);
  const SpanTexture& t = r.spanTexture;
  for (uint32_t x = xl; x < xr; ++x) {
    uint16_t texel16;
    std::memcpy(&texel16, t.texels + TexelOffset<2, Checked>(t, u.value, v.value), 2);
    const uint32_t texel = texel16;
    if (!Keyed || texel != 0) {
      uint32_t source = texel;
      if constexpr (Shade >= kShadeGouraud)
        source += LightIn<L>(m, int32_t(cr.value), int32_t(cg.value), int32_t(cb.value));
      if constexpr (Shade == kShadeFog) source = Fog<Checked>(m, source, (int32_t(fog.value) >> 20) - 1);
      if constexpr (Block == kBlockOpaque) {
        p[x] = uint16_t(source);
      } else {
        p[x] = uint16_t((source >> 1) & m.halvingWide);
      }
    }
    u.value += u.step;
    v.value += v.step;
    if constexpr (Shade >= kShadeGouraud) {
      cr.value += cr.step;
      cg.value += cg.step;
      cb.value += cb.step;
    }
    if constexpr (Shade == kShadeFog) fog.value += fog.step;
  }
}

#if ZOLTARIC_WIDE_PIXELS
// The 16-bit rows with an eight-pixel run: unlit and gouraud, opaque and
// halving, keyed or not (no dither to keep in step).
template <int Block, int Shade>
constexpr bool HasWideTexelRun() {
  return (Shade == kShadeUnlit || Shade == kShadeGouraud) && Block <= kBlockTranslucent;
}

// Pixels xl to xr - 1 (at least eight) left to right in blocks of eight;
// the last block, when the count is not a multiple of eight, lies over the
// span's last eight pixels and draws again those the block before drew, the
// same (keyed rows keep their holes from what lay there before the run,
// read before the first store).
template <int Block, bool Keyed, int Shade>
__attribute__((target("avx2"))) void WideTexelRun(Renderer& r, uint16_t* p, uint32_t xl, uint32_t xr, Run u, Run v,
                                                  Run cr, Run cg, Run cb) {
  const Masks m = CurrentMasks(r);
  const uint8_t* texels = r.spanTexture.texels;
  const uint32_t n = xr - xl, blocks = n / 8, rest = n % 8;
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i vu = Along(u, lane), vv = Along(v, lane), vr = Along(cr, lane), vg = Along(cg, lane), vb = Along(cb, lane);
  const __m256i su = By8(u), sv = By8(v), sr = By8(cr), sg = By8(cg), sb = By8(cb);
  const __m256i channel = _mm256_set1_epi32(0xFF0), halving = _mm256_set1_epi32(int32_t(m.halvingWide));
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  __m128i lastDest = _mm_setzero_si128();
  if (Keyed && rest) lastDest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + xr - 8));
  uint32_t x = xl;
  for (uint32_t b = 0; b < blocks + (rest ? 1 : 0); ++b, x += 8) {
    if (b == blocks) {
      // Pixels n - 8 to n - 1; the first 8 - rest are drawn.
      const uint32_t first = n - 8;
      x = xr - 8;
      vu = Along({u.value + u.step * first, u.step}, lane);
      vv = Along({v.value + v.step * first, v.step}, lane);
      vr = Along({cr.value + cr.step * first, cr.step}, lane);
      vg = Along({cg.value + cg.step * first, cg.step}, lane);
      vb = Along({cb.value + cb.step * first, cb.step}, lane);
    }
    alignas(32) uint32_t offsets[8], words[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets),
                       _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(vv, 16), 11),
                                        _mm256_slli_epi32(_mm256_srli_epi32(vu, 16), 1)));
    for (int k = 0; k < 8; ++k) {
      uint16_t t16;
      std::memcpy(&t16, texels + offsets[k], 2);
      words[k] = t16;
    }
    const __m256i texel = _mm256_load_si256(reinterpret_cast<const __m256i*>(words));
    __m256i source = texel;
    if constexpr (Shade == kShadeGouraud) {
      const __m256i light =
          _mm256_add_epi32(_mm256_add_epi32(ShiftLanes(_mm256_and_si256(_mm256_srli_epi32(vr, 16), channel), m.red),
                                            ShiftLanes(_mm256_and_si256(_mm256_srli_epi32(vg, 16), channel), m.green)),
                           ShiftLanes(_mm256_and_si256(_mm256_srli_epi32(vb, 16), channel), -m.blue));
      source = _mm256_add_epi32(source, light);
    }
    __m256i out = Block == kBlockOpaque ? source : _mm256_and_si256(_mm256_srli_epi32(source, 1), halving);
    out = _mm256_and_si256(out, low16);
    if constexpr (Keyed) {
      const __m256i dest =
          _mm256_cvtepu16_epi32(b == blocks ? lastDest : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)));
      out = _mm256_blendv_epi8(out, dest, _mm256_cmpeq_epi32(texel, _mm256_setzero_si256()));
    }
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(out, out), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm256_castsi256_si128(packed));
    vu = _mm256_add_epi32(vu, su);
    vv = _mm256_add_epi32(vv, sv);
    if constexpr (Shade == kShadeGouraud) {
      vr = _mm256_add_epi32(vr, sr);
      vg = _mm256_add_epi32(vg, sg);
      vb = _mm256_add_epi32(vb, sb);
    }
  }
}
#endif

#if ZOLTARIC_WIDE_PIXELS
// The 16-bit rows' spans of 8 to 15 pixels with an eight-pixel run, on
// AVX-512: every pixel at once in 16 lanes, with no loop (whose exit, at a
// different pixel each row, the processor mispredicts), its texels from one
// gather of the span's lanes only, two bytes past each texel read with it
// (`kSmallSpare`), its stores masked to the span. Shorter spans stay on the
// one-pixel loop, which is faster there (the 15-pixel triangles took 3.37
// -> 3.61 ms with spans from one pixel).
// g++ 12 reports the intrinsics' undefined start values once inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
inline constexpr int64_t kSmallSpare = 2;
ZOLTARIC_AVX512 inline __m512i ShiftLanes16(__m512i v, int32_t count) {
  return _mm512_srl_epi32(_mm512_sll_epi32(v, _mm_cvtsi32_si128(std::max(count, 0))),
                          _mm_cvtsi32_si128(std::max(-count, 0)));
}
// Values of a run at 16 pixels.
ZOLTARIC_AVX512 inline __m512i Along16(const Run& run) {
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm512_add_epi32(_mm512_set1_epi32(int32_t(run.value)),
                          _mm512_mullo_epi32(lane, _mm512_set1_epi32(int32_t(run.step))));
}
template <int L>
ZOLTARIC_AVX512 inline __m512i LightLanes(const Masks& m, __m512i vr, __m512i vg, __m512i vb) {
  const __m512i channel = _mm512_set1_epi32(0xFF0);
  const __m512i r = _mm512_and_si512(_mm512_srli_epi32(vr, 16), channel);
  const __m512i g = _mm512_and_si512(_mm512_srli_epi32(vg, 16), channel);
  const __m512i b = _mm512_and_si512(_mm512_srli_epi32(vb, 16), channel);
  if constexpr (L == kLayoutAny) {
    return _mm512_add_epi32(_mm512_add_epi32(ShiftLanes16(r, m.red), ShiftLanes16(g, m.green)),
                            ShiftLanes16(b, -m.blue));
  } else {
    constexpr int kRed = L == kLayout565 ? 7 : 6, kGreen = L == kLayout565 ? 2 : 1;
    return _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(r, kRed), _mm512_slli_epi32(g, kGreen)),
                            _mm512_srli_epi32(b, 4));
  }
}

template <int Block, bool Keyed, int Shade, int L>
ZOLTARIC_AVX512 void WideTexelSmall(Renderer& r, uint16_t* p, uint32_t n, Run u, Run v, Run cr, Run cg, Run cb) {
  const Masks m = CurrentMasks(r);
  const __mmask16 valid = __mmask16((1u << n) - 1);
  const __m512i offset = _mm512_add_epi32(_mm512_slli_epi32(_mm512_srli_epi32(Along16(v), 16), 11),
                                          _mm512_slli_epi32(_mm512_srli_epi32(Along16(u), 16), 1));
  const __m512i texel =
      _mm512_and_si512(_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), valid, offset, r.spanTexture.texels, 1),
                       _mm512_set1_epi32(0xFFFF));
  __m512i source = texel;
  if constexpr (Shade == kShadeGouraud)
    source = _mm512_add_epi32(source, LightLanes<L>(m, Along16(cr), Along16(cg), Along16(cb)));
  if constexpr (Block != kBlockOpaque)
    source = _mm512_and_si512(_mm512_srli_epi32(source, 1), _mm512_set1_epi32(int32_t(m.halvingWide)));
  __mmask16 write = valid;
  if constexpr (Keyed) write &= _mm512_test_epi32_mask(texel, texel);
  _mm256_mask_storeu_epi16(p, write, _mm512_cvtepi32_epi16(source));
}
#pragma GCC diagnostic pop
#endif

// The 16-bit rows' fog range of the unchecked loop.
inline bool WideFogInside(const Ends& e) { return e.low >= 0 && e.high < (int64_t(17) << 20); }

// Whether every span of `rows` rows between steppers a and b draws as the
// unchecked loop (every word of these rows steps rounded toward zero), and
// the spans of 1 to 15 pixels may read two bytes past each texel.
template <class W, int Shade>
bool WideRunInside(const Renderer& r, const EdgeStepper* a, const EdgeStepper* b, int32_t rows) {
  if (!RunTexelsInside<2>(r.spanTexture, OverRun<W>(a, b, kVertexU, rows), OverRun<W>(a, b, kVertexV, rows),
                          kSmallSpare))
    return false;
  if constexpr (Shade == kShadeFog) return WideFogInside(OverRun<W>(a, b, kVertexFog, rows));
  return true;
}

// A 16-bit span; `known`: its run of rows passed WideRunInside.
template <class W, int Block, bool Keyed, int Shade>
inline void WideSpanIn(Renderer& r, uint8_t* row, EdgeStepper* left, EdgeStepper* right, bool known) {
  const uint32_t xl = uint32_t(left->w[0]) >> 16, xr = uint32_t(right->w[0]) >> 16;
  if (xr > xl) {
    const int64_t n = int64_t(xr) - xl;
    const uint32_t rec = Reciprocal(n);
    const Run u = Interpolate<W>(left, right, kVertexU, rec, true);
    const Run v = Interpolate<W>(left, right, kVertexV, rec, true);
    Run cr{0, 0}, cg{0, 0}, cb{0, 0}, fog{0, 0};
    if constexpr (Shade >= kShadeGouraud) {
      cr = Interpolate<W>(left, right, kVertexRed, rec, true);
      cg = Interpolate<W>(left, right, kVertexGreen, rec, true);
      cb = Interpolate<W>(left, right, kVertexBlue, rec, true);
    }
    if constexpr (Shade == kShadeFog) fog = Interpolate<W>(left, right, kVertexFog, rec, true);
    bool inside = known;
    if (!inside) {
      inside = TexelsInside<2>(r.spanTexture, u, v, n);
      if constexpr (Shade == kShadeFog) inside = inside && WideFogInside(EndsOf(fog, n, false));
    }
    uint16_t* p = reinterpret_cast<uint16_t*>(row);
#if ZOLTARIC_WIDE_PIXELS
    if constexpr (HasWideTexelRun<Block, Shade>()) {
      if (inside && n >= 16 && UseWidePixels()) {
        WideTexelRun<Block, Keyed, Shade>(r, p, xl, xr, u, v, cr, cg, cb);
        AdvanceRow<W>(left);
        AdvanceRow<W>(right);
        return;
      }
      // The gather's offsets are signed.
      if (inside && n >= 8 && n < 16 && WidePixelsLevel() == kSpanPixelsAvx512 &&
          r.spanTexture.lastOffset < 0x7FFFFFF0u && (known || TexelsInside<2>(r.spanTexture, u, v, n, kSmallSpare))) {
        const int layout = Shade >= kShadeGouraud ? LayoutOf(r) : kLayoutAny;
        if (layout == kLayout565) {
          WideTexelSmall<Block, Keyed, Shade, kLayout565>(r, p + xl, uint32_t(n), u, v, cr, cg, cb);
        } else if (layout == kLayout555) {
          WideTexelSmall<Block, Keyed, Shade, kLayout555>(r, p + xl, uint32_t(n), u, v, cr, cg, cb);
        } else {
          WideTexelSmall<Block, Keyed, Shade, kLayoutAny>(r, p + xl, uint32_t(n), u, v, cr, cg, cb);
        }
        AdvanceRow<W>(left);
        AdvanceRow<W>(right);
        return;
      }
    }
#endif
    if (inside) {
      // Lit rows run with the layout's shifts as constants.
      const int layout = Shade >= kShadeGouraud ? LayoutOf(r) : kLayoutAny;
      if (layout == kLayout565) {
        WideRun<W, Block, Keyed, Shade, false, kLayout565>(r, p, xl, xr, u, v, cr, cg, cb, fog);
      } else if (layout == kLayout555) {
        WideRun<W, Block, Keyed, Shade, false, kLayout555>(r, p, xl, xr, u, v, cr, cg, cb, fog);
      } else {
        WideRun<W, Block, Keyed, Shade, false>(r, p, xl, xr, u, v, cr, cg, cb, fog);
      }
    } else {
      WideRun<W, Block, Keyed, Shade, true>(r, p, xl, xr, u, v, cr, cg, cb, fog);
    }
  }
  AdvanceRow<W>(left);
  AdvanceRow<W>(right);
}

template <class W, int Block, bool Keyed, int Shade>
void WideSpan(Renderer& r, uint8_t* row, EdgeStepper* left, EdgeStepper* right) {
  WideSpanIn<W, Block, Keyed, Shade>(r, row, left, right, false);
}

// A row's spans over several rows, the span's body inlined in the loop: a
// small polygon's spans are mostly set-up, which a call each would double.
template <SpanFunction Span>
__attribute__((flatten)) void SpanRows(Renderer& r, uint8_t* row, int32_t pitch, int32_t rows, EdgeStepper* a,
                                       EdgeStepper* b) {
  for (int32_t k = 0; k < rows; ++k, row += pitch) {
    const bool aLeft = a->w[0] < b->w[0];
    Span(r, row, aLeft ? a : b, aLeft ? b : a);
  }
}

#if ZOLTARIC_WIDE_PIXELS
// The same loop built for AVX2, so that the eight-pixel runs and their
// constants are inlined into it with the span (the one-pixel loops too,
// the same integer arithmetic). The fogged palettised rows (a landscape's
// cells) and the 16-bit rows gain by it; the other palettised rows measured
// slower (small gouraud triangles), and keep the plain loop.
template <SpanFunction Span>
__attribute__((flatten, target("avx2"))) void SpanRowsAvx2(Renderer& r, uint8_t* row, int32_t pitch, int32_t rows,
                                                           EdgeStepper* a, EdgeStepper* b) {
  for (int32_t k = 0; k < rows; ++k, row += pitch) {
    const bool aLeft = a->w[0] < b->w[0];
    Span(r, row, aLeft ? a : b, aLeft ? b : a);
  }
}
#endif

template <SpanFunction Span>
void SpanRowsWide(Renderer& r, uint8_t* row, int32_t pitch, int32_t rows, EdgeStepper* a, EdgeStepper* b) {
#if ZOLTARIC_WIDE_PIXELS
  if (UseWidePixels()) return SpanRowsAvx2<Span>(r, row, pitch, rows, a, b);
#endif
  SpanRows<Span>(r, row, pitch, rows, a, b);
}

// The textured rows' loops check the texel, level and fog bounds once for
// all the rows between two edge changes (a small polygon's spans spent
// about a tenth of their time checking them each): where every value of
// the edges over those rows lies inside them, so does every span's.
using KnownSpanFunction = void (*)(Renderer& r, uint8_t* row, EdgeStepper* left, EdgeStepper* right, bool known);
using RunInsideFunction = bool (*)(const Renderer& r, const EdgeStepper* a, const EdgeStepper* b, int32_t rows);

template <KnownSpanFunction Span, RunInsideFunction Inside>
inline void RunOfRows(Renderer& r, uint8_t* row, int32_t pitch, int32_t rows, EdgeStepper* a, EdgeStepper* b) {
  const bool known = Inside(r, a, b, rows);
  for (int32_t k = 0; k < rows; ++k, row += pitch) {
    const bool aLeft = a->w[0] < b->w[0];
    Span(r, row, aLeft ? a : b, aLeft ? b : a, known);
  }
}

template <KnownSpanFunction Span, RunInsideFunction Inside>
__attribute__((flatten)) void TexturedRows(Renderer& r, uint8_t* row, int32_t pitch, int32_t rows, EdgeStepper* a,
                                           EdgeStepper* b) {
  RunOfRows<Span, Inside>(r, row, pitch, rows, a, b);
}

#if ZOLTARIC_WIDE_PIXELS
template <KnownSpanFunction Span, RunInsideFunction Inside>
__attribute__((flatten, target("avx2"))) void TexturedRowsAvx2(Renderer& r, uint8_t* row, int32_t pitch, int32_t rows,
                                                               EdgeStepper* a, EdgeStepper* b) {
  RunOfRows<Span, Inside>(r, row, pitch, rows, a, b);
}
#endif

template <KnownSpanFunction Span, RunInsideFunction Inside>
void TexturedRowsWide(Renderer& r, uint8_t* row, int32_t pitch, int32_t rows, EdgeStepper* a, EdgeStepper* b) {
#if ZOLTARIC_WIDE_PIXELS
  if (UseWidePixels()) return TexturedRowsAvx2<Span, Inside>(r, row, pitch, rows, a, b);
#endif
  TexturedRows<Span, Inside>(r, row, pitch, rows, a, b);
}

#if ZOLTARIC_WIDE_PIXELS
// The 16-bit rows' loop built for AVX-512 too, so that their small spans'
// 16-lane runs are inlined into it.
template <KnownSpanFunction Span, RunInsideFunction Inside>
__attribute__((flatten)) ZOLTARIC_AVX512 void TexturedRowsAvx512(Renderer& r, uint8_t* row, int32_t pitch, int32_t rows,
                                                                 EdgeStepper* a, EdgeStepper* b) {
  RunOfRows<Span, Inside>(r, row, pitch, rows, a, b);
}
#endif

template <KnownSpanFunction Span, RunInsideFunction Inside>
void TexturedRowsWidest(Renderer& r, uint8_t* row, int32_t pitch, int32_t rows, EdgeStepper* a, EdgeStepper* b) {
#if ZOLTARIC_WIDE_PIXELS
  if (WidePixelsLevel() == kSpanPixelsAvx512) return TexturedRowsAvx512<Span, Inside>(r, row, pitch, rows, a, b);
#endif
  TexturedRowsWide<Span, Inside>(r, row, pitch, rows, a, b);
}

#if ZOLTARIC_WIDE_PIXELS
// An edge's set-up for the steppers of three words or more, every word at
// once: the vertex words in stepper order, and their steps from 64-bit
// products (the difference times the reciprocal as the difference of the
// two products, each exact), as in EdgeKindOps.
template <class W>
struct WideEdgeLanes {
  static constexpr std::array<int32_t, 8> Lanes(int which) {
    std::array<int32_t, 8> a{};
    for (int i = 0; i < W::kCount; ++i) {
      const int word = W::kWord[i];
      a[i] = which == 0 ? (word < 8 ? word : 7) : which == 1 ? -int32_t(word == 8) : -int32_t(EdgeWordAdjusted(word));
    }
    return a;
  }
  // Lane i takes vertex word Index[i] (word 8 from the words 1 to 8).
  static constexpr std::array<int32_t, 8> kIndex = Lanes(0), kLast = Lanes(1), kAdjusted = Lanes(2);
};

// A vertex's words in the stepper's order, eight lanes.
template <class W>
__attribute__((target("avx2"))) inline __m256i EdgeLaneWords(const ScanVertex* v) {
  using L = WideEdgeLanes<W>;
  const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L::kIndex.data()));
  const __m256i low = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v->w)), index);
  if constexpr (W::Index(kVertexFog) < 0) {
    return low;
  } else {
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L::kLast.data()));
    const __m256i high = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v->w + 1)),
                                                     _mm256_set1_epi32(7));
    return _mm256_blendv_epi8(low, high, last);
  }
}

template <class W>
__attribute__((target("avx2"))) void SetupEdgeWide(EdgeStepper* s, const ScanVertex* from, const ScanVertex* to) {
  const int64_t dy = int64_t(to->w[kVertexY]) - from->w[kVertexY];
  if (dy < 0) return;
  using L = WideEdgeLanes<W>;
  const __m256i f = EdgeLaneWords<W>(from), t = EdgeLaneWords<W>(to);
  const __m256i r = _mm256_set1_epi64x(int64_t(Reciprocal(dy)));
  const __m256i even = _mm256_sub_epi64(_mm256_mul_epi32(t, r), _mm256_mul_epi32(f, r));
  const __m256i odd =
      _mm256_sub_epi64(_mm256_mul_epi32(_mm256_srli_epi64(t, 32), r), _mm256_mul_epi32(_mm256_srli_epi64(f, 32), r));
  __m256i step =
      _mm256_blend_epi32(_mm256_srli_epi64(even, 31), _mm256_slli_epi64(_mm256_srli_epi64(odd, 31), 32), 0xAA);
  const __m256i adjusted = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(L::kAdjusted.data()));
  step = _mm256_sub_epi32(step, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), step), adjusted));
  // The values' spare lanes are overwritten by the steps.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(s->w), f);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(s->w + W::kCount), step);
}
#endif

template <class W>
void SetupEdge(EdgeStepper* s, const ScanVertex* from, const ScanVertex* to) {
#if ZOLTARIC_WIDE_PIXELS
  if constexpr (W::kCount >= 3) {
    if (UseWidePixels()) return SetupEdgeWide<W>(s, from, to);
  }
#endif
  EdgeKindOps<W>::SetupEdge(s, from, to);
}

template <class W, SpanFunction Span, SpanRowsFunction Rows>
constexpr SpanRow RowWith() {
  const EdgeOperations& e = EdgeKindOps<W>::kOperations;
  return {Span, SetupEdge<W>, e.ClipEdgeX, e.ClampVertexX, e.AdvanceEdge, e.EdgeToVertex, Rows};
}
template <class W, SpanFunction Span>
constexpr SpanRow Row() {
  return RowWith<W, Span, SpanRows<Span>>();
}

template <int Half, int Index>
constexpr SpanRow MakeRow() {
  constexpr int block = Index / 12, kind = (Index / 4) % 3, requested = Index % 4;
  // Additive and subtractive drawing has no fogged rows: shade 3 holds shade 2.
  constexpr int shade = requested == kShadeFog && block >= kBlockAdditive ? kShadeGouraud : requested;
  if constexpr (kind == kTextureNone) {
    if constexpr (shade <= kShadeFlat)
      return Row<PlainWords, FlatSpan<block>>();
    else if constexpr (shade == kShadeGouraud)
      return Row<ColourWords, GouraudSpan<ColourWords>>();
    else
      return Row<ColourFogWords, GouraudSpan<ColourFogWords>>();
  } else {
    constexpr bool keyed = kind == kTextureKeyed;
    using W = std::conditional_t<shade <= kShadeFlat, TextureWords,
                                 std::conditional_t<shade == kShadeGouraud, TextureColourWords, TextureColourFogWords>>;
    if constexpr (Half == 0) {
      constexpr bool pairs = block == kBlockTranslucent && !keyed && shade == kShadeGouraud;
      constexpr SpanFunction span = PalettisedSpan<W, block, keyed, shade, pairs>;
      constexpr KnownSpanFunction known = PalettisedSpanIn<W, block, keyed, shade, pairs>;
      constexpr RunInsideFunction inside = PalettisedRunInside<W, shade>;
      if constexpr (shade == kShadeFog && HasWideRun<block, keyed, shade, pairs>())
        return RowWith<W, span, TexturedRowsWide<known, inside>>();
      else
        return RowWith<W, span, TexturedRows<known, inside>>();
    } else {
      // 16-bit texels have no flat lighting.
      constexpr auto wideShade = shade == kShadeFlat ? kShadeUnlit : shade;
      constexpr SpanFunction span = WideSpan<W, block, keyed, wideShade>;
      constexpr KnownSpanFunction known = WideSpanIn<W, block, keyed, wideShade>;
      return RowWith<W, span, TexturedRowsWidest<known, WideRunInside<W, wideShade>>>();
    }
  }
}

template <int Half, int... Indexes>
constexpr std::array<SpanRow, kSpanRowsPerHalf> MakeHalf(std::integer_sequence<int, Indexes...>) {
  return {MakeRow<Half, Indexes>()...};
}

constinit const std::array<SpanRow, kSpanRowsPerHalf> kPalettised =
    MakeHalf<0>(std::make_integer_sequence<int, kSpanRowsPerHalf>{});
constinit const std::array<SpanRow, kSpanRowsPerHalf> kWide =
    MakeHalf<1>(std::make_integer_sequence<int, kSpanRowsPerHalf>{});

}  // namespace

constinit const SpanRow* const SpanTablePalettised = kPalettised.data();
constinit const SpanRow* const SpanTable16Bit = kWide.data();
constinit SpanHalves SpanTablesInUse{kPalettised.data(), kWide.data()};

bool Span_WidePixelsSupported() { return WidePixelsSupported() != kSpanPixelsBaseline; }
bool Span_WidePixels() { return UseWidePixels(); }
void Span_SetWidePixels(bool on) { Span_SetPixelRuns(on ? WidePixelsSupported() : kSpanPixelsBaseline); }
int Span_PixelRunsSupported() { return WidePixelsSupported(); }
int Span_PixelRuns() { return WidePixelsLevel(); }
void Span_SetPixelRuns(int level) {
  WidePixels.store(std::clamp(level, int(kSpanPixelsBaseline), WidePixelsSupported()), std::memory_order_relaxed);
}

uint32_t Span_SatAdd(uint32_t x, uint32_t y) {
  const Masks m{BlendMasks.top4, BlendMasks.carryShifted4, 0, 0, 0, 0, 0};
  return SatAdd(m, x, y);
}
uint32_t Span_SatSub(uint32_t x, uint32_t y) {
  const Masks m{BlendMasks.top4, BlendMasks.carryShifted4, 0, 0, 0, 0, 0};
  return SatSub(m, x, y);
}

bool SpanTexture_Resolve(SpanTexture* out, const GraphicRecord& graphic, const TextureEntry& texture) {
  const uint64_t size = TextureMemory.size;
  const bool wide = texture.flags & kTexture16Bit;
  const uint32_t bytes = wide ? 2 : 1;
  if (!TextureMemory.base || uint64_t(texture.texels) + bytes > size) return false;
  if (wide && ((texture.texels & 1) || (reinterpret_cast<uintptr_t>(TextureMemory.base) & 1))) return false;
  out->texels = TextureMemory.base + texture.texels;
  uint64_t last = size - texture.texels - bytes;
  if (wide) last &= ~uint64_t(1);
  out->lastOffset = uint32_t(std::min<uint64_t>(last, 0xFFFFFFFFu));
  out->maxRow = uint32_t(std::min<uint64_t>(last / kTextureRowBytes, 0xFFFFFu));
  out->palette = nullptr;
  out->lastEntry = 0;
  out->plainBase = (texture.flags & kTexturePaletteOffset) ? uint32_t(texture.paletteOffset) * 32 : 0;
  if (!wide) {
    // The palette lies in the record's block, as far as the loader checked.
    const uint8_t* palette = graphic.Palette(texture);
    if (!palette || (reinterpret_cast<uintptr_t>(palette) & 1)) return false;
    out->palette = reinterpret_cast<const uint16_t*>(palette);
    out->lastEntry = GraphicRecord::PaletteEntries(texture) - 1;
  }
  return true;
}
