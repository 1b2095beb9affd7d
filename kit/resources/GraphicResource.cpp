#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

using namespace resourcesection;

constinit uint8_t* GraphicTextureMemory = nullptr;
constinit uint32_t GraphicTextureMemorySize = 0;

namespace {

constexpr uint32_t kEntryBytes = 28;

// Entries of a record: variant 1's index + 1, else variant 0's + 1, else none.
uint32_t EntryCount(const uint8_t* record) {
  if (record[1] != kNoTexture) return record[1] + 1u;
  if (record[0] != kNoTexture) return record[0] + 1u;
  return 0;
}

void SetTextureMemory(uint8_t* memory, uint32_t size) {
  GraphicTextureMemory = memory;
  GraphicTextureMemorySize = size;
  TextureMemory = {memory, size};
}

using Converter = void (*)(void*, int32_t);

// Every colour of a Graphic block: the texels of 16-bit textures, the
// palettes of the others unless marked as not converted. Entries may share
// texels or a palette, so the runs are merged first and each colour is
// converted once.
void ColourWalk(void* argument, Converter convert) {
  struct Run {
    uint8_t* at;
    size_t bytes;
  };
  std::vector<Run> runs;
  auto* block = static_cast<uint8_t*>(argument);
  const uint32_t count = ByteReader(block, 4, kDataCorrupt, "Graphic").U32();
  uint8_t* record = block + 4;
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t k = EntryCount(record);
    for (uint32_t i = 0; i < k; ++i) {
      const ByteReader e(record + 4 + kEntryBytes * i, kEntryBytes, kDataCorrupt, "Graphic");
      const uint16_t flags = e.U16At(4);
      if (flags & kTexture16Bit) {
        const uint32_t texels = e.U32At(8);
        const uint16_t width = e.U16At(16), height = e.U16At(18);
        for (uint32_t row = 0; row < height && width; ++row) {
          runs.push_back({GraphicTextureMemory + texels + size_t(row) * kTextureRowBytes, 2 * size_t(width)});
        }
      } else if (e.U32At(12) != 0 && !(flags & kTexturePaletteNotConverted)) {
        const uint32_t colours = GraphicRecord::PaletteColours(e.U16At(6));
        if (colours)
          runs.push_back({const_cast<uint8_t*>(RecordOffset_Resolve(record, e.U32At(12))), 2 * size_t(colours)});
      }
    }
    record += 4 + kEntryBytes * k;
  }
  // Runs lie in the block or in the texture memory: compared as addresses.
  const auto address = [](const uint8_t* p) { return reinterpret_cast<uintptr_t>(p); };
  std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return address(a.at) < address(b.at); });
  for (size_t i = 0; i < runs.size();) {
    uint8_t* const at = runs[i].at;
    uintptr_t end = address(at) + runs[i].bytes;
    for (++i; i < runs.size() && address(runs[i].at) <= end; ++i)
      end = std::max(end, address(runs[i].at) + runs[i].bytes);
    constexpr size_t kMostColours = size_t(1) << 30;
    for (size_t done = 0, colours = (end - address(at)) / 2; done < colours; done += kMostColours) {
      convert(at + 2 * done, static_cast<int32_t>(std::min(colours - done, kMostColours)));
    }
  }
}

void RestoreGraphics(void* block) { ColourWalk(block, DDCalls_ConvertFrom555); }
void ReleaseGraphics(void* block) { ColourWalk(block, DDCalls_ConvertTo555); }

uint16_t ReadU16(File* file) {
  uint8_t b[2];
  ReadBytes(file, b, 2);
  return ByteReader(b, 2, kDataCorrupt, "Graphic").U16();
}

bool Inside(uint64_t offset, uint64_t bytes, uint64_t size) { return offset <= size && bytes <= size - offset; }

// Checks one texture entry against the block (data is block + 4, size bytes)
// and the texture memory, and turns its palette offset into a distance from
// the record. The lowest palette offset is kept in *lowestPalette: palettes
// must lie after all the records, or their conversion rewrites records.
void CheckEntry(int32_t n, uint8_t* record, uint32_t k, uint8_t* e, uint8_t* data, uint32_t size,
                uint64_t* lowestPalette) {
  TextureEntry entry;
  std::memcpy(&entry, e, sizeof entry);
  const uint32_t texels = entry.texels, palette = entry.palette;
  const uint16_t width = entry.width, height = entry.height;
  if (width && height) {
    const uint64_t bytes =
        uint64_t(height - 1) * kTextureRowBytes + uint64_t(width) * ((entry.flags & kTexture16Bit) ? 2 : 1);
    if (!Inside(texels, bytes, GraphicTextureMemorySize)) {
      Corrupt("Graphic", "record %d's texels at %u lie outside the %u bytes of texture memory", n, texels,
              GraphicTextureMemorySize);
    }
  }
  if (palette == 0) return;
  *lowestPalette = std::min<uint64_t>(*lowestPalette, palette);
  // The renderers read up to the colours the record promises.
  if (!Inside(palette, 2 * uint64_t(GraphicRecord::PaletteEntries(entry)), size)) {
    Corrupt("Graphic", "record %d's palette at %u runs outside the %u bytes", n, palette, size);
  }
  const uint8_t* at = data + palette;
  if (at >= record && at < record + 4 + kEntryBytes * k) Corrupt("Graphic", "record %d's palette overlaps it", n);
  StoreU32(e + 12, RecordOffset_Make(record, at));
}

}  // namespace

