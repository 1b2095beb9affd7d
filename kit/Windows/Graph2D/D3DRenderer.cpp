// The 3D-hardware renderer's state operations, sprite, clipper and
// triangles. Every triangle runs one frame: open the scene, set the kind's
// depth, blend and fog states, fill the vertices, select the texture or
// none, clip, draw, and draw once more after a restored surface.
#include "kit/Windows/Graph2D/D3DRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/RendererSlots.h"
#include "kit/core/Catch.h"
#include "kit/core/ViewState.h"

namespace D3DRenderer {
namespace {

using platform::TLVertex;
namespace rs = platform::rs;

constexpr uint32_t kDrawFlags = 0x1C;  // no clipping, no extents, no lighting
// The same flags as kDrawFlags without the no-lighting bit 0x10.
constexpr uint32_t kLineDrawFlags = 0xC;
// Bits of a primitive's flags word. kNoClip skips ClipPolygon, kNoPerspective turns perspective
// texturing off and makes the clipper interpolate coordinates linearly, and kSplit02 picks the
// diagonal a quad is cut along.
constexpr uint32_t kNoClip = 0x20, kNoPerspective = 0x100, kSplit02 = 0x4000;

// Copies bytes instead of casting the pointer, so a value at an unaligned offset is still read
// correctly.
template <class T>
T Load(const uint8_t* p, uint32_t offset) {
  T value;
  std::memcpy(&value, p + offset, sizeof value);
  return value;
}

// Render states whose results the frame does not examine.
void State(uint32_t state, uint32_t value) { DDCalls_Device->SetRenderState(state, value); }

// Raises on any non-zero result. The caller supplies the number that goes into the status, so it
// does not shift when this file is edited.
void Checked(uint32_t state, uint32_t value, int32_t line) {
  if (platform::Result r = DDCalls_Device->SetRenderState(state, value)) {
    Status_Throw(DDCalls_MakeStatus(r, __FILE__, line));
  }
}

// The limits apply after rounding: 254.5 gives 254, -3 gives 0 and 300 gives 255, so the result
// fits the byte that Argb gives it.
uint32_t Round(float value) {
  const float v = std::nearbyint(value);  // to nearest, ties to even
  return v <= 0.0f ? 0u : v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

// Nothing is masked: a part above 255 would spill into the channel beside it.
uint32_t Argb(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue) {
  return alpha << 24 | red << 16 | green << 8 | blue;
}

struct Rgb {
  float red, green, blue;
};

// The hue-keeping saturation: the largest channel above 255 scales all three.
Rgb Saturate(Rgb c) {
  // For example (510, 255, 0) has k = 0.5 and becomes (255, 127.5, 0). Limiting each channel by
  // itself would give (255, 255, 0), another hue.
  const float h = std::max({c.red, c.green, c.blue});
  if (h > 255.0f) {
    const float k = 255.0f / h;
    c = {c.red * k, c.green * k, c.blue * k};
  }
  return c;
}

// A layout with a single light shares it among the vertices; otherwise each vertex has its own 4
// bytes, so vertex 2's light starts 8 bytes in.
const uint8_t* LightAt(const uint8_t* record, const PrimitiveLayout& l, int vertex) {
  return record + l.lights + (l.lightCount > 1 ? 4 * vertex : 0);
}

// The colour's plain form lit by a light (128 is 1.0), saturated, unrounded.
Rgb LitColour(const Channels& s, const uint8_t* light) {
  return Saturate({float(s.red) * float(light[0]) / 128.0f, float(s.green) * float(light[1]) / 128.0f,
                   float(s.blue) * float(light[2]) / 128.0f});
}

// The blend class of a texture entry.
enum class Blend { Additive, Subtractive, Translucent, Opaque };

// The order decides when several bits are set: additive wins over subtractive, and both win over
// translucent.
Blend ClassOf(uint16_t flags) {
  if (flags & kTextureAdditive) return Blend::Additive;
  if (flags & kTextureSubtractive) return Blend::Subtractive;
  if (flags & kTextureTranslucent) return Blend::Translucent;
  return Blend::Opaque;
}

// Vertex alpha for a class. The 0 of the additive and subtractive classes is replaced by 255 in
// TexturedColours, but it makes the two compare equal when the environment pass asks whether its
// colours differ.
uint32_t ClassAlpha(Blend b) { return b == Blend::Translucent ? 128 : b == Blend::Opaque ? 255 : 0; }

bool AddsOrSubtracts(Blend b) { return b == Blend::Additive || b == Blend::Subtractive; }

// Steps 4 to 6 of the textured frame: depth, perspective and blend.
void TextureStates(Renderer& r, uint16_t entryFlags, uint32_t primitiveFlags, Blend blend) {
  if (r.display->hasZBuffer) {
    State(rs::ZEnable, r.zEnable);
    // Textures with see-through or blended pixels leave the depth buffer alone; otherwise
    // something behind them that is drawn later would fail the depth test.
    const bool noDepthWrite =
        entryFlags & (kTextureColourKey | kTextureTranslucent | kTextureAdditive | kTextureSubtractive);
    State(rs::ZWriteEnable, noDepthWrite ? 0u : r.zWrite);
  }
  State(rs::TexturePerspective, (primitiveFlags & kNoPerspective) ? 0u : 1u);
  switch (blend) {
    case Blend::Additive:
      State(rs::SrcBlend, platform::kBlendOne);
      State(rs::DestBlend, platform::kBlendOne);
      State(rs::FogEnable, 0);
      break;
    case Blend::Subtractive:
      // The result is destination x (1 - source): a white texel turns the pixel black and a black
      // texel leaves it as it was.
      State(rs::SrcBlend, platform::kBlendZero);
      State(rs::DestBlend, platform::kBlendInvSrcColour);
      State(rs::FogEnable, 0);
      break;
    case Blend::Translucent:
      // With a vertex alpha of 128 source and destination count about half each. Fog is not
      // touched here; FogState sets it once the texture is selected.
      State(rs::SrcBlend, platform::kBlendSrcAlpha);
      State(rs::DestBlend, platform::kBlendInvSrcAlpha);
      break;
    case Blend::Opaque:
      // In alpha-key mode opaque textures blend by alpha too, so a texel with alpha 0 keeps what
      // is behind it. Otherwise the source simply replaces the pixel.
      State(rs::SrcBlend, DDCalls_AlphaKeyMode() ? platform::kBlendSrcAlpha : platform::kBlendOne);
      State(rs::DestBlend, DDCalls_AlphaKeyMode() ? platform::kBlendInvSrcAlpha : platform::kBlendZero);
      break;
  }
}

// Step 8: the fog state after the texture is selected.
void FogState(Blend blend, bool fogKind, int32_t line) {
  // Device fog would mix the fog colour into pixels that are only added or subtracted. These
  // classes fade through their vertex colours in TexturedColours instead.
  if (AddsOrSubtracts(blend)) {
    State(rs::FogEnable, 0);
    return;
  }
  Checked(rs::FogEnable, fogKind ? 1u : 0u, line);
}

// Step 9's colours and speculars of a textured kind for a blend class.
template <int Kind, int N>
void TexturedColours(const uint8_t* record, TLVertex* v, Blend blend) {
  constexpr PrimitiveLayout l = Primitive_Layout(Kind, N);
  constexpr bool fog = Primitive_HasFog(Kind);
  constexpr int lights = Primitive_LightMode(Kind);
  const bool fades = AddsOrSubtracts(blend);
  for (int i = 0; i < N; ++i) {
    const uint32_t a = fog ? record[l.fogAmounts + i] : 0;
    Rgb c{255.0f, 255.0f, 255.0f};
    if constexpr (lights != 0) {
      const uint8_t* m = LightAt(record, l, i);
      // Additive and subtractive textures fade with the fog amount.
      const float weight = fog && fades ? float(256 - (a + (a >> 7))) : 255.0f;
      // Adding a >> 7 stretches the amount to 0..256, so 0 keeps the full weight of 256 and 255
      // fades to exactly 0. Without fading the weight is 255, and a light of 128 then gives a full
      // channel of 255.
      c = Saturate({float(m[0]) * weight / 128.0f, float(m[1]) * weight / 128.0f, float(m[2]) * weight / 128.0f});
    } else if (fog && fades) {
      c = {float(255 - a), float(255 - a), float(255 - a)};
    }
    v[i].colour = Argb(fades ? 255 : ClassAlpha(blend), Round(c.red), Round(c.green), Round(c.blue));
    // The top byte of the specular is the vertex fog factor, where 255 means unfogged: an amount
    // of 64 gives 191. Fading classes keep 255 because their fog is already in the colour.
    v[i].specular = (fog && !fades) ? (255 - a) << 24 : 0xFF000000u;
  }
}

// The arrays are longer than the 3 or 4 vertices filled in because the clipper can add vertices
// and writes its result back into the same array.
struct Frame {
  TLVertex base[kMostVertices];
  TLVertex environment[kMostVertices];
};

// One static buffer for each kind and vertex count. Its contents last only until the next draw of
// the same kind, so two such draws must not overlap.
template <int Kind, int N>
Frame& FrameOf() {
  static Frame frame;
  return frame;
}

// The quad split: bit 14 set draws (0, 1, 2) then (0, 2, 3), clear (1, 2, 3)
// then (1, 3, 0), each triangle clipped in its own buffer; a triangle fan
// draws as it is.
template <int N>
void DrawFan(Renderer& r, TLVertex* v, uint32_t flags) {
  if constexpr (N == 3) {
    ClipAndDraw(r, v, 3, flags);
  } else {
    static TLVertex first[kMostVertices], second[kMostVertices];
    const bool diagonal02 = flags & kSplit02;
    const int a[3] = {diagonal02 ? 0 : 1, diagonal02 ? 1 : 2, diagonal02 ? 2 : 3};
    const int b[3] = {diagonal02 ? 0 : 1, diagonal02 ? 2 : 3, diagonal02 ? 3 : 0};
    for (int i = 0; i < 3; ++i) {
      // Both halves are copied out before either is drawn, so clipping the first cannot disturb
      // the corners shared with the second.
      first[i] = v[a[i]];
      second[i] = v[b[i]];
    }
    ClipAndDraw(r, first, 3, flags);
    ClipAndDraw(r, second, 3, flags);
  }
}

template <int Kind, int N>
void DrawUntextured(Renderer& r, const uint8_t* record) {
  constexpr PrimitiveLayout l = Primitive_Layout(Kind, N);
  const uint32_t flags = Load<uint32_t>(record, l.flags);
  // In untextured kinds this field is a 16-bit pixel in the display's format; the upper half of
  // the word is dropped.
  const uint32_t colour = Load<uint32_t>(record, l.colour) & 0xFFFF;
  DDCalls_BeginScene(r.display);
  const bool translucent = flags & kPrimitiveTranslucent;
  if (translucent) {
    if (r.display->hasZBuffer) State(rs::ZWriteEnable, 0);
    State(rs::SrcBlend, platform::kBlendOne);
    State(rs::DestBlend, platform::kBlendOne);
    // The triangle sets it here and again below; the quad once.
    if constexpr (N == 3) State(rs::FogEnable, 0);
  } else {
    if (r.display->hasZBuffer) {
      State(rs::ZEnable, r.zEnable);
      State(rs::ZWriteEnable, r.zWrite);
    }
    State(rs::SrcBlend, platform::kBlendOne);
    State(rs::DestBlend, platform::kBlendZero);
  }
  // Device fog stays off even for the fog kinds, since their fog is mixed into the vertex colours
  // below and would otherwise count twice.
  State(rs::FogEnable, 0);

  TLVertex* v = FrameOf<Kind, N>().base;
  FillPositions(r, record, v, N);
  const uint32_t alpha = translucent ? 0 : 255;
  const Channels plain = PlainForm(r, colour);
  for (int i = 0; i < N; ++i) {
    const uint32_t a = Primitive_HasFog(Kind) ? record[l.fogAmounts + i] : 0;
    uint32_t red, green, blue;
    if constexpr (Kind == kPrimFlat) {
      // The plain flat kind uses the full form, where a full channel is 255; the other kinds start
      // from the plain form, which ends at 248.
      const Channels full = FullForm(r, colour);
      red = full.red, green = full.green, blue = full.blue;
    } else if constexpr (Kind == kPrimFlatFog) {
      const Channels b = PlainForm(r, Load<uint32_t>(record, l.fogColour) & 0xFFFF);  // colour B
      // w runs 0..256, so amount 0 keeps the colour exactly and 255 gives colour B exactly. With
      // an amount of 128, w is 129, and a channel of 200 going to 96 gives (200 x 127 + 96 x 129)
      // / 256 = 147.
      const uint32_t w = a + (a >> 7);
      red = (plain.red * (256 - w) + b.red * w) / 256;
      green = (plain.green * (256 - w) + b.green * w) / 256;
      blue = (plain.blue * (256 - w) + b.blue * w) / 256;
    } else if constexpr (Primitive_HasFog(Kind)) {
      // The fogged lit kinds add the light to the colour, each channel
      // limited to a full one, and mix the fog colour into that, as the
      // software renderer does: multiplying here drew a fogged model (trees
      // and huts in the distance) far darker than it does.
      const uint8_t* m = LightAt(record, l, i);
      const Channels f = PlainForm(r, Load<uint32_t>(record, l.fogColour) & 0xFFFF);
      // The amount is not stretched here, so at 255 a 256th of the base remains. Colour 200 with
      // light 100 is limited to 255; with an amount of 128 and fog channel 0 that gives 127.5,
      // rounded to 128.
      const auto mix = [a](uint32_t fog, uint32_t colour, uint8_t light) {
        const float base = float(std::min(colour + light, 255u));
        return Round((float(fog) * float(a) + base * float(256 - a)) / 256.0f);
      };
      red = mix(f.red, plain.red, m[0]), green = mix(f.green, plain.green, m[1]), blue = mix(f.blue, plain.blue, m[2]);
    } else {
      const Rgb lit = LitColour(plain, LightAt(record, l, i));
      red = Round(lit.red), green = Round(lit.green), blue = Round(lit.blue);
    }
    v[i].colour = Argb(alpha, red, green, blue);
    v[i].specular = (255 - a) << 24;
  }
  // Without this the texture selected by an earlier draw would still apply to these triangles.
  Status_Throw(DDCalls_ClearTexture());
  DrawFan<N>(r, v, flags);
}

template <int Kind, int N>
void DrawTextured(Renderer& r, const uint8_t* record) {
  constexpr PrimitiveLayout l = Primitive_Layout(Kind, N);
  constexpr bool fog = Primitive_HasFog(Kind);
  // The number reported with a fog status is counted from the first textured kind, separately for
  // triangles and quads, so it tells which drawing kind raised it.
  const int32_t line = (N == 3 ? kFirstTriangleFogLine : kFirstQuadFogLine) + (Kind - kPrimTex);
  const uint32_t flags = Load<uint32_t>(record, l.flags);
  // Textured kinds keep a pointer to the graphic record where the untextured ones keep a colour. A
  // null graphic or a missing texture returns before the scene is opened or a state is changed.
  const uint8_t* graphic = Load<const uint8_t*>(record, l.colour);
  if (!graphic) return;
  const GraphicRecord g{graphic};
  const uint8_t index = g.TextureIndex(flags & 1);
  if (index == kNoTexture) return;
  const TextureEntry entry = g.Entry(index);
  if (fog) {
    const Channels f = FullForm(r, Load<uint32_t>(record, l.fogColour) & 0xFFFF);
    Checked(rs::FogColour, Argb(0, f.red, f.green, f.blue), line);
  }
  DDCalls_BeginScene(r.display);
  const Blend blend = ClassOf(entry.flags);
  TextureStates(r, entry.flags, flags, blend);
  Status_Throw(DDCalls_UseTexture(graphic, index));
  FogState(blend, fog, line);

  Frame& frame = FrameOf<Kind, N>();
  TLVertex* v = frame.base;
  FillPositions(r, record, v, N);
  TexturedColours<Kind, N>(record, v, blend);
  uint32_t handle;
  // The handle is read from the graphic's own bytes because `entry` was copied before
  // DDCalls_UseTexture ran and would miss a handle stored by that call. Entries are 28 bytes each
  // after a 4-byte head, so entry 2 starts at byte 60.
  std::memcpy(&handle, graphic + 4 + 28 * size_t(index) + offsetof(TextureEntry, textureCache), 4);
  const TextureCacheRecord* t = DDCalls_TextureRecord(handle);
  if (!t) return;
  for (int i = 0; i < N; ++i) {
    if constexpr (Primitive_HasCoordinates(Kind)) {
      const int32_t u = Load<int32_t>(record, l.textureCoordinates + 8 * i);
      const int32_t w = Load<int32_t>(record, l.textureCoordinates + 8 * i + 4);
      // Coordinates are 16.16 fixed point across the texture's own part of the cached one. With
      // uMin 0.25 and uMax 0.75, a u of 32768 is halfway and gives 0.5.
      v[i].tu = t->uMin + (float(u) / 65536.0f) * (t->uMax - t->uMin);
      v[i].tv = t->vMin + (float(w) / 65536.0f) * (t->vMax - t->vMin);
    } else {
      // (uMin, vMin), (uMax, vMin), (uMax, vMax), (uMin, vMax) for the quad.
      v[i].tu = i == 0 || i == 3 ? t->uMin : t->uMax;
      v[i].tv = i >= 2 ? t->vMax : t->vMin;
    }
  }
  const bool environment = (entry.flags & kTextureEnvironment) && r.environmentTexture.graphic;
  // For a triangle DrawFan clips v in place, so the second pass needs its unclipped vertices
  // copied before the first draw.
  if (environment) std::copy(v, v + N, frame.environment);
  DrawFan<N>(r, v, flags);
  if (!environment) return;

  // The environment pass, with the environment texture's own entry.
  const uint8_t* envGraphic = r.environmentTexture.graphic;
  const uint32_t envIndex = r.environmentTexture.index;
  const TextureEntry envEntry = GraphicRecord{envGraphic}.Entry(envIndex);
  const Blend envBlend = ClassOf(envEntry.flags);
  TLVertex* e = frame.environment;
  TextureStates(r, envEntry.flags, flags, envBlend);
  // Equal class alphas mean that the fog state and the copied vertex colours still hold. Additive
  // and subtractive both count as 0 here and do get the same colours.
  if (ClassAlpha(envBlend) != ClassAlpha(blend)) {
    FogState(envBlend, fog, line);
    TexturedColours<Kind, N>(record, e, envBlend);
  }
  Status_Throw(DDCalls_UseTexture(envGraphic, envIndex));
  std::memcpy(&handle, envGraphic + 4 + 28 * size_t(envIndex) + offsetof(TextureEntry, textureCache), 4);
  const TextureCacheRecord* et = DDCalls_TextureRecord(handle);
  if (!et) return;
  // Replaces the coordinates copied from the first pass. It works from the vertices' screen
  // positions, so it has to run before DrawFan clips them.
  EnvironmentCoordinates(e, N, et->uMin, et->vMin, et->uMax, et->vMax);
  DrawFan<N>(r, e, flags);
}

// One clipper pass against the line coordinate `axis` = k, keeping the
// side `greater` (>= k) or not (<= k); a vertex on the line is inside.
int32_t Pass(Renderer& r, TLVertex* to, const TLVertex* from, int32_t count, uint32_t flags, int axis, float k,
             bool greater) {
  const auto coordinate = [axis](const TLVertex& v) { return axis == 0 ? v.sx : v.sy; };
  const auto inside = [&](const TLVertex& v) { return greater ? coordinate(v) >= k : coordinate(v) <= k; };
  const auto onLine = [&](const TLVertex& v) { return coordinate(v) == k; };
  // The stored depth scale is taken as unsigned, so a value with its top bit set counts as large
  // rather than negative.
  const float depthScale = float(uint32_t(r.depthScale));
  int32_t out = 0;
  bool full = false;
  const auto emit = [&](const TLVertex& v) {
    // A vertex beyond the buffer is dropped and the pass then answers 0, so the whole polygon is
    // given up rather than drawn with corners missing.
    if (out == kMostVertices) {
      full = true;
      return;
    }
    to[out++] = v;
  };
  const auto crossing = [&](const TLVertex& a, const TLVertex& b) {
    // The share of the way from a to b: an edge from x = 10 to x = 30 meets k = 15 at t = 0.25.
    // The divisor is not zero, because `edge` calls this only for ends on different sides of the
    // line.
    const float t = (k - coordinate(a)) / (coordinate(b) - coordinate(a));
    TLVertex c;
    // Both coordinates are interpolated, then the one being clipped is set to k itself so that
    // rounding cannot leave the new vertex beside the line.
    c.sx = a.sx + (b.sx - a.sx) * t;
    c.sy = a.sy + (b.sy - a.sy) * t;
    (axis == 0 ? c.sx : c.sy) = k;
    // The reciprocal depth is linear across the screen, so it is interpolated directly and sz is
    // recomputed from it with the formula of FillPositions.
    c.rhw = a.rhw + (b.rhw - a.rhw) * t;
    c.sz = 1.0f - depthScale * c.rhw;
    // Works on one byte at a time, so alpha and the fog factor in the specular follow along. From
    // 10 to 20 at t = 0.25 the step of 2.5 rounds to 2, giving 12.
    const auto channels = [t](uint32_t p, uint32_t q) {
      uint32_t out = 0;
      for (int s = 0; s < 32; s += 8) {
        const int32_t ca = int32_t((p >> s) & 255), cb = int32_t((q >> s) & 255);
        const int32_t step = int32_t(std::nearbyint(float(cb - ca) * t));
        out |= uint32_t(std::clamp(ca + step, 0, 255)) << s;
      }
      return out;
    };
    c.colour = channels(a.colour, b.colour);
    c.specular = channels(a.specular, b.specular);
    if (flags & kNoPerspective) {
      c.tu = a.tu + (b.tu - a.tu) * t;
      c.tv = a.tv + (b.tv - a.tv) * t;
    } else {
      // In perspective the product of coordinate and rhw is linear, not the coordinate. Halfway
      // between u = 0 at rhw 1 and u = 1 at rhw 0.5 this gives 0.25 / 0.75, a third rather than a
      // half.
      c.tu = ((b.tu * b.rhw - a.tu * a.rhw) * t + a.tu * a.rhw) / c.rhw;
      c.tv = ((b.tv * b.rhw - a.tv * a.rhw) * t + a.tv * a.rhw) / c.rhw;
    }
    emit(c);
  };
  const auto edge = [&](const TLVertex& a, const TLVertex& b) {
    // A vertex on the line is inside and is emitted by the loop itself; a crossing computed there
    // as well would put the same point in twice.
    if (inside(a) && !inside(b) && !onLine(a)) crossing(a, b);
    if (!inside(a) && inside(b) && !onLine(b)) crossing(a, b);
  };
  // Each edge is handled before its end vertex, so points come out in outline order, and the
  // closing edge follows the loop. The count must be at least 1, since the last vertex is read.
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) edge(from[i - 1], from[i]);
    if (inside(from[i])) emit(from[i]);
  }
  edge(from[count - 1], from[0]);
  return full ? 0 : out;
}

// The top bit marks a failure; other non-zero results do not count as one.
bool Failed(platform::Result r) { return (r & 0x80000000u) != 0; }

}  // namespace

