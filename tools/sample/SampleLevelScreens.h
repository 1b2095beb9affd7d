// The sample set's records for the level screens: the briefing before a
// level, the results and credits after it and the map page. The kit's
// texts for all three; overlay 48's briefing emblem, the buggy the credits
// swing and the menus' third colour; and level 19, "Far Shore", the
// campaign's last level, whose briefing uses every kind of step.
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

// Shape 98 of overlay 48: the briefing's emblem; Shape 691: the buggy seen
// from behind, which the credits swing; Shade 6: the menus' third colour,
// which the briefing's lines pulse towards.
inline constexpr int16_t kSampleBuggyBehindShape = 691;
inline constexpr int16_t kSampleMenuThirdShade = 6;
Bytes SampleBuggyBehindShape();

// Level 19, "Far Shore" (overlay 29): level 22's ground, untimed, three
// deaths allowed, a few bodies and the exit gate 800 ahead of its start,
// which leads to level 1, the campaign's end. Its overlay's texts: its
// four orders (Texts 896 to 899, the briefing's closing lines and the map
// page's help) and its briefing lines.
inline constexpr int32_t kSampleFarShoreLevel = 19;
inline constexpr int16_t kSampleOrdersText = 896;
inline constexpr int16_t kSampleFarShoreFirstLine = 880;
const TextList& SampleFarShoreTextList();
// The level record, its briefing with it.
LevelData SampleFarShoreLevel(const LevelData& ground);
std::vector<BriefingStep> SampleFarShoreBriefing();

}  // namespace databuilder
