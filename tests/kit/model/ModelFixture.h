// What the model tests share: resource tables over byte vectors, a view of
// a camera at the origin looking along +z, a renderer over a headless frame
// whose primitive slots record their calls as text, and a value source that
// answers from a table and remembers what it was asked.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ShapeAssembler.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "support/Frame.h"
#include "support/HandTable.h"
#include "support/TestSupport.h"
#include "support/TestView.h"

namespace modeltest {

// Owns the record bytes and points the inherited slots at them. Adding a record to a std::map
// leaves the other records where they are, so slots set by earlier Puts stay valid.
class BytesTable final : public testsupport::HandTable {
 public:
  BytesTable() : HandTable("Test") {}
  void Put(int32_t n, std::vector<uint8_t> bytes) {
    records_[n] = std::move(bytes);
    // The highest index must be n itself, so Put(1, ...) on a table with a single slot asks for 2.
    if (uint32_t(n) >= slotCount) GrowSlots(n + 1);
    // Taken after the move, because replacing a record swaps in another buffer and the slot must
    // follow it.
    slots[n] = records_[n].data();
  }

 private:
  std::map<int32_t, std::vector<uint8_t>> records_;
};

// Every primitive command the renderer runs, as text.
inline std::vector<std::string> Recorded;

// Expects only slots that MakeRecordingTable hooks. Tests compare this text, so the order is part
// of the contract: kind, corners, flags, colour, lights, uv, fog.
inline std::string Describe(int slot, const uint8_t* r) {
  std::ostringstream s;
  if (slot == kSlotDrawLine || slot == kSlotDrawLineFog) {
    LineRecord l;
    std::memcpy(&l, r, sizeof l);
    s << "line" << (slot == kSlotDrawLineFog ? " fog" : "") << " (" << l.vertex[0].x << "," << l.vertex[0].y << ","
      << l.vertex[0].depth << ") (" << l.vertex[1].x << "," << l.vertex[1].y << "," << l.vertex[1].depth << ") colour "
      << l.colour;
    if (slot == kSlotDrawLineFog) s << " fog " << int(l.fogAmount[0]) << "," << int(l.fogAmount[1]);
    return s.str();
  }
  const uint32_t n = slot >= kSlotFirstQuad ? 4 : 3;
  // The kind counts from the first slot of its own group, so slot kSlotFirstQuad + 2 prints as
  // "quad 2".
  const int kind = slot - (n == 4 ? kSlotFirstQuad : kSlotFirstTriangle);
  const PrimitiveLayout l = Primitive_Layout(kind, int(n));
  const int lightMode = Primitive_LightMode(kind);
  s << (n == 4 ? "quad " : "tri ") << kind;
  for (uint32_t i = 0; i < n; ++i) {
    int16_t x, y;
    int32_t d;
    // A corner takes 8 bytes, x at 0, y at 2 and depth at 4, so corner 2 starts at byte 16. memcpy
    // reads them without assuming alignment.
    std::memcpy(&x, r + 8 * i, 2);
    std::memcpy(&y, r + 8 * i + 2, 2);
    std::memcpy(&d, r + 8 * i + 4, 4);
    s << " (" << x << "," << y << "," << d << ")";
  }
  uint32_t flags;
  std::memcpy(&flags, r + l.flags, 4);
  s << " flags " << flags;
  if (!Primitive_Textured(kind)) {
    uint32_t colour;
    std::memcpy(&colour, r + l.colour, 4);
    s << " colour " << colour;
  }
  // Mode 1 holds one light triple for the whole primitive; mode 2 holds one per corner, 4 bytes
  // apart, with the fourth byte not printed. The int casts matter: a uint8_t would stream as a
  // character.
  if (lightMode == 1) s << " light " << int(r[l.lights]) << "," << int(r[l.lights + 1]) << "," << int(r[l.lights + 2]);
  if (lightMode == 2)
    for (uint32_t i = 0; i < n; ++i)
      s << " light " << int(r[l.lights + 4 * i]) << "," << int(r[l.lights + 4 * i + 1]) << ","
        << int(r[l.lights + 4 * i + 2]);
  if (Primitive_HasCoordinates(kind))
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t u, v;
      std::memcpy(&u, r + l.textureCoordinates + 8 * i, 4);
      std::memcpy(&v, r + l.textureCoordinates + 8 * i + 4, 4);
      s << " uv " << u << "," << v;
    }
  if (Primitive_HasFog(kind)) {
    s << " fog";
    for (uint32_t i = 0; i < n; ++i) s << " " << int(r[l.fogAmounts + i]);
  }
  return s.str();
}

