// The textured quads a renderer is handed, recorded in place of drawing
// them: install Record<slot> in a copy of the renderer's table for the
// slots wanted; GraphicAddresses names the graphics (index = record number).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "support/TestSupport.h"

namespace testsupport {

// A quad as the renderer received it.
struct Quad {
  int slot;
  int16_t graphic;  // the Graphic record number, -1 when unknown
  int16_t x[4], y[4];
  int32_t corner[4];
  uint32_t colour;  // the light word of lit quads

  std::string Corners() const {
    std::string s;
    for (int k = 0; k < 4; ++k) s += "(" + std::to_string(x[k]) + "," + std::to_string(y[k]) + ")";
    return s;
  }
};
inline std::vector<Quad> Quads;
inline std::vector<const uint8_t*> GraphicAddresses;  // index = record number

template <int Slot>
void Record(Renderer&, void* arguments) {
  const auto* rec = static_cast<const uint8_t*>(arguments);
  const PrimitiveLayout l = Primitive_Layout(Slot - kSlotFirstQuad, 4);
  Quad q{};
  q.slot = Slot;
  for (int k = 0; k < 4; ++k) {
    std::memcpy(&q.x[k], rec + 8 * k, 2);
    std::memcpy(&q.y[k], rec + 8 * k + 2, 2);
    std::memcpy(&q.corner[k], rec + 8 * k + 4, 4);
  }
  const uint8_t* graphic;
  std::memcpy(&graphic, rec + l.colour, sizeof graphic);
  q.graphic = -1;
  for (size_t n = 0; n < GraphicAddresses.size(); ++n)
    if (GraphicAddresses[n] && GraphicAddresses[n] == graphic) q.graphic = int16_t(n);
  if (l.lights) std::memcpy(&q.colour, rec + l.lights, 4);
  Quads.push_back(q);
}

// A 16-bit software renderer over the display whose textured quads, unlit
// and lit, the table records (the table must outlive the renderer).
inline Renderer* CreateQuadRecordingRenderer(DDCallsDisplay* display, RendererTable& table) {
  Renderer* renderer = nullptr;
  const RendererParams params{display, 16, 0, 0};
  EXPECT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
  if (!renderer) return nullptr;
  table = SoftwareRendererTable;
  table.slots[kSlotFirstQuad + kPrimTex] = Record<kSlotFirstQuad + kPrimTex>;
  table.slots[kSlotFirstQuad + kPrimTexLit] = Record<kSlotFirstQuad + kPrimTexLit>;
  renderer->SetTable(&table);
  return renderer;
}

}  // namespace testsupport
