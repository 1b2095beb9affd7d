/*
 * Resolves SoundFX record ids to samples and forwards to the sound effect list. An id without a
 * sample still makes an instance, which updates skip.
 */
#include "game/sound/WorldSound.h"

#include "game/sound/SoundEffect.h"
#include "kit/core/Resource.h"

namespace {
SoundSample* Sample(int32_t id) {
  return static_cast<SoundSample*>(const_cast<void*>(Resource_Entry(ResourceTable::SoundFX, id)));
}
}  // namespace

Status World_PlaySound(int32_t id, const ShortVector& position, uint32_t volume, uint32_t pitch) {
  return SoundEffect_PlayOnce(Sample(id), position, volume, pitch, false);
}

Status World_PlaySoundEx(int32_t id, const ShortVector& position, uint32_t volume, uint32_t pitch, bool loop) {
  return SoundEffect_PlayOnce(Sample(id), position, volume, pitch, loop);
}

Status World_StartSound(SoundEffect** out, int32_t id, const ShortVector& position, uint32_t volume, uint32_t pitch,
                        uint32_t flags) {
  // Any nonzero flags value sets the request bit; the other bits are lost.
  return SoundEffect_Create(out, Sample(id), position, volume, pitch, flags != 0);
}

int32_t World_MoveSound(SoundEffect* effect, const ShortVector* position, uint32_t volume, uint32_t pitch) {
  SoundEffect_Move(effect, position, volume, pitch);
  return 0;
}

// Frees the instance, so the caller's pointer must not be used afterwards.
int32_t World_StopSound(SoundEffect* effect) {
  SoundEffect_Destroy(effect);
  return 0;
}
