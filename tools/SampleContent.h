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
std::vector<int16_t> MakeSampleSound();

}  // namespace databuilder
