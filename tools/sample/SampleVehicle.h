// The sample set's player vehicle: its shape in five forms, its template
// (Creature 0) and its splash (Creature 59), the sounds and texts of its
// forms, and the two faces of the race course's marker bars.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DataBuilder.h"
#include "GraphicSet.h"
#include "SampleSounds.h"

namespace databuilder {

// Shape 117 of overlay 48, drawn per form by channel 1 (0 and 1 the buggy,
// 2 the truck, 3 the hovercraft, 4 the helijet, 5 the skimmer; beyond 5
// nothing), grown from its centre by channel 2 (0 a point, 65535 whole).
// The buggy's and truck's wheels roll by channel 3 and the front ones steer
// by half of channel 4; the helijet's rotor and the hovercraft's fan turn
// by channel 3; channel 8 lights the wheeled forms' rear lamp (0x1000 dim
// red, 0x8001 white, else dark). Each form's two weapon mounts are its
// kind-2 points 0 and 1; the wheeled forms' rear wheels are kind-3 dust
// points of reach kSampleVehicleDustReach. Three spheres along the hull
// are its collision program.
inline constexpr int16_t kSampleVehicleShape = 117;
inline constexpr uint16_t kSampleVehicleDustReach = 200;
// The template's scale: the driving's heights and speeds count in it.
inline constexpr uint32_t kSampleVehicleScale = 182;
Bytes SampleVehicleShape();

// Overlay 48's colours for it, after the level's own: from this id on.
inline constexpr uint16_t kSampleVehicleFirstColour = 140;
std::vector<std::array<uint16_t, 2>> SampleVehicleColours();

// Creature 0, the player vehicle (type 2, Shape 117): 12000 hit points, mass
// 400, side code 3, every damage kind but impacts taken twelvefold; its mobile part unarmed
// (the vehicle keeps its own weapons), awareness 2500, no noises.
inline constexpr uint16_t kSampleVehicleHitPoints = 12000;
ObjectTemplateData SampleVehicleTemplate();
// Creature 59, the splash the vehicle leaves crossing the water surface: a
// fading splasher as Creature 58 is. The templates must reach 59.
inline constexpr uint16_t kSampleSplashTemplate = 59;
void AddSampleSplashTemplate(std::vector<ObjectTemplateData>& templates);

// SoundFX 16 to 23, 25, 46, 68 and 69: the helijet's engine (16), its
// start (17) and stop (18), the splash (19), the wheeled engine (20), the
// skid (21), the weapon display's end (22), the change of form (23), the
// dash (25), the skimmer's engine (46), bubbles (68) and the hovercraft's
// engine (69). The engines and the skid loop seamlessly.
std::vector<SampleSound> SampleVehicleSounds();

// Texts 340 and 362: the forms a level turns back into the buggy.
std::vector<std::pair<int16_t, std::string>> SampleVehicleTexts();

// Graphic records 1 and 6 of the file: the marker bars' faces seen against
// the course (red, barred) and along it (green, with rising chevrons).
void AddSampleRaceBarGraphics(GraphicSet& graphics, const GraphicFile& file);

}  // namespace databuilder
