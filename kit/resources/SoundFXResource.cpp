#include <cstring>
#include <unordered_map>
#include <vector>

#include "kit/Windows/DSound/DSound.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

using namespace resourcesection;

namespace {

struct SampleData {
  const uint8_t* bytes;
  uint32_t size;
};

// Sample data by handle. Handles are never reused, so a copy of a record
// that outlives its block finds nothing rather than another sample.
constinit uint32_t NextSample = 1;
std::unordered_map<uint32_t, SampleData>& Samples() {
  static std::unordered_map<uint32_t, SampleData> samples;
  return samples;
}

constexpr uint32_t kRecordBytes = 20;

}  // namespace

SoundSample SoundSample_Read(const void* record) {
  SoundSample s;
  std::memcpy(&s, record, sizeof s);
  return s;
}

const uint8_t* SoundSample_Data(uint32_t handle, uint32_t* size) {
  const auto it = Samples().find(handle);
  if (it == Samples().end()) {
    if (size) *size = 0;
    return nullptr;
  }
  if (size) *size = it->second.size;
  return it->second.bytes;
}

const SoundSample* SoundSample_Inner(const SoundSample& variation) {
  if (variation.kind != kSoundSampleVariation || variation.data == kSoundNoInner) return nullptr;
  return static_cast<const SoundSample*>(Resource_Entry(ResourceTable::SoundFX, static_cast<int32_t>(variation.data)));
}

SoundFXResourceType::SoundFXResourceType()
    : ModuleResourceType(SoundFXResourceModule_Open, SoundFXResourceModule_Close) {}

// Every record is checked before the first is registered; the sample
// handles are taken before too, so the pass that resolves variations
// through this very table, after registering, cannot fail. Every kind but 5
// is played as sample data, so each of them whose data lie inside the block
// gets a handle; kind 1 must have its data there.
void* SoundFXResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  uint32_t size = 0;
  uint8_t* block = ReadSizedBlock(file, 0, &size);
  CheckRecords("SoundFX", count, kRecordBytes, size);
  std::vector<uint32_t> handles(static_cast<size_t>(count), 0);
  for (int32_t n = 0; n < count; ++n) {
    const ByteReader record(block + kRecordBytes * size_t(n), kRecordBytes, kDataCorrupt, "SoundFX");
    const uint32_t kind = record.U32At(0);
    if (kind == kSoundSampleVariation) continue;
    const uint32_t offset = record.U32At(4), bytes = record.U32At(8);
    const bool inside = offset <= size && bytes <= size - offset;
    if (kind == 1 && !inside) {
      Corrupt("SoundFX", "sample %d's %u bytes at %u lie outside the %u bytes", n, bytes, offset, size);
    }
    if (inside) handles[n] = 1;
  }
  auto& samples = Samples();
  try {
    for (int32_t n = 0; n < count; ++n) {
      if (!handles[n]) continue;
      const ByteReader record(block + kRecordBytes * size_t(n), kRecordBytes, kDataCorrupt, "SoundFX");
      handles[n] = NextSample++;
      samples[handles[n]] = {block + record.U32At(4), record.U32At(8)};
    }
  } catch (...) {
    for (uint32_t h : handles) samples.erase(h);
    throw;
  }

  for (int32_t n = 0; n < count; ++n) {
    uint8_t* record = block + kRecordBytes * size_t(n);
    if (ByteReader(record, kRecordBytes, kDataCorrupt, "SoundFX").U32At(0) != kSoundSampleVariation) {
      StoreU32(record + 4, handles[n]);
    }
    SetRecord(selector, n, record);
  }
  for (int32_t n = 0; n < count; ++n) {
    uint8_t* record = block + kRecordBytes * size_t(n);
    const ByteReader fields(record, kRecordBytes, kDataCorrupt, "SoundFX");
    if (fields.U32At(0) != kSoundSampleVariation) continue;
    const int16_t inner = static_cast<int16_t>(fields.U16At(4));
    StoreU32(record + 4, GetEntry(inner) ? static_cast<uint32_t>(inner) : kSoundNoInner);
  }
  KeepBlock(block);
  return block;
}

namespace {
SoundFXFreeListener FreeListener = nullptr;
}  // namespace

void SoundFX_SetFreeListener(SoundFXFreeListener listener) { FreeListener = listener; }

// The sound layer gives any played sample a buffer, whatever its kind.
void SoundFXResourceType::Free(void* block, int32_t count) {
  auto* b = static_cast<uint8_t*>(block);
  static_assert(kRecordBytes == sizeof(SoundSample));
  if (FreeListener && b && count > 0) FreeListener(reinterpret_cast<const SoundSample*>(b), count);
  for (int32_t n = 0; b && n < count; ++n) {
    const SoundSample s = SoundSample_Read(b + kRecordBytes * size_t(n));
    if (s.kind == kSoundSampleVariation) continue;
    if (s.buffer) DSound_ReleaseBuffer(s.buffer);
    Samples().erase(s.data);
  }
  Memory_FreeTracked(block);
}

DEFINE_MODULE(SoundFXResourceModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {DirectSoundModule_Open, DirectSoundModule_Close}, {CatchModule_Open, CatchModule_Close})
