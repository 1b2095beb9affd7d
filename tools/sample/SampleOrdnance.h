// The sample set's ordnance and loose bodies: their Creature templates and
// shapes, and level 24, the ordnance yard on level 22's ground where each
// of them lies out, reached from the saved game "ORDNANCE" and the cheat
// level select.
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

// The templates are Creature records:
//   24 the barrage's shell (type 26, flag 0x40: the ground sets it off);
//   46 the proxy a carried or dying body is drawn through (66);
//   56 a fade (22), 57 a flash (22), 58 a splasher (65): children of bursts;
//   119 weapon 8's grenade and 129 weapon 7's dropped shot: fuse shells
//   (26, flag 0x01) with three after-bursts;
//   131 the furniture trigger (75);
//   132 to 136 one shell for each of the flags 0x01, 0x02, 0x04 (fire: it
//   shrugs off fire up to 500), 0x08 and 0x20, and 43 the one of flag 0x40
//   (137 is the hover turret's wreck); 138 a sticky shell
//   (27), 139 a flat proximity shell of range 1500 (38), 140 the charge
//   (29); 141 the crate (20), 68 the barrel (59), 143 the fuse bomb (82),
//   144 the drum (57), 145 the lamp to carry (73); 146 the lamp (19, its
//   model hidden), 147 the oriented lamp (54), 148 the flare (44), 149 the
//   emitter (86); 150 the block zone (74); 151 the dispenser (23) of two,
//   its wreck Shape 70.
inline constexpr uint16_t kSampleFurnitureTriggerTemplate = 131;
// The fire shell (flag bit 2); Creature 134 is the floating body the
// player-area spawner keeps round the vehicle.
inline constexpr uint16_t kSampleFireShellTemplate = 111, kSampleFloatingBodyTemplate = 134;
inline constexpr uint16_t kSampleDispenserTemplate = 151;
// The shell the ground sets off (flag 0x40).
inline constexpr uint16_t kSampleGroundShellTemplate = 43;
// The barrel; Creature 142 is the script actors' template (SampleSequence.h).
inline constexpr uint16_t kSampleBarrelTemplate = 68;
inline constexpr uint16_t kSampleCreatureCount = 152;
// Puts them into the list (grown to kSampleCreatureCount with the given
// empty template).
void AddSampleOrdnanceTemplates(std::vector<ObjectTemplateData>& templates, const ObjectTemplateData& none);

// Shapes 60 to 70: shell, fuse bomb, lamp, carried lamp, flare (at 78), charge
// (at 79), flash, fade, dispenser, barrel and the dispenser's wreck; each collides
// with a sphere.
inline constexpr int16_t kSampleOrdnanceFirstShape = 60;
// The last of them: the wreck a dispenser, or a hover turret, leaves.
inline constexpr int16_t kSampleWreckShape = 70;
// The flare's shape, fifth of them, sits at 78, after the strikes': Shape
// 64 is a weapon's model in the levels' overlay. The charge's, the sixth,
// sits at 79: Shape 65 is the anti-air emplacement's there.
inline constexpr int16_t kSampleFlareShape = 78, kSampleChargeShape = 79;
std::vector<Bytes> SampleOrdnanceShapes();

inline constexpr int32_t kSampleOrdnanceLevel = 24;
inline constexpr const char* kSampleOrdnanceLevelName = "Ordnance Yard";
// Level 24's objects on level 22's ground ahead of its first start point:
// crates high above the ground, a rolling barrel of side 2 passing a flat
// proximity shell of side 18, a fuse bomb, a drum, lamps (one showing its
// model), a lamp to carry, a flare, an emitter, a block zone and a
// dispenser holding two.
std::vector<LevelObject> SampleOrdnanceLevelObjects();

}  // namespace databuilder
