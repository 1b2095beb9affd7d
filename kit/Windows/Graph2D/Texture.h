// The textures the renderer reads: a Graphic record of a loaded block names
// up to two texture entries, each describing texels in the shared texture
// memory and a palette in the record's own block. Both are byte formats of
// the loaded data: the texel word is a 32-bit offset into the shared texture
// memory, resolved by TextureMemory; the palette word is resolved by
// GraphicRecord::Palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct TextureEntry {
  uint16_t word0;  // the loader's; not read by the renderer
  uint16_t word1;
  uint16_t flags;
  uint16_t paletteOffset;  // in 64-byte units, added with kTexturePaletteOffset
  uint32_t texels;         // offset of texel (0, 0); rows are 2048 bytes apart
  uint32_t palette;        // the u16 native colours of 8-bit texels: GraphicRecord::Palette
  uint16_t width;
  uint16_t height;
  uint32_t imageSurface;  // handles of the display layer; not read by the renderer
  uint32_t textureCache;
};
static_assert(sizeof(TextureEntry) == 28);
static_assert(offsetof(TextureEntry, flags) == 4 && offsetof(TextureEntry, texels) == 8 &&
              offsetof(TextureEntry, palette) == 12 && offsetof(TextureEntry, width) == 16 &&
              offsetof(TextureEntry, imageSurface) == 20 && offsetof(TextureEntry, textureCache) == 24);

inline constexpr uint16_t kTextureColourKey = 0x0001;
inline constexpr uint16_t kTexture16Bit = 0x0002;
inline constexpr uint16_t kTexturePaletteOffset = 0x0004;
inline constexpr uint16_t kTextureTranslucent = 0x0008;
inline constexpr uint16_t kTextureAdditive = 0x0010;
inline constexpr uint16_t kTextureSubtractive = 0x0020;
inline constexpr uint16_t kTextureEnvironment = 0x0200;
inline constexpr uint16_t kTexturePaletteNotConverted = 0x8000;
inline constexpr uint32_t kTextureRowBytes = 2048;
inline constexpr uint8_t kNoTexture = 255;

// A Graphic record: u8 texture index of each variant (255: none), two bytes,
// then the 28-byte entries. Read through copies, so the record needs no
// particular alignment inside its block.
struct GraphicRecord {
  const uint8_t* bytes;

  uint8_t TextureIndex(uint32_t variant) const { return bytes[variant & 1]; }
  TextureEntry Entry(uint32_t index) const {
    TextureEntry entry;
    std::memcpy(&entry, bytes + 4 + 28 * size_t(index), sizeof entry);
    return entry;
  }
  // An entry's palette lies in the record's own block: its word is the
  // distance in bytes from the record's first byte, 0 for none. The loader
  // has checked that PaletteEntries colours lie inside.
  const uint8_t* Palette(const TextureEntry& entry) const {
    return entry.palette ? bytes + static_cast<int32_t>(entry.palette) : nullptr;
  }
  // The u16 colours from Palette(entry) on that lie inside the block: an
  // 8-bit texture's 256 plain colours after the palette offset and, unless
  // marked as not converted, the colours the conversion touches (33 shades
  // of n colours up to 256, else n). None for a 16-bit texture or no palette.
  static uint32_t PaletteEntries(const TextureEntry& entry) {
    if (!entry.palette || (entry.flags & kTexture16Bit)) return 0;
    const uint32_t n = entry.paletteOffset;
    const uint32_t plain = ((entry.flags & kTexturePaletteOffset) ? 32 * n : 0) + 256;
    const uint32_t converted = (entry.flags & kTexturePaletteNotConverted) ? 0 : PaletteColours(n);
    return plain > converted ? plain : converted;
  }
  // The colours a palette conversion touches for the entry's word n.
  static constexpr uint32_t PaletteColours(uint32_t n) { return n <= 256 ? 33 * n : n; }
};

// The shared texture memory that texel offsets point into.
struct TextureMemoryArea {
  const uint8_t* base;
  uint32_t size;

  // Null unless [offset, offset + bytes) lies inside the area.
  const uint8_t* At(uint64_t offset, uint64_t bytes) const {
    if (!base || offset > size || bytes > size - offset) return nullptr;
    return base + offset;
  }
};
extern TextureMemoryArea TextureMemory;
