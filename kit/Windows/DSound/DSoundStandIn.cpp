#include "kit/Windows/DSound/DSoundStandIn.h"

#include <cstdio>
#include <map>
#include <vector>

#include "platform/Audio.h"
#include "platform/Fault.h"

namespace {

constinit bool SoundAvailable = false;
constinit uint32_t NextBuffer = 1;

std::map<uint32_t, std::vector<uint8_t>>& Buffers() {
  static std::map<uint32_t, std::vector<uint8_t>> buffers;
  return buffers;
}

// Without a sound device the game runs silently: the failure is reported
// and the module opens all the same. The voices play on the one audio
// output, opened here at the latest.
Status DSound_Init() {
  platform::Result r = platform::CheckFault(platform::FaultKind::SoundDevice);
  if (r == platform::kOk) r = platform::OpenAudio();
  if (r != platform::kOk) {
    char text[64];
    std::snprintf(text, sizeof text, "Direct Sound Error: DirectSound failure (0x%x)", r);
    Status s = Status_MakeText(kDSoundFailed, text);
    Status_Release(Status_Report(s));
    SoundAvailable = false;
    return nullptr;
  }
  SoundAvailable = true;
  return nullptr;
}

void DSound_Shutdown() {
  Buffers().clear();
  SoundAvailable = false;
}

}  // namespace

Status DSound_CreateBuffer(uint32_t* out, const uint8_t* data, uint32_t size) {
  *out = 0;
  const uint32_t handle = NextBuffer++;
  Buffers()[handle].assign(data, data + size);
  *out = handle;
  return nullptr;
}

void DSound_ReleaseBuffer(uint32_t buffer) {
  if (Buffers().erase(buffer) == 0) Status_Release(Status_MakeText(kDSoundFailed, "release of an unknown buffer"));
}

uint32_t DSound_LiveBufferCount() { return static_cast<uint32_t>(Buffers().size()); }

bool DSound_IsAvailable() { return SoundAvailable; }

DEFINE_MODULE(DirectSoundModule, {DSound_Init, DSound_Shutdown})
