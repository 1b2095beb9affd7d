// The polygon primitives of the software renderer: the argument record of
// slots 15 to 50 and where each kind keeps its fields.
//
// Layout of a primitive record of n vertices (3 or 4), little-endian:
//   8 k      vertex k: i16 x, i16 y, i32 depth
//   8 n      u32 flags (bit 0 texture variant, bit 1 translucent untextured)
//   8 n + 8  8 bytes: untextured kinds the native colour (low 16 bits of a
//            u32), textured kinds the address of a Graphic record
//   8 n + 16 the kind's further fields in this order, each only where the
//            kind uses it: lights (4 bytes each: one, or one per vertex),
//            texture coordinates (u32 u, u32 v per vertex), u32 fog colour,
//            fog amounts (one byte per vertex).
// The colour-or-graphic word is pointer-wide here, so it sits on its own
// 8-byte slot and every later field lies 8 bytes further on than in the
// 32-bit record.
#pragma once

#include <cstdint>
#include <cstring>

#include "kit/Windows/Graph2D/Renderer.h"

// The 18 kinds, in slot order: slot 15 + kind is the triangle, 33 + kind the quad.
inline constexpr int kPrimFlat = 0;
inline constexpr int kPrimFlatFog = 1;
inline constexpr int kPrimLit = 2;
inline constexpr int kPrimLitFog = 3;
inline constexpr int kPrimGouraud = 4;
inline constexpr int kPrimGouraudFog = 5;
inline constexpr int kPrimTex = 6;
inline constexpr int kPrimTexFog = 7;
inline constexpr int kPrimTexLit = 8;
inline constexpr int kPrimTexLitFog = 9;
inline constexpr int kPrimTexGouraud = 10;
inline constexpr int kPrimTexGouraudFog = 11;
inline constexpr int kPrimTexUV = 12;
inline constexpr int kPrimTexUVFog = 13;
inline constexpr int kPrimTexUVLit = 14;
inline constexpr int kPrimTexUVLitFog = 15;
inline constexpr int kPrimTexUVGouraud = 16;
inline constexpr int kPrimTexUVGouraudFog = 17;
inline constexpr int kPrimitiveKinds = 18;

inline constexpr uint32_t kPrimitiveTranslucent = 0x2;

// Byte offsets of a kind's fields; 0 where the kind has none.
struct PrimitiveLayout {
  uint32_t flags, colour, lights, lightCount, textureCoordinates, fogColour, fogAmounts, size;
};

constexpr bool Primitive_Textured(int kind) { return kind >= kPrimTex; }
constexpr bool Primitive_HasFog(int kind) { return kind & 1; }
// 0 none, 1 one light, 2 one light per vertex.
constexpr int Primitive_LightMode(int kind) { return (kind % 6) / 2; }
constexpr bool Primitive_HasCoordinates(int kind) { return kind >= kPrimTexUV; }

constexpr PrimitiveLayout Primitive_Layout(int kind, int vertices) {
  PrimitiveLayout l{};
  l.flags = 8 * uint32_t(vertices);
  l.colour = l.flags + 8;
  uint32_t at = l.colour + 8;
  const int lightMode = Primitive_LightMode(kind);
  if (lightMode) {
    l.lights = at;
    l.lightCount = lightMode == 1 ? 1 : uint32_t(vertices);
    at += 4 * l.lightCount;
  }
  if (Primitive_HasCoordinates(kind)) {
    l.textureCoordinates = at;
    at += 8 * uint32_t(vertices);
  }
  if (Primitive_HasFog(kind)) {
    l.fogColour = at;
    l.fogAmounts = at + 4;
    at += 4 + uint32_t(vertices);
  }
  l.size = at;
  return l;
}
// A light's luminance (0.299 red + 0.587 green + 0.114 blue) times 14336 to
// nearest, the light level's fraction of a gouraud vertex: in integers, the
// sum in thousandths times 1792 / 125, whose fraction is never a half.
constexpr int64_t Primitive_LuminanceLevel(const uint8_t* light) {
  const int64_t sum = 299 * int64_t(light[0]) + 587 * int64_t(light[1]) + 114 * int64_t(light[2]);
  return (sum * 3584 + 125) / 250;
}

inline constexpr uint32_t kPrimitiveMaxBytes = 112;  // the largest record, rounded up to 16

// Builds primitive records: for tests, text and other callers that fill
// records field by field.
class PrimitiveRecordWriter {
 public:
  PrimitiveRecordWriter(int kind, int vertices)
      : kind_(kind), vertices_(vertices), layout_(Primitive_Layout(kind, vertices)) {
    std::memset(bytes_, 0, sizeof bytes_);
  }
  PrimitiveRecordWriter& Vertex(int k, int16_t x, int16_t y, int32_t depth = 0) {
    Put(8 * k, x);
    Put(8 * k + 2, y);
    Put(8 * k + 4, depth);
    return *this;
  }
  PrimitiveRecordWriter& Flags(uint32_t flags) { return Put(layout_.flags, flags); }
  PrimitiveRecordWriter& Colour(uint32_t colour) { return Put(layout_.colour, colour); }
  PrimitiveRecordWriter& Graphic(const uint8_t* graphic) { return Put(layout_.colour, graphic); }
  PrimitiveRecordWriter& Light(int k, uint8_t r, uint8_t g, uint8_t b, uint8_t unused = 0) {
    const uint8_t light[4] = {r, g, b, unused};
    std::memcpy(bytes_ + layout_.lights + 4 * k, light, 4);
    return *this;
  }
  PrimitiveRecordWriter& Coordinates(int k, uint32_t u, uint32_t v) {
    Put(layout_.textureCoordinates + 8 * k, u);
    return Put(layout_.textureCoordinates + 8 * k + 4, v);
  }
  PrimitiveRecordWriter& FogColour(uint32_t colour) { return Put(layout_.fogColour, colour); }
  PrimitiveRecordWriter& FogAmount(int k, uint8_t amount) {
    bytes_[layout_.fogAmounts + k] = amount;
    return *this;
  }
  void* Record() { return bytes_; }
  uint32_t Size() const { return layout_.size; }
  // Runs the record's slot on a renderer.
  void Draw(Renderer& r) { r.CallSlot((vertices_ == 3 ? kSlotFirstTriangle : kSlotFirstQuad) + kind_, bytes_); }

 private:
  template <class T>
  PrimitiveRecordWriter& Put(uint32_t offset, T value) {
    std::memcpy(bytes_ + offset, &value, sizeof value);
    return *this;
  }
  int kind_, vertices_;
  PrimitiveLayout layout_;
  alignas(16) uint8_t bytes_[kPrimitiveMaxBytes];
};