GraphicResourceType::GraphicResourceType()
    : ModuleResourceType(GraphicResourceModule_Open, GraphicResourceModule_Close) {}

// Records, entries and spans are all checked before the display layer takes
// the block, and the records are registered last, when nothing can fail.
void* GraphicResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  uint32_t size = 0;
  uint8_t* block = ReadCountedBlock(*this, count, file, &size);
  uint8_t* data = block + 4;
  std::vector<uint8_t*> records(static_cast<size_t>(count));
  uint64_t at = 0;
  uint64_t lowestPalette = UINT64_MAX;
  for (int32_t n = 0; n < count; ++n) {
    if (!Inside(at, 4, size)) Corrupt("Graphic", "record %d starts beyond the %u bytes", n, size);
    uint8_t* record = data + at;
    const uint32_t k = EntryCount(record);
    if (!Inside(at, 4 + uint64_t(kEntryBytes) * k, size))
      Corrupt("Graphic", "record %d runs beyond the %u bytes", n, size);
    // Both renderers take a variant's index straight to its entry.
    for (int variant = 0; variant < 2; ++variant) {
      if (record[variant] != kNoTexture && record[variant] >= k) {
        Corrupt("Graphic", "record %d's texture index %u is past its %u entries", n, record[variant], k);
      }
    }
    for (uint32_t i = 0; i < k; ++i) {
      CheckEntry(n, record, k, record + 4 + kEntryBytes * i, data, size, &lowestPalette);
    }
    records[n] = record;
    at += 4 + uint64_t(kEntryBytes) * k;
  }
  if (lowestPalette < at) {
    Corrupt("Graphic", "a palette at %llu lies over the records", static_cast<unsigned long long>(lowestPalette));
  }

  // Pixel spans, row by row straight into the texture memory.
  for (;;) {
    const uint16_t x0 = ReadU16(file);
    if (x0 == 0xFFFF) break;
    const uint16_t y0 = ReadU16(file), x1 = ReadU16(file), y1 = ReadU16(file);
    if (x1 < x0 || y1 < y0 || x1 > kTextureRowBytes ||
        (y1 > y0 && x1 > x0 &&
         !Inside(uint64_t(y0) * kTextureRowBytes + x0, uint64_t(y1 - y0 - 1) * kTextureRowBytes + (x1 - x0),
                 GraphicTextureMemorySize))) {
      Corrupt("Graphic", "pixel span (%u, %u)-(%u, %u) lies outside the texture memory", x0, y0, x1, y1);
    }
    for (uint32_t y = y0; y < y1 && x1 > x0; ++y) {
      ReadBytes(file, GraphicTextureMemory + size_t(y) * kTextureRowBytes + x0, x1 - x0);
    }
  }

  Status_Throw(DDCalls_AddSurfaceClient(RestoreGraphics, ReleaseGraphics, block));
  for (int32_t n = 0; n < count; ++n) SetRecord(selector, n, records[n]);
  KeepBlock(block);
  return block;
}

void GraphicResourceType::Free(void* block, int32_t count) {
  if (!block) return;
  auto* b = static_cast<uint8_t*>(block);
  StoreU32(b, static_cast<uint32_t>(count));
  uint8_t* record = b + 4;
  for (int32_t n = 0; n < count; ++n) {
    const uint32_t k = EntryCount(record);
    for (uint32_t i = 0; i < k; ++i) {
      const ByteReader e(record + 4 + kEntryBytes * i, kEntryBytes, kDataCorrupt, "Graphic");
      if (const uint32_t surface = e.U32At(20)) DDCalls_FreeImageSurface(surface);
      if (const uint32_t texture = e.U32At(24)) DDCalls_FreeTexture(texture);
    }
    record += 4 + kEntryBytes * k;
  }
  DDCalls_RemoveSurfaceClient(RestoreGraphics, ReleaseGraphics, block);
  Memory_FreeTracked(block);
}

// The texture memory keeps its bytes when the size stays the same.
// The shared texture area is made, not read: its size from the file is held
// to what a set of textures can use before anything is allocated (the
// sample set's area is under a megabyte of 2048-byte rows).
constexpr uint32_t kTextureMemoryMax = 64u << 20;

void GraphicResourceType::Preload(File* file) {
  const uint32_t size = ReadU32(file);
  if (size > kTextureMemoryMax) {
    char text[96];
    std::snprintf(text, sizeof text, "a texture area of %u bytes (more than %u)", size, kTextureMemoryMax);
    Status_Throw(Status_MakeText(kDataCorrupt, text));
  }
  if (size == GraphicTextureMemorySize && (size == 0 || GraphicTextureMemory)) return;
  Memory_Free(GraphicTextureMemory);
  SetTextureMemory(nullptr, 0);
  void* memory = nullptr;
  Status_Throw(Memory_Alloc(&memory, size));
  Memory_Fill(memory, 0, size);
  SetTextureMemory(static_cast<uint8_t*>(memory), size);
}

namespace {

Status GraphicResource_Init() {
  SetTextureMemory(nullptr, 0);
  return nullptr;
}

void GraphicResource_Shutdown() {
  Memory_Free(GraphicTextureMemory);
  SetTextureMemory(nullptr, 0);
}

}  // namespace

DEFINE_MODULE(GraphicResourceModule, {GraphicResource_Init, GraphicResource_Shutdown},
              {MemoryModule_Open, MemoryModule_Close}, {DDCallsModule_Open, DDCallsModule_Close},
              {CatchModule_Open, CatchModule_Close})
