// The sound device and its buffers, as the kit's sound layer calls them.
// Every buffer holds 16-bit mono PCM at 22050 samples per second; a
// duplicate shares its source's memory (the memory lives until the last
// buffer on it is released) with its own play cursor, frequency, pan and
// volume. The buffers playing are one source of the one audio output
// (Audio.h), mixed on its thread under the buffers' own lock.
//
// Results carry the codes the sound layer turns into its statuses and
// texts. Handles are never reused: a released handle finds nothing.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace platform {

inline constexpr uint32_t kSoundBufferRate = 22050;

inline constexpr Result kSoundOutOfMemory = 0x8007000Eu;
inline constexpr Result kSoundInvalidParam = 0x80070057u;
inline constexpr Result kSoundAllocated = 0x8878000Au;
inline constexpr Result kSoundInvalidCall = 0x88780032u;
inline constexpr Result kSoundBufferLost = 0x88780096u;

// GetStatus bits.
inline constexpr uint32_t kSoundStatusPlaying = 1;
inline constexpr uint32_t kSoundStatusLost = 2;
// Play flags.
inline constexpr uint32_t kSoundPlayLooping = 1;

// Volume (attenuation) and pan in hundredths of a decibel.
inline constexpr int32_t kSoundVolumeMin = -10000;
inline constexpr int32_t kSoundPanLeft = -10000;
inline constexpr int32_t kSoundPanRight = 10000;

// Opens the one output (fault kinds SoundDevice, then AudioOpen) and joins
// the buffers to it as a mix source. A failed open answers the output's code.
Result SoundDevice_Create();
// Leaves the output and releases every buffer still made.
void SoundDevice_Release();
bool SoundDevice_Exists();
Result SoundDevice_SetCooperativeLevel(uint32_t level);

// A silent buffer of `bytes` bytes (4 and more; fault SoundBufferCreate).
Result SoundBuffer_Create(uint32_t* out, uint32_t bytes);
// A new buffer on the source's memory, stopped at its start, with the
// source's frequency, pan and volume (fault SoundBufferCreate).
Result SoundBuffer_Duplicate(uint32_t source, uint32_t* out);
// Lock hands out a writable copy of [offset, offset + bytes) in one or two
// parts (the second when the range wraps past the end); Unlock writes the
// parts back into the memory.
Result SoundBuffer_Lock(uint32_t buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                        uint32_t* bytes2);
Result SoundBuffer_Unlock(uint32_t buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
// Gives a lost buffer its memory back, refilled from the copy the buffer
// keeps (the caller may write it again); until then a lost buffer plays
// silence and refuses to start.
Result SoundBuffer_Restore(uint32_t buffer);
// Plays from the current cursor (fault SoundBufferPlay); a lost buffer
// answers kSoundBufferLost.
Result SoundBuffer_Play(uint32_t buffer, uint32_t flags);
Result SoundBuffer_Stop(uint32_t buffer);
// 100 to 100000 Hz.
Result SoundBuffer_SetFrequency(uint32_t buffer, uint32_t hz);
Result SoundBuffer_SetPan(uint32_t buffer, int32_t pan);
Result SoundBuffer_SetVolume(uint32_t buffer, int32_t attenuation);
// What was set last.
Result SoundBuffer_GetFrequency(uint32_t buffer, uint32_t* hz);
Result SoundBuffer_GetPan(uint32_t buffer, int32_t* pan);
Result SoundBuffer_GetVolume(uint32_t buffer, int32_t* attenuation);
// Playing and lost bits (faults SoundBufferLoss, SoundBufferStatus).
Result SoundBuffer_GetStatus(uint32_t buffer, uint32_t* status);
Result SoundBuffer_Release(uint32_t buffer);
uint32_t SoundBuffer_LiveCount();

// The gain of an attenuation in hundredths of a decibel, 10^(v / 2000), as a
// 16.16 fraction: 0 dB is 65536, -10000 and below is silence.
int32_t SoundBuffer_Gain(int32_t attenuation);

// Adds the playing buffers into `mix` (interleaved stereo, 48000 Hz),
// taking the buffers' lock: the output's source, also reached directly by
// the mixer's benchmark.
void SoundBuffer_MixInto(int32_t* mix, uint32_t frames);

}  // namespace platform
