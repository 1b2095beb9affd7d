// The vehicle's head-up display on the sample set at 640 x 480: where each
// gauge, count and line stands, the health icon's tint and blinking, the
// lock marker's size with and without a target, the target's health bar,
// the gun's small counts, the carousel growing out of its slot, the
// warnings' tick bits, and the caller's view and the held objects left as
// they were. The renderer records its textured quads and its texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/RadarMap.h"
#include "game/player/VehicleHud.h"
#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ViewState.h"
#include "support/Frame.h"
#include "support/SampleWorld.h"
#include "tests/game/base/QuadRecorder.h"

namespace {

using testsupport::GraphicAddresses;
using testsupport::Quad;
using testsupport::Quads;

constexpr int kUnlit = kSlotFirstQuad + kPrimTex;
constexpr int kLit = kSlotFirstQuad + kPrimTexLit;

struct DrawnText {
  std::string text;
  int32_t x, y;
  TextLight colour;
};
std::vector<DrawnText> Texts;

void RecordText(Renderer&, void* arguments) {
  const auto* r = static_cast<const TextRecord*>(arguments);
  Texts.push_back({r->text ? r->text : "", r->x, r->y, r->colour});
}

class VehicleHudTest : public testsupport::SampleWorldTest {
 protected:
  void SetUp() override {
    SampleWorldTest::SetUp();
    Settings_ResetForTest();
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(10); }), 0);
    savedLayout[0] = LayoutWidth, savedLayout[1] = LayoutHeight;
    LayoutWidth = 640, LayoutHeight = 480;
    savedHooks = PlayerWorld;
    PlayerWorld.radarMap = nullptr;
    PlayerWorld.playTime = [] { return 3725u; };  // 1 h 2 min 5 s
    PlayerWorld.deathLimit = [] { return 9; };
    renderer = testsupport::CreateQuadRecordingRenderer(&frame.display, table);
    ASSERT_NE(renderer, nullptr);
    table.slots[kSlotDrawText] = RecordText;
    display.renderer = renderer;
    GraphicAddresses.assign(2000, nullptr);
    for (int16_t id = 0; id < 2000; ++id) GraphicAddresses[id] = Game_GetGraphic(id);
    player = new PlayerController(&world->objects);
    vehicle = new PlayerVehicle;
    vehicle->Validate();
    vehicle->form = kFormBuggy;
    vehicle->maxHitPoints = 1000;
    vehicle->hitPoints = 1000;
    vehicle->position = {1000, 200, 1000};
    player->vehicle = vehicle->handle;
    view = InsetViewTemplate;
    view.drawList = renderer;
    view.projectionScaleX = 640, view.projectionScaleY = 480;
    view.clipWidth = 640, view.clipHeight = 480;
    view.centreX = 320, view.centreY = 240;
    view.camera.position = {1000, 400, 0};
    RenderView_Publish(view);
    CurrentViewState.camera = view.camera;
    GameClock.ticks = 15;  // an odd tick / 15: the blinking shows
  }
  void TearDown() override {
    display.renderer = nullptr;
    Graph2D_DeleteRenderer(renderer);
    GraphicAddresses.clear();
    Quads.clear();
    Texts.clear();
    PlayerWorld = savedHooks;
    LayoutWidth = savedLayout[0], LayoutHeight = savedLayout[1];
    NetSessionActive = 0;
    GameClock.ticks = 0;
    Settings_ResetForTest();
    SampleWorldTest::TearDown();
  }

  void Draw(int32_t cockpitMode = 0) {
    Quads.clear();
    Texts.clear();
    EXPECT_STATUS(Catch_Try([&] {
                    DDCalls_Lock(&frame.display);
                    Hud_Draw(*vehicle, display, view, cockpitMode);
                    DDCalls_Unlock(&frame.display);
                  }),
                  0);
  }
  std::vector<Quad> QuadsOf(int16_t graphic) const {
    std::vector<Quad> found;
    for (const Quad& q : Quads)
      if (q.graphic == graphic) found.push_back(q);
    return found;
  }
  const DrawnText* Text(const std::string& text) const {
    for (const DrawnText& t : Texts)
      if (t.text == text && t.colour.red == LevelShadeLight(0).red) return &t;
    return nullptr;
  }
  static int32_t CentreX(const Quad& q) { return (q.x[0] + q.x[2]) / 2; }
  static int32_t CentreY(const Quad& q) { return (q.y[0] + q.y[2]) / 2; }
  // The small panels (Graphic 684) whose centre is the point.
  bool PanelAt(int32_t x, int32_t y) const {
    for (const Quad& q : QuadsOf(684))
      if (q.slot == kUnlit && CentreX(q) == x && CentreY(q) == y) return true;
    return false;
  }

  testsupport::TestFrame frame{640, 480, platform::PixelFormat::Rgb565};
  Display display{DisplaySettings{640, 480, 0, 16, 0, 0, 2, 0, 0, 0, 0}};
  Renderer* renderer = nullptr;
  RendererTable table{};
  RenderView view{};
  PlayerController* player = nullptr;
  PlayerVehicle* vehicle = nullptr;
  PlayerWorldHooks savedHooks{};
  int32_t savedLayout[2] = {0, 0};
};

