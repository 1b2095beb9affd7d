// The sample set's tow and hold: the trailer a vehicle with item 54 hooks
// on its cable (Creature 39, Shape 74), the thud of a vehicle's collision
// (SoundFX 29), the flash an immune vehicle's first-person view shows
// (Shade 39), the message of a full hold (Text 366) and level 22's trailer
// on the lake's near shore.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DataBuilder.h"
#include "SampleSounds.h"

namespace databuilder {

// Creature 39: a physics body (type 59) drawn, stepped, collidable and a
// live target (list word 0x127), mass 250 (the vehicle's is 400), sturdy
// against knocks; Shape 74 in the kit, after the race's.
inline constexpr uint16_t kSampleTrailerTemplate = 39;
inline constexpr uint16_t kSampleTrailerMass = 250;
inline constexpr int16_t kSampleTrailerShape = 74;
// The templates must reach 39.
void AddSampleTowTemplates(std::vector<ObjectTemplateData>& templates);
// The trailer's bed, sides, wheels and tow bar about its centre, the rolling
// body's radius (its scale) below it; one collision sphere.
std::vector<Bytes> SampleTowShapes();

// SoundFX 29: a dull thud.
inline constexpr int16_t kSampleThudSound = 29;
std::vector<SampleSound> SampleTowSounds();

// Shade 39: the pale blue-white of an immune vehicle's flash (Shade 40 is the
// orange of a hit's).
inline constexpr int16_t kSampleImmuneFlashShade = 39;
void AddSampleTowShades(std::vector<uint32_t>& shades);

// Text 366, the kit's: the hold is full.
std::vector<std::pair<int16_t, std::string>> SampleTowTexts();

// Level 22's trailer: on the lake's beach where it lies nearest the first
// start point, asleep as placed bodies are until the cable's first pull.
inline constexpr int16_t kSampleTrailerX = 11200, kSampleTrailerZ = 11200;
std::vector<LevelObject> SampleTowLevelObjects();

}  // namespace databuilder
