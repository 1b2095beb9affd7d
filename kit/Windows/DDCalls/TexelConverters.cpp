// The texel converters: each combination of texel kind, destination depth,
// translucency, colour key and alpha-key mode is its own loop, found by one
// table index per texture. A texture is written as a block of (w + 2) x
// (h + 2) pixels: its texels with a border that repeats its edge texels.
#include <algorithm>
#include <cstring>

#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/FixMath.h"

namespace {

int32_t TopBit(uint32_t mask) { return mask ? static_cast<int32_t>(FixMath_Log2(mask)) : 0; }

// Per texture: how each channel moves from the display's 16-bit format to
// the destination's field.
struct Channels {
  int32_t left[3];   // 27 - module shift
  int32_t right[3];  // 31 - top bit of the destination mask
  uint32_t mask[3];
  uint32_t alpha;
  uint32_t darkest;  // the lowest set bit of the blue mask
};

Channels ChannelsOf(const platform::PixelMasks& m) {
  Channels c{};
  const int32_t shifts[3] = {DDCalls_ModuleShifts.red, DDCalls_ModuleShifts.green, DDCalls_ModuleShifts.blue};
  const uint32_t masks[3] = {m.red, m.green, m.blue};
  for (int i = 0; i < 3; ++i) {
    c.left[i] = 27 - shifts[i];
    c.right[i] = 31 - TopBit(masks[i]);
    c.mask[i] = masks[i];
  }
  c.alpha = m.alpha;
  c.darkest = m.blue & (~m.blue + 1);
  return c;
}

inline uint32_t Convert(const Channels& c, uint32_t value) {
  uint32_t out = c.alpha;
  for (int i = 0; i < 3; ++i) {
    // The channel's top five bits at the top of a 32-bit word, then down to
    // the top of the destination field, the following bits filling below.
    const int32_t top = static_cast<int32_t>(value << c.left[i]);
    out |= static_cast<uint32_t>(top >> c.right[i]) & c.mask[i];
  }
  return out;
}

template <int Bytes>
inline void Store(uint8_t* at, uint32_t value) {
  if constexpr (Bytes == 1) {
    *at = static_cast<uint8_t>(value);
  } else if constexpr (Bytes == 2) {
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(at, &v, 2);
  } else {
    std::memcpy(at, &value, 4);
  }
}

template <bool AlphaKey, bool Texels16, int Bytes, bool Translucent, bool Key>
void ConvertTexels(const TexelDestination& to, uint32_t x, uint32_t y, const TexelSource& from) {
  const uint32_t w = from.width, h = from.height;
  const Channels c = ChannelsOf(to.masks);
  uint8_t* origin = to.pixels + static_cast<size_t>(y) * to.pitch + static_cast<size_t>(x) * Bytes;
  // A texture of no texels, or none to read, is a block of zeros.
  if (w == 0 || h == 0 || !from.texels || (!Texels16 && (!from.colours || from.colourCount == 0))) {
    for (uint32_t row = 0; row < h + 2; ++row)
      std::memset(origin + static_cast<size_t>(row) * to.pitch, 0, (w + 2) * Bytes);
    return;
  }
  const auto pixel = [&](uint32_t sx, uint32_t sy) -> uint32_t {
    const uint8_t* texel = from.texels + static_cast<size_t>(sy) * kTextureRowBytes + sx * (Texels16 ? 2 : 1);
    uint32_t raw;
    if constexpr (Texels16) {
      uint16_t v;
      std::memcpy(&v, texel, 2);
      raw = v;
    } else {
      raw = *texel;
    }
    if (Key && raw == 0) return 0;
    uint32_t value;
    if constexpr (Texels16) {
      value = raw;
    } else {
      uint16_t v;
      std::memcpy(&v, from.colours + 2 * size_t(raw < from.colourCount ? raw : from.colourCount - 1), 2);
      value = v;
    }
    if (Translucent) value = (value << 1) & 0xFFFF;
    uint32_t out = Convert(c, value);
    if constexpr (Bytes == 2) out &= 0xFFFF;
    if constexpr (Bytes == 1) out &= 0xFF;
    // Without alpha keying only key texels may match the page's key black.
    if (!AlphaKey && out == 0) out = c.darkest;
    return out;
  };
  for (uint32_t row = 0; row < h + 2; ++row) {
    const uint32_t sy = row == 0 ? 0 : row > h ? h - 1 : row - 1;
    uint8_t* out = origin + static_cast<size_t>(row) * to.pitch;
    Store<Bytes>(out, pixel(0, sy));
    for (uint32_t sx = 0; sx < w; ++sx) Store<Bytes>(out + (sx + 1) * Bytes, pixel(sx, sy));
    Store<Bytes>(out + (w + 1) * Bytes, pixel(w - 1, sy));
  }
}

template <bool AlphaKey, bool Texels16, int Bytes>
constexpr DDCalls_ConvertTexels Four[4] = {
    ConvertTexels<AlphaKey, Texels16, Bytes, false, false>, ConvertTexels<AlphaKey, Texels16, Bytes, false, true>,
    ConvertTexels<AlphaKey, Texels16, Bytes, true, false>, ConvertTexels<AlphaKey, Texels16, Bytes, true, true>};

}  // namespace