TEST_F(VehicleHudTest, TheChaseLayoutPutsEachGaugeAndLineInItsPlace) {
  WeaponBank* bank = vehicle->GetWeaponBank();
  ASSERT_NE(bank, nullptr);
  bank->fireStates[bank->currentPrimary].shotsLeft = 4;
  bank->fireStates[bank->currentExtra].shotsLeft = 12;
  vehicle->chargeTime = 600000;
  bank->fireStates[bank->currentPrimary].heat = 240001;  // 4 %
  player->deaths = 2;
  Draw();
  // Health at (507, 375), ordnance (492, 432), charge (442, 441), gun
  // (147, 432), heat (197, 441); the counters and item 3's.
  struct {
    int32_t x, y;
  } const panels[] = {{507, 375}, {492, 432}, {442, 441}, {147, 432}, {197, 441},
                      {87, 350},  {110, 367}, {125, 391}, {540, 352}};
  for (const auto& p : panels) EXPECT_TRUE(PanelAt(p.x, p.y)) << p.x << "," << p.y;
  // At 3 % and below no heat.
  bank->fireStates[bank->currentPrimary].heat = 239999;
  Draw();
  EXPECT_FALSE(PanelAt(197, 441));
  EXPECT_TRUE(PanelAt(147, 432));
  // The ordnance's count always, the gun's for 0-9 shots, on y 460; the
  // deaths against the level's limit; the clock.
  const DrawnText* ordnance = Text("12");
  ASSERT_NE(ordnance, nullptr);
  EXPECT_EQ(ordnance->y, 460);
  const DrawnText* gun = Text("4");
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->y, 460);
  const DrawnText* deaths = Text("2/9");
  ASSERT_NE(deaths, nullptr);
  EXPECT_EQ(deaths->x, 50);
  EXPECT_EQ(deaths->y, 451);
  const DrawnText* clock = Text("01:02:05");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->x, 270);
  EXPECT_EQ(clock->y, 465);
  // The compass: radius 51 round the radar's centre (575, 408), its n, w,
  // s and e among 28 dots.
  for (const char* mark : {"n", "w", "s", "e"}) EXPECT_NE(Text(mark), nullptr) << mark;
  int dots = 0;
  for (const DrawnText& t : Texts) dots += t.text == "." && t.colour.red == LevelShadeLight(0).red;
  EXPECT_EQ(dots, 28);
}

