// The span tables: each row's loop over a run of rows (built again for
// AVX2 and AVX-512, so that the wide runs inline into it), its edges'
// set-up, and the two halves' rows. Every decision that can be made per
// polygon (texel format, blend, colour key, shade) is a template parameter,
// so each row's inner loop holds only its own arithmetic; the span fillers
// themselves are in SpanFillers.h, their runs in SpanRunsAvx2.h and
// SpanRunsAvx512.h, their shared arithmetic in SpanPixels.h.
#include "kit/Windows/Graph2D/SpanTable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <type_traits>
#include <utility>

#include "kit/Windows/Graph2D/EdgeStep.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/RendererSlots.h"
#include "kit/Windows/Graph2D/SpanFillers.h"
#include "kit/Windows/Graph2D/SpanPixels.h"
#include "kit/Windows/Graph2D/SpanRunsAvx2.h"

namespace {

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
