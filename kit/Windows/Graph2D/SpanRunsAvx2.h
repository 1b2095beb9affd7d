// The span fillers' AVX2 runs: eight pixels a step, with the same integer
// arithmetic as the one-pixel loops, so both draw the same bytes; and the
// edges' set-up, every word at once.
// Its definitions have internal linkage: SpanTable.cpp alone includes it,
// so that every row's loop is built, and inlined, in one place.
#pragma once

#include <array>
#include <cstring>

#include "kit/Windows/Graph2D/SpanPixels.h"

#if ZOLTARIC_WIDE_PIXELS
namespace {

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

}  // namespace
#endif