TEST_F(VehicleHudTest, TheHealthIconIsGreenAtFullHealthAndBlinksAtThreeEighthsOrLess) {
  struct Case {
    uint16_t hp, max;
    uint32_t ticks;
    bool icon;
    uint8_t red, green;
  } const cases[] = {
      {1000, 1000, 15, true, 0, 255}, {1000, 1000, 30, true, 0, 255}, {376, 1000, 30, true, 160, 95},
      {375, 1000, 15, true, 160, 95}, {375, 1000, 30, false, 0, 0},   {0, 1000, 15, true, 255, 0},
      {0, 1000, 30, false, 0, 0},     {500, 0, 15, true, 255, 0},  // no maximum: no health
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hp) + "/" + std::to_string(c.max) + " at tick " + std::to_string(c.ticks));
    vehicle->hitPoints = c.hp, vehicle->maxHitPoints = c.max;
    GameClock.ticks = c.ticks;
    Draw();
    const std::vector<Quad> icons = QuadsOf(int16_t(684 + kFormBuggy));
    ASSERT_EQ(icons.size(), c.icon ? 1u : 0u);
    if (!c.icon) continue;
    EXPECT_EQ(icons[0].slot, kLit);
    EXPECT_EQ(CentreX(icons[0]), 507);
    EXPECT_EQ(CentreY(icons[0]), 375);
    EXPECT_EQ(icons[0].colour & 0xFF, c.red);
    EXPECT_EQ(icons[0].colour >> 8 & 0xFF, c.green);
  }
}

TEST_F(VehicleHudTest, TheLockMarkerHalvesOnATargetAndGrowsTo500000WithoutOneOrWithTheHudOff) {
  auto* target = new DynamicObject;
  target->position = {1000, 200, 3000};
  target->maxHitPoints = 100;
  target->hitPoints = 100;
  vehicle->target = new ObjectAiTarget(target->handle);
  vehicle->hudLockSize = 400000;
  Draw();
  EXPECT_EQ(vehicle->hudLockSize, 200000);
  Settings_Word(kSettingHUD) = 0;
  for (int32_t expected : {250000, 300000, 350000, 400000, 450000, 500000, 500000}) {
    Draw();
    EXPECT_EQ(vehicle->hudLockSize, expected);
    EXPECT_TRUE(QuadsOf(555).empty()) << "no marker with the HUD off";
  }
}

TEST_F(VehicleHudTest, ATargetsBarIsEmptyAtNoHealthAndBlinksBelowAThirtySecond) {
  auto* target = new DynamicObject;
  target->position = {1000, 200, 3000};
  target->side = 0;
  vehicle->target = new ObjectAiTarget(target->handle);
  // The bar's fill (Graphic 554 in Shade 33) is L x f >> 16 of L = 67.
  struct Case {
    uint16_t hp, max;
    uint32_t ticks;
    int32_t filled;
  } const cases[] = {
      {100, 100, 15, 67}, {50, 100, 15, 33}, {0, 100, 15, 0}, {2, 100, 15, 2}, {2, 100, 30, 0}, {1, 0, 15, 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hp) + "/" + std::to_string(c.max) + " at tick " + std::to_string(c.ticks));
    target->hitPoints = c.hp, target->maxHitPoints = c.max;
    GameClock.ticks = c.ticks;
    Draw();
    const std::vector<Quad> bar = QuadsOf(554);
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_EQ(bar[0].x[1] - bar[0].x[0], c.filled);
    EXPECT_EQ(bar[1].x[1] - bar[0].x[0], 67);
  }
}

TEST_F(VehicleHudTest, TheGunsCountShowsFor0To9ShotsOnly) {
  WeaponBank* bank = vehicle->GetWeaponBank();
  ASSERT_NE(bank, nullptr);
  bank->fireStates[bank->currentExtra].shotsLeft = 77;
  struct Case {
    uint32_t shots;
    const char* shown;
  } const cases[] = {{0, "0"}, {9, "9"}, {10, nullptr}, {kShotsUnlimited, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shots);
    bank->fireStates[bank->currentPrimary].shotsLeft = c.shots;
    Draw();
    int counts = 0;
    for (const DrawnText& t : Texts) counts += t.y == 460 && t.x < 320 && t.colour.red == LevelShadeLight(0).red;
    EXPECT_EQ(counts, c.shown ? 1 : 0);
    if (c.shown) {
      EXPECT_NE(Text(c.shown), nullptr);
    }
  }
}

