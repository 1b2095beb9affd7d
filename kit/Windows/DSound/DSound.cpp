/*
 * Drives the sound device and its buffers through the platform calls and turns their numeric
 * results into statuses, nearly always by way of DSound_Check. The module's start creates the
 * device, and the first buffer made afterwards sets the cooperative level. Creating a buffer and
 * restoring a lost one both copy their samples in through Fill. Two flags carry the state between
 * calls: whether there is a device, and whether its level has been set.
 */
#include "kit/Windows/DSound/DSound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/SoundBuffer.h"

namespace {

constinit bool SoundAvailable = false;
constinit bool CooperativeLevelSet = false;
constexpr uint32_t kCooperativeNormal = 1;

// A constant, because it stands in when there is no memory to build a status.
constexpr StaticStatus NoMemoryStatus{kDSoundNoMemory};

struct ResultText {
  uint32_t result;
  const char* text;
};

// The texts as the layer has always shown them.
constexpr ResultText ResultTexts[] = {
    {0x80004001, "Function call not supported"},
    {0x80004005, "Somethic went wrong (generic)"},
    {0x8007000E, "Out of memory"},
    {0x80040110, "Aggregation not supported"},
    {0x80070057, "Invalid parameter"},
    {0x8878000A, "Allocated to another client"},
    {0x8878001E, "Control call unavailable"},
    {0x88780032, "Call invalid for current state"},
    {0x88780046, "Insufficient priority"},
    {0x88780064, "WAVE format not supported"},
    {0x88780078, "Sound driver unavailable"},
    {0x88780082, "Already initialised"},
    {0x88780096, "Buffer memory lost"},
    {0x887800A0, "Other appplication has priority"},
    {0x887800AA, "Not yet initialised"},
};

// Copies data into a locked range: the second part takes the data after
// the first.
Status Fill(uint32_t buffer, const uint8_t* data, uint32_t size) {
  // The lock may hand back the range in two parts. For 1000 bytes split 600 and 400, the second
  // part takes the data from byte 600; the limits keep both copies inside the source and the
  // locked memory.
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (Status s = DSound_Check(platform::SoundBuffer_Lock(buffer, 0, size, &p1, &n1, &p2, &n2))) return s;
  if (p1) std::memcpy(p1, data, std::min(n1, size));
  if (p2 && n1 < size) std::memcpy(p2, data + n1, std::min(n2, size - n1));
  // Unlock is given the pointers and lengths exactly as Lock returned them, not the amounts
  // copied.
  return DSound_Check(platform::SoundBuffer_Unlock(buffer, p1, n1, p2, n2));
}

// Without a sound device the game runs silently: the failure is reported
// once and the module opens all the same. The device is the one audio
// output, opened here at the latest.
Status DSound_Init() {
  SoundAvailable = false;
  if (Status s = DSound_Check(platform::SoundDevice_Create())) {
    // Reporting does not end the life of the status, so what comes back is released here, and the
    // null below lets the module open.
    Status_Release(Status_Report(s));
    return nullptr;
  }
  // A newly created device has no level yet, so the first buffer must set it again.
  CooperativeLevelSet = false;
  SoundAvailable = true;
  return nullptr;
}

void DSound_Shutdown() {
  // Without a device there is nothing to release, and a second shutdown does nothing.
  if (!SoundAvailable) return;
  platform::SoundDevice_Release();
  SoundAvailable = false;
}

}  // namespace

DSoundStatus::DSoundStatus(uint32_t result)
    : HeapStatus(result == platform::kSoundAllocated ? kDSoundAllocated : kDSoundFailed), result_(result) {}

void DSoundStatus::Describe(char* buffer, size_t size) const {
  if (size == 0) return;
  // For 0x88780096 this gives "Direct Sound Error: Buffer memory lost (0x88780096)" and a line
  // end.
  std::snprintf(buffer, size, "Direct Sound Error: %s (0x%x)\n", DSound_ResultText(result_), result_);
}

const char* DSound_ResultText(uint32_t result) {
  for (const ResultText& t : ResultTexts)
    if (t.result == result) return t.text;
  return "DirectSound failure";
}

Status DSound_Check(uint32_t result) {
  if (result == 0) return nullptr;
  Status s = Status_MakeHeap<DSoundStatus>(result);
  return s == &OutOfMemoryStatus ? &NoMemoryStatus : s;
}

Status DSound_CreateBuffer(uint32_t* out, const uint8_t* data, uint32_t size) {
  *out = 0;
  if (!CooperativeLevelSet) {
    if (Status s = DSound_Check(platform::SoundDevice_SetCooperativeLevel(kCooperativeNormal))) return s;
    CooperativeLevelSet = true;
  }
  uint32_t buffer = 0;
  if (Status s = DSound_Check(platform::SoundBuffer_Create(&buffer, size))) return s;
  if (Status s = Fill(buffer, data, size)) {
    // The caller never sees the handle of a buffer that could not be filled; its out value stays
    // 0.
    DSound_ReleaseBuffer(buffer);
    return s;
  }
  *out = buffer;
  return nullptr;
}

Status DSound_RestoreBuffer(uint32_t buffer, const uint8_t* data, uint32_t size) {
  uint32_t status = 0;
  if (Status s = DSound_GetStatus(&status, buffer)) return s;
  if (!(status & platform::kSoundStatusLost)) return nullptr;
  // The memory must be restored before Fill can lock it, and its old samples are gone, so the
  // caller has to supply them again.
  if (Status s = DSound_Check(platform::SoundBuffer_Restore(buffer))) return s;
  return data && size ? Fill(buffer, data, size) : nullptr;
}

Status DSound_DuplicateBuffer(uint32_t source, uint32_t* out) {
  return DSound_Check(platform::SoundBuffer_Duplicate(source, out));
}

Status DSound_Play(uint32_t buffer, uint32_t looping) {
  return DSound_Check(platform::SoundBuffer_Play(buffer, looping ? platform::kSoundPlayLooping : 0));
}

Status DSound_Stop(uint32_t buffer) { return DSound_Check(platform::SoundBuffer_Stop(buffer)); }

Status DSound_SetFrequency(uint32_t buffer, uint32_t hz) {
  // A request for 50 Hz plays at 100 and one for 200000 at 100000, with no failure reported.
  return DSound_Check(platform::SoundBuffer_SetFrequency(buffer, std::clamp<uint32_t>(hz, 100, 100000)));
}

Status DSound_SetPan(uint32_t buffer, int32_t pan) { return DSound_Check(platform::SoundBuffer_SetPan(buffer, pan)); }

Status DSound_SetVolume(uint32_t buffer, int32_t attenuation) {
  return DSound_Check(platform::SoundBuffer_SetVolume(buffer, attenuation));
}

Status DSound_GetStatus(uint32_t* status, uint32_t buffer) {
  return DSound_Check(platform::SoundBuffer_GetStatus(buffer, status));
}

// The caller gets no result, so the status made from a failure has to be released here or it would
// leak.
void DSound_ReleaseBuffer(uint32_t buffer) { Status_Release(DSound_Check(platform::SoundBuffer_Release(buffer))); }

uint32_t DSound_LiveBufferCount() { return platform::SoundBuffer_LiveCount(); }

bool DSound_IsAvailable() { return SoundAvailable; }

DEFINE_MODULE(DirectSoundModule, {DSound_Init, DSound_Shutdown})
