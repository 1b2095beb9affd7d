// The front end's sounds: a SoundFX record played once at full volume and
// its own pitch, centred.
#include "game/base/FrontEndSound.h"

#include "kit/Windows/Sound/Sound.h"
#include "kit/core/Resource.h"

void Game_PlayFrontEndSound(int32_t sound) {
  if (sound < 0) return;
  auto* sample = static_cast<SoundSample*>(const_cast<void*>(Resource_Entry(ResourceTable::SoundFX, sound)));
  if (!sample) return;
  Status_Release(Sound_PlayOneShot(sample, SoundParams{0x10000, 0x10000, 0, 1}));
}
