// The sample set's hunter flyer and turret creature, in overlay 48 with the
// other creatures' records:
//  - Creature 66, the hunter flyer (type 61), side 18: Shape 302, a dart
//    with a gun pod under each wing, the pods' muzzles its two weapon
//    mounts (kind-2 points 0 and 1). Dying it leaves Creature 55.
//  - Creature 67, the turret creature (type 36), side 18, over the herd
//    part: Shape 303, a tracked hull whose turret turns by attribute 1 and
//    whose gun pitches by attribute 4 (negative upwards), the wheels of each track turning by attributes 5
//    and 6, the hatch on the turret its kind-11 deploy point. Once the
//    target comes close it lets out a hostile herd creature (Creature 34),
//    thrown high, and shows Shape 304, the same hull with the hatch open.
//  A dying turret throws out Creature 58 four times: the sample set's
//  fading splash (the vehicle's).
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

inline constexpr uint16_t kSampleHunterFlyerTemplate = 66, kSampleTurretTemplate = 67;
inline constexpr int16_t kSampleHunterFlyerShape = 302, kSampleTurretShape = 303, kSampleTurretOpenShape = 304;

// Puts them at their ids, which must be free.
void AddSampleFlyerTemplates(std::vector<ObjectTemplateData>& templates);

std::vector<Bytes> SampleFlyerShapes();
std::vector<Range> SampleFlyerShapeRanges(uint16_t firstIndex);

}  // namespace databuilder
