/*
 * Keeps the placed sounds in one doubly linked list and turns each into voice parameters when
 * SoundEffect_UpdateAll runs for a view. Creating or moving a sound only stores values; volume and
 * pan are worked out from the camera at the next update, which starts, adjusts or stops the voice.
 * One-shots are destroyed at the end of that update, heard or not. The module's open call must
 * come first, since it empties the list and registers the listener that detaches instances from
 * sample records about to be freed.
 */
#include "game/sound/SoundEffect.h"

#include <cstdlib>
#include <new>

#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"
#include "kit/model/ModelRender.h"

constinit SoundEffectPausedQuery SoundEffect_GamePaused = nullptr;

namespace {

struct EffectList {
  SoundEffect* first;
  SoundEffect* last;
  uint32_t count;
};
constinit EffectList Effects = {nullptr, nullptr, 0};

// The instance must be in the list. A missing neighbour means the list's own first or last pointer
// is patched instead, so the ends need no separate case.
void Unlink(SoundEffect* e) {
  (e->prev ? e->prev->next : Effects.first) = e->next;
  (e->next ? e->next->prev : Effects.last) = e->prev;
  --Effects.count;
}

// Without a query installed the game counts as running.
bool Paused() { return SoundEffect_GamePaused && SoundEffect_GamePaused(); }

// The voice parameters of an instance seen from the camera: volume 0 when
// it is out of range, muted or the game is paused.
SoundParams ParamsFor(const SoundEffect& e, const Placement& camera) {
  SoundParams p{0, e.pitch, 0, (e.flags & kSoundEffectRequest) ? 1u : 0u};
  // The difference wraps to 16 bits, so the shorter way round the world counts: an effect at
  // -32000 and a camera at 32000 are 1536 apart, not 64000.
  const auto Rel = [](int16_t at, int32_t from) { return static_cast<int16_t>(static_cast<uint32_t>(at - from)); };
  const ShortVector rel{Rel(e.position.x, camera.position.x), Rel(e.position.y, camera.position.y),
                        Rel(e.position.z, camera.position.z)};
  // Testing each axis before the rotation bounds the vector's length to about 14189, so the
  // rotated components still fit 16 bits.
  if (e.volume == 0 || std::abs(rel.x) >= kSoundEffectRange || std::abs(rel.y) >= kSoundEffectRange ||
      std::abs(rel.z) >= kSoundEffectRange) {
    return p;
  }
  ShortVector v;
  camera.matrix.MulShortVector(v, rel);
  if (std::abs(v.x) > kSoundEffectPanRange) {
    p.pan = v.x >= 0 ? 10000 : -10000;
  } else {
    // Maps -4096..4096 to a pan of -10000..10000: v.x = 2048 gives 6144/8192 = 0.75, so 15000 -
    // 10000 = 5000.
    const int64_t f = FixMath_Fraction(v.x + kSoundEffectPanRange, 2 * kSoundEffectPanRange);
    p.pan = static_cast<int32_t>((f * 20000) >> 31) - 10000;
  }
  const uint64_t squared = uint64_t(int64_t(v.x) * v.x) + uint64_t(int64_t(v.y) * v.y) + uint64_t(int64_t(v.z) * v.z);
  const int64_t d = FixMath_Sqrt64(squared);
  // The axis test lets the corners of a cube through: (8000, 8000, 0) passes it but is 11313 away
  // and stays silent here.
  if (Paused() || d >= kSoundEffectRange) return p;
  if (d <= kSoundEffectNear) {
    p.volume = e.volume;
  } else {
    const int64_t fraction = int64_t(kSoundEffectRange - d) << 18;  // (8192 - d) / 8192 as 1.31
    // Linear falloff: at d = 4096 the fraction is one half, so a volume of 0x10000 becomes 0x8000.
    p.volume = static_cast<uint32_t>((uint64_t(e.volume) * uint64_t(fraction)) >> 31);
  }
  return p;
}

Status Update(SoundEffect& e, const Placement& camera) {
  if (!e.sample) return nullptr;
  const SoundParams p = ParamsFor(e, camera);
  // An inaudible kept instance gives its voice back and gets a new one when it is audible again. A
  // one-shot that is silent now, also because of a pause, is never heard.
  if (p.volume == 0) {
    SoundEffect_StopVoice(&e);
    return nullptr;
  }
  if (e.flags & kSoundEffectOneShot) return Sound_PlayOneShot(e.sample, p);
  if (e.voice) return Sound_SetVoiceParams(e.voice, p);
  if (Status s = Sound_PlayVoice(&e.voice, e.sample, p, 1)) return s;
  // A variation without its inner record makes no voice: nothing to start.
  return e.voice ? Sound_ResumeVoice(e.voice) : nullptr;
}

// A kept instance whose record goes with its block stops and stays silent:
// its owner still holds it, but its sample would point into freed memory.
void ForgetSamples(const SoundSample* first, int32_t count) {
  // Compared as integers because the samples may lie in unrelated blocks, and ordering such
  // pointers directly is not defined. The end is exclusive.
  const auto begin = reinterpret_cast<uintptr_t>(first);
  const auto end = reinterpret_cast<uintptr_t>(first + count);
  for (SoundEffect* e = Effects.first; e; e = e->next) {
    const auto at = reinterpret_cast<uintptr_t>(e->sample);
    if (at < begin || at >= end) continue;
    SoundEffect_StopVoice(e);
    e->sample = nullptr;
  }
}

Status SoundEffect_InitList() {
  Effects = {nullptr, nullptr, 0};
  SoundFX_SetFreeListener(ForgetSamples);
  return nullptr;
}

void SoundEffect_CloseList() {
  // The listener goes first, so that no later free of samples walks the list.
  SoundFX_SetFreeListener(nullptr);
  SoundEffect_DestroyAll();
}

}  // namespace

