// The status screen on a 320 x 240 display at a 4:3 layout: the frame's
// four quads, the centred target lines under the centre (4% of the height,
// 9 pixels, apart), the target's health bar, the centre marker, and the
// lock marker's growth without a target it can name.
#include "game/player/StatusScreen.h"

#include <gtest/gtest.h>

#include "game/machines/ItemStation.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/navigation/PositionAiTarget.h"
#include "game/objects/ItemNames.h"
#include "game/objects/Side.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "tests/game/player/StatusFixture.h"

namespace {

using namespace statustest;

class StatusScreenTest : public StatusTest {
 protected:
  StatusScreenTest() { Kinds({{1, {5, 7}}}); }  // kind 1 stands for item 114

  void Draw() {
    RenderView view = InsetViewTemplate;
    Hud_DrawStatusScreen(*vehicle, display, view);
    // The view keeps the display's 2-D scales.
    EXPECT_EQ(view.projectionScaleX, 640);
    EXPECT_EQ(view.projectionScaleY, 480);
  }
  void Aim(AiTarget* target) {
    AiTarget_Delete(vehicle->target);
    vehicle->target = target;
  }
  DynamicObject* Object(uint16_t name, int32_t side, uint16_t hp = 100, uint16_t max = 100) {
    auto* o = new DynamicObject;
    o->classParameter = name;
    o->side = side;
    o->hitPoints = hp;
    o->maxHitPoints = max;
    return o;
  }
  // The texts below the centre: the target lines (the compass and the
  // ladder stand above it).
  std::vector<TextCall> Lines() const {
    std::vector<TextCall> out;
    for (const TextCall& t : TextCalls)
      if (t.y > 120) out.push_back(t);
    return out;
  }
  std::vector<std::string> LineTexts() const {
    std::vector<std::string> out;
    for (const TextCall& t : Lines()) out.push_back(t.text);
    return out;
  }
  // The health bar's quads (shadow, fill, rest), none without a bar.
  std::vector<Quad> Bar() const {
    std::vector<Quad> out;
    for (const Quad& q : Quads)
      if (q.graphic == 233 || q.graphic == 554) out.push_back(q);
    return out;
  }
};

TEST_F(StatusScreenTest, WithoutATargetTheFrameMarkerAndAGrowingLockShow) {
  vehicle->hudLockSize = 420000;
  Draw();
  // hh = 3 x 240 / 4 = 180, hw = 640 x 180 / 480 = 240 round (160, 120),
  // the picture turned a quarter further each time.
  ASSERT_GE(Quads.size(), 4u);
  const char* frame[4] = {"(-80,120)(-80,-60)(160,-60)(160,120)", "(160,-60)(400,-60)(400,120)(160,120)",
                          "(400,120)(400,300)(160,300)(160,120)", "(160,300)(-80,300)(-80,120)(160,120)"};
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(Quads[q].graphic, 670);
    EXPECT_EQ(Quads[q].slot, kUnlit);
    EXPECT_EQ(Quads[q].Corners(), frame[q]);
    for (int32_t c : Quads[q].corner) EXPECT_EQ(c, 0x4000);
  }
  // Then only the centre marker: 7 x 7 at the centre, in Shade 0.
  EXPECT_EQ(GraphicsDrawn(), (std::vector<int16_t>{670, 670, 670, 670, 555, 555, 555}));
  EXPECT_EQ(Quads[4].Corners(), "(153,115)(167,115)(167,116)(153,116)");
  EXPECT_EQ(Quads[4].colour, 0x00DCD2C8u);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(vehicle->hudLockSize, 470000);
  Draw();
  EXPECT_EQ(vehicle->hudLockSize, 500000);
  Draw();
  EXPECT_EQ(vehicle->hudLockSize, 500000);
}

TEST_F(StatusScreenTest, AnObjectIsNamedWithItsSideAndItsHealthBar) {
  Text(300, "Crate %s!");
  struct Case {
    const char* what;
    uint16_t name;
    int32_t side;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no name", 0, 5, {"Target:"}},
      {"a missing Text", 301, 5, {"Target:"}},
      {"hostile", 300, 5, {"Target:", "Crate !", "Hostile"}},
      {"side 0", 300, 0, {"Target:", "Crate !", "Friendly"}},
      {"side 1", 300, 1, {"Target:", "Crate !", "Friendly"}},
      {"the vehicle's side", 300, 2, {"Target:", "Crate !", "Friendly"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DynamicObject* o = Object(c.name, c.side);
    Aim(new ObjectAiTarget(o->handle));
    vehicle->hudLockSize = 1000;
    Quads.clear();
    TextCalls.clear();
    Draw();
    EXPECT_EQ(LineTexts(), c.lines);
    // Centred on 160 (six pixels a letter), from y 129 every 9.
    const std::vector<TextCall> lines = Lines();
    for (size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].x, 160 - 3 * int32_t(lines[k].text.size()));
      EXPECT_EQ(lines[k].y, 129 + 9 * int32_t(k));
      EXPECT_EQ(lines[k].colour.red, 200);
    }
    // A full bar 43 long (18% of 240) from (139, 120), 2 thick.
    const std::vector<Quad> bar = Bar();
    ASSERT_EQ(bar.size(), 3u);
    EXPECT_EQ(bar[1].Corners(), "(139,118)(182,118)(182,120)(139,120)");
    EXPECT_EQ(bar[1].colour, 0x002828FAu);
    EXPECT_EQ(vehicle->hudLockSize, 1000);
    o->Kill();
  }
}

TEST_F(StatusScreenTest, TheVehicleItselfAndUnnamedObjectsShowNothing) {
  for (bool itself : {true, false}) {
    SCOPED_TRACE(itself ? "itself" : "Text 275");
    DynamicObject* o = itself ? vehicle : Object(275, 5);
    Aim(new ObjectAiTarget(o->handle));
    Quads.clear();
    TextCalls.clear();
    Draw();
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(Bar().empty());
  }
}

