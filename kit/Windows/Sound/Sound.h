// The voice layer: SoundFX records played on voices, each a duplicate of the
// sample's one buffer with its own frequency, pan and volume. At most 24
// voices exist at a time. Held voices belong to their caller (looping and
// moving sounds); one-shot voices free themselves once finished. Without a
// sound device every call succeeds and plays nothing.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"
#include "kit/resources/ResourceLoaders.h"

inline constexpr uint32_t kSoundMaxVoices = 24;
// No free voice.
inline constexpr StatusCode kSoundNoVoice = 0x2202;
// Variations nest at most this deep; a deeper one plays nothing.
inline constexpr int kSoundMaxVariationDepth = 8;

// volume: 16.16, 0x10000 full (more is limited to full); pitch: 16.16,
// 0x10000 plays at 22050 Hz; pan: -10000 left to 10000 right, in hundredths
// of a decibel; extra: kept with the voice.
struct SoundParams {
  uint32_t volume;
  uint32_t pitch;
  int32_t pan;
  uint32_t extra;
};

struct SoundVoice {
  SoundVoice* next;
  SoundVoice* prev;
  SoundParams params;
  SoundSample sample;  // the record played; its data refill a lost buffer
  int32_t holdCount;   // plays while below 0
  uint32_t playFlags;  // non-zero: loops
  uint32_t autoRelease;
  uint32_t buffer;  // the voice's own duplicate
};

// 0..65535; every voice's volume is scaled by it. 65535 at start.
extern uint32_t SoundMasterVolume;

// Hundredths of a decibel, -10000 to 0, of a volume under a master volume.
int32_t Sound_Attenuation(uint32_t volume, uint32_t master);
// The frequency a pitch plays at, before the device's limits.
uint32_t Sound_Frequency(uint32_t pitch);

// Makes a voice that does not play yet (out untouched when none is made:
// without a device, for a variation without its inner record, for a sample
// without data). 0x2202 when 24 held voices exist.
Status Sound_PlayVoice(SoundVoice** out, SoundSample* sample, const SoundParams& params, uint32_t playFlags);
// Starts the voice when its hold count passes from 0 to -1, refilling a
// lost buffer first.
Status Sound_ResumeVoice(SoundVoice* voice);
Status Sound_SetVoiceParams(SoundVoice* voice, const SoundParams& params);
// Stops and frees the voice; null is ignored.
void Sound_StopVoice(SoundVoice* voice);
// Plays once on a voice that frees itself; no free voice drops the sound.
Status Sound_PlayOneShot(SoundSample* sample, const SoundParams& params);
// Frees finished one-shots (every voice with all set); then, with 24 voices
// left, the oldest one-shot.
void Sound_ReapVoices(bool all);
Status Sound_SetMasterVolume(uint32_t volume);

// The voices, oldest first.
SoundVoice* Sound_FirstVoice();
uint32_t Sound_VoiceCount();

DECLARE_MODULE(SoundVoicesModule);
