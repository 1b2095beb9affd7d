// The sample set's levels beyond its first: level 18, where level 22's back
// action leads, on level 22's ground with objects of its own and no time
// limit, and the attract mode's levels, each a copy of 18's records under
// its own number.
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

// Level 18 and the attract levels 2, 3, 4, 6, 8, 9, 14, 15, 17 and 23.
inline constexpr int32_t kSampleAttractLevels[10] = {2, 3, 4, 6, 8, 9, 14, 15, 17, 23};
inline constexpr int32_t kSampleReturnLevel = 18;
// Their overlays (level + 10), 18's first.
std::vector<int8_t> SampleLevelOverlays();
// Their files, each with its name, the given map section and its level.
void AddSampleLevels(std::vector<SampleFile>& files, const Bytes& mapSection, int16_t musicTrack);

}  // namespace databuilder
