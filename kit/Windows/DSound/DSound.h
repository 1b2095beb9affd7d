// The DirectSound layer: the sound device and one call per buffer operation,
// each device result turned into a status. Buffers are 32-bit handles
// (0 = none) holding 16-bit mono samples at 22050 Hz. Without a sound
// device the layer is unavailable and the voice layer above stays silent.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

inline constexpr StatusCode kDSoundFailed = 0x2200;
inline constexpr StatusCode kDSoundNoMemory = 0x2201;
inline constexpr StatusCode kDSoundAllocated = 0x2202;

// A failed device call: code 0x2202 for "allocated to another client", else
// 0x2200, with the device's result.
class DSoundStatus final : public HeapStatus {
 public:
  explicit DSoundStatus(uint32_t result);
  // "Direct Sound Error: <text> (0x<result>)\n", cut to the size.
  void Describe(char* buffer, size_t size) const override;
  uint32_t Result() const { return result_; }

 private:
  uint32_t result_;
};

// The text of a device result ("DirectSound failure" for any other).
const char* DSound_ResultText(uint32_t result);
// Null for 0; else a DSoundStatus, or the constant 0x2201 without memory.
Status DSound_Check(uint32_t result);

// Makes a buffer of size bytes and copies the data into it; the first call
// also sets the cooperative level (tried again after a failure).
Status DSound_CreateBuffer(uint32_t* out, const uint8_t* data, uint32_t size);
// Nothing unless the buffer is lost; then restores it and copies the data
// in again (nothing to copy when data is null).
Status DSound_RestoreBuffer(uint32_t buffer, const uint8_t* data, uint32_t size);
Status DSound_DuplicateBuffer(uint32_t source, uint32_t* out);
// Plays from the current position, looping when looping is non-zero.
Status DSound_Play(uint32_t buffer, uint32_t looping);
Status DSound_Stop(uint32_t buffer);
// Clamped to 100..100000 Hz.
Status DSound_SetFrequency(uint32_t buffer, uint32_t hz);
Status DSound_SetPan(uint32_t buffer, int32_t pan);
Status DSound_SetVolume(uint32_t buffer, int32_t attenuation);
// Bit 0 playing, bit 1 lost.
Status DSound_GetStatus(uint32_t* status, uint32_t buffer);
// A failure is made into a status and released.
void DSound_ReleaseBuffer(uint32_t buffer);
uint32_t DSound_LiveBufferCount();
// Set while the layer has a sound device.
bool DSound_IsAvailable();

DECLARE_MODULE(DirectSoundModule);
