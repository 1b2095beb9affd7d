// The byte layout of the renderer's polygon argument record as the model
// system writes it: per vertex i16 x, i16 y, i32 depth; u32 flags; then the
// colour word, or for textured kinds the Graphic record's native address
// (8 bytes, aligned to 8); then lights, texture coordinates, fog colour and
// fog amounts, each present only in the kinds that use them.
#pragma once

#include <cstddef>
#include <cstdint>

// The 18 kinds in renderer slot order: triangle slot 15 + kind, quad 33 + kind.
enum PrimitiveKind : int {
  kPrimFlat = 0,
  kPrimLit = 2,
  kPrimGouraud = 4,
  kPrimTex = 6,
  kPrimTexLit = 8,
  kPrimTexGouraud = 10,
  kPrimTexUV = 12,
  kPrimTexUVLit = 14,
  kPrimTexUVGouraud = 16,
  kPrimFog = 1,  // added to any of the above
};

struct PrimitiveLayout {
  uint32_t vertices;
  bool textured, lit, gouraud, uv, fogged;
  size_t flags, colour, lights, uvs, fogColour, fogAmounts, size;
};

constexpr PrimitiveLayout Primitive_Layout(int kind, uint32_t vertices) {
  PrimitiveLayout l{};
  const int base = kind >> 1;
  l.vertices = vertices;
  l.fogged = kind & 1;
  l.textured = base >= 3;
  l.lit = base == 1 || base == 4 || base == 7;
  l.gouraud = base == 2 || base == 5 || base == 8;
  l.uv = base >= 6;
  l.flags = 8 * vertices;
  l.colour = l.textured ? 8 * vertices + 8 : 8 * vertices + 4;
  size_t at = l.textured ? l.colour + 8 : l.colour + 4;
  l.lights = at;
  if (l.lit) at += 4;
  if (l.gouraud) at += 4 * vertices;
  l.uvs = at;
  if (l.uv) at += 8 * vertices;
  l.fogColour = at;
  if (l.fogged) at += 4;
  l.fogAmounts = at;
  if (l.fogged) at += vertices;
  l.size = at;
  return l;
}

inline constexpr size_t kPrimitiveMaxBytes = Primitive_Layout(kPrimTexUVGouraud + kPrimFog, 4).size;
