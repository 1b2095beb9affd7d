// What the CD-audio front end shares with its two backends.
#pragma once

#include "platform/CdAudio.h"

namespace platform {

struct CdAudioOps {
  Result (*open)(uint32_t* device);
  Result (*close)(uint32_t device);
  Result (*setTmsf)(uint32_t device);
  Result (*mediaPresent)(uint32_t device, uint32_t* present);
  Result (*trackType)(uint32_t device, uint32_t track, uint32_t* type);
  Result (*trackLength)(uint32_t device, uint32_t track, uint32_t* mmss);
  Result (*play)(uint32_t device, uint32_t from, uint32_t toTrack);
  Result (*stop)(uint32_t device);
  Result (*sendString)(const char* command, char* answer, uint32_t size);
  bool (*errorText)(Result error, char* text, uint32_t size);
  uint32_t (*auxCount)();
  Result (*auxTechnology)(uint32_t device, uint32_t* technology);
  Result (*auxSetVolume)(uint32_t device, uint32_t volume);
  uint64_t (*calendarSeconds)();
};

// The music's level on SDL2_mixer's scale (0 to 128) from the CD-audio
// device's volume (its low word), the same in both backends.
constexpr int MusicLevel(uint32_t volume) { return static_cast<int>((volume & 0xFFFF) * 128 / 65535); }
inline constexpr int kMusicLevelFull = 128;

namespace headless {
const CdAudioOps& CdAudioOpsTable();
}
namespace sdl {
const CdAudioOps& CdAudioOpsTable();
}

}  // namespace platform
