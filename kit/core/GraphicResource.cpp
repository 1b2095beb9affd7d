#include <vector>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/core/ResourceLoaders.h"
#include "kit/core/ResourceSection.h"

using namespace resourcesection;

constinit uint8_t* GraphicTextureMemory = nullptr;
constinit uint32_t GraphicTextureMemorySize = 0;

namespace {

constexpr uint32_t kEntryBytes = 28;
constexpr uint16_t kPaletteNotConverted = 0x8000;

// Entries of a record: variant 1's index + 1, else variant 0's + 1, else none.
uint32_t EntryCount(const uint8_t* record) {
  if (record[1] != kNoTexture) return record[1] + 1u;
  if (record[0] != kNoTexture) return record[0] + 1u;
  return 0;
}

// Colours a palette conversion touches: 33 shades of n colours up to 256,
// else n colours.
uint32_t PaletteColours(uint32_t n) { return n <= 256 ? 33 * n : n; }

void SetTextureMemory(uint8_t* memory, uint32_t size) {
  GraphicTextureMemory = memory;
  GraphicTextureMemorySize = size;
  TextureMemory = {memory, size};
}

using Converter = void (*)(void*, int32_t);

// Every colour of a Graphic block: the texels of 16-bit textures, the
// palettes of the others unless marked as not converted.
void ColourWalk(void* argument, Converter convert) {
  auto* block = static_cast<uint8_t*>(argument);
  const uint32_t count = LoadU32(block);
  uint8_t* record = block + 4;
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t k = EntryCount(record);
    for (uint32_t i = 0; i < k; ++i) {
      const uint8_t* e = record + 4 + kEntryBytes * i;
      const uint16_t flags = LoadU16(e + 4);
      if (flags & kTexture16Bit) {
        const uint32_t texels = LoadU32(e + 8);
        const uint16_t width = LoadU16(e + 16), height = LoadU16(e + 18);
        for (uint32_t row = 0; row < height; ++row) {
          convert(GraphicTextureMemory + texels + size_t(row) * kTextureRowBytes, width);
        }
      } else if (LoadU32(e + 12) != 0 && !(flags & kPaletteNotConverted)) {
        convert(const_cast<uint8_t*>(RecordOffset_Resolve(record, LoadU32(e + 12))),
                static_cast<int32_t>(PaletteColours(LoadU16(e + 6))));
      }
    }
    record += 4 + kEntryBytes * k;
  }
}

void RestoreGraphics(void* block) { ColourWalk(block, DDCalls_ConvertFrom555); }
void ReleaseGraphics(void* block) { ColourWalk(block, DDCalls_ConvertTo555); }

uint16_t ReadU16(File* file) {
  uint8_t b[2];
  ReadBytes(file, b, 2);
  return LoadU16(b);
}

bool Inside(uint64_t offset, uint64_t bytes, uint64_t size) { return offset <= size && bytes <= size - offset; }

// Checks one texture entry against the block (data is block + 4, size bytes)
// and the texture memory, and turns its palette offset into a distance from
// the record.
void CheckEntry(int32_t n, uint8_t* record, uint32_t k, uint8_t* e, uint8_t* data, uint32_t size) {
  const uint16_t flags = LoadU16(e + 4);
  const uint16_t word = LoadU16(e + 6);
  const uint32_t texels = LoadU32(e + 8);
  const uint32_t palette = LoadU32(e + 12);
  const uint16_t width = LoadU16(e + 16), height = LoadU16(e + 18);
  if (width && height) {
    const uint64_t bytes = uint64_t(height - 1) * kTextureRowBytes + uint64_t(width) * ((flags & kTexture16Bit) ? 2 : 1);
    if (!Inside(texels, bytes, GraphicTextureMemorySize)) {
      Corrupt("Graphic", "record %d's texels at %u lie outside the %u bytes of texture memory", n, texels,
              GraphicTextureMemorySize);
    }
  }
  if (palette == 0) return;
  // The renderer reads 256 colours from the palette, moved on by the palette
  // word when flag bit 2 asks; the conversion reads its own count.
  const uint64_t drawn = uint64_t(palette) + ((flags & kTexturePaletteOffset) ? 64 * uint64_t(word) : 0);
  const bool eight = !(flags & kTexture16Bit);
  if (!Inside(palette, 0, size) || (eight && !Inside(drawn, 512, size)) ||
      (eight && !(flags & kPaletteNotConverted) && !Inside(palette, 2 * uint64_t(PaletteColours(word)), size))) {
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
  uint8_t* block = ReadSizedBlock(file, 4, &size);
  CheckRecords("Graphic", count, 4, size);
  StoreU32(block, static_cast<uint32_t>(count));
  uint8_t* data = block + 4;
  std::vector<uint8_t*> records(static_cast<size_t>(count));
  uint64_t at = 0;
  for (int32_t n = 0; n < count; ++n) {
    if (!Inside(at, 4, size)) Corrupt("Graphic", "record %d starts beyond the %u bytes", n, size);
    uint8_t* record = data + at;
    const uint32_t k = EntryCount(record);
    if (!Inside(at, 4 + uint64_t(kEntryBytes) * k, size)) Corrupt("Graphic", "record %d runs beyond the %u bytes", n, size);
    for (uint32_t i = 0; i < k; ++i) CheckEntry(n, record, k, record + 4 + kEntryBytes * i, data, size);
    records[n] = record;
    at += 4 + uint64_t(kEntryBytes) * k;
  }

  // Pixel spans, row by row straight into the texture memory.
  for (;;) {
    const uint16_t x0 = ReadU16(file);
    if (x0 == 0xFFFF) break;
    const uint16_t y0 = ReadU16(file), x1 = ReadU16(file), y1 = ReadU16(file);
    if (x1 < x0 || y1 < y0 || x1 > kTextureRowBytes ||
        (y1 > y0 && x1 > x0 && !Inside(uint64_t(y0) * kTextureRowBytes + x0,
                                       uint64_t(y1 - y0 - 1) * kTextureRowBytes + (x1 - x0), GraphicTextureMemorySize))) {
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
      const uint8_t* e = record + 4 + kEntryBytes * i;
      if (const uint32_t surface = LoadU32(e + 20)) DDCalls_FreeImageSurface(surface);
      if (const uint32_t texture = LoadU32(e + 24)) DDCalls_FreeTexture(texture);
    }
    record += 4 + kEntryBytes * k;
  }
  DDCalls_RemoveSurfaceClient(RestoreGraphics, ReleaseGraphics, block);
  Memory_FreeTracked(block);
}

// The texture memory keeps its bytes when the size stays the same.
void GraphicResourceType::Preload(File* file) {
  const uint32_t size = ReadU32(file);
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