// The mask leaves five bits of each channel, so values run from 0 to 248 in steps of 8. The shift
// amounts come from the display's own pixel format.
Channels PlainForm(const Renderer& r, uint32_t colour) {
  const PixelChannelShifts& s = r.display->shifts;
  return {software::ShiftRight(colour, s.red + 1) & 0xF8, software::ShiftRight(colour, s.green + 1) & 0xF8,
          software::ShiftLeft(colour, s.blue - 1) & 0xF8};
}

// Copies the top three bits into the empty lowest three, so 248 becomes 255, 128 becomes 132 and 0
// stays 0.
Channels FullForm(const Renderer& r, uint32_t colour) {
  const Channels p = PlainForm(r, colour);
  return {p.red + (p.red >> 5), p.green + (p.green >> 5), p.blue + (p.blue >> 5)};
}

// Each vertex takes 8 bytes of the record: 16-bit x and y, then a 32-bit depth. With a depth scale
// of 16, a depth of 64 gives rhw 1/64 and sz 0.75; greater depths move sz towards 1.
void FillPositions(const Renderer& r, const uint8_t* record, TLVertex* v, int n) {
  const float depthScale = float(uint32_t(r.depthScale));
  for (int k = 0; k < n; ++k) {
    int32_t z = Load<int32_t>(record, 8 * k + 4);
    // Records promise a depth above 0; none other may give an infinite or
    // negative w.
    if (z <= 0) z = 1;
    v[k].sx = float(Load<int16_t>(record, 8 * k));
    v[k].sy = float(Load<int16_t>(record, 8 * k + 2));
    v[k].rhw = 1.0f / float(z);
    v[k].sz = 1.0f - depthScale * v[k].rhw;
    v[k].tu = v[k].tv = 0.0f;
  }
}

