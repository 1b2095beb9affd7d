// The campaign's levels of their own ground, each where a form of the
// vehicle is needed: 7, "The Narrows", a channel of deep water the
// hovercraft crosses; 12, "High Pass", a basin walled in by a ridge that
// only the helijet flies over; 11, "Low Marsh", a wide stretch of water the
// skimmer crosses. Each starts at (0, 0) heading along +x, its resources'
// pickups on the way to a station that sells the level's form, and its exit
// gate on the far side. The campaign: 22, 18, 7, 12, 11, 19, then the
// credits.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "DataBuilder.h"
#include "SampleSet.h"

namespace databuilder {

inline constexpr int32_t kSampleNarrowsLevel = 7, kSampleHighPassLevel = 12, kSampleMarshLevel = 11;
inline constexpr int32_t kSampleCampaignFormLevels[3] = {kSampleNarrowsLevel, kSampleHighPassLevel, kSampleMarshLevel};

// A ground of 512 x 512 vertices from heights in height bytes (vertex i
// along x, j along z, each 128 apart), its water at the given height byte:
// corner types by height and slope (0 sand, 1 grass, 2 rock, 3 snow) and
// the shade lit from the sun high over -x and -z.
MapData SampleHeightMap(const std::function<double(int, int)>& height, int waterByte);

// The level's ground.
MapData SampleCampaignMap(int32_t level);

// Adds the three levels' files, each with its name, start points, ground
// and level record.
void AddSampleCampaignLevels(std::vector<SampleFile>& files, int16_t musicTrack);

}  // namespace databuilder
