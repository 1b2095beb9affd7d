#include "SampleScores.h"

namespace databuilder {

std::vector<std::pair<int16_t, std::string>> SampleScoreTexts() {
  return {
      {60, "Green"},
      {61, "Yellow"},
      {62, "White"},
      {63, "Black"},
      {64, "Orange"},
      {65, "Purple"},
      {66, "Cyan"},
      {67, "Pink"},
      {68, "Silver"},
      {69, "Gold"},
      {70, "Lime"},
      {71, "Navy"},
      {72, "Brown"},
      {73, "Grey"},
      {90, "@1 met a sorry end"},
      {91, "@2 wrecked @1"},
      {92, "@1 took their own vehicle apart"},
      {138, "No team"},
  };
}

void AddSampleScoreShades(std::vector<uint32_t>& shades) {
  // R, G, B, spare: twelve colours far enough apart to tell the rows by.
  constexpr uint32_t colours[12] = {0x005ADC3Cu, 0x00FF7850u, 0x00DC50E6u, 0x00E6DC46u, 0x0046E6F0u, 0x003C46F0u,
                                    0x00F05A96u, 0x003CF0AAu, 0x00BE96FFu, 0x00FFBE78u, 0x004682BEu, 0x00D2C8C8u};
  for (uint32_t i = 0; i < 12; ++i) shades.at(43 + i) = colours[i];
}

void AddSampleScoreStrip(GraphicSet& graphics, const GraphicFile& file) {
  // Translucent texels add to half the colour beneath, so no channel passes
  // half intensity; the colours sit at entry 0 and again at entry 256, where
  // the 3D renderer reads them.
  enum : uint8_t { kBand = 1, kEdge = 2 };
  std::vector<uint16_t> palette(264, 0);
  const auto rgb = [](uint16_t r, uint16_t g, uint16_t b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); };
  for (const size_t plain : {0, 256}) {
    palette[plain + kBand] = rgb(1, 2, 6);
    palette[plain + kEdge] = rgb(4, 6, 12);
  }
  const int32_t own = graphics.AddPalette(file, palette);
  constexpr uint16_t kTranslucent = 0x0008;
  // By hand, below every other image of the memory: the layout of those
  // loaded with it stays as it was.
  graphics.AddAt(
      file, kSampleScoreStripGraphic, PalettedRecord(own, kTranslucent),
      TexelImage::Paletted(8, 8, [](int, int y) { return y == 0 || y == 7 ? uint8_t{kEdge} : uint8_t{kBand}; }),
      2048 - 8, 400);
}

}  // namespace databuilder