TEST_F(VehicleHudTest, TheBallGameShowsNeitherTheGunSlotNorCounts) {
  NetSessionActive = 1;
  Settings_Word(kSettingGameType) = 4;
  Draw();
  EXPECT_FALSE(PanelAt(147, 432)) << "no gun slot";
  EXPECT_TRUE(PanelAt(492, 432)) << "the ordnance slot stays";
  for (const DrawnText& t : Texts) EXPECT_NE(t.y, 460) << t.text;
}

TEST_F(VehicleHudTest, ARaceWithoutItsManagerLeavesTheScoreLineEmpty) {
  NetSessionActive = 1;
  Settings_Word(kSettingGameType) = 1;
  vehicle->side = 3;
  Draw();
  for (const DrawnText& t : Texts) EXPECT_FALSE(t.x == 50 && t.y == 422) << t.text;
  EXPECT_TRUE(PanelAt(540, 352)) << "item 3's counter still";
  // A game of type 2 shows the player's score there.
  Settings_Word(kSettingGameType) = 2;
  Draw();
  const DrawnText* score = Text("00");
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->x, 50);
  EXPECT_EQ(score->y, 422);
}

TEST_F(VehicleHudTest, TheWarningsShowOnTheirTickBitAndAreCleared) {
  struct Case {
    uint32_t ticks;
    bool tooDeep, burning;
  } const cases[] = {{16, true, false}, {15, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    vehicle->deepWaterHintShown = 1;
    vehicle->signal23Seen = 1;
    GameClock.ticks = c.ticks;
    Draw();
    EXPECT_EQ(vehicle->deepWaterHintShown, c.tooDeep ? 0 : 1);
    EXPECT_EQ(vehicle->signal23Seen, c.burning ? 0 : 1);
    int at240 = 0, at259 = 0;
    for (const DrawnText& t : Texts) {
      at240 += t.y == 240 && t.colour.red == LevelShadeLight(0).red;
      at259 += t.y == 259 && t.colour.red == LevelShadeLight(0).red;
    }
    EXPECT_EQ(at240, c.tooDeep ? 1 : 0);
    EXPECT_EQ(at259, c.burning ? 1 : 0);
  }
}

TEST_F(VehicleHudTest, TheCallersViewAndTheHeldObjectsAreLeftAsTheyWere) {
  auto* held = new DynamicObject;
  held->position = {1234, 56, -789};
  held->scale = 100;
  held->graphicId = 2;
  held->dirtyMask = 0;
  vehicle->heldObjects.entries[1].handle = held->handle;
  const Matrix heldMatrix = held->matrix;
  const RenderView before = view;
  const ViewState stateBefore = CurrentViewState;
  GameClock.ticks = 37;
  Draw();
  EXPECT_EQ(std::memcmp(&view, &before, sizeof view), 0);
  EXPECT_EQ(std::memcmp(&CurrentViewState, &stateBefore, sizeof CurrentViewState), 0);
  EXPECT_EQ(held->position.x, 1234);
  EXPECT_EQ(held->position.y, 56);
  EXPECT_EQ(held->position.z, -789);
  EXPECT_EQ(std::memcmp(&held->matrix, &heldMatrix, sizeof heldMatrix), 0);
  EXPECT_EQ(held->dirtyMask, 0u) << "nothing is marked for sending";
}

TEST_F(VehicleHudTest, TheCarouselGrowsOutOfItsSlotAndNamesTheCurrentOwnedGun) {
  vehicle->primarySelectActive = 1;
  // The frame's half width p x W / 250 by the timer's ramps.
  struct Case {
    int32_t timer, p;
  } const cases[] = {{0, 0}, {62, 49}, {124, 99}, {500, 100}, {876, 100}, {900, 80}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timer);
    vehicle->primarySelectTimer = c.timer;
    Draw();
    const std::vector<Quad> frameQuads = QuadsOf(678);
    if (c.p * 640 / 250 == 0) {
      EXPECT_TRUE(frameQuads.empty());
      continue;
    }
    ASSERT_EQ(frameQuads.size(), 4u);
    EXPECT_EQ(std::abs(frameQuads[0].x[1] - frameQuads[0].x[0]), c.p * 640 / 250);
  }
  // The name of the current gun when the player owns it, at the ring's
  // centre less half its width.
  vehicle->primarySelectTimer = 500;
  WeaponBank* bank = vehicle->GetWeaponBank();
  ASSERT_NE(bank, nullptr);
  bank->currentPrimary = 6;  // owned without an item
  Draw();
  // p 100: the name 7/8 of the way up the ring (its half height 120).
  char name[64];
  Overlay_FormatOne(name, sizeof name, LevelText(338), "");
  ASSERT_NE(name[0], 0);
  const DrawnText* shown = Text(name);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->x, 320 - LevelTextWidth(name) / 2);
  EXPECT_EQ(shown->y, 240 - 7 * 119 / 8);
}

