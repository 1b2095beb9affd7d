// The landscape renderer's commands on small hand-made maps, recorded as
// text when they are queued (slot, key, flags, texture, corners, colours,
// fog bytes) and compared with lists worked out by hand; its scan, its
// restore on every way out and the tiles' corners.
#include "game/landscape/LandscapeRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "LandscapeFixture.h"
#include "game/Common/DrawContext.h"
#include "game/Common/Particle.h"
#include "game/landscape/FurnitureStandIn.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "support/Frame.h"

using namespace landscapetest;

namespace {

struct Command {
  int32_t key;
  int slot;
  std::vector<uint8_t> record;
};
std::vector<Command> Queued;
void Collect(int32_t key, int slot, const uint8_t* record) {
  const int n = slot >= kSlotFirstQuad ? 4 : 3;
  const int kind = slot - (n == 4 ? kSlotFirstQuad : kSlotFirstTriangle);
  const PrimitiveLayout l = Primitive_Layout(kind, n);
  Queued.push_back({key, slot, std::vector<uint8_t>(record, record + l.size)});
}

template <class T>
T At(const std::vector<uint8_t>& r, uint32_t offset) {
  T v;
  std::memcpy(&v, r.data() + offset, sizeof v);
  return v;
}

// Slots 32, 37, 38, 43 and 44 that the landscape queues, with the answer of
// slot 1 the test chooses.
bool ZBufferOn = false;
void AnswerZBuffer(Renderer&, void* arguments) { static_cast<ZBufferAnswer*>(arguments)->answer = ZBufferOn; }
RendererTable MakeTable() {
  RendererTable t = SoftwareRendererTable;
  t.slots[kSlotIsZBufferEnabled] = AnswerZBuffer;
  return t;
}
const RendererTable KeyTable = MakeTable();

class LandscapeRenderTest : public LandscapeTest {
 protected:
  LandscapeRenderTest() : frame(320, 240, platform::PixelFormat::Rgb565) {
    const RendererParams params{&frame.display, 16, 0, 0};
    EXPECT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
    renderer->SetTable(&KeyTable);
    renderer->SetBufferSize(kGameDrawListBytes);
    ZBufferOn = false;
    Landscape_BuildTileTable();
    // Colours 115 and 116, Shade 0's light.
    Table(ResourceTable::Colour).Put(115, {0x15, 0x01, 0, 0});
    Table(ResourceTable::Colour).Put(116, {0x16, 0x01, 0, 0});
    const uint8_t shade[4] = {150, 120, 90, 0};
    Game_SetCurrentShade(shade);
    projection = DefaultProjectionOps;
    LandscapeRender_Tap = Collect;
    Queued.clear();
    Settings_Word(kSettingDynamicLighting) = 0;
  }
  ~LandscapeRenderTest() override {
    LandscapeRender_Tap = nullptr;
    Graph2D_DeleteRenderer(renderer);
  }

  // A 320 x 240 view at (x, y, z) turned by yaw about y and pitched down,
  // with the fog band (end / 4, end).
  RenderView ViewAt(int32_t x, int32_t y, int32_t z, float yawDegrees, float pitchDegrees, int32_t fogEnd) {
    const float yaw = yawDegrees * float(M_PI) / 180, pitch = pitchDegrees * float(M_PI) / 180;
    Matrix m;
    if (pitchDegrees == 90)
      m = {0, {{std::cos(yaw), 0, -std::sin(yaw)}, {std::sin(yaw), 0, std::cos(yaw)}, {0, -1, 0}}};
    else
      m.SetFromAxes({std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)}, {0, 1, 0}, 0);
    RenderView view{};
    view.drawList = renderer;
    view.camera = {{x, y, z}, m};
    view.projection = &projection;
    view.fogStart = fogEnd / 4;
    view.fogEnd = fogEnd;
    view.fogColour = 0x7777;
    ViewState& v = CurrentViewState;
    v.camera = view.camera;
    v.wrapShift = 16;
    v.projectionScaleX = v.projectionScaleY = 160;
    v.clipWidth = 320, v.clipHeight = 240, v.centreX = 160, v.centreY = 120;
    View_SetFogRange(view.fogStart, view.fogEnd);
    DynamicLight_Clear();
    DynamicLight_SetOrigin(static_cast<int16_t>(x), static_cast<int16_t>(z));
    return view;
  }

  void Draw(RenderView& view, uint32_t tick = 0) {
    Queued.clear();
    renderer->Reset();
    Landscape_Draw(renderer, view, tick);
  }

  std::vector<const Command*> OfSlot(int slot) const {
    std::vector<const Command*> out;
    for (const Command& c : Queued)
      if (c.slot == slot) out.push_back(&c);
    return out;
  }

