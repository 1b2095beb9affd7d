// The world's sounds: SoundFX record ids (a negative or unknown id gives no
// sample and plays nothing) placed at points of the world.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"
#include "kit/core/Status.h"

struct SoundEffect;

// Once at the position, freed when played; with loop the voice's extra word
// is set.
Status World_PlaySound(int32_t id, const ShortVector& position, uint32_t volume, uint32_t pitch);
Status World_PlaySoundEx(int32_t id, const ShortVector& position, uint32_t volume, uint32_t pitch, bool loop);
// A kept sound into the caller's pointer; it plays while audible until
// World_StopSound.
Status World_StartSound(SoundEffect** out, int32_t id, const ShortVector& position, uint32_t volume, uint32_t pitch,
                        uint32_t flags);
// A null position keeps the sound where it is.
int32_t World_MoveSound(SoundEffect* effect, const ShortVector* position, uint32_t volume, uint32_t pitch);
int32_t World_StopSound(SoundEffect* effect);