// The counters' and the charge's fills (Graphic 683, lit) for values a
// saved game or a run of pickups can bring, to the ends of an i32: none at
// 0 and below, full from 30 (the counters) and from 3 (the charge) up. The
// panel's fill is 10 at most at this size: the sine's 32767 makes it 9.
TEST_F(VehicleHudTest, TheCounterAndChargeFillsHoldFromNoneToFullForAnyValue) {
  const auto fillAt = [&](int32_t x, int32_t y) -> int32_t {
    for (const Quad& q : QuadsOf(683))
      if (q.slot == kLit && CentreX(q) == x && CentreY(q) == y) return (q.y[2] - q.y[0]) / 2;
    return 0;
  };
  const struct {
    int32_t value, counterFill, chargeFill;  // the fills' half heights
  } cases[] = {
      {INT32_MIN, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {1, 1, 3}, {3, 1, 10}, {30, 9, 10}, {31, 9, 10}, {INT32_MAX, 9, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::fill(std::begin(player->counters), std::end(player->counters), c.value);
    player->charge = c.value;
    Draw();
    EXPECT_EQ(fillAt(87, 350), c.counterFill);
    EXPECT_EQ(fillAt(125, 391), c.counterFill);
    EXPECT_EQ(fillAt(540, 352), c.chargeFill);
  }
}

// The radar's frames (Graphic 678, their inner corners at the centre):
// the radar at (575, 408) and the held objects' backdrop at (65, 408); in
// the cockpit the radar alone, at (320, 326).
TEST_F(VehicleHudTest, TheCockpitMovesTheRadarToTheCentreWithoutTheBackdrop) {
  static RadarMap* radar = nullptr;
  RadarMap map(false);
  radar = &map;
  PlayerWorld.radarMap = [] { return radar; };
  const auto centres = [&] {
    std::vector<std::pair<int32_t, int32_t>> found;
    for (const Quad& q : QuadsOf(678))
      if (std::find(found.begin(), found.end(), std::pair<int32_t, int32_t>(q.x[2], q.y[2])) == found.end())
        found.emplace_back(q.x[2], q.y[2]);
    return found;
  };
  Draw(0);
  EXPECT_EQ(centres(), (std::vector<std::pair<int32_t, int32_t>>{{575, 408}, {65, 408}}));
  Draw(2);
  EXPECT_EQ(centres(), (std::vector<std::pair<int32_t, int32_t>>{{320, 326}}));
  // A vehicle outside the update list takes the cockpit layout.
  vehicle->flags &= ~kFlagInUpdateList;
  Draw(0);
  EXPECT_EQ(centres(), (std::vector<std::pair<int32_t, int32_t>>{{320, 326}}));
  radar = nullptr;
}

}  // namespace
