// Positional sound effects: a SoundFX record placed at a point of the world
// with a volume and a pitch. Once per rendered view every instance becomes a
// voice whose volume falls off with the distance from the camera and whose
// pan follows the camera's left-right axis. Kept instances hold a looping
// voice while audible; one-shots fire a self-freeing voice once and are
// then discarded.
#pragma once

#include <cstdint>

#include "kit/Windows/Sound/Sound.h"
#include "kit/core/Math3D.h"
#include "kit/core/Module.h"

struct RenderView;

inline constexpr uint32_t kSoundEffectKept = 0x1;
inline constexpr uint32_t kSoundEffectOneShot = 0x2;
inline constexpr uint32_t kSoundEffectRequest = 0x4;

// Audible within this many units on every axis and in distance; full volume
// within kSoundEffectNear; the pan is full at kSoundEffectPanRange aside.
inline constexpr int32_t kSoundEffectRange = 8192;
inline constexpr int32_t kSoundEffectNear = 256;
inline constexpr int32_t kSoundEffectPanRange = 4096;

struct SoundEffect {
  SoundEffect* next;
  SoundEffect* prev;
  SoundSample* sample;
  uint32_t volume;  // 16.16 at the source, 0x10000 full
  uint32_t pitch;   // 16.16, 0x10000 the sample's own rate
  uint32_t flags;
  SoundVoice* voice;  // a kept instance's voice while audible
  ShortVector position;
};

// A kept instance, silent until the next update (request: extra word 1).
Status SoundEffect_Create(SoundEffect** out, SoundSample* sample, const ShortVector& position, uint32_t volume,
                          uint32_t pitch, bool request);
// A one-shot, played at the next update if audible and then destroyed.
Status SoundEffect_PlayOnce(SoundSample* sample, const ShortVector& position, uint32_t volume, uint32_t pitch,
                            bool request);
// A null position keeps it; a null instance is ignored.
void SoundEffect_Move(SoundEffect* effect, const ShortVector* position, uint32_t volume, uint32_t pitch);
void SoundEffect_Destroy(SoundEffect* effect);
void SoundEffect_StopVoice(SoundEffect* effect);
void SoundEffect_DestroyOneShots();
void SoundEffect_DestroyAll();
// Every instance in list order; the first failing sound call's status is
// returned once all are visited and the one-shots discarded.
Status SoundEffect_UpdateAll(const RenderView& view);

// The instances in creation order.
SoundEffect* SoundEffect_First();
uint32_t SoundEffect_Count();

// Whether the game stands on its pause page, where every kept voice is
// silent. The game flow fills it in when it is made; unset, the game never
// pauses.
using SoundEffectPausedQuery = bool (*)();
extern SoundEffectPausedQuery SoundEffect_GamePaused;

DECLARE_MODULE(SoundEffectModule);
