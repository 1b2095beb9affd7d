// The sample set's visible and audible content.
#pragma once

#include "DataBuilder.h"
#include "GraphicSet.h"

namespace databuilder {

// The grey ramp the sample's 8-bit images show through, a table of
// kSampleGreyColours colours in 32 light levels each and then plain.
inline constexpr uint16_t kSampleGreyColours = 256;
std::vector<uint16_t> SampleGreyPalette();
// A palette of up to 256 5-5-5 colours in 32 light levels each (entry
// colour x 32 + level, level 31 the colour itself), then the plain colours:
// for 8-bit pictures that the software renderer's lit quads fade.
std::vector<uint16_t> SampleLitPalette(const std::vector<uint16_t>& colours);
// The glyphs' palette: texels 0 to kSampleGlyphLevels - 1 are coverage (0
// the colour key); each has a shade set of 32 lit colours (entry texel x 32
// + light level, level 31 its own grey), then the plain greys from entry
// 32 x kSampleGlyphLevels, which glyph records reach with flag bit 2.
inline constexpr uint16_t kSampleGlyphLevels = 8;
// Pen units per pixel of the sample font.
inline constexpr uint32_t kSampleFontScale = 400;
std::vector<uint16_t> SampleGlyphPalette();
// A glyph record of the file through the glyphs' palette.
GraphicData SampleGlyphRecord(int32_t palette);
// Graphic 1190 of the file: a 64 x 64 16-bit grass texture, the icon's
// ground.
inline constexpr uint16_t kSampleGrassGraphic = 1190;
void AddSampleGrass(GraphicSet& graphics, const GraphicFile& file);
// The glyph images of DejaVu Sans for a text height of pixelHeight, as
// graphics firstGlyph and on of the file through the glyphs' palette, their
// coverage in kSampleGlyphLevels steps; the font names them.
FontData AddSampleFont(GraphicSet& graphics, const GraphicFile& file, int32_t palette, int pixelHeight,
                       uint16_t firstGlyph);
// The head-up gauges' images: 233 the bar shadow, 683 a large panel's
// centre, 684 a small panel; 8-bit texels through the file's palette.
void AddSampleHudGraphics(GraphicSet& graphics, const GraphicFile& file, int32_t palette);
// Graphic 678, the corner of a panel's frame, through a palette of its own
// that it adds to the file: four mirrored quads stretch it over the four
// quarters of a panel (the menu panel's frame, a large gauge's back), its
// texel (0, 0) on the panel's outer corner. A rounded rim runs along its top
// and left edges; the rest halves what lies beneath (translucent, keyed
// outside the rounded corner), so the frozen view shows dimmed through it.
inline constexpr uint16_t kSamplePanelFrameSize = 128;
void AddSamplePanelFrame(GraphicSet& graphics, const GraphicFile& file);
// The flash frames 554 to 559: two full frames (also the gauges' bar, 554,
// and marker stroke, 555), then four additive ones, each dimmer.
void AddSampleFlashFrames(GraphicSet& graphics, const GraphicFile& file, int32_t palette);
std::vector<int16_t> MakeSampleSound();
// The icon as 8-bit RGB rows, kSampleIconSize pixels square: the grass under
// a glyph (its coverage texels as the font's).
inline constexpr uint32_t kSampleIconSize = 64;
std::vector<uint8_t> MakeSampleIcon(const TexelImage& grass, const TexelImage& glyph);

}  // namespace databuilder
