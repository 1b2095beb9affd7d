// The sample set's texts of the player in a level: its notices, item
// messages, hints and the network games' lines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace databuilder {

std::vector<std::pair<int16_t, std::string>> SamplePlayerTexts();

}  // namespace databuilder
