// The sample set's item station menu: its kit Texts (the menu's entries,
// headers and messages, the weapons' names its allocation lines and the
// HUD show, the names of level 22's station's products) and the kit Shades
// its lines, prices, bars and gauges are drawn in.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "GraphicSet.h"

namespace databuilder {

// Texts 323, 324-339, 758-785 but 772 (the player's), and items 2, 17 and
// 18's names and descriptions (380, 492, 420 and the Text after each).
std::vector<std::pair<int16_t, std::string>> SampleStationMenuTexts();

// Shades 5 (a product that cannot be bought), 8 (the stock bars' back), 33
// (the build gauge), 34-36 (the three resources' bars) and 41 (the second
// resource's price).
void AddSampleStationMenuShades(std::vector<uint32_t>& shades);

// The gauges' bar (Graphic 561 of the file): one 8-bit texel through the
// grey palette's ramp of lit levels, white at the brightest, so that a lit
// quad of it takes the light it is drawn with (its brightness on the
// software renderer, its colour on the 3D device).
inline constexpr uint16_t kSampleStationGaugeGraphic = 561;
void AddSampleStationGaugeGraphic(GraphicSet& graphics, const GraphicFile& file, int32_t greyPalette);

}  // namespace databuilder
