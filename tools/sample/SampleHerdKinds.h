// The sample set's other herd kinds: the wild herd (Creature 33, side 0)
// that a worker tames, the hostile herd (Creature 34, side 18) that dies in
// stages with bursts and two marked drops (Creature 84, the side-18 drop),
// the legged creatures of rig kinds 0 to 4 (Creatures 106 to 109 and 117)
// and the swaying one (Creature 118); their Shapes 290 to 295 in overlay
// 48, whose legs the creatures' rigs place; and SoundFX 24 (a footstep), 47
// (the groan of a dying herd creature) and 66 (its cry).
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"
#include "SampleSounds.h"

namespace databuilder {

inline constexpr uint16_t kSampleWildHerdTemplate = 33, kSampleHostileHerdTemplate = 34, kSampleSide18Drop = 84;
// Rig kind k's creature: 106 + k for kinds 0 to 3, 117 for kind 4.
inline constexpr uint16_t kSampleLeggedTemplates[5] = {106, 107, 108, 109, 117};
inline constexpr uint16_t kSampleSwayingTemplate = 118;
// The wild herd's impacts (damage kind 1) hurt only past this.
inline constexpr uint16_t kSampleHerdKnockThreshold = 300;
// Puts them at their ids, which must be free.
void AddSampleHerdKindTemplates(std::vector<ObjectTemplateData>& templates);

// Rig kind k's shape is 290 + k; the swaying creature's 295. Each leg's
// joints are object points (kinds 0 foot, 1 knee, 5 ankle, the leg in the
// high byte) over the model's hip, knee, ankle and rest-foot points; the
// swaying creature's head and tail swing with attributes 1 and 2.
inline constexpr int16_t kSampleLeggedFirstShape = 290, kSampleSwayingShape = 295;
std::vector<Bytes> SampleHerdKindShapes();
std::vector<Range> SampleHerdKindShapeRanges(uint16_t firstIndex);
// Their scale: the rest feet lie 0.45 of it below the centre, where the
// ground's spring holds the body.
inline constexpr int16_t kSampleLeggedScale = 200;

inline constexpr int16_t kSampleFootstepSound = 24, kSampleGroanSound = 47, kSampleDyingCrySound = 66;
std::vector<SampleSound> SampleHerdKindSounds();

}  // namespace databuilder
