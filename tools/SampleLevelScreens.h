// The sample set's records for the level screens: the briefing before a
// level, the results and credits after it and the map page. The kit's
// texts for all three.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DataBuilder.h"
#include "SampleMenus.h"

namespace databuilder {

// The kit's texts of the three screens (the language files): the intro's
// panel menu and caption, the results' lines, grades and ranks, the save
// line, the credits' rows and the map page's title and legend. Text 816 is
// a format with one "%s", the player's name.
std::vector<std::pair<int16_t, std::string>> SampleLevelScreenTexts();

// Texts 811 to 852 as the credits' rows: the ones shown as headings.
bool SampleCreditsHeading(int16_t text);

}  // namespace databuilder