// v needs room for kMostVertices, because clipping writes its result back into it. Answers false
// when fewer than three vertices are left and nothing is drawn.
bool ClipAndDraw(Renderer& r, TLVertex* v, int32_t count, uint32_t flags) {
  if (!(flags & kNoClip)) count = ClipPolygon(r, v, count, flags);
  if (count < 3) return false;
  platform::Result result = DDCalls_CheckResult(
      r.display, DDCalls_Device->DrawPrimitive(platform::kPrimitiveTriangleFan, platform::kVertexTypeTL, v,
                                               uint32_t(count), kDrawFlags));
  // The second attempt goes straight to the device and its result is final, so a draw is repeated
  // once at most.
  if (result == platform::kWasStillDrawing) {
    result = DDCalls_Device->DrawPrimitive(platform::kPrimitiveTriangleFan, platform::kVertexTypeTL, v, uint32_t(count),
                                           kDrawFlags);
  }
  // A lost surface raises nothing here and the call still answers true; the other failures become
  // a status.
  if (Failed(result) && result != platform::kSurfaceLost) Status_Throw(DDCalls_MakeStatus(result, __FILE__, kDrawLine));
  return true;
}

// Turns a vertex's offset from the view centre into a place in the texture: the offset is
// multiplied by depth, scaled, limited to -1..1 and spread over the given rectangle. A vertex at
// the centre gets the middle of the texture. Each rhw must be above 0, as FillPositions leaves it.
void EnvironmentCoordinates(TLVertex* v, int n, float uMin, float vMin, float uMax, float vMax) {
  const ViewState& view = CurrentViewState;
  // The factor 0.001953125 is 1/512, so the limit of 1 is reached where offset x depth /
  // projection scale equals 512.
  const float kx = (1.0f / float(view.projectionScaleX)) * 0.001953125f;
  const float ky = (1.0f / float(view.projectionScaleY)) * 0.001953125f;
  const float halfW = (uMax - uMin) * 0.5f, halfH = (vMax - vMin) * 0.5f;
  const float centreX = float(view.centreX), centreY = float(view.centreY);
  for (int i = n - 1; i >= 0; --i) {
    const float z = 1.0f / v[i].rhw;
    const float a = std::clamp((v[i].sx - centreX) * kx * z, -1.0f, 1.0f);
    const float b = std::clamp((centreY - v[i].sy) * ky * z, -1.0f, 1.0f);
    v[i].tu = uMin + (a + 1.0f) * halfW;
    // Screen y grows downwards, so b is positive above the centre; b = 1 maps to vMin and b = -1
    // to vMax.
    v[i].tv = vMin + (1.0f - b) * halfH;
  }
}

