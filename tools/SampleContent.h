// The sample set's visible and audible content.
#pragma once

#include "DataBuilder.h"

namespace databuilder {

struct SampleGraphics {
  std::vector<GraphicData> records;  // 0: grass; then the glyphs
  std::vector<std::vector<uint16_t>> palettes;
  std::vector<PixelSpan> spans;
  FontData font;  // its glyph table names the records above
  uint32_t textureMemorySize = 0;
};

// The glyph images of DejaVu Sans for a text height of pixelHeight.
SampleGraphics MakeSampleGraphics(int pixelHeight);
// The head-up gauges' images at their record numbers (empty records fill
// the numbers between): 233 the bar shadow, 554 the bar, 555 the marker
// stroke, 678 the quarter of a large panel, 683 its centre, 684 a small
// panel. 8-bit texels of palette 0 below the glyphs.
void AddSampleHudGraphics(SampleGraphics& graphics);
std::vector<int16_t> MakeSampleSound();
// The icon as 8-bit RGB rows, kSampleIconSize pixels square.
inline constexpr uint32_t kSampleIconSize = 64;
std::vector<uint8_t> MakeSampleIcon(const SampleGraphics& graphics);

}  // namespace databuilder
