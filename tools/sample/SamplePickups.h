// The sample set's pickups and spawners: the pickup (Creature 9, type 14;
// its kind picks its shape) and the kind-131 pickup (10), the pickup
// spawner (28, type 53), the barrage (29, type 43, throwing the landed
// Creature 24) and the wave spawner (30, type 60, in its hut with a door,
// Shape 287 of SampleExits.h); the shapes of pickup kinds 4 (Shape 168) and
// 16, 15, 14 (249 to 251) in the levels' shared overlay 48. Level 22 has
// six pickups on the way from its first start to the station and a pickup
// spawner beside it; level 18 a barrage and a wave spawner away from its
// start.
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

inline constexpr uint16_t kSamplePickupTemplate = 9, kSamplePickup131Template = 10, kSamplePickupSpawnerTemplate = 28,
                          kSampleBarrageTemplate = 29, kSampleWaveSpawnerTemplate = 30;
// Puts them at their ids, which must be free.
void AddSamplePickupTemplates(std::vector<ObjectTemplateData>& templates);

inline constexpr int16_t kSampleCratePickupShape = 168, kSampleResourcePickupShape = 249;
// Shape 168, then 249, 250 and 251.
std::vector<Bytes> SamplePickupShapes();

// Level 22's: kinds 14, 15 (three), 16 and 4 along z = 0 ahead of the first
// start, and the spawner of kind 14 (three, 2 s apart) off the line.
std::vector<LevelObject> SamplePickupLevelObjects();

// Level 18's barrage (falling, 5 s active, 10 s pause, radius 1500) and
// wave spawner, whose one wave copies the object of level index `body`
// (kept 1 to 3 alive), appended to the level's objects.
void AddSampleRidgeSpawners(LevelData& level, uint32_t body);

}  // namespace databuilder