// Answers the new vertex count, or 0 when nothing is left or the buffer filled up. `to` must be a
// different array from `from` and hold kMostVertices.
int32_t ClipLeftEdge(Renderer& r, TLVertex* to, const TLVertex* from, int32_t count, uint32_t flags) {
  return Pass(r, to, from, count, flags, 0, float(r.clip.left), true);
}
int32_t ClipBottomEdge(Renderer& r, TLVertex* to, const TLVertex* from, int32_t count, uint32_t flags) {
  return Pass(r, to, from, count, flags, 1, float(r.clip.bottom), false);
}
int32_t ClipRightEdge(Renderer& r, TLVertex* to, const TLVertex* from, int32_t count, uint32_t flags) {
  return Pass(r, to, from, count, flags, 0, float(r.clip.right), false);
}

int32_t ClipPolygon(Renderer& r, TLVertex* v, int32_t count, uint32_t flags) {
  const float left = r.clip.left, top = r.clip.top, right = r.clip.right, bottom = r.clip.bottom;
  bool inside = true;
  // A polygon wholly inside the rectangle, its edges included, comes back untouched and skips the
  // four passes.
  for (int32_t i = 0; i < count && inside; ++i) {
    inside = v[i].sx >= left && v[i].sx <= right && v[i].sy >= top && v[i].sy <= bottom;
  }
  if (inside) return count;
  TLVertex scratch[kMostVertices];
  // The passes alternate between v and scratch, and an even number of them leaves the result in v,
  // where the caller draws it. Stopping at 0 also keeps an empty outline from the next pass, which
  // reads the last vertex.
  if ((count = Pass(r, scratch, v, count, flags, 1, top, true)) == 0) return 0;
  if ((count = ClipLeftEdge(r, v, scratch, count, flags)) == 0) return 0;
  if ((count = ClipBottomEdge(r, scratch, v, count, flags)) == 0) return 0;
  return ClipRightEdge(r, v, scratch, count, flags);
}