// The shared texture memory lives with the lowest layer that reads it: the
// texture cache here, the renderers above.
constinit TextureMemoryArea TextureMemory = {nullptr, 0};

#define DDCALLS_TWELVE(a, t)                                                                                  \
  Four<a, t, 1>[0], Four<a, t, 1>[1], Four<a, t, 1>[2], Four<a, t, 1>[3], Four<a, t, 2>[0], Four<a, t, 2>[1], \
      Four<a, t, 2>[2], Four<a, t, 2>[3], Four<a, t, 4>[0], Four<a, t, 4>[1], Four<a, t, 4>[2], Four<a, t, 4>[3]

constinit const DDCalls_ConvertTexels TexelConverterTable[48] = {
    DDCALLS_TWELVE(true, false), DDCALLS_TWELVE(true, true), DDCALLS_TWELVE(false, false), DDCALLS_TWELVE(false, true)};

#undef DDCALLS_TWELVE

uint32_t DDCalls_TexelConverterIndex(bool alphaKeyMode, uint16_t flags, uint32_t bitCount) {
  const uint32_t d = bitCount == 16 ? 1 : bitCount == 32 ? 2 : 0;
  return 24 * (alphaKeyMode ? 0 : 1) + 12 * ((flags & kTexture16Bit) ? 1 : 0) + 4 * d +
         2 * ((flags & kTextureTranslucent) ? 1 : 0) + ((flags & kTextureColourKey) ? 1 : 0);
}

void DDCalls_CopyPalettisedTexels(const TexelDestination& to, const TextureCacheRecord& record,
                                  const TexelSource& from) {
  const uint32_t w = from.width, h = from.height;
  uint8_t* origin = to.pixels + static_cast<size_t>(record.top) * to.pitch + record.left;
  if (w == 0 || h == 0 || !from.texels) {
    for (uint32_t row = 0; row < h + 2; ++row) std::memset(origin + static_cast<size_t>(row) * to.pitch, 0, w + 2);
    return;
  }
  const bool key = (from.flags & kTextureColourKey) != 0;
  const auto index = [&](uint32_t sx, uint32_t sy) -> uint8_t {
    const uint8_t texel = from.texels[static_cast<size_t>(sy) * kTextureRowBytes + sx];
    return key && texel == 0 ? 0 : record.colourMap[texel];
  };
  for (uint32_t row = 0; row < h + 2; ++row) {
    const uint32_t sy = row == 0 ? 0 : row > h ? h - 1 : row - 1;
    uint8_t* out = origin + static_cast<size_t>(row) * to.pitch;
    out[0] = index(0, sy);
    for (uint32_t sx = 0; sx < w; ++sx) out[sx + 1] = index(sx, sy);
    out[w + 1] = index(w - 1, sy);
  }
}

TexelSource DDCalls_TexelSourceOf(const uint8_t* graphic, uint32_t index) {
  const GraphicRecord g{graphic};
  const TextureEntry e = g.Entry(index);
  TexelSource s{};
  s.flags = e.flags;
  s.width = e.width;
  s.height = e.height;
  const uint64_t bytes = e.width && e.height ? uint64_t(e.height - 1) * kTextureRowBytes +
                                                   uint64_t(e.width) * ((e.flags & kTexture16Bit) ? 2 : 1)
                                             : 0;
  if (bytes) s.texels = TextureMemory.At(e.texels, bytes);
  // An 8-bit texel's colour is the table's plain colour: with a colour count
  // n of at most 256 the table holds n colours in 32 light levels each and
  // then the n plain ones, at entry 32 n; a longer table is plain from its
  // first entry. The software renderer lights through the levels itself.
  if (const uint8_t* palette = g.Palette(e)) {
    const uint32_t n = e.paletteOffset;
    const uint32_t first = n <= 256 ? 32 * n : 0, held = GraphicRecord::PaletteEntries(e);
    if (held > first) {
      s.colours = palette + 2 * size_t(first);
      s.colourCount = std::min<uint32_t>(held - first, 256);
    }
  }
  return s;
}