TEST_F(StatusScreenTest, TheBarFillsByHealthAndBlinksBelowAThirtySecond) {
  struct Case {
    uint16_t hp, max;
    uint32_t ticks;
    int32_t filled;  // of 43
  };
  const Case cases[] = {
      {100, 100, 0, 43},
      {50, 100, 0, 21},
      {0, 100, 15, 0},
      // Below 1/32: 1/32 on odd fifteens of ticks, nothing on even ones.
      {2, 100, 15, 1},
      {2, 100, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hp << "/" << c.max << " at " << c.ticks);
    GameClock.ticks = c.ticks;
    DynamicObject* o = Object(0, 5, c.hp, c.max);
    Aim(new ObjectAiTarget(o->handle));
    Quads.clear();
    Draw();
    const std::vector<Quad> bar = Bar();
    ASSERT_EQ(bar.size(), 3u);
    EXPECT_EQ(bar[1].x[1] - bar[1].x[0], c.filled);
    o->Kill();
  }
  GameClock.ticks = 0;
}

TEST_F(StatusScreenTest, TheTargetBarsFill) {
  struct Case {
    uint16_t hp, max;
    uint32_t ticks;
    int32_t f;
  };
  const Case cases[] = {
      {1000, 1000, 0, 65536},
      {0, 0, 0, 65536},  // no maximum: full
      {500, 1000, 0, 32801},
      {31, 1000, 0, 2096},
      {30, 1000, 15, 2048},
      {30, 1000, 14, 0},
      {0, 1000, 15, 2048},  // the caller draws nothing at 0 hit points
      {65535, 65535, 0, 65536},
      {0, 65535, 45, 2048},
      // More hit points than the maximum: never more than full.
      {200, 100, 0, 64887},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hud_TargetBarFill(c.hp, c.max, c.ticks), c.f) << c.hp << "/" << c.max << " at " << c.ticks;
}

TEST_F(StatusScreenTest, AStationSaysWhatItBuilds) {
  for (int32_t kind : {2, 0}) {
    auto* station = new ItemStation;
    station->templateId = 15;
    station->kind = kind;
    station->side = 5;
    Aim(new ObjectAiTarget(station->handle));
    TextCalls.clear();
    Draw();
    EXPECT_EQ(LineTexts(), (std::vector<std::string>{"Target:", kind ? "Builds Level two" : "Builds anything"}));
    station->Kill();
  }
  // The same class under another template says nothing more.
  auto* station = new ItemStation;
  station->templateId = 16;
  Aim(new ObjectAiTarget(station->handle));
  TextCalls.clear();
  Draw();
  EXPECT_EQ(LineTexts(), std::vector<std::string>{"Target:"});
}

TEST_F(StatusScreenTest, APlaceIsNamedByItsFurnitureItem) {
  Text(Item_NameText(114), "Fuel dump");
  // State bit 2, as the map data holds it, marks the piece hostile.
  Pieces({{10, 10, 0x30, 1}, {12, 10, 0x34, 1}});
  struct Case {
    int16_t x, z;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {10 << 7, 10 << 7, {"Target", "Fuel dump", "Friendly"}},
      {12 << 7, 10 << 7, {"Target", "Fuel dump", "Hostile"}},
      {11 << 7, 10 << 7, {}},  // no piece
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Aim(new PositionAiTarget({c.x, 0, c.z}));
    vehicle->hudLockSize = 1000;
    Quads.clear();
    TextCalls.clear();
    Draw();
    EXPECT_EQ(LineTexts(), c.lines);
    EXPECT_TRUE(Bar().empty());
    EXPECT_EQ(vehicle->hudLockSize, 1000);
  }
}

TEST_F(StatusScreenTest, OtherTargetsOnlyGrowTheLock) {
  Aim(new PointAiTarget({0, 0, 0}));
  vehicle->hudLockSize = 0;
  Draw();
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(vehicle->hudLockSize, 50000);
}

// A list that says whether it draws under a depth buffer.
class DepthList final : public DrawList {
 public:
  explicit DepthList(bool z) : DrawList(4096), z(z) {}
  bool IsZBufferEnabled() override { return z; }
  bool z;
};

TEST_F(StatusScreenTest, QueuedTextsTakeTheirKeyFromGraphicFifty) {
  DepthList flat(false), deep(true);
  EXPECT_EQ(Hud_TextSortKey(flat, 744), 744);
  // An opaque texture: the texts go with its commands.
  PutGraphic(50, 0, 3);
  EXPECT_EQ(Hud_TextSortKey(deep, 744), Texture_SortKey(Texture_StableId(50, 3)));
  // None, or one drawn in depth order: above the depth-sorted range.
  PutGraphic(50, 0, kNoTexture);
  EXPECT_EQ(uint32_t(Hud_TextSortKey(deep, 744)), 0xC0000000u + 372);
  EXPECT_EQ(uint32_t(Hud_TextSortKey(deep, -256)), 0xC0000000u + 0x7FFFFF80u);
  for (uint16_t flag : {0x01, 0x08, 0x10, 0x20}) {
    PutGraphic(50, flag);
    EXPECT_EQ(uint32_t(Hud_TextSortKey(deep, 0)), 0xC0000000u) << flag;
  }
  PutGraphic(50, 0x02);
  EXPECT_EQ(Hud_TextSortKey(deep, 0), Texture_SortKey(Texture_StableId(50, 0)));
  Table(ResourceTable::Graphic).Remove(50);
  EXPECT_EQ(Hud_TextSortKey(deep, 744), 744);
}

}  // namespace
