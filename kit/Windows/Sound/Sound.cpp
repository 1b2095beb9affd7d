/*
 * Plays sound records on voices kept in one linked list, oldest first. A play request follows
 * variation records down to a plain one, makes that record's shared buffer on first use,
 * duplicates it for a new voice and appends the voice unstarted. Taking the hold count from 0 to
 * -1 then starts it. One-shots take the same path and are collected by the reap that opens a later
 * play request, while other voices last until they are stopped or the module shuts down.
 */
#include "kit/Windows/Sound/Sound.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kit/Windows/DSound/DSound.h"
#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"

constinit uint32_t SoundMasterVolume = 65535;

namespace {

struct VoiceList {
  SoundVoice* first;
  SoundVoice* last;
  uint32_t count;
};
constinit VoiceList Voices = {nullptr, nullptr, 0};
// ln 65536, as the layer has always held it.
constinit float LogFull = 0.0f;

// Multiplies 16.16 numbers, with the product held in 64 bits before the shift: 0x18000 (1.5) by
// 0x8000 (0.5) gives 0xC000 (0.75).
uint32_t Product16(uint32_t a, uint32_t b) { return static_cast<uint32_t>((uint64_t(a) * b) >> 16); }

// Adding at the tail keeps the list in order of age, which Sound_ReapVoices relies on to find the
// oldest one-shot.
void Append(SoundVoice* v) {
  v->next = nullptr;
  v->prev = Voices.last;
  (Voices.last ? Voices.last->next : Voices.first) = v;
  Voices.last = v;
  ++Voices.count;
}

// A voice with no neighbour on one side is that end of the list, so first or last moves instead.
// The voice must be in the list, or the count goes wrong.
void Unlink(SoundVoice* v) {
  (v->prev ? v->prev->next : Voices.first) = v->next;
  (v->next ? v->next->prev : Voices.last) = v->prev;
  v->next = v->prev = nullptr;
  --Voices.count;
}

void FreeVoice(SoundVoice* v) {
  // The voice was built by placement new in a Memory_Alloc block, so its destructor is called by
  // hand before the block is given back.
  v->~SoundVoice();
  Status_Release(Memory_Free(v));
}

// Stops a voice that plays, releases its duplicate, unlinks and frees it.
void Discard(SoundVoice* v) {
  const int32_t held = v->holdCount;
  v->holdCount = 0;
  // Only a negative count means that the voice was started, so one that was never resumed is not
  // stopped.
  if (held < 0) Status_Release(DSound_Stop(v->buffer));
  DSound_ReleaseBuffer(v->buffer);
  Unlink(v);
  FreeVoice(v);
}

// Frequency, pan and volume of the parameters; the first failure is
// returned and the later settings are not made.
Status Apply(SoundVoice* v, const SoundParams& p) {
  if (Status s = DSound_SetFrequency(v->buffer, Sound_Frequency(p.pitch))) return s;
  if (Status s = DSound_SetPan(v->buffer, p.pan)) return s;
  return DSound_SetVolume(v->buffer, Sound_Attenuation(p.volume, SoundMasterVolume));
}

// The sample's bytes as the voice's copy of the record names them; null
// once its block is gone.
const uint8_t* SampleBytes(const SoundSample& s, uint32_t* size) {
  const uint8_t* data = SoundSample_Data(s.data, size);
  // The smaller size wins: a record naming 5000 bytes over a block of 4096 gives 4096, one naming
  // 1000 gives 1000.
  if (data && s.size < *size) *size = s.size;
  return data;
}

Status Start(SoundVoice* v) {
  uint32_t size = 0;
  const uint8_t* data = SampleBytes(v->sample, &size);
  if (Status s = DSound_RestoreBuffer(v->buffer, data, size)) return s;
  return DSound_Play(v->buffer, v->playFlags);
}

// A null status with out untouched means that there was nothing to play, so a caller presets its
// pointer to null to tell the cases apart.
Status PlayVoice(SoundVoice** out, SoundSample* sample, const SoundParams& params, uint32_t flags, int depth) {
  if (!DSound_IsAvailable() || !sample) return nullptr;
  Sound_ReapVoices(false);
  if (sample->kind == kSoundSampleVariation) {
    // A variation naming itself, or a circle of them, ends here silently.
    if (depth >= kSoundMaxVariationDepth) return nullptr;
    // The cast is needed because the inner record is written to: its buffer field is filled on
    // first play.
    auto* inner = const_cast<SoundSample*>(SoundSample_Inner(*sample));
    if (!inner) return nullptr;
    // A variation's words: the inner record, the random pitch range, the
    // pitch factor and the volume factor (16.16 each). Products in 64 bits.
    const uint32_t range = sample->size, pitchFactor = sample->buffer, volumeFactor = sample->fifth;
    SoundParams p = params;
    p.pitch = Product16(pitchFactor, params.pitch);
    // The random step d stays below the spread, and its lowest bit picks the direction. With pitch
    // 0x10000 and range 0x4000, r = 0x8004 gives d = 0x2001, odd, so 0x12001; r = 0x8001 gives d =
    // 0x2000, even, so 0xE000.
    const uint64_t spread = (uint64_t(p.pitch) * range) >> 16;
    const uint64_t r = static_cast<uint32_t>(FixMath_Random()) & 0xFFFF;
    const uint64_t d = (r * spread) >> 16;
    if (d & 1)
      p.pitch = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(p.pitch) + d, 0xFFFFFFFFu));
    else
      p.pitch = d >= p.pitch ? 0 : p.pitch - static_cast<uint32_t>(d);
    if (volumeFactor != 0x10000) p.volume = Product16(volumeFactor, params.volume);
    return PlayVoice(out, inner, p, flags, depth + 1);
  }
  uint32_t size = 0;
  const uint8_t* data = SampleBytes(*sample, &size);
  if (!data) return nullptr;
  // From here the record is a plain one and buffer is a sound buffer; in a variation the same
  // field is the pitch factor, so variations must have returned above.
  if (!sample->buffer) {
    if (Status s = DSound_CreateBuffer(&sample->buffer, data, size)) return s;
  }
  void* memory = nullptr;
  if (Status s = Memory_Alloc(&memory, sizeof(SoundVoice))) return s;
  auto* v = new (memory) SoundVoice{};
  if (Voices.count >= kSoundMaxVoices) {
    FreeVoice(v);
    return Status_Make(kSoundNoVoice);
  }
  if (Status s = DSound_DuplicateBuffer(sample->buffer, &v->buffer)) {
    FreeVoice(v);
    return s;
  }
  v->params = params;
  if (Status s = Apply(v, params)) {
    DSound_ReleaseBuffer(v->buffer);
    FreeVoice(v);
    return s;
  }
  // Copied after the shared buffer is made, so that the voice's copy names it too.
  v->sample = *sample;
  v->holdCount = 0;
  v->playFlags = flags;
  v->autoRelease = 0;
  // Linked only once nothing can fail any more; the failure paths above therefore free the voice
  // without unlinking it.
  Append(v);
  *out = v;
  return nullptr;
}

}  // namespace

