// The sample set's ball game sounds and lines: SoundFX 51 (a match starts),
// 52 and 53 (a goal of one and of two points for the listener's team), 54
// and 55 (the ball back in play, team 1 or team 2 ahead), and Texts 127 to
// 129, the goal lines with the scorer's name.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SampleSounds.h"

namespace databuilder {

std::vector<SampleSound> SampleBallSounds();
std::vector<std::pair<int16_t, std::string>> SampleBallTexts();

}  // namespace databuilder
