// The sample set's item station: Creature 15, the kind-0 station (type 15,
// capacity 0, so it counts as full and builds at once), its Shape 157 in
// overlay 48 (a hall with a dock pad before it, the pad's kind-6 dock point,
// two kind-7 chimney points, the lift raised by channel 6 and the lamp lit
// while channel 7 is not 0), SoundFX 28 (at work), 48 (a product handed
// over) and 75 (idle), and level 22's station with its three products.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DataBuilder.h"
#include "SampleFurniture.h"
#include "SampleSounds.h"
#include "ShapeAssembler.h"

namespace databuilder {

// Helpers of the machines' shapes, whose parts move by their channels: the
// source slot of vertex v; a box's eight corners as vertices (the first's
// index returned, the others after it, x fastest, then y, then z); its five
// faces (no bottom) lit by the axis normals, which AxisNormals made first;
// a box's corners moved between two other boxes' by a channel (0 the
// first, 65535 the second).
inline uint16_t ShapeSlot(uint16_t v) { return static_cast<uint16_t>(2 * v); }
uint16_t ShapeBoxCorners(ShapeAssembler& a, const ShapeBox& b);
void ShapeLitBox(ShapeAssembler& a, uint16_t first, uint16_t colour);
void ShapeLerpBox(ShapeAssembler& a, uint16_t moving, uint16_t from, uint16_t to, uint16_t channel);
// Jumps of any length: to the label whatever the values, and to the label
// unless the value equals the constant.
void ShapeJumpAlways(ShapeAssembler& a, const std::string& label);
void ShapeUnlessEqual(ShapeAssembler& a, uint16_t value, uint16_t constant, const std::string& label);

inline constexpr uint16_t kSampleStationTemplate = 15;
// Puts it at its id, which must be free.
void AddSampleStationTemplate(std::vector<ObjectTemplateData>& templates);

inline constexpr int16_t kSampleStationShape = 157;
Bytes SampleStationShape();

// Level 22's station, turned so that its dock pad looks along +x: at (-1500,
// 0), behind the first start, its dock point at (-1120, 0), off every way
// ahead, so that a vehicle driving from the start passes it; a vehicle backs
// straight onto its pad.
inline constexpr int16_t kSampleStationX = -1500, kSampleStationZ = 0, kSampleStationDockReach = 380;
inline constexpr int16_t kSampleStationTurn = static_cast<int16_t>(0xC000);
LevelObject SampleStationLevelObject();

std::vector<SampleSound> SampleStationSounds();

}  // namespace databuilder