// Fits the signature of the renderer table: the untyped argument is the primitive's record, and
// the kind picks the textured or untextured path at compile time.
template <int Kind>
void DrawTriangle(Renderer& r, void* arguments) {
  const auto* record = static_cast<const uint8_t*>(arguments);
  if constexpr (Primitive_Textured(Kind)) {
    DrawTextured<Kind, 3>(r, record);
  } else {
    DrawUntextured<Kind, 3>(r, record);
  }
}

template <int Kind>
void DrawQuad(Renderer& r, void* arguments) {
  const auto* record = static_cast<const uint8_t*>(arguments);
  if constexpr (Primitive_Textured(Kind)) {
    DrawTextured<Kind, 4>(r, record);
  } else {
    DrawUntextured<Kind, 4>(r, record);
  }
}

// These names only forward to the template, which the table uses directly, so a change to the
// drawing belongs in DrawTextured or DrawUntextured.
void DrawQuadFlat(Renderer& r, void* a) { DrawQuad<kPrimFlat>(r, a); }
void DrawQuadFlatFog(Renderer& r, void* a) { DrawQuad<kPrimFlatFog>(r, a); }
void DrawQuadLit(Renderer& r, void* a) { DrawQuad<kPrimLit>(r, a); }
void DrawQuadLitFog(Renderer& r, void* a) { DrawQuad<kPrimLitFog>(r, a); }
void DrawQuadGouraud(Renderer& r, void* a) { DrawQuad<kPrimGouraud>(r, a); }
void DrawQuadGouraudFog(Renderer& r, void* a) { DrawQuad<kPrimGouraudFog>(r, a); }
void DrawQuadTex(Renderer& r, void* a) { DrawQuad<kPrimTex>(r, a); }
void DrawQuadTexFog(Renderer& r, void* a) { DrawQuad<kPrimTexFog>(r, a); }
void DrawQuadTexLit(Renderer& r, void* a) { DrawQuad<kPrimTexLit>(r, a); }
void DrawQuadTexLitFog(Renderer& r, void* a) { DrawQuad<kPrimTexLitFog>(r, a); }
void DrawQuadTexGouraud(Renderer& r, void* a) { DrawQuad<kPrimTexGouraud>(r, a); }
void DrawQuadTexGouraudFog(Renderer& r, void* a) { DrawQuad<kPrimTexGouraudFog>(r, a); }
void DrawQuadTexUV(Renderer& r, void* a) { DrawQuad<kPrimTexUV>(r, a); }
void DrawQuadTexUVFog(Renderer& r, void* a) { DrawQuad<kPrimTexUVFog>(r, a); }
void DrawQuadTexUVLit(Renderer& r, void* a) { DrawQuad<kPrimTexUVLit>(r, a); }
void DrawQuadTexUVLitFog(Renderer& r, void* a) { DrawQuad<kPrimTexUVLitFog>(r, a); }
void DrawQuadTexUVGouraud(Renderer& r, void* a) { DrawQuad<kPrimTexUVGouraud>(r, a); }
void DrawQuadTexUVGouraudFog(Renderer& r, void* a) { DrawQuad<kPrimTexUVGouraudFog>(r, a); }

