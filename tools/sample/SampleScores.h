// The sample set's score overlay of network sessions: the team names
// (Texts 60 to 73, 56 + team after the ball game's 58 and 59), the fallback
// lines of the death, kill and self-kill lists (Texts 90 to 92), the score
// table's no-team header (Text 138), the team and player colours (Shades 43
// to 54: 37 + team, 38 + player) and the strip across the top of the view
// (Graphic 560), all in the kit's overlay.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "GraphicSet.h"

namespace databuilder {

std::vector<std::pair<int16_t, std::string>> SampleScoreTexts();
void AddSampleScoreShades(std::vector<uint32_t>& shades);

// A dark blue band, lighter at its two edges, drawn translucent.
inline constexpr uint16_t kSampleScoreStripGraphic = 560;
void AddSampleScoreStrip(GraphicSet& graphics, const GraphicFile& file);

}  // namespace databuilder
