// The sample set's head-up display, status screen, radar and map records:
// the radar's three tables and colours, the frame of the status screen and
// the map preview, the five forms' health icons, the weapons' models, the
// map picture of each level, the map's tint and the display's texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DataBuilder.h"
#include "GraphicSet.h"

namespace databuilder {

// The radar's half width and height in pixels (Table record 0's data words).
inline constexpr uint16_t kSampleRadarHalfWidth = 40, kSampleRadarHalfHeight = 40;
// Table records 0, 1 and 2 of the kit: four sub-sample offsets (a, b) for
// every pixel of the top-left quadrant, its coverage bytes, and one tint
// byte for every pixel of the whole rectangle. Each record's head holds the
// number of its data words (u32 at 0) and the byte length of its data (u32
// at 4); block 0 holds the data words (hw, hh), block 1 the data, block 2 is
// empty. A pixel rho from the centre shows the ground 65536 x asin(rho / hw)
// / 2 pi away, as the blips place what lies there.
std::vector<TableRecord> SampleRadarTables();

// The kit's radar colours: 15 the halving mask, 60 the second noise colour,
// 86 to 97 the sides', 98 to 113 the scanner's tints and 117 to 121 the
// water's and the four land kinds' base colours.
inline constexpr uint16_t kSampleHalvingMaskColour = 15, kSampleRadarNoiseColour = 60;
inline constexpr uint16_t kSampleSideColour = 86, kSampleRadarTintColour = 98, kSampleRadarBaseColour = 117;
void AddSampleRadarColours(std::vector<std::array<uint16_t, 2>>& colours);

// Shade 59, the map picture's tint.
inline constexpr uint16_t kSampleMapTintShade = 59;
void AddSampleHudShades(std::vector<uint32_t>& shades);

// Graphic 670, the quarter of the frame the status screen, the map page and
// the map preview turn about a centre (its outer corner at the texture's
// (w, 0), the centre at (0, h)); 685 to 689 the forms' health icons (684 +
// form); both of the kit, 8-bit through the given grey palette's lit levels
// (the icons) or a palette of their own (the frame).
inline constexpr uint16_t kSampleStatusFrameGraphic = 670, kSampleFormIconGraphic = 684;
inline constexpr uint16_t kSampleStatusFrameSize = 128;
void AddSampleStatusGraphics(GraphicSet& graphics, const GraphicFile& file, int32_t greyPalette);

// Graphic 1463 of a level's overlay: its map picture, 254 x 254 texels for
// the whole 65536 x 65536 world (x to the right, z up), rendered from the
// level's Map section (as MapSection writes it), 8-bit through a palette of
// its own in 32 lit levels, so the map's tint lights it. 254 is the most a
// 256 x 256 texture page of the 3D device holds with the texture's border:
// a larger picture stops the hardware renderer where it draws the map.
inline constexpr uint16_t kSampleMapPictureGraphic = 1463, kSampleMapPictureSize = 254;
void AddSampleMapPicture(GraphicSet& graphics, const GraphicFile& file, const Bytes& mapSection);

// Shapes 64 and 172 to 186 of overlay 48: the weapons' models the head-up
// display turns in its slots and carousel, indexed like its graphic table
// (guns 0 to 7, ordnance 8 to 15).
inline constexpr std::array<int16_t, 16> kSampleWeaponShapes = {175, 173, 172, 174, 178, 177, 176, 64,
                                                                180, 179, 182, 183, 185, 184, 181, 186};
// The models in record order (64 first, then 172 to 186), and their ranges
// from record `first` of overlay 48's shapes.
std::vector<Bytes> SampleWeaponShapes();
std::vector<Range> SampleWeaponShapeRanges(uint16_t first);

// The display's kit texts: the warnings, the target lines and the class
// game's name of weapon 2.
std::vector<std::pair<int16_t, std::string>> SampleHudTexts();

}  // namespace databuilder
