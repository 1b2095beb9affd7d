// The least of the DirectSound layer that the SoundFX resource type needs:
// its module and sound buffers as 32-bit handles (0 = none) that the
// resource type releases with the block that owns them.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

inline constexpr StatusCode kDSoundFailed = 0x2200;

// Makes a buffer holding a copy of size bytes of 16-bit mono samples.
Status DSound_CreateBuffer(uint32_t* out, const uint8_t* data, uint32_t size);
// Releases a buffer; an unknown handle is turned into a status and dropped.
void DSound_ReleaseBuffer(uint32_t buffer);
uint32_t DSound_LiveBufferCount();
// Set while the layer has a sound device; without one every call succeeds
// silently.
bool DSound_IsAvailable();

DECLARE_MODULE(DirectSoundModule);
