// The span fillers: for each row kind, the one-pixel loop and the choice,
// span by span, of the run that draws it (unchecked where the texels and
// levels lie inside their bounds, eight or more pixels a step where the
// processor has them).
// Its definitions have internal linkage: SpanTable.cpp alone includes it,
// so that every row's loop is built, and inlined, in one place.
#pragma once

#include <algorithm>
#include <cstring>

#include "kit/Windows/Graph2D/SpanPixels.h"
#include "kit/Windows/Graph2D/SpanRunsAvx2.h"
#include "kit/Windows/Graph2D/SpanRunsAvx512.h"

namespace {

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

}  // namespace
