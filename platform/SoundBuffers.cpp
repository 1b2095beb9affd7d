// The sound buffers and their mixer: each playing buffer steps through its
// memory at its frequency, interpolating between samples, and adds its
// samples with its left and right gains into the output's block. Main-thread
// calls and the output's thread meet under one lock, which is never held
// across a call into the output.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/Audio.h"
#include "platform/Fault.h"
#include "platform/SoundBuffer.h"

namespace platform {
namespace {

constexpr uint32_t kMinBytes = 4;
// At this size the memory holds 0x08000000 samples, so its end as a 32.32 position is 2^59 and
// still fits in 64 bits.
constexpr uint32_t kMaxBytes = 0x0FFFFFFF;

// The memory duplicates share.
struct Memory {
  std::vector<int16_t> samples;
  uint32_t bytes = 0;
  // Kept with the shared samples, so losing or restoring one buffer does the same to its
  // duplicates.
  bool lost = false;
};

struct Buffer {
  std::shared_ptr<Memory> memory;
  uint64_t cursor = 0;  // 32.32 sample position
  uint64_t step = 0;    // 32.32 samples per output frame
  uint32_t hz = kSoundBufferRate;
  int32_t pan = 0;
  int32_t volume = 0;
  // 16.16 factors, 65536 being full volume. UpdateGains derives them, so it has to run after a
  // change to volume or pan.
  int32_t gainLeft = 65536, gainRight = 65536;
  bool playing = false;
  bool looping = false;
  std::vector<uint8_t> locked;  // the copy handed out by Lock
  uint32_t lockedOffset = 0;
};

struct Device {
  std::mutex mutex;
  bool exists = false;
  uint32_t source = 0;
  uint32_t nextHandle = 1;
  std::unordered_map<uint32_t, Buffer> buffers;
};

Device& TheDevice() {
  static Device* device = new Device;
  return *device;
}

// A buffer at exactly kAudioRate gets 1 << 32, one sample per output frame; at half that rate each
// sample spans two frames.
uint64_t StepFor(uint32_t hz) { return (uint64_t(hz) << 32) / kAudioRate; }

void UpdateGains(Buffer& b) {
  const int32_t g = SoundBuffer_Gain(b.volume);
  // A negative pan lowers the right channel by |pan| hundredths of a
  // decibel, a positive one the left.
  const int32_t side = SoundBuffer_Gain(-std::abs(b.pan));
  b.gainLeft = b.pan > 0 ? int32_t((int64_t(g) * side) >> 16) : g;
  b.gainRight = b.pan < 0 ? int32_t((int64_t(g) * side) >> 16) : g;
}

// The pointer is good only while the caller holds the device's lock, as a release on another
// thread may erase the entry.
Buffer* Find(Device& d, uint32_t handle) {
  const auto it = d.buffers.find(handle);
  return it == d.buffers.end() ? nullptr : &it->second;
}

void MixSource(int32_t* mix, uint32_t frames, void*) { SoundBuffer_MixInto(mix, frames); }

void MixBuffer(Buffer& b, int32_t* mix, uint32_t frames) {
  const std::vector<int16_t>& s = b.memory->samples;
  const uint64_t n = s.size();
  // Lost memory stops the buffer without moving its cursor.
  if (n == 0 || b.memory->lost) {
    b.playing = false;
    return;
  }
  const uint64_t end = n << 32;
  const int64_t gl = b.gainLeft, gr = b.gainRight;
  uint64_t cursor = b.cursor;
  for (uint32_t f = 0; f < frames; ++f) {
    // Tested before each read, so the index below stays inside the samples. A buffer that does not
    // loop rewinds when it runs out, so the next play begins at its start, and the rest of the
    // block is left as it was.
    if (cursor >= end) {
      if (!b.looping) {
        b.playing = false;
        cursor = 0;
        break;
      }
      // The remainder keeps the fraction past the end, so a loop does not drift, and a step longer
      // than the whole buffer still lands inside it.
      cursor %= end;
    }
    const uint64_t i = cursor >> 32;
    const int32_t a = s[i];
    // The last sample blends into the first when looping, which avoids a jump at the seam, and
    // otherwise holds its own value.
    const int32_t next = i + 1 < n ? s[i + 1] : (b.looping ? s[0] : a);
    // Only the upper 16 of the 32 fraction bits are used. Halfway between samples 100 and 200,
    // frac is 32768 and v is 100 + (100 * 32768 >> 16) = 150.
    const int32_t frac = int32_t((cursor >> 16) & 0xFFFF);
    const int32_t v = a + int32_t((int64_t(next - a) * frac) >> 16);
    // Adds to what is there, so several buffers sum in the 32-bit block; nothing is clamped to 16
    // bits here.
    mix[size_t(f) * 2] += int32_t((v * gl) >> 16);
    mix[size_t(f) * 2 + 1] += int32_t((v * gr) >> 16);
    cursor += b.step;
  }
  b.cursor = cursor;
}

}  // namespace

int32_t SoundBuffer_Gain(int32_t attenuation) {
  if (attenuation <= kSoundVolumeMin) return 0;
  if (attenuation >= 0) return 65536;
  // Hundredths of a decibel to a 16.16 factor: -600, when above kSoundVolumeMin, is 10^-0.3, which
  // gives 32846, about half the amplitude.
  return static_cast<int32_t>(std::lround(std::pow(10.0, attenuation / 2000.0) * 65536.0));
}

Result SoundDevice_Create() {
  Device& d = TheDevice();
  {
    std::lock_guard guard(d.mutex);
    // Creating an existing device succeeds without registering a second source, which would mix
    // every buffer twice.
    if (d.exists) return kOk;
  }
  Result r = CheckFault(FaultKind::SoundDevice);
  if (r == kOk) r = OpenAudio();
  if (r != kOk) return r;
  const uint32_t source = AddAudioSource(MixSource, nullptr);
  if (source == 0) return kFail;
  std::lock_guard guard(d.mutex);
  // Marked only once the source is registered, so an earlier failure leaves the device absent and
  // buffers cannot be created.
  d.exists = true;
  d.source = source;
  return kOk;
}

void SoundDevice_Release() {
  Device& d = TheDevice();
  uint32_t source = 0;
  {
    // The source is taken out under the lock but removed after it is let go: MixInto needs the
    // same lock, so a removal that waited for a mix in progress would otherwise deadlock.
    std::lock_guard guard(d.mutex);
    source = d.source;
    d.source = 0;
    d.exists = false;
  }
  if (source) RemoveAudioSource(source);
  std::lock_guard guard(d.mutex);
  // nextHandle is not reset, so handles from before the release do not name buffers made on a
  // later device.
  d.buffers.clear();
}

bool SoundDevice_Exists() {
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  return d.exists;
}

Result SoundDevice_SetCooperativeLevel(uint32_t level) {
  if (!SoundDevice_Exists()) return kSoundInvalidCall;
  return level >= 1 && level <= 3 ? kOk : kSoundInvalidParam;
}

Result SoundBuffer_Create(uint32_t* out, uint32_t bytes) {
  *out = 0;
  if (bytes < kMinBytes || bytes > kMaxBytes) return kSoundInvalidParam;
  if (const Result r = CheckFault(FaultKind::SoundBufferCreate)) return r;
  Device& d = TheDevice();
  auto memory = std::make_shared<Memory>();
  // Rounded up to whole samples: 5 bytes take 3 samples, while bytes stays 5 for the range checks
  // in Lock.
  memory->samples.assign((size_t(bytes) + 1) / 2, 0);
  memory->bytes = bytes;
  std::lock_guard guard(d.mutex);
  if (!d.exists) return kSoundInvalidCall;
  Buffer b;
  b.memory = std::move(memory);
  b.step = StepFor(b.hz);
  const uint32_t handle = d.nextHandle++;
  d.buffers.emplace(handle, std::move(b));
  *out = handle;
  return kOk;
}

Result SoundBuffer_Duplicate(uint32_t source, uint32_t* out) {
  *out = 0;
  if (const Result r = CheckFault(FaultKind::SoundBufferCreate)) return r;
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  const Buffer* from = Find(d, source);
  if (!from) return kSoundInvalidParam;
  Buffer b;
  // The samples are shared, not copied, so a write through either buffer is heard in both. Cursor,
  // playing and looping are not taken over: the duplicate starts stopped at the beginning.
  b.memory = from->memory;
  b.hz = from->hz;
  b.step = from->step;
  b.pan = from->pan;
  b.volume = from->volume;
  UpdateGains(b);
  const uint32_t handle = d.nextHandle++;
  d.buffers.emplace(handle, std::move(b));
  *out = handle;
  return kOk;
}

Result SoundBuffer_Lock(uint32_t buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                        uint32_t* bytes2) {
  *part1 = *part2 = nullptr;
  *bytes1 = *bytes2 = 0;
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  Buffer* b = Find(d, buffer);
  if (!b) return kSoundInvalidParam;
  const uint32_t size = b->memory->bytes;
  if (b->memory->lost) return kSoundBufferLost;
  if (offset >= size || bytes > size || bytes == 0) return kSoundInvalidParam;
  // The caller gets a zeroed copy, not the current samples, so the mixer never reads half-written
  // data. Whatever part of it is passed to Unlock replaces the old sound, including bytes the
  // caller left untouched.
  b->locked.assign(bytes, 0);
  b->lockedOffset = offset;
  // A range past the end wraps to the start: with size 1000, offset 900 and 300 bytes, the first
  // part has 100 bytes and the second 200.
  const uint32_t first = std::min(bytes, size - offset);
  *part1 = b->locked.data();
  *bytes1 = first;
  if (first < bytes) {
    *part2 = b->locked.data() + first;
    *bytes2 = bytes - first;
  }
  return kOk;
}

Result SoundBuffer_Unlock(uint32_t buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  Buffer* b = Find(d, buffer);
  // An empty copy means the buffer is not locked, and the first pointer has to be the one Lock
  // handed out.
  if (!b || b->locked.empty() || part1 != b->locked.data()) return kSoundInvalidParam;
  if (size_t(bytes1) + bytes2 > b->locked.size() || (bytes2 && part2 != b->locked.data() + bytes1)) {
    return kSoundInvalidParam;
  }
  Memory& m = *b->memory;
  auto* raw = reinterpret_cast<uint8_t*>(m.samples.data());
  std::memcpy(raw + b->lockedOffset, b->locked.data(), bytes1);
  // The wrapped part continues at the start of the memory.
  std::memcpy(raw, b->locked.data() + bytes1, bytes2);
  b->locked.clear();
  return kOk;
}

Result SoundBuffer_Restore(uint32_t buffer) {
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  Buffer* b = Find(d, buffer);
  if (!b) return kSoundInvalidParam;
  // Only the mark is cleared: the samples stay as they were, and a buffer that was stopped has to
  // be played again.
  b->memory->lost = false;
  return kOk;
}

Result SoundBuffer_Play(uint32_t buffer, uint32_t flags) {
  if (const Result r = CheckFault(FaultKind::SoundBufferPlay)) return r;
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  Buffer* b = Find(d, buffer);
  if (!b) return kSoundInvalidParam;
  if (b->memory->lost) return kSoundBufferLost;
  // The cursor is left alone, so a stopped buffer resumes where it was, and one already playing
  // only takes the new looping flag.
  b->playing = true;
  b->looping = (flags & kSoundPlayLooping) != 0;
  return kOk;
}

Result SoundBuffer_Stop(uint32_t buffer) {
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  Buffer* b = Find(d, buffer);
  if (!b) return kSoundInvalidParam;
  b->playing = false;
  return kOk;
}

Result SoundBuffer_SetFrequency(uint32_t buffer, uint32_t hz) {
  if (hz < 100 || hz > 100000) return kSoundInvalidParam;
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  Buffer* b = Find(d, buffer);
  if (!b) return kSoundInvalidParam;
  b->hz = hz;
  // The cursor keeps its place, so a change while playing alters the pitch without a jump.
  b->step = StepFor(hz);
  return kOk;
}

Result SoundBuffer_SetPan(uint32_t buffer, int32_t pan) {
  if (pan < kSoundPanLeft || pan > kSoundPanRight) return kSoundInvalidParam;
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  Buffer* b = Find(d, buffer);
  if (!b) return kSoundInvalidParam;
  b->pan = pan;
  UpdateGains(*b);
  return kOk;
}

Result SoundBuffer_SetVolume(uint32_t buffer, int32_t attenuation) {
  if (attenuation < kSoundVolumeMin || attenuation > 0) return kSoundInvalidParam;
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  Buffer* b = Find(d, buffer);
  if (!b) return kSoundInvalidParam;
  b->volume = attenuation;
  UpdateGains(*b);
  return kOk;
}

namespace {

// One setting of a buffer, 0 for an unknown buffer.
template <class T>
Result ReadSetting(uint32_t buffer, T Buffer::*setting, T* out) {
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  const Buffer* b = Find(d, buffer);
  *out = b ? b->*setting : T{};
  return b ? kOk : kSoundInvalidParam;
}

}  // namespace

Result SoundBuffer_GetFrequency(uint32_t buffer, uint32_t* hz) { return ReadSetting(buffer, &Buffer::hz, hz); }
Result SoundBuffer_GetPan(uint32_t buffer, int32_t* pan) { return ReadSetting(buffer, &Buffer::pan, pan); }
Result SoundBuffer_GetVolume(uint32_t buffer, int32_t* attenuation) {
  return ReadSetting(buffer, &Buffer::volume, attenuation);
}

Result SoundBuffer_GetStatus(uint32_t buffer, uint32_t* status) {
  *status = 0;
  // Both faults are asked for on each call, before the lock is taken. When the status fault ends
  // the call, the loss is not applied.
  const Result loss = CheckFault(FaultKind::SoundBufferLoss);
  if (const Result r = CheckFault(FaultKind::SoundBufferStatus)) return r;
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  Buffer* b = Find(d, buffer);
  if (!b) return kSoundInvalidParam;
  if (loss != kOk) b->memory->lost = true;  // the device took the memory away
  // Stops this buffer alone; duplicates of the lost memory stop when they are next mixed or asked
  // for their status.
  if (b->memory->lost) b->playing = false;
  *status = (b->playing ? kSoundStatusPlaying : 0) | (b->memory->lost ? kSoundStatusLost : 0);
  return kOk;
}

Result SoundBuffer_Release(uint32_t buffer) {
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  // Drops one share of the memory, which lives on while a duplicate still holds it.
  return d.buffers.erase(buffer) ? kOk : kSoundInvalidParam;
}

uint32_t SoundBuffer_LiveCount() {
  Device& d = TheDevice();
  std::lock_guard guard(d.mutex);
  return static_cast<uint32_t>(d.buffers.size());
}

void SoundBuffer_MixInto(int32_t* mix, uint32_t frames) {
  Device& d = TheDevice();
  // Held for the whole block, so a setting changed on the main thread takes effect between blocks,
  // not within one.
  std::lock_guard guard(d.mutex);
  for (auto& [handle, b] : d.buffers) {
    if (b.playing) MixBuffer(b, mix, frames);
  }
}

}  // namespace platform
