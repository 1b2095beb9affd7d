// One-shot sounds at a point of the world, as the world's objects and the
// furniture play them. The positional sound-effect instances come with the
// sound system; until then each call is noted and succeeds.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/core/Math3D.h"
#include "kit/core/Status.h"

struct WorldSoundCall {
  uint32_t sound;
  ShortVector position;
  int32_t volume;
  int32_t pitch;
  uint32_t flag;
};
std::vector<WorldSoundCall>& World_SoundLog();

// Plays SoundFX entry sound once at the position (volume and pitch 16.16,
// 0x10000 normal).
Status World_PlaySoundEx(uint32_t sound, const ShortVector& position, int32_t volume, int32_t pitch, uint32_t flag);
