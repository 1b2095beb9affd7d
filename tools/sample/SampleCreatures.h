// The sample set's herd creatures: the grazer (Creature 20) and the hunter
// (Creature 31), both herd creatures (type 8) of side 18; their Shape 288 in
// overlay 48 (four legs, the coat picked by attribute 9) and the body once
// dead, Shape 289; the kit's Colours 122 to 127 (the coats, the pale muzzle
// and belly, the hooves and horns); SoundFX 7 and 8 (two calls), 13 (the
// cry of an attack) and 15 (the death cry); the level record properties the
// creatures take; and level 22's herd in the meadow between the crates and
// the fence line, with the hunter beyond.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "DataBuilder.h"
#include "SampleSounds.h"

namespace databuilder {

// Creature 20 grazes: unarmed, it runs from what hurts it; Creature 31
// hunts: weapon set 4 on two mounts. Both keep to the Parts' template (the
// mobile and herd parts to offset 115).
inline constexpr uint16_t kSampleGrazerTemplate = 20, kSampleHunterTemplate = 31;
// Puts them at their ids, which must be free.
void AddSampleCreatureTemplates(std::vector<ObjectTemplateData>& templates);

// The living creature (its weapon mounts, kind-2 points 0 and 1, at its
// head) and the dead one on its side. Attribute 9, the variation bits,
// picks the coat: 3 chestnut, 7 dun, 15 dark brown, any other fawn.
inline constexpr int16_t kSampleHerdShape = 288, kSampleHerdDeadShape = 289;
std::vector<Bytes> SampleCreatureShapes();
std::vector<Range> SampleCreatureShapeRanges(uint16_t firstIndex);
// The shape's model radius, its scale: the body stands 0.45 of it above
// its feet, where the ground's spring holds it.
inline constexpr int16_t kSampleHerdScale = 200;

// The kit's Colours 122 to 127: fawn, chestnut, dun, dark brown, the pale
// muzzle and belly, the hooves and horns.
inline constexpr uint16_t kSampleCreatureFirstColour = 122, kSampleCreatureColourCount = 6;
void AddSampleCreatureColours(std::vector<std::array<uint16_t, 2>>& colours);

inline constexpr int16_t kSampleCallSound = 7, kSampleOtherCallSound = 8, kSampleCrySound = 13,
                         kSampleDeathCrySound = 15;
std::vector<SampleSound> SampleCreatureSounds();

// The level record properties of a creature: 17 its awareness range; 18
// the wake delay in milliseconds of a dormant one (0 awake); 20 its home on
// the ground {u16 x, u16 z}; 21 its home above the ground {i16 x, y, z};
// 22 the object it escorts, as its level index + 1; 24 its eight behaviour
// weights, in place of its template's.
LevelProperty AwarenessProperty(uint16_t range);
LevelProperty WakeDelayProperty(uint32_t milliseconds);
LevelProperty HomeProperty(int16_t x, int16_t z);
LevelProperty HomeAboveProperty(int16_t x, int16_t y, int16_t z);
LevelProperty EscortProperty(uint32_t levelIndexPlusOne);
LevelProperty WeightsProperty(const std::array<uint16_t, 8>& weights);

// Level 22's six grazers with their homes by the fence line (vertices 16
// to 30 of row 34) and the crates, the one by the crates dormant until its
// first hit or touch and thinking 2 s after it; the hunter beyond, more
// than 2500 from the other walks' routes and from the herd.
inline constexpr uint32_t kSampleDormantGrazerDelay = 2000;
std::vector<LevelObject> SampleCreatureLevel22Objects();

}  // namespace databuilder
