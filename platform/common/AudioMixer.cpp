// The project's mixer: sources and streams added into each block of the one
// output, limited once at the end.
#include <algorithm>
#include <mutex>
#include <vector>

#include "AudioBackend.h"

namespace platform {
namespace {

constexpr uint32_t kMaxSources = 8;
constexpr uint32_t kMaxStreams = 8;

struct Source {
  AudioMixFunction mix = nullptr;
  void* context = nullptr;
};

struct Stream {
  bool used = false;
  // capacity x 2 samples. Only the count frames from head were pushed and
  // are read; a slot keeps its ring for the next stream, so a movie opened
  // after another neither allocates nor clears its second of sound again.
  std::vector<int16_t> ring;
  uint32_t capacity = 0, head = 0, count = 0;
  uint64_t played = 0, dropped = 0;
};

// Empties a slot, keeping its ring's storage.
void Reset(Stream& s) {
  std::vector<int16_t> ring = std::move(s.ring);
  s = Stream{};
  s.ring = std::move(ring);
}

struct Mixer {
  std::mutex mutex;
  Source sources[kMaxSources];
  Stream streams[kMaxStreams];
  std::vector<int32_t> sums;
};

Mixer& TheMixer() {
  static Mixer* mixer = new Mixer;
  return *mixer;
}

Stream* StreamAt(Mixer& m, uint32_t id) {
  return id >= 1 && id <= kMaxStreams && m.streams[id - 1].used ? &m.streams[id - 1] : nullptr;
}

}  // namespace

uint32_t AddAudioSource(AudioMixFunction mix, void* context) {
  Mixer& m = TheMixer();
  std::lock_guard guard(m.mutex);
  for (uint32_t i = 0; i < kMaxSources; ++i) {
    if (!m.sources[i].mix) {
      m.sources[i] = {mix, context};
      return i + 1;
    }
  }
  return 0;
}

void RemoveAudioSource(uint32_t source) {
  Mixer& m = TheMixer();
  std::lock_guard guard(m.mutex);
  if (source >= 1 && source <= kMaxSources) m.sources[source - 1] = {};
}

uint32_t CreateAudioStream(uint32_t capacityFrames) {
  if (!AudioIsOpen() || capacityFrames == 0) return 0;
  Mixer& m = TheMixer();
  std::lock_guard guard(m.mutex);
  for (uint32_t i = 0; i < kMaxStreams; ++i) {
    Stream& s = m.streams[i];
    if (s.used) continue;
    Reset(s);
    s.used = true;
    s.ring.resize(size_t(capacityFrames) * kAudioChannels);
    s.capacity = capacityFrames;
    return i + 1;
  }
  return 0;
}

void DestroyAudioStream(uint32_t stream) {
  Mixer& m = TheMixer();
  std::lock_guard guard(m.mutex);
  if (Stream* s = StreamAt(m, stream)) Reset(*s);
}

void PushAudioStream(uint32_t stream, const int16_t* frames, uint32_t count) {
  Mixer& m = TheMixer();
  std::lock_guard guard(m.mutex);
  Stream* s = StreamAt(m, stream);
  if (!s || count == 0) return;
  // A full ring drops its oldest frames, then the oldest of those pushed.
  const uint64_t total = uint64_t(s->count) + count;
  if (total > s->capacity) {
    const uint64_t drop = total - s->capacity;
    s->dropped += drop;
    if (drop <= s->count) {
      s->head = static_cast<uint32_t>((s->head + drop) % s->capacity);
      s->count -= static_cast<uint32_t>(drop);
    } else {
      const uint32_t skip = static_cast<uint32_t>(drop - s->count);
      frames += size_t(skip) * kAudioChannels;
      count -= skip;
      s->head = (s->head + s->count) % s->capacity;
      s->count = 0;
    }
  }
  // At most two runs: up to the ring's end, then from its start.
  uint32_t at = (s->head + s->count) % s->capacity;
  s->count += count;
  while (count > 0) {
    const uint32_t run = std::min(count, s->capacity - at);
    std::copy_n(frames, size_t(run) * kAudioChannels, s->ring.begin() + ptrdiff_t(at) * kAudioChannels);
    frames += size_t(run) * kAudioChannels;
    count -= run;
    at = 0;
  }
}

uint64_t AudioStreamPlayed(uint32_t stream) {
  Mixer& m = TheMixer();
  std::lock_guard guard(m.mutex);
  const Stream* s = StreamAt(m, stream);
  return s ? s->played : 0;
}

uint64_t AudioStreamDropped(uint32_t stream) {
  Mixer& m = TheMixer();
  std::lock_guard guard(m.mutex);
  const Stream* s = StreamAt(m, stream);
  return s ? s->dropped : 0;
}

uint32_t AudioStreamQueued(uint32_t stream) {
  Mixer& m = TheMixer();
  std::lock_guard guard(m.mutex);
  const Stream* s = StreamAt(m, stream);
  return s ? s->count : 0;
}

void MixAudioBlock(int16_t* buffer, uint32_t frames) {
  Mixer& m = TheMixer();
  std::lock_guard guard(m.mutex);
  const size_t samples = size_t(frames) * kAudioChannels;
  m.sums.assign(buffer, buffer + samples);
  for (const Source& source : m.sources) {
    if (source.mix) source.mix(m.sums.data(), frames, source.context);
  }
  for (Stream& s : m.streams) {
    if (!s.used) continue;
    const uint32_t n = std::min(frames, s.count);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t at = (s.head + i) % s.capacity;
      m.sums[size_t(i) * 2] += s.ring[size_t(at) * 2];
      m.sums[size_t(i) * 2 + 1] += s.ring[size_t(at) * 2 + 1];
    }
    s.head = (s.head + n) % s.capacity;
    s.count -= n;
    s.played += n;
  }
  for (size_t i = 0; i < samples; ++i) buffer[i] = LimitAudioSample(m.sums[i]);
}

}  // namespace platform
