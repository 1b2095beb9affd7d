// The sample set's sounds and item texts: synthesised SoundFX records at the
// ids the game plays (the front end's clicks, the world's splashes and
// sparks, a seamless loop, a variation) and the texts of the items and
// their two speakers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

struct SampleSound {
  int16_t id;
  SoundRecord record;
};

// By ascending id; the section lists them in this order.
std::vector<SampleSound> SampleSounds();
// Where the records go: one range per run of consecutive ids.
std::vector<Range> SampleSoundRanges();
// One more than the largest id.
uint16_t SampleSoundSlots();
std::vector<SoundRecord> SampleSoundRecords();

// The loop's id (1 s, whole cycles of every partial, so it joins itself).
inline constexpr int16_t kSampleLoopSound = 50;
// Weapon 0's looping fire and the detonator's click.
inline constexpr int16_t kSampleFireLoopSound = 59, kSampleDetonatorClick = 63;

// (Text id, text) of the item names and the speakers 315 and 316.
std::vector<std::pair<int16_t, std::string>> SampleItemTexts();

}  // namespace databuilder