  // The graphic id of a record pointer, -1 for none.
  int32_t GraphicIdOf(const uint8_t* graphic) {
    if (!graphic) return -1;
    for (int32_t id = 0; id < 2000; ++id)
      if (Game_GetGraphic(static_cast<int16_t>(id)) == graphic) return id;
    return -2;
  }

  std::string Describe(const Command& c) {
    const int n = c.slot >= kSlotFirstQuad ? 4 : 3;
    const int kind = c.slot - (n == 4 ? kSlotFirstQuad : kSlotFirstTriangle);
    const PrimitiveLayout l = Primitive_Layout(kind, n);
    std::ostringstream s;
    s << "slot " << c.slot << " key " << c.key << " flags " << At<uint32_t>(c.record, l.flags);
    if (Primitive_Textured(kind))
      s << " tex " << GraphicIdOf(At<const uint8_t*>(c.record, l.colour));
    else
      s << " colour " << (At<uint32_t>(c.record, l.colour) & 0xFFFF);
    for (int k = 0; k < n; ++k) {
      s << " (" << At<int16_t>(c.record, 8 * k) << "," << At<int16_t>(c.record, 8 * k + 2) << ","
        << At<int32_t>(c.record, 8 * k + 4) << " " << int(c.record[l.lights + 4 * k]) << "/"
        << int(c.record[l.lights + 4 * k + 1]) << "/" << int(c.record[l.lights + 4 * k + 2]);
      if (Primitive_HasCoordinates(kind))
        s << " uv " << At<uint32_t>(c.record, l.textureCoordinates + 8 * k) << ","
          << At<uint32_t>(c.record, l.textureCoordinates + 8 * k + 4);
      if (Primitive_HasFog(kind)) s << " fog " << int(c.record[l.fogAmounts + k]);
      s << ")";
    }
    if (Primitive_HasFog(kind)) s << " fogcolour " << At<uint32_t>(c.record, l.fogColour);
    return s.str();
  }

  // A ground tile graphic for each id: a 16-bit texture entry, flags as given.
  void PutTile(int32_t id, uint16_t flags = kTexture16Bit) {
    std::vector<uint8_t> g(4 + 28, 0);
    g[0] = 0, g[1] = kNoTexture;
    TextureEntry e{};
    e.flags = flags;
    e.width = e.height = 4;
    std::memcpy(g.data() + 4, &e, sizeof e);
    Table(ResourceTable::Graphic).Put(id, g);
  }

  testsupport::TestFrame frame;
  Renderer* renderer = nullptr;
  ProjectionOps projection{};
};

TEST_F(LandscapeRenderTest, ScansAQuadIntoSpansOfItsLines) {
  // A square from (-300, 700) to (300, 100), cell size 128: lines 5 down to
  // 0; x / 128 toward zero.
  const int32_t square[4][2] = {{-300, 700}, {300, 700}, {300, 100}, {-300, 100}};
  LandscapeScan scan = Landscape_ScanQuad(square);
  ASSERT_EQ(scan.count, 5);
  EXPECT_EQ(scan.spans[0].line, 5);
  EXPECT_EQ(scan.spans[4].line, 1);
  for (int i = 0; i < scan.count; ++i) {
    EXPECT_EQ(scan.spans[i].first, -2);
    EXPECT_EQ(scan.spans[i].last, 2);
  }
  EXPECT_EQ(scan.leastFirst, -2);
  EXPECT_EQ(scan.greatestLast, 2);
  // A diamond: the chains narrow from the top point and again below the
  // widest line; the x step is (dx x 256) / dz.
  const int32_t diamond[4][2] = {{0, 512}, {512, 0}, {0, -512}, {-512, 0}};
  scan = Landscape_ScanQuad(diamond);
  ASSERT_EQ(scan.count, 9);
  const int16_t expected[9][3] = {{4, 0, 0},   {3, -1, 1},  {2, -2, 2},  {1, -3, 3}, {0, -4, 4},
                                  {-1, -3, 3}, {-2, -2, 2}, {-3, -1, 1}, {-4, 0, 0}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(scan.spans[i].line, expected[i][0]) << i;
    EXPECT_EQ(scan.spans[i].first, expected[i][1]) << i;
    EXPECT_EQ(scan.spans[i].last, expected[i][2]) << i;
  }
  // Facing +x the furniture quad of a fog end of 10240 spans 221 fine
  // lines: every one is kept.
  const int32_t a = 10240 * 11 / 8, b = 10240 + 512;
  const int32_t wide[4][2] = {{b, a}, {b, -a}, {-512, -768}, {-512, 768}};
  scan = Landscape_ScanQuad(wide);
  EXPECT_EQ(scan.count, 2 * a / 128 + 1);
  EXPECT_EQ(scan.spans[scan.count - 1].line, -a / 128);
}

}  // namespace
