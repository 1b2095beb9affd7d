// Slots 15 to 50: each primitive turns its record into scan vertices,
// picks the span row of its kind and runs the scan converter.
#include "kit/Windows/Graph2D/Polygon.h"

#include <algorithm>
#include <cmath>

#include "kit/Windows/Graph2D/RendererSlots.h"

namespace software {
namespace {

constexpr uint16_t kDitherStart = 58524;

// Copies the bytes instead of casting the pointer, so a field may lie at any alignment. The bytes
// are taken in the machine's own order, which must be the record's little-endian one.
template <class T>
T Read(const uint8_t* at) {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

struct Rgb {
  int32_t red, green, blue;
};

// A native colour's channels as bytes with three low zero bits.
Rgb Channels(const Renderer& r, uint32_t colour) {
  // With shifts red 7, green 2 and blue 4, for example, red is read 8 bits down, green 3 bits down
  // and blue 3 bits up, so 0xFFFF gives 248 in each channel.
  const PixelChannelShifts& s = r.display->shifts;
  return {int32_t(ShiftRight(colour, s.red + 1) & 0xF8), int32_t(ShiftRight(colour, s.green + 1) & 0xF8),
          int32_t(ShiftLeft(colour, s.blue - 1) & 0xF8)};
}

Rgb LightAt(const uint8_t* at) { return {at[0], at[1], at[2]}; }

// A channel word of the fogged untextured kinds: base b toward fog f by m.
int32_t FogChannel(int32_t base, int32_t fog, int32_t amount) {
  // Stretches 0..255 to 0..256, so an amount of 255 gives exactly the fog colour and 0 exactly the
  // base. With base 0, fog 248 and amount 128, m is 129 and the result is 31992 << 9.
  const int32_t m = amount + (amount >> 7);
  return int32_t(uint32_t((fog - base) * m + base * 256) << 9);
}

double Luminance(const uint8_t* light) {
  // The terms are added in the same order as in Renderer_LightLevel. Floating-point sums depend on
  // their order, and a different one could round a borderline light to another level.
  double y = 0.587 * light[1];
  y += 0.114 * light[2];
  y += 0.299 * light[0];
  return y;
}

// To nearest, ties to even, as nearbyint in the default rounding mode: for
// 0 <= v < 2^52, adding 2^52 leaves no fraction bits, so the addition rounds
// and the subtraction is exact (without a library call per vertex).
double RoundedEven(double v) {
  constexpr double kShift = 4503599627370496.0;  // 2^52
  return v >= 0 && v < kShift ? (v + kShift) - kShift : std::nearbyint(v);
}
int32_t RoundEven(double v) { return int32_t(RoundedEven(v)); }

// Kind and N are template parameters, so the field offsets are constants and each instance keeps
// only its own branches. The record must hold the full layout for that kind. The first N pool
// vertices are overwritten, even when a textured primitive then returns without drawing.
template <int Kind, int N>
void Draw(Renderer& r, const uint8_t* rec) {
  constexpr PrimitiveLayout layout = Primitive_Layout(Kind, N);
  const uint32_t flags = Read<uint32_t>(rec + layout.flags);
  ScanVertex* v = r.vertexPool;
  for (int k = 0; k < N; ++k) {
    // x becomes 16.16 fixed point while y stays a whole row number. The shift is done unsigned so
    // that a negative x keeps its bit pattern: -2 becomes 0xFFFE0000.
    v[k].w[kVertexX] = int32_t(uint32_t(int32_t(Read<int16_t>(rec + 8 * k))) << 16);
    v[k].w[kVertexY] = Read<int16_t>(rec + 8 * k + 2);
  }
  const uint8_t* amounts = Primitive_HasFog(Kind) ? rec + layout.fogAmounts : nullptr;

  if constexpr (!Primitive_Textured(Kind)) {
    const uint32_t colour = Read<uint32_t>(rec + layout.colour) & 0xFFFF;
    const int block = (flags & kPrimitiveTranslucent) ? kBlockTranslucent : kBlockOpaque;
    const bool flat = Kind == kPrimFlat || Kind == kPrimLit;
    r.spanTableHalf = SpanTablesInUse.wide;
    // Fogged untextured kinds use the gouraud row even with one light or none, because the fog is
    // already mixed into the colour of each vertex.
    r.currentSpanRow = &r.spanTableHalf[SpanRowIndex(block, kTextureNone, flat ? kShadeUnlit : kShadeGouraud)];
    const Rgb c = Channels(r, colour);
    if constexpr (Kind == kPrimFlat) {
      r.flatColour = colour;
    } else if constexpr (Kind == kPrimLit) {
      const Rgb l = LightAt(rec + layout.lights);
      // A light of 128 leaves a channel as it is. If one overflows, all three are scaled by the
      // same factor to keep the hue: 248, 120, 0 under light 200, 128, 128 gives 387, 120, 0 and
      // then 255, 79, 0.
      int32_t ch[3] = {c.red * l.red / 128, c.green * l.green / 128, c.blue * l.blue / 128};
      const int32_t largest = std::max({ch[0], ch[1], ch[2]});
      if (largest > 255)
        for (int32_t& x : ch) x = x * 255 / largest;
      const PixelChannelShifts& s = r.display->shifts;
      r.flatColour = ShiftLeft(uint32_t(ch[0]) & 0xF8, s.red + 1) | ShiftLeft(uint32_t(ch[1]) & 0xF8, s.green + 1) |
                     ShiftRight(uint32_t(ch[2]) & 0xF8, s.blue - 1);
    } else if constexpr (Kind == kPrimGouraud) {
      for (int k = 0; k < N; ++k) {
        const uint8_t* l = rec + layout.lights + 4 * k;
        // The lights alone give the colour here. The added 0x8000 is half a unit, so dropping the
        // fraction later rounds to nearest: 200 is stored as 0xC88000.
        for (int ch = 0; ch < 3; ++ch) v[k].w[kVertexRed + ch] = int32_t(uint32_t(l[ch]) << 16 | 0x8000);
      }
    } else {
      const Rgb f = Channels(r, Read<uint32_t>(rec + layout.fogColour) & 0xFFFF);
      for (int k = 0; k < N; ++k) {
        Rgb b = c;
        // The flat fogged kind has no lights and its offset is 0, so reading them would pick up
        // vertex coordinates. In the other kinds light is added to the colour, not multiplied as
        // in the unfogged lit kind.
        if constexpr (Kind != kPrimFlatFog) {
          const Rgb l = LightAt(rec + layout.lights + (Kind == kPrimLitFog ? 0 : 4 * k));
          // Colour plus light is limited to a full channel.
          b = {std::min(b.red + l.red, 255), std::min(b.green + l.green, 255), std::min(b.blue + l.blue, 255)};
        }
        v[k].w[kVertexRed] = FogChannel(b.red, f.red, amounts[k]);
        v[k].w[kVertexGreen] = FogChannel(b.green, f.green, amounts[k]);
        v[k].w[kVertexBlue] = FogChannel(b.blue, f.blue, amounts[k]);
      }
    }
  } else {
    const uint8_t* graphic = Read<const uint8_t*>(rec + layout.colour);
    // Both this return and the one for a missing texture come before the display is locked.
    if (!graphic) return;
    const GraphicRecord g{graphic};
    const uint8_t index = g.TextureIndex(flags & 1);
    if (index == kNoTexture) return;
    // Runs of primitives name the same texture: its resolution is kept while
    // the entry's bytes and the texture memory stay as they were. The entry
    // is copied straight from the record, in one piece.
    Renderer::ResolvedTexture& kept = r.resolvedTexture;
    const uint8_t* entry = graphic + 4 + sizeof(TextureEntry) * size_t(index);
    // A new renderer's cache has a null graphic, which never matches here. Comparing the entry's
    // bytes also catches a record that was rewritten in place at the same address.
    if (kept.graphic != graphic || kept.index != index || kept.memory.base != TextureMemory.base ||
        kept.memory.size != TextureMemory.size || std::memcmp(&kept.entry, entry, sizeof kept.entry) != 0) {
      std::memcpy(&kept.entry, entry, sizeof kept.entry);
      kept.graphic = graphic;
      kept.index = index;
      kept.memory = TextureMemory;
      // A failed outcome is kept as well, so a run of primitives naming an undrawable texture
      // resolves it only once.
      kept.drawable = SpanTexture_Resolve(&kept.texture, g, kept.entry);
    }
    r.currentTextureEntry = kept.entry;
    if (!kept.drawable) return;
    r.spanTexture = kept.texture;
    const TextureEntry& t = r.currentTextureEntry;
    r.currentTexture = &r.currentTextureEntry;

    // The first flag that is set wins, in this order. The translucent bit of the primitive's own
    // flags has no effect on textured kinds.
    const int block = (t.flags & kTextureAdditive)      ? kBlockAdditive
                      : (t.flags & kTextureSubtractive) ? kBlockSubtractive
                      : (t.flags & kTextureTranslucent) ? kBlockTranslucent
                                                        : kBlockOpaque;
    const int textureKind = (t.flags & kTextureColourKey) ? kTextureKeyed : kTexturePlain;
    const int lightMode = Primitive_LightMode(Kind);
    const uint8_t* lights = lightMode ? rec + layout.lights : nullptr;
    // Fog is tested first because the fog rows take their light through the vertex level, computed
    // below, and not through a flat or gouraud shade.
    int shade = Primitive_HasFog(Kind) ? kShadeFog
                : lightMode == 0       ? kShadeUnlit
                : lightMode == 1       ? kShadeFlat
                                       : kShadeGouraud;
    // Equal lights at every vertex give a constant shade, so the flat row is enough. The
    // comparison covers all four bytes of a light, so a difference in the fourth alone keeps the
    // gouraud row.
    if (shade == kShadeGouraud) {
      bool equal = true;
      for (int k = 1; k < N; ++k) equal = equal && std::memcmp(lights, lights + 4 * k, 4) == 0;
      if (equal) shade = kShadeFlat;
    }
    r.spanTableHalf = (t.flags & kTexture16Bit) ? SpanTablesInUse.wide : SpanTablesInUse.palettised;
    r.currentSpanRow = &r.spanTableHalf[SpanRowIndex(block, textureKind, shade)];

    if (shade == kShadeFlat) {
      LightColour lc;
      r.LightFromRgb(&lc, lights[0], lights[1], lights[2]);
      r.flatLightLevel = lc.level;
      r.flatLightColour = lc.colour;
    } else if (shade == kShadeGouraud) {
      for (int k = 0; k < N; ++k) {
        const uint8_t* l = lights + 4 * k;
        // The level is 16.16 with half a unit added for rounding, limited to 31. A grey light of
        // 128 gives 28 whole levels, stored as 0x1C8000.
        const int64_t level = 32768 + Primitive_LuminanceLevel(l);
        v[k].w[kVertexLevel] = int32_t(std::min<int64_t>(level, 0x1F0000));
        for (int ch = 0; ch < 3; ++ch) v[k].w[kVertexRed + ch] = int32_t(uint32_t(l[ch]) << 16 | 0x8000);
      }
    } else if (shade == kShadeFog) {
      for (int k = 0; k < N; ++k) {
        const int32_t m = amounts[k];
        int32_t level;
        if (lightMode == 0) {
          // Thin fog would otherwise push the level past the last table entry.
          level = std::min((259 - m) << 13, 0x1F7FFF);
        } else {
          const uint8_t* l = lights + (lightMode == 1 ? 0 : 4 * k);
          const int32_t light = std::min(31, RoundEven(Luminance(l) * 0.21875));
          // Fog dims the light in proportion, and the 128 adds half a level. Light 28 at amount
          // 127 gives 3712 << 8, a level of 14.5. With light at most 31 the result stays below 32,
          // so no further limit is needed.
          level = ((255 - m) * light + 128) << 8;
        }
        v[k].w[kVertexLevel] = level;
        v[k].w[kVertexFog] = int32_t(uint32_t(m) << 16 | 0x8000);
        // No added light for the 16-bit rows.
        v[k].w[kVertexRed] = v[k].w[kVertexGreen] = v[k].w[kVertexBlue] = 0;
      }
      r.SetFogColour(Read<uint32_t>(rec + layout.fogColour));
    }

    if constexpr (Primitive_HasCoordinates(Kind)) {
      for (int k = 0; k < N; ++k) {
        const uint8_t* uv = rec + layout.textureCoordinates + 8 * k;
        // A coordinate is a 16.16 fraction of the texture, so 0x10000 spans its full width. At
        // width 64, u = 0x8000 becomes 32 texels in 16.16. The product is unsigned and wraps
        // modulo 2^32.
        v[k].w[kVertexU] = int32_t(uint32_t(t.width) * Read<uint32_t>(uv));
        v[k].w[kVertexV] = int32_t(uint32_t(t.height) * Read<uint32_t>(uv + 4));
      }
    } else {
      // One unit less than the full size keeps the far corners inside the last texel: width 64
      // gives 0x3FFFFF, whose whole part is 63. Triangles take the first three corners.
      const int32_t w = int32_t((uint32_t(t.width) << 16) - 1), h = int32_t((uint32_t(t.height) << 16) - 1);
      const int32_t corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
      for (int k = 0; k < N; ++k) {
        v[k].w[kVertexU] = corners[k][0];
        v[k].w[kVertexV] = corners[k][1];
      }
    }
  }

  // The lock is taken before frameBuffer and pitch are read, so the scan converter gets their
  // values as they stand under the lock.
  DDCalls_Lock(r.display);
  r.ditherWord = kDitherStart;
  Renderer_ScanConvert(r, N, r.display->frameBuffer, r.display->pitch);
}

}  // namespace

template <int Kind, int Vertices>
void DrawPolygon(Renderer& r, void* arguments) {
  Draw<Kind, Vertices>(r, static_cast<const uint8_t*>(arguments));
}

// The template body is visible only in this source, while the slot table needs the address of
// every instance. A new kind must be added here for both vertex counts as well as to the table's
// sequence.
#define ZOLTARIC_POLYGON(k)                          \
  template void DrawPolygon<k, 3>(Renderer&, void*); \
  template void DrawPolygon<k, 4>(Renderer&, void*);
ZOLTARIC_POLYGON(0)
ZOLTARIC_POLYGON(1)
ZOLTARIC_POLYGON(2)
ZOLTARIC_POLYGON(3)
ZOLTARIC_POLYGON(4)
ZOLTARIC_POLYGON(5)
ZOLTARIC_POLYGON(6)
ZOLTARIC_POLYGON(7)
ZOLTARIC_POLYGON(8)
ZOLTARIC_POLYGON(9)
ZOLTARIC_POLYGON(10)
ZOLTARIC_POLYGON(11)
ZOLTARIC_POLYGON(12)
ZOLTARIC_POLYGON(13)
ZOLTARIC_POLYGON(14)
ZOLTARIC_POLYGON(15)
ZOLTARIC_POLYGON(16)
ZOLTARIC_POLYGON(17)
#undef ZOLTARIC_POLYGON

}  // namespace software
