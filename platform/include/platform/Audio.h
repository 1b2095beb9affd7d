// The process's one audio output: 48000 Hz, stereo, signed 16-bit frames.
// It opens at its first use and closes when the process ends. Everything
// that sounds adds into it: the sample voices as a mix source, a movie's
// sound as a stream, the CD music (sdl) as the device's own music. The
// mixer limits the sum once per block (LimitAudioSample).
//
// Threads: sources and streams are called and filled under the mixer's own
// lock, on the audio thread (sdl) or on the thread that pulls (headless).
// The lock is never held across a call into the device library.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace platform {

inline constexpr uint32_t kAudioRate = 48000;
inline constexpr uint32_t kAudioChannels = 2;

// The code a failed open answers with, then and on every later call.
inline constexpr Result kAudioUnavailable = 0x88780078u;

// Opens the output on first use (fault kind AudioOpen); a failure is
// remembered, so later calls answer the same code without trying again.
Result OpenAudio();
bool AudioIsOpen();
// Closes the device; the next OpenAudio opens it again. The process's exit
// closes it on its own.
void CloseAudio();
// How many times a device was opened in this process.
uint32_t AudioDeviceOpens();

// A mix source adds `frames` interleaved stereo frames into `mix` (32-bit
// sums, limited by the mixer afterwards). Called under the mixer's lock:
// it must not call back into this interface.
using AudioMixFunction = void (*)(int32_t* mix, uint32_t frames, void* context);
// 0 when there is no room (at most 8 sources).
uint32_t AddAudioSource(AudioMixFunction mix, void* context);
// After it returns the source is no longer called.
void RemoveAudioSource(uint32_t source);

// A stream: a bounded queue of frames that the mixer plays in order. Its
// played count is a clock for the producer (a movie paces its pictures by
// it). A push into a full queue drops the oldest frames and counts them.
// 0 when the output is not open or there is no room (at most 8 streams).
uint32_t CreateAudioStream(uint32_t capacityFrames);
void DestroyAudioStream(uint32_t stream);
void PushAudioStream(uint32_t stream, const int16_t* frames, uint32_t count);
uint64_t AudioStreamPlayed(uint32_t stream);
uint64_t AudioStreamDropped(uint32_t stream);
uint32_t AudioStreamQueued(uint32_t stream);

// The output's last stage. A sum within the headroom's edge (three
// quarters of full scale) passes unchanged, so quiet sounds keep their
// level; beyond it a soft knee bends it toward full scale, which no sum
// reaches: however many voices, movie sound and music add up, a sample
// neither wraps nor clips. The bend keeps the slope continuous at the edge
// and never lowers a larger sum below a smaller one.
inline constexpr int32_t kAudioHeadroomEdge = 24576;
inline int16_t LimitAudioSample(int32_t sum) {
  if (sum >= -kAudioHeadroomEdge && sum <= kAudioHeadroomEdge) return static_cast<int16_t>(sum);
  constexpr int64_t kRoom = 32767 - kAudioHeadroomEdge;
  const int64_t over = (sum < 0 ? -int64_t(sum) : int64_t(sum)) - kAudioHeadroomEdge;
  const auto bent = static_cast<int32_t>(kAudioHeadroomEdge + over * kRoom / (over + kRoom));  // at most 32766
  return static_cast<int16_t>(sum < 0 ? -bent : bent);
}

}  // namespace platform
