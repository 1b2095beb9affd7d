// The sample set's furniture: its colours, shapes, kinds, sounds and its
// pieces on level 22's ground.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

// Colour records 120 to 130: bark, leaves, dry leaves, rock, drum, straw,
// roof, fence wood, crate wood, soot, ash.
inline constexpr uint16_t kFurnitureFirstColour = 120;
inline constexpr uint16_t kFurnitureColourEnd = 131;
void AddSampleFurnitureColours(std::vector<std::array<uint16_t, 2>>& colours);

// Shape records from kFurnitureFirstShape on: tree, rock, drum, hut, fence,
// crate, wreck, rubble, scorched wreck. Each draws its damage stage (channel
// 1) where its kind has stages, collides with spheres, and the hut smokes
// from an emitter point (kind 7) once damaged.
inline constexpr int16_t kFurnitureFirstShape = 3;
std::vector<Bytes> SampleFurnitureShapes();

// The attract mode's wanderer, the shape the camera follows over a level: a
// small drone of boxes in the furniture's colours, after the furniture's.
inline constexpr int16_t kSampleWandererShape = kFurnitureFirstShape + 9;
Bytes SampleWandererShape();

// The kinds: 1 tree (Break), 2 rock (Remove), 3 fuel drum (Explode), 4 hut
// (Burn), 5 fence (reaction 14, Chain), 6 crate (Drop), 253 wreck, 254
// rubble, 255 scorched wreck.
enum SampleFurnitureKind : uint8_t {
  kSampleTree = 1,
  kSampleRock = 2,
  kSampleDrum = 3,
  kSampleHut = 4,
  kSampleFence = 5,
  kSampleCrate = 6,
  kSampleWreck = 253,
  kSampleRubble = 254,
  kSampleScorched = 255,
};
Bytes SampleFurnitureKinds();

// SoundFX records 6 (crack), 11 (crash) and 12 (burst).
SoundRecord SampleCrack();
SoundRecord SampleCrash();
SoundRecord SampleBurst();

// Puts the pieces on the map's dry ground, all on even vertices (they count
// in coarse cells too): groves of trees, rocks, fuel drums, a hamlet of huts,
// a fence line, crates and three wrecks.
void AddSampleFurniture(MapData& map);
// Where the fence line starts: the level's furniture trigger stands there.
inline constexpr uint32_t kSampleFenceI = 16, kSampleFenceJ = 34;

}  // namespace databuilder
