// The sample set's flyers and turrets: Creature 60, a bird (type 34) of side
// 18 that flocks, escorts, swoops on the player and flees low; Creature 61,
// a hover turret (77); 62, a glow turret (79), which a level pairs into a
// gate (key 19); 63, a bob turret (80), rising from water; 64, a blast
// emplacement (11) and 65 its anti-air kind; 137, the wreck a hover turret
// leaves at its weak point (a settling body, type 20, that falls to the
// ground and stays). Their Shapes 297 to 301 and
// 65 (the graphic that makes a blast creature anti-air) in overlay 48,
// after them in its records: the turrets' guns turn on joints the creatures give as attributes, and each gun's tip
// is the kind-2 point the shots leave from. SoundFX 40 is the hover
// turret's death.
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"
#include "SampleSounds.h"

namespace databuilder {

inline constexpr uint16_t kSampleBirdTemplate = 60, kSampleHoverTemplate = 61, kSampleGlowTemplate = 62,
                          kSampleBobTemplate = 63, kSampleBlastTemplate = 64, kSampleAntiAirTemplate = 65,
                          kSampleHoverWreckTemplate = 137;
// Puts them at their ids, which must be free.
void AddSampleFlockTurretTemplates(std::vector<ObjectTemplateData>& templates);

// The bird; the hover, glow and bob turrets; the blast emplacement. A hover
// turret's body turns by attributes 3 (yaw) and 2 (pitch), its gun on the
// body by attributes 5 and 1, both read negated; the emplacement's turret
// turns by attribute 1 (yaw), its barrel by 3 (pitch); so does the anti-air
// kind's.
inline constexpr int16_t kSampleBirdShape = 297, kSampleHoverShape = 298, kSampleGlowShape = 299, kSampleBobShape = 300,
                         kSampleBlastShape = 301, kSampleAntiAirShape = 65;
std::vector<Bytes> SampleFlockTurretShapes();
std::vector<Range> SampleFlockTurretShapeRanges(uint16_t firstIndex);

inline constexpr int16_t kSampleHoverDeathSound = 40;
std::vector<SampleSound> SampleFlockTurretSounds();

}  // namespace databuilder
