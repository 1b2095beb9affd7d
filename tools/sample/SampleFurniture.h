// The sample set's furniture: its colours, shapes, kinds, sounds and its
// pieces on level 22's ground.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

// Colour records 149 to 159 (past the levels' overlay's own 132 to 148):
// bark, leaves, dry leaves, rock, drum, straw, roof, fence wood, crate wood,
// soot, ash.
inline constexpr uint16_t kFurnitureFirstColour = 149;
inline constexpr uint16_t kFurnitureColourEnd = 160;
void AddSampleFurnitureColours(std::vector<std::array<uint16_t, 2>>& colours);

// Shapes of boxes: the vertices are the boxes' corners (in singles), the six
// axis normals light them; each stage is the boxes drawn for one value of
// channel 1 (damage x 16384), skipped for the others, or all when there is
// one stage. Collision: one sphere per given centre. Emitters are points of
// their kind (7 unless given).
struct ShapeBox {
  int16_t x0, y0, z0, x1, y1, z1;
  uint16_t colour;
};
struct ShapeSphere {
  int16_t x, y, z;
  uint16_t radius;
};
struct ShapeEmitter {
  int16_t x, y, z;
  uint16_t smoke;  // the point's second argument: 1 smoke, 2 dust, 3 sparks
  uint16_t kind = 7;
};
struct ShapeStage {
  std::vector<ShapeBox> boxes;
  std::vector<ShapeEmitter> emitters;
};
Bytes BoxShape(const std::vector<ShapeStage>& stages, const std::vector<ShapeSphere>& spheres, int32_t radius);
// A box centred on the vertical axis, from y0 to y1.
ShapeBox CentredBox(int16_t hx, int16_t y0, int16_t y1, int16_t hz, uint16_t colour);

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
// a fence line, crates and three wrecks; and a hut by the way ahead of level
// 22's first start point: on it, in the line of fire, or, for level 22
// itself, beside it, so that the way ahead stays clear.
void AddSampleFurniture(MapData& map, bool hutOnTheWay = true);
// Where the fence line starts: the level's furniture trigger stands there.
inline constexpr uint32_t kSampleFenceI = 16, kSampleFenceJ = 34;

}  // namespace databuilder