void HasZBuffer(Renderer& r, void* arguments) {
  static_cast<ZBufferAnswer*>(arguments)->answer = r.display->hasZBuffer ? 1 : 0;
}

// Answers from the renderer's own setting, without asking the device.
void IsZBufferEnabled(Renderer& r, void* arguments) {
  static_cast<ZBufferAnswer*>(arguments)->answer = r.display->hasZBuffer && r.zEnable ? 1 : 0;
}

void DrawLine(Renderer& r, void* arguments) {
  const auto& rec = *static_cast<const LineRecord*>(arguments);
  static TLVertex v[kMostVertices];
  DDCalls_BeginScene(r.display);
  const float depthScale = float(uint32_t(r.depthScale));
  const Channels c = FullForm(r, rec.colour & 0xFFFF);
  for (int k = 0; k < 2; ++k) {
    // The same lower limit as in FillPositions keeps the division finite.
    const int32_t z = rec.vertex[k].depth > 0 ? rec.vertex[k].depth : 1;
    v[k].sx = float(rec.vertex[k].x);
    v[k].sy = float(rec.vertex[k].y);
    v[k].rhw = 1.0f / float(z);
    v[k].sz = 1.0f - depthScale * v[k].rhw;
    v[k].colour = Argb(0, c.red, c.green, c.blue);
    v[k].specular = 0xFF000000u;
    v[k].tu = v[k].tv = 0.0f;
  }
  // The second edge runs back from the end to the start, so the four vertices go round the thin
  // strip in order, as a triangle fan needs.
  v[2] = v[1];
  v[3] = v[0];
  const int32_t dx = int32_t(rec.vertex[0].x) - rec.vertex[1].x, dy = int32_t(rec.vertex[0].y) - rec.vertex[1].y;
  // One pixel thick: the second edge one lower for a flat line, else one right.
  if (std::abs(dx) > std::abs(dy)) {
    v[2].sy += 1.0f;
    v[3].sy += 1.0f;
  } else {
    v[2].sx += 1.0f;
    v[3].sx += 1.0f;
  }
  const int32_t count = ClipPolygon(r, v, 4, 0);
  if (count < 3) return;
  Status_Throw(DDCalls_ClearTexture());
  // One and Zero make the line replace the pixels; the alpha of 0 in its vertices plays no part in
  // that blend.
  Checked(rs::SrcBlend, platform::kBlendOne, kLineSrcBlendLine);
  Checked(rs::DestBlend, platform::kBlendZero, kLineDestBlendLine);
  const platform::Result result = DDCalls_Device->DrawPrimitive(
      platform::kPrimitiveTriangleFan, platform::kVertexTypeTL, v, uint32_t(count), kLineDrawFlags);
  // Stricter than ClipAndDraw: any non-zero result is raised, with no second attempt and no
  // exception for a lost surface.
  if (result) Status_Throw(DDCalls_MakeStatus(result, __FILE__, kLineDrawLine));
}

