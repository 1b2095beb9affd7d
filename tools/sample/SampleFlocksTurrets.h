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

#include <array>
#include <cstdint>
#include <vector>

#include "DataBuilder.h"
#include "SampleFurniture.h"
#include "SampleSounds.h"
#include "ShapeAssembler.h"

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

// A jointed part of a model: a child frame at its hub (given in the
// parent's frame), turned by the yaw and pitch value words; its boxes and
// its parts' hubs are given about the hub. A part with a muzzle reports the
// muzzle, in its frame, as a point of the kind (2 a weapon mount, whose
// index is mount).
struct Part {
  int16_t hub[3] = {0, 0, 0};
  uint16_t yaw = 0, pitch = 0;
  std::vector<ShapeBox> boxes;
  std::vector<Part> parts;
  bool hasMuzzle = false;
  int16_t muzzle[3] = {0, 0, 0};
  uint16_t muzzleKind = 2;
  uint16_t mount = 0;
};
// A shape of one jointed part at the origin: a collision sphere of the
// radius about the centre given; the value words computed first (the
// prelude's (opcode, destination, source) triples) so that the parts'
// angles may read them.
Bytes JointedShape(const Part& root, int32_t radius, int16_t sphereY, uint16_t sphereRadius,
                   const std::vector<std::array<uint16_t, 3>>& prelude);
// As above with a prelude of (opcode, destination, a, b): destination = a
// op b, for values scaled or offset by a constant.
struct ShapeStep {
  uint16_t op, dest, a, b;
};
Bytes JointedShapeSteps(const Part& root, int32_t radius, int16_t sphereY, uint16_t sphereRadius,
                        const std::vector<ShapeStep>& prelude);
std::vector<SampleSound> SampleFlockTurretSounds();

}  // namespace databuilder