// The slot number is a template argument because the call itself passes only the renderer and the
// arguments; each slot therefore gets its own function.
template <int Slot>
void RecordSlot(Renderer&, void* arguments) {
  Recorded.push_back(Describe(Slot, static_cast<const uint8_t*>(arguments)));
}

// Starts from a copy of the software table, so slots below kSlotDrawLine and kSlotClearRows keep
// their real functions. The ", 0" gives both branches of the conditional the same type.
template <int... S>
RendererTable MakeRecordingTable(std::integer_sequence<int, S...>) {
  RendererTable t = SoftwareRendererTable;
  ((S >= kSlotDrawLine && S != kSlotClearRows ? (t.slots[S] = RecordSlot<S>, 0) : 0), ...);
  return t;
}
inline const RendererTable RecordingTable = MakeRecordingTable(std::make_integer_sequence<int, kRendererSlotCount>{});

// Answers channels from a map (default 0) and remembers them; points come
// from a function.
class TableSource final : public ValueSource {
 public:
  std::map<uint32_t, int16_t> values;
  // Grows by one entry per GetValue call, repeats included. Draw does not clear it, so a test that
  // draws twice sees both runs.
  std::vector<uint32_t> asked;
  // Runs before the lookup, so a callback that changes values affects the answer to the very call
  // that triggered it.
  std::function<void(const ModelContext&, uint32_t)> onValue;
  std::function<IntVector(const ModelContext&, uint8_t, const uint16_t*)> point;
  int16_t GetValue(const ModelContext& c, uint32_t channel) override {
    asked.push_back(channel);
    if (onValue) onValue(c, channel);
    const auto it = values.find(channel);
    return it == values.end() ? 0 : it->second;
  }
  IntVector& GetPoint(IntVector& out, const ModelContext& c, uint16_t kind, const uint16_t* operands) override {
    out = point ? point(c, kind, operands) : IntVector{0, 0, 0};
    return out;
  }
};

// A 320 x 240 view: scale 256, centre (160, 120), fog far away, camera at
// the origin with the identity matrix (view = world).
class ModelTest : public ::testing::Test {
 protected:
  ModelTest() : frame(320, 240, platform::PixelFormat::Rgb565) {
    const RendererParams params{&frame.display, 16, 0, 0};
    EXPECT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
    renderer->SetTable(&RecordingTable);
    renderer->Reset();
    Recorded.clear();
    testsupport::SetTestView();
    View_SetFogRange(0x100000, 0x200000);
    const uint8_t grey[4] = {128, 128, 128, 0};
    View_SetAmbient(64, 64, 64);
    View_SetLight({0.0f, 0.0f, -1.0f}, grey);
    // Holds pointers to the fixture's own tables, so it is good only while the fixture lives. The
    // last two values repeat the range given to View_SetFogRange and must change with it.
    view = RenderView{
        renderer, {{0, 0, 0}, IdentityMatrix}, &DefaultProjectionOps, &graphics, &colours, &shapes, 0x1F, 0, 0x100000,
        0x200000};
    colours.Put(1, {0x34, 0x12, 0, 0});
    // At depth 1000 a view point with x = 125 lands on column 160 + 256 * 125 / 1000 = 192.
    item = ModelDrawItem{&source, {{0, 0, 1000}, IdentityMatrix}, 0};
  }
  // This body runs before the members are destroyed, so the renderer goes while the frame it was
  // created on still exists.
  ~ModelTest() override { Graph2D_DeleteRenderer(renderer); }

  // Draws the record as Shape 0 and returns the commands run at the flush.
  std::vector<std::string> Draw(const databuilder::Bytes& shape) {
    // Replaces the shape of an earlier Draw, so one test can draw several records in turn.
    shapes.Put(0, shape);
    Recorded.clear();
    renderer->Reset();
    EXPECT_STATUS(Catch_Try([&] { Model_DrawGraphic(view, item); }), 0);
    // Drawing must hand back all the scratch space it took.
    EXPECT_EQ(ModelScratchUsed, 0u);
    // The recording slots run here, so Recorded has to be read after this call. The caller gets a
    // copy, which the next Draw leaves alone.
    renderer->Flush();
    return Recorded;
  }

  testsupport::TestFrame frame;
  Renderer* renderer = nullptr;
  BytesTable graphics, colours, shapes;
  TableSource source;
  RenderView view{};
  ModelDrawItem item{};
};

}  // namespace modeltest