// A fog line is drawn as a plain one, through the table.
void DrawLineFog(Renderer& r, void* arguments) { r.CallSlot(kSlotDrawLine, arguments); }

void DrawTriFlat(Renderer& r, void* a) { DrawTriangle<kPrimFlat>(r, a); }
void DrawTriFlatFog(Renderer& r, void* a) { DrawTriangle<kPrimFlatFog>(r, a); }
void DrawTriLit(Renderer& r, void* a) { DrawTriangle<kPrimLit>(r, a); }
void DrawTriLitFog(Renderer& r, void* a) { DrawTriangle<kPrimLitFog>(r, a); }
void DrawTriGouraud(Renderer& r, void* a) { DrawTriangle<kPrimGouraud>(r, a); }
void DrawTriGouraudFog(Renderer& r, void* a) { DrawTriangle<kPrimGouraudFog>(r, a); }
void DrawTriTex(Renderer& r, void* a) { DrawTriangle<kPrimTex>(r, a); }
void DrawTriTexFog(Renderer& r, void* a) { DrawTriangle<kPrimTexFog>(r, a); }
void DrawTriTexLit(Renderer& r, void* a) { DrawTriangle<kPrimTexLit>(r, a); }
void DrawTriTexLitFog(Renderer& r, void* a) { DrawTriangle<kPrimTexLitFog>(r, a); }
void DrawTriTexGouraud(Renderer& r, void* a) { DrawTriangle<kPrimTexGouraud>(r, a); }
void DrawTriTexGouraudFog(Renderer& r, void* a) { DrawTriangle<kPrimTexGouraudFog>(r, a); }
void DrawTriTexUV(Renderer& r, void* a) { DrawTriangle<kPrimTexUV>(r, a); }
void DrawTriTexUVFog(Renderer& r, void* a) { DrawTriangle<kPrimTexUVFog>(r, a); }
void DrawTriTexUVLit(Renderer& r, void* a) { DrawTriangle<kPrimTexUVLit>(r, a); }
void DrawTriTexUVLitFog(Renderer& r, void* a) { DrawTriangle<kPrimTexUVLitFog>(r, a); }
void DrawTriTexUVGouraud(Renderer& r, void* a) { DrawTriangle<kPrimTexUVGouraud>(r, a); }
void DrawTriTexUVGouraudFog(Renderer& r, void* a) { DrawTriangle<kPrimTexUVGouraudFog>(r, a); }

void SetZMode(Renderer& r, void* arguments) {
  const auto& a = *static_cast<const ZModeArguments*>(arguments);
  if (!r.display->hasZBuffer) return;
  // The renderer's copies change only after the device has accepted both states, so a raised
  // status leaves them as they were. TextureStates sends the copies again for each textured draw.
  Checked(rs::ZEnable, a.zEnable, kZEnableLine);
  Checked(rs::ZWriteEnable, a.zWrite, kZWriteLine);
  r.zEnable = a.zEnable;
  r.zWrite = a.zWrite;
}

void SetDepthScale(Renderer& r, void* arguments) {
  const auto* record = static_cast<const DepthScaleRecord*>(arguments);
  // A null record clears the z-buffer and keeps the present scale; a record always sets the scale
  // and clears only when clearDepth asks for it.
  if (!record || record->clearDepth) DDCalls_ClearZBuffer(r.display);
  if (record) r.depthScale = static_cast<int32_t>(record->depthScale);
}

void ClearRows(Renderer& r, void* arguments) {
  DDCalls_Clear(r.display, static_cast<const RowsRecord*>(arguments)->colour);
}