Status SoundEffect_Create(SoundEffect** out, SoundSample* sample, const ShortVector& position, uint32_t volume,
                          uint32_t pitch, bool request) {
  void* memory = nullptr;
  if (Status s = Memory_Alloc(&memory, sizeof(SoundEffect))) return s;
  // Built in place in Memory_Alloc's block, which is why SoundEffect_Destroy calls the destructor
  // itself and then Memory_Free.
  auto* e = new (memory) SoundEffect{};
  e->sample = sample;
  e->volume = volume;
  e->pitch = pitch;
  e->flags = kSoundEffectKept | (request ? kSoundEffectRequest : 0);
  e->voice = nullptr;
  e->position = position;
  e->next = nullptr;
  e->prev = Effects.last;
  (Effects.last ? Effects.last->next : Effects.first) = e;
  Effects.last = e;
  ++Effects.count;
  *out = e;
  return nullptr;
}

Status SoundEffect_PlayOnce(SoundSample* sample, const ShortVector& position, uint32_t volume, uint32_t pitch,
                            bool request) {
  SoundEffect* e = nullptr;
  if (Status s = SoundEffect_Create(&e, sample, position, volume, pitch, request)) return s;
  // Overwrites the flags rather than adding to them, which drops the kept bit. The pointer is not
  // handed out, because the next update frees the instance.
  e->flags = kSoundEffectOneShot | (request ? kSoundEffectRequest : 0);
  return nullptr;
}

void SoundEffect_Move(SoundEffect* effect, const ShortVector* position, uint32_t volume, uint32_t pitch) {
  if (!effect) return;
  if (position) effect->position = *position;
  effect->volume = volume;
  effect->pitch = pitch;
}

void SoundEffect_StopVoice(SoundEffect* effect) {
  if (!effect || !effect->voice) return;
  Sound_StopVoice(effect->voice);
  effect->voice = nullptr;
}

void SoundEffect_Destroy(SoundEffect* effect) {
  if (!effect) return;
  Unlink(effect);
  SoundEffect_StopVoice(effect);
  effect->~SoundEffect();
  Status_Release(Memory_Free(effect));
}

void SoundEffect_DestroyOneShots() {
  for (SoundEffect* e = Effects.first; e;) {
    // Read before the destroy call, which frees e.
    SoundEffect* next = e->next;
    if (e->flags & kSoundEffectOneShot) SoundEffect_Destroy(e);
    e = next;
  }
}

void SoundEffect_DestroyAll() {
  while (Effects.first) SoundEffect_Destroy(Effects.first);
}

// One failing instance does not hold back the others: each is visited, the
// one-shots are discarded, and the first failure is returned.
Status SoundEffect_UpdateAll(const RenderView& view) {
  Status first = nullptr;
  for (SoundEffect* e = Effects.first; e; e = e->next) {
    Status s = Update(*e, view.camera);
    if (!s) continue;
    // Only one status can be returned, so later failures are released here.
    if (first)
      Status_Release(s);
    else
      first = s;
  }
  SoundEffect_DestroyOneShots();
  return first;
}

SoundEffect* SoundEffect_First() { return Effects.first; }
uint32_t SoundEffect_Count() { return Effects.count; }

DEFINE_MODULE(SoundEffectModule, {SoundEffect_InitList, SoundEffect_CloseList}, {MemoryModule_Open, MemoryModule_Close},
              {SoundVoicesModule_Open, SoundVoicesModule_Close})
