// The span fillers' AVX-512 runs: the unlit palettised rows 32 pixels a
// step, and the 16-bit rows' spans of 8 to 15 pixels in one 16-lane block.
// Its definitions have internal linkage: SpanTable.cpp alone includes it,
// so that every row's loop is built, and inlined, in one place.
#pragma once

#include "kit/Windows/Graph2D/SpanPixels.h"

#if ZOLTARIC_WIDE_PIXELS
namespace {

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

}  // namespace
#endif
