// The sample set's workers: Creature 40, a worker (type 12) of side 2 that
// researches, works, runs from danger and comes to the player; Creature 41,
// a posted worker (type 13) of the same make, which a level gives its post
// (key 24); their Shape 247 in overlay 48, a small two-legged creature with
// a head and a pack, and Shape 248, the same creature tumbling, which a
// dying worker shows. Creature 42, a lander (type 35) that travels between
// the landing sites, on Shape 246, with its heavy engine's hum, SoundFX 64.
#pragma once

#include <vector>

#include "DataBuilder.h"
#include "SampleSounds.h"

namespace databuilder {

inline constexpr uint16_t kSampleWorkerTemplate = 40, kSamplePostedWorkerTemplate = 41, kSampleLanderTemplate = 42;
// Puts them at their ids, which must be free.
void AddSampleWorkerTemplates(std::vector<ObjectTemplateData>& templates);

inline constexpr int16_t kSampleLanderShape = 246, kSampleWorkerShape = 247, kSampleWorkerDyingShape = 248;
std::vector<Bytes> SampleWorkerShapes();
std::vector<Range> SampleWorkerShapeRanges(uint16_t firstIndex);
// The shapes' radii, their scales: a dying worker hops by it; a lander lands
// within a quarter of it. Coming in to land, a lander hangs where its slowed
// push meets the air's drag, some 200 short of its landing point: a quarter
// of its scale must reach past that, or it never comes down.
inline constexpr int16_t kSampleWorkerScale = 60, kSampleLanderScale = 900;

// The heavy lander's engine: a second of a low throbbing hum that loops.
inline constexpr int16_t kSampleLanderEngineSound = 64;
std::vector<SampleSound> SampleWorkerSounds();

}  // namespace databuilder
