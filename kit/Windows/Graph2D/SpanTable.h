// The span table: for each texel format (the half), blend block, texture
// kind and shade kind, the row whose span operation fills one horizontal run
// of the 16-bit frame buffer between two edge steppers, with the edge
// operations of the matching stepper kind.
#pragma once

#include <cstdint>

#include "kit/Windows/Graph2D/ScanConvert.h"

inline constexpr int kSpanRowsPerHalf = 48;
// Row index within a half.
constexpr int SpanRowIndex(int block, int textureKind, int shadeKind) {
  return block * 12 + textureKind * 4 + shadeKind;
}
enum SpanBlock : int { kBlockOpaque = 0, kBlockTranslucent = 1, kBlockAdditive = 2, kBlockSubtractive = 3 };
enum SpanTextureKind : int { kTextureNone = 0, kTexturePlain = 1, kTextureKeyed = 2 };
enum SpanShade : int { kShadeUnlit = 0, kShadeFlat = 1, kShadeGouraud = 2, kShadeFog = 3 };

// The palettised half (8-bit texels) and the 16-bit half.
extern const SpanRow* const SpanTablePalettised;
extern const SpanRow* const SpanTable16Bit;

// The halves the primitives draw with: the two above, unless a tool puts
// rows of its own in their place that wrap them (a benchmark counting the
// pixels it draws). Read once per primitive.
struct SpanHalves {
  const SpanRow* palettised;
  const SpanRow* wide;
};
extern SpanHalves SpanTablesInUse;

// The current texture as the fillers read it, resolved and bounded once per
// primitive: every texel read stays inside the texture memory, every palette
// read inside the colours its Graphic record's block holds.
struct SpanTexture {
  const uint8_t* texels;    // texel (0, 0)
  uint32_t maxRow;          // last row whose start lies inside the memory
  uint32_t lastOffset;      // last texel byte offset (from texels) that can be read whole
  const uint16_t* palette;  // palettised textures: the table of pre-lit colours
  uint32_t lastEntry;       // its last entry inside the block
  uint32_t plainBase;       // first entry of the unlit palette (shade 0)
};

// Resolves an entry of a Graphic record: its texels against the texture
// memory, its palette in the record's block; false when it cannot be drawn
// (texels outside the memory, no palette for 8-bit texels, or misaligned).
struct GraphicRecord;
struct TextureEntry;
bool SpanTexture_Resolve(SpanTexture* out, const GraphicRecord& graphic, const TextureEntry& texture);

// The fillers' wide runs, which draw the same bytes as the one-pixel loops:
// eight-pixel runs (AVX2), and beside them 32-pixel runs of the unlit
// palettised rows and 16-lane blocks of the 16-bit rows' spans of 8 to 15
// pixels (AVX-512). Whether the processor has them, whether they
// are in use (the widest the processor has, chosen on first use), and a
// switch to compare them (on: the widest; a level: at most that one).
enum SpanPixelRuns : int { kSpanPixelsBaseline = 0, kSpanPixelsAvx2 = 1, kSpanPixelsAvx512 = 2 };
bool Span_WidePixelsSupported();
bool Span_WidePixels();
void Span_SetWidePixels(bool on);
int Span_PixelRunsSupported();
int Span_PixelRuns();
void Span_SetPixelRuns(int level);

// The pixel arithmetic of the fillers, on the current BlendMasks.
uint32_t Span_SatAdd(uint32_t x, uint32_t y);
uint32_t Span_SatSub(uint32_t x, uint32_t y);