// Full master leaves the volume as it is (65535 >> 8 is 255, divided by 255), and a master below
// 256 silences everything. The scale is logarithmic: 0x8000 is one halving out of the sixteen in
// 65536, so -10000 / 16 = -625.
int32_t Sound_Attenuation(uint32_t volume, uint32_t master) {
  int64_t v = (int64_t(master >> 8) * volume) / 255;
  if (v > 0x10000) v = 0x10000;
  if (v <= 0) return -10000;
  // Computes the logarithm on the spot while the module has not been initialised.
  const double full = LogFull != 0.0f ? LogFull : static_cast<float>(std::log(65536.0));
  return static_cast<int32_t>(std::lround(-10000.0 * (full - std::log(double(v))) / full));
}

// Pitch 0x8000 gives 11025. Even the largest pitch fits 32 bits after the shift.
uint32_t Sound_Frequency(uint32_t pitch) { return static_cast<uint32_t>((uint64_t(pitch) * 22050) >> 16); }

Status Sound_PlayVoice(SoundVoice** out, SoundSample* sample, const SoundParams& params, uint32_t playFlags) {
  return PlayVoice(out, sample, params, playFlags, 0);
}

Status Sound_ResumeVoice(SoundVoice* voice) {
  if (!DSound_IsAvailable() || !voice) return nullptr;
  // The count drops on every call, but only the step from 0 starts the voice: from 1, the first
  // call returns here and the second one plays.
  if (voice->holdCount-- != 0) return nullptr;
  return Start(voice);
}