// Takes one of two ways. A translucent image of at most 256 x 256 becomes a textured quad; any
// other image is cut to the clip rectangle here and copied from a cached image surface.
void DrawSprite(Renderer& r, void* arguments) {
  const auto& s = *static_cast<const SpriteRecord*>(arguments);
  if (!s.graphic) return;
  const GraphicRecord g{s.graphic};
  const uint8_t index = g.TextureIndex(s.flags & 1);
  if (index == kNoTexture) return;
  const TextureEntry e = g.Entry(index);
  const int32_t x = s.x, y = s.y, w = e.width, h = e.height;
  // An image of no size has nothing to show (and no surface could hold it).
  if (w == 0 || h == 0) return;
  if ((e.flags & kTextureTranslucent) && w <= 256 && h <= 256) {
    // Through the pipeline, with its blending, depth test and clipping; the
    // quad shows the variant the sprite chose.
    PrimitiveRecordWriter quad(kPrimTex, 4);
    // The four corners share the sprite's depth. Only the variant bit is passed on, so kNoClip
    // stays clear and the quad is clipped like any other.
    quad.Vertex(0, int16_t(x), int16_t(y), s.depth)
        .Vertex(1, int16_t(x + w), int16_t(y), s.depth)
        .Vertex(2, int16_t(x + w), int16_t(y + h), s.depth)
        .Vertex(3, int16_t(x), int16_t(y + h), s.depth)
        .Flags(s.flags & 1)
        .Graphic(s.graphic);
    r.CallSlot(kSlotFirstQuad + kPrimTex, quad.Record());
    return;
  }
  const ClipRect& c = r.clip;
  if (x + w <= c.left || y + h <= c.top || x >= c.right || y >= c.bottom) return;
  const int32_t dx = std::max<int32_t>(c.left, x), dy = std::max<int32_t>(c.top, y);
  // The part of the image to copy. With a left edge of 0 and x = -10 the source starts at column
  // 10; with a right edge of 640, x = 600 and a width of 64, it ends at column 40.
  const platform::Rect source{x < c.left ? c.left - x : 0, y < c.top ? c.top - y : 0,
                              x + w >= c.right ? c.right - x : w, y + h >= c.bottom ? c.bottom - y : h};
  // A blit into a locked surface fails, and blits belong outside a scene, so both are ended first.
  DDCalls_Unlock(r.display);
  DDCalls_EndScene();
  const bool wide = e.flags & kTexture16Bit;
  // Asks for the bytes up to the last pixel of the last row, not for whole rows: 3 rows of 16
  // one-byte pixels need two full row strides plus 16 bytes. The size test above keeps h - 1 from
  // wrapping.
  const uint8_t* pixels = TextureMemory.At(e.texels, uint64_t(h - 1) * kTextureRowBytes + uint64_t(w) * (wide ? 2 : 1));
  if (!pixels) return;
  // The palette rule: the entry's palette, 64 x its word bytes in with
  // flag bit 2 (an aligned copy: records need no alignment).
  uint16_t palette[256] = {};
  if (!wide) {
    const uint8_t* p = g.Palette(e);
    if (!p) return;
    // One step is 64 bytes, or 32 colours, so an offset of 2 starts at colour 64. The copy below
    // then reads a full 256 colours from there.
    if (e.flags & kTexturePaletteOffset) p += 64 * size_t(e.paletteOffset);
    std::memcpy(palette, p, sizeof palette);
  }
  // The image surface's handle lives in the record's own entry.
  uint8_t* field = const_cast<uint8_t*>(s.graphic) + 4 + 28 * size_t(index) + offsetof(TextureEntry, imageSurface);
  uint32_t handle;
  std::memcpy(&handle, field, 4);
  const Status made = DDCalls_CacheImageSurface(&handle, pixels, palette, uint32_t(w), uint32_t(h),
                                                e.flags & (kImageColourKeyed | kImagePixels16));
  // The handle goes back into the record before the status is raised, so the entry holds what the
  // call left in it even after a failure.
  std::memcpy(field, &handle, 4);
  Status_Throw(made);
  DDCalls_BltFast(r.display, dx, dy, handle, source, e.flags & kTextureColourKey);
}

}  // namespace D3DRenderer

namespace {

// A slot is the first slot plus the kind, the same sum DrawSprite uses to reach the textured quad.
// The kinds must therefore run from 0 without gaps, in the order of the slots.
template <int... Kinds>
constexpr void FillPrimitives(RendererTable& t, std::integer_sequence<int, Kinds...>) {
  ((t.slots[kSlotFirstTriangle + Kinds] = D3DRenderer::DrawTriangle<Kinds>), ...);
  ((t.slots[kSlotFirstQuad + Kinds] = D3DRenderer::DrawQuad<Kinds>), ...);
}

// Text, spans, blended rows, image blits, fog colour and clip rectangle use the software
// renderer's functions; the rest draws or sets state through the device. Slots not assigned here
// stay empty.
constexpr RendererTable MakeD3DTable() {
  RendererTable t{};
  t.slots[kSlotHasZBuffer] = D3DRenderer::HasZBuffer;
  t.slots[kSlotIsZBufferEnabled] = D3DRenderer::IsZBufferEnabled;
  t.slots[kSlotDelete] = software::DeleteSlot;
  t.slots[kSlotDrawText] = software::DrawTextSlot;
  t.slots[kSlotSetZMode] = D3DRenderer::SetZMode;
  t.slots[kSlotSetDepthScale] = D3DRenderer::SetDepthScale;
  t.slots[kSlotFillSpan] = software::FillSpan;
  t.slots[kSlotSetFogColour] = software::SetFogColour;
  t.slots[kSlotBlendRows] = software::BlendRows;
  t.slots[kSlotSetClipRect] = software::SetClipRect;
  t.slots[kSlotBlitImage] = software::BlitImage;
  t.slots[kSlotDrawSprite] = D3DRenderer::DrawSprite;
  t.slots[kSlotDrawLine] = D3DRenderer::DrawLine;
  t.slots[kSlotDrawLineFog] = D3DRenderer::DrawLineFog;
  t.slots[kSlotClearRows] = D3DRenderer::ClearRows;
  FillPrimitives(t, std::make_integer_sequence<int, kPrimitiveKinds>{});
  return t;
}

}  // namespace

// Built at compile time, so the table is complete before any start-up code runs.
constinit const RendererTable D3DRendererTable = MakeD3DTable();
