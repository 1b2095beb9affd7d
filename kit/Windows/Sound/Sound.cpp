#include "kit/Windows/Sound/Sound.h"

constinit uint32_t SoundMasterVolume = 65535;

// No voice plays yet, so there is nothing to re-apply the volume to.
Status Sound_SetMasterVolume(uint32_t volume) {
  SoundMasterVolume = volume > 65535 ? 65535 : volume;
  return nullptr;
}