Status Sound_SetVoiceParams(SoundVoice* voice, const SoundParams& params) {
  if (!DSound_IsAvailable() || !voice) return nullptr;
  // Stored even if a setting fails below, and taken as given: a variation's random pitch and
  // factors are not applied again.
  voice->params = params;
  return Apply(voice, params);
}

void Sound_StopVoice(SoundVoice* voice) {
  if (!DSound_IsAvailable() || !voice) return;
  Discard(voice);
}

Status Sound_PlayOneShot(SoundSample* sample, const SoundParams& params) {
  if (!DSound_IsAvailable()) return nullptr;
  SoundVoice* v = nullptr;
  if (Status s = Sound_PlayVoice(&v, sample, params, 0)) {
    if (Status_Code(s) != kSoundNoVoice) return s;
    Status_Release(s);  // the sound is dropped
    return nullptr;
  }
  if (v) {
    // Marks the voice for the reap, which otherwise leaves it alone. If the start fails, the voice
    // stays listed and is left to a later reap.
    v->autoRelease = 1;
    if (v->holdCount-- == 0) Status_Release(Start(v));
  }
  return nullptr;
}

void Sound_ReapVoices(bool all) {
  for (SoundVoice* v = Voices.first; v;) {
    // Read before Discard, which frees v.
    SoundVoice* next = v->next;
    bool finished = all;
    if (!finished && v->autoRelease) {
      uint32_t status = 0;
      if (Status s = DSound_GetStatus(&status, v->buffer)) {
        Status_Release(s);
        // A buffer that cannot report its status counts as finished, so its voice does not hold a
        // place for good.
        finished = true;
      } else {
        finished = !(status & 1);
      }
    }
    if (finished) Discard(v);
    v = next;
  }
  // Making room is needed only at the limit; the loop below may use v->next because it returns
  // right after its one Discard.
  if (Voices.count < kSoundMaxVoices) return;
  for (SoundVoice* v = Voices.first; v; v = v->next) {
    if (v->autoRelease) {
      Discard(v);
      return;
    }
  }
}

Status Sound_SetMasterVolume(uint32_t volume) {
  // Kept even without a device, and used by Apply for voices made later.
  SoundMasterVolume = volume > 65535 ? 65535 : volume;
  if (!DSound_IsAvailable()) return nullptr;
  for (SoundVoice* v = Voices.first; v; v = v->next) {
    // Scales from the voice's own unscaled volume, so repeated changes do not add up. A failure
    // leaves the later voices at their old level.
    if (Status s = DSound_SetVolume(v->buffer, Sound_Attenuation(v->params.volume, SoundMasterVolume))) return s;
  }
  return nullptr;
}

SoundVoice* Sound_FirstVoice() { return Voices.first; }
uint32_t Sound_VoiceCount() { return Voices.count; }

namespace {

Status Sound_InitVoices() {
  Voices = {nullptr, nullptr, 0};
  SoundMasterVolume = 65535;
  LogFull = static_cast<float>(std::log(65536.0));
  return nullptr;
}

// Every voice is freed, held or not.
void Sound_ShutdownVoices() {
  if (DSound_IsAvailable()) {
    Sound_ReapVoices(true);
    return;
  }
  // Without a device no buffer is touched and only the memory is given back. Unlink moves the
  // head, so the loop ends on an empty list.
  while (SoundVoice* v = Voices.first) {
    Unlink(v);
    FreeVoice(v);
  }
}

}  // namespace

DEFINE_MODULE(SoundVoicesModule, {Sound_InitVoices, Sound_ShutdownVoices},
              {DirectSoundModule_Open, DirectSoundModule_Close}, {MemoryModule_Open, MemoryModule_Close})
