// The area field: the inside bit of the objects it holds, the wall that
// stops objects from both sides (signal 5, the mass-1 displacement), the
// player's vehicle at the wall with and without hostiles near, its key item,
// the end by signals 7 and 8, carrying it, signals 11 and 12, the bits
// running out, and the dome and light it draws.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/machines/AreaField.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelVertices.h"
#include "support/RecordingPlayer.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// Takes its signals as they come.
class Probe final : public DynamicObject {
 public:
  int32_t HandleSignal(DynamicObject* sender, uint32_t, int32_t code, intptr_t value) override {
    signals.push_back({sender, code, value});
    if (code == 5 && value) moved.push_back(*reinterpret_cast<const ShortVector*>(value));
    return 0;
  }
  struct Signal {
    DynamicObject* sender;
    int32_t code;
    intptr_t value;
  };
  std::vector<Signal> signals;
  std::vector<ShortVector> moved;
  int Count(int32_t code, intptr_t value) const {
    int n = 0;
    for (const Signal& s : signals)
      if (s.code == code && s.value == value) ++n;
    return n;
  }
};

constexpr int16_t kFieldTemplate = 151;
constexpr uint32_t kStep = 20000;

class AreaFieldTest : public objecttest::ObjectTest {
 protected:
  AreaFieldTest() {
    savedPlayers = Player_Hooks;
    testsupport::RecordingPlayer_Current() = &player;
    testsupport::RecordingPlayer_FillHooks();
    BitAllocator_Reset();
    PutFlatMap(0, -10);
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = kAreaFieldType - 1;
    t.lists = 0x107;  // drawn, updated, collidable, present
    t.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(kFieldTemplate, t);
  }
  ~AreaFieldTest() override {
    Player_Hooks = savedPlayers;
    testsupport::RecordingPlayer_Current() = nullptr;
    BitAllocator_Reset();
  }

  AreaField* Make(const std::vector<databuilder::LevelProperty>& keys = {}, ShortVector at = {0, 0, 0}) {
    const int16_t p[3] = {at.x, at.y, at.z};
    return dynamic_cast<AreaField*>(ObjectFactory_Create(kFieldTemplate, keys.empty() ? nullptr : PropertyList(keys), p,
                                                         nullptr, -1, kCreateLocal, NoObjectHandle));
  }
  Probe* Body(ShortVector at, ShortVector v = {0, 0, 0}, uint16_t mass = 100, uint16_t scale = 100) {
    auto* b = new Probe;
    b->position = at;
    b->velocity = v;
    b->mass = mass;
    b->scale = scale;
    bodies.emplace_back(b);
    return b;
  }
  void Run(AreaField* f, int steps) {
    for (int i = 0; i < steps; ++i) f->Update(kStep);
  }

  PlayerHooks savedPlayers{};
  testsupport::RecordingPlayer player;
  std::vector<std::unique_ptr<Probe>> bodies;
};

TEST_F(AreaFieldTest, KeysAndTheInsideBitOfEveryObject) {
  Probe* inside = Body({0, 0, 500});
  Probe* above = Body({0, 800, 0});   // the dome's height is 768 over 1024
  Probe* below = Body({0, -900, 0});  // a cylinder below the centre
  Probe* outside = Body({1100, 0, 0});
  Probe* carried = Body({0, 0, 0});
  carried->flags |= kFlagControllable | kFlagUnderControl;
  Probe* fixed = Body({0, 0, 0});
  fixed->flags |= kFlagFixed;
  AreaField* f = Make({databuilder::AreaFieldRadiusProperty(1024), databuilder::AreaFieldHeightProperty(768),
                       databuilder::AreaFieldKeyItemProperty(44), databuilder::AreaFieldOpensWhenClearProperty(true),
                       databuilder::AreaFieldHintProperty(7)});
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->scale, 1024);
  EXPECT_EQ(f->keyItem, 44);
  EXPECT_EQ(f->openWhenClear, 1);
  EXPECT_EQ(f->hint, 7u);
  ASSERT_NE(f->memberBit, 0u);
  const uint32_t bit = f->memberBit;
  EXPECT_TRUE(inside->controlKey & bit);
  EXPECT_FALSE(above->controlKey & bit);
  EXPECT_TRUE(below->controlKey & bit);
  EXPECT_FALSE(outside->controlKey & bit);
  EXPECT_FALSE(carried->controlKey & bit);
  EXPECT_FALSE(fixed->controlKey & bit);
  // An object made inside later gets the bit as it is made.
  PutSphere(152, 50);
  databuilder::ObjectTemplateData body = databuilder::BodyTemplate(3, 152, 0x107, 100, 100, 0, 0, 256);
  PutTemplate(152, body);
  const int16_t at[3] = {100, 0, 100};
  GameObject* made = ObjectFactory_Create(152, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->AsDynamic()->controlKey & bit);
  // Off clears it everywhere, and an object made meanwhile has none; key 21
  // is no field's.
  f->SetActive(false, 0);
  EXPECT_FALSE(inside->controlKey & bit);
  EXPECT_FALSE(made->AsDynamic()->controlKey & bit);
  GameObject* later = ObjectFactory_Create(152, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
  ASSERT_NE(later, nullptr);
  EXPECT_FALSE(later->AsDynamic()->controlKey & bit);
  delete later;
  EXPECT_EQ(Make({{21, databuilder::PropertyU16(1)}}), nullptr);
  delete made;
  delete f;
  // A field placed away from the origin holds what is round its own place,
  // at the radius its keys give.
  Probe* near = Body({14500, 0, 12000});
  AreaField* away = Make({databuilder::AreaFieldRadiusProperty(3000)}, {12000, 0, 12000});
  ASSERT_NE(away, nullptr);
  EXPECT_EQ(away->scale, 3000);
  EXPECT_FALSE(inside->controlKey & away->memberBit);
  EXPECT_TRUE(near->controlKey & away->memberBit);
  delete away;
}

TEST_F(AreaFieldTest, TheWallStopsObjectsFromBothSides) {
  struct Case {
    const char* what;
    bool inside;
    int16_t x, vx;
    uint16_t mass;
    int16_t after;     // velocity x after the push
    int16_t moveBack;  // the displacement's x (mass 1)
  };
  // Radius 1024, bodies of scale 100: outside the wall is at 1124, inside at
  // 924; a push removes the speed across the wall and gives 200 the other way.
  const Case cases[] = {
      {"from outside at speed", false, 1100, -500, 100, 200, 0},
      {"from outside, mass 1", false, 1100, -500, 1, 200, 1124 - 1100 + 1},
      {"from inside at speed", true, 950, 400, 100, -200, 0},
      {"from inside, mass 1", true, 950, 400, 1, -200, 924 - 950 - 1},
      // The player's own vehicle is pushed back at 600.
      {"the player's vehicle from outside", false, 1100, -500, 100, 600, 0},
      // Far off, where the squared distances pass 32 bits: untouched.
      {"far off", false, 32000, -500, 100, -500, 0},
  };
  for (const Case& c : cases) {
    AreaField* f = Make();
    Probe* b = Body({c.x, 0, 0}, {c.vx, 0, 0}, c.mass);
    player.vehicle = c.after == 600 ? b : nullptr;
    if (c.inside) f->TestInside(b, int64_t(f->radius) * f->radius);
    if (c.inside) b->controlKey |= f->memberBit;
    b->position.z = c.x == 32000 ? 32000 : 0;
    b->position.y = c.x == 32000 ? 30000 : 0;
    f->Update(kStep);
    EXPECT_EQ(b->velocity.x, c.after) << c.what;
    if (c.after == c.vx) {
      EXPECT_TRUE(b->signals.empty()) << c.what;
      delete f;
      continue;
    }
    ASSERT_EQ(b->Count(5, 0) + int(b->moved.size()), 1) << c.what;
    if (c.mass == 1) {
      ASSERT_EQ(b->moved.size(), 1u) << c.what;
      EXPECT_EQ(b->moved[0].x, c.moveBack) << c.what;
    }
    EXPECT_EQ(b->signals[0].sender, f) << c.what;
    delete f;
  }
}

TEST_F(AreaFieldTest, ThePlayersVehicleAtTheWall) {
  Probe* v = Body({0, 0, -3000});
  player.vehicle = v;
  AreaField* f = Make();
  // Near enough with no hostile: told once that it can pass.
  f->Update(kStep);
  EXPECT_EQ(v->Count(4, 321), 1);
  v->position = {0, 0, -2500};
  f->Update(kStep);
  EXPECT_EQ(v->Count(4, 321), 1);
  // At the wall with none near: the field opens for 2 s.
  v->position = {0, 0, -1200};
  f->Update(kStep);
  EXPECT_EQ(f->on, 0);
  EXPECT_EQ(f->offTimer, 2000000);
  v->position = {0, 0, -5000};
  Run(f, 100);
  EXPECT_EQ(f->on, 1);
  delete f;

  // With a hostile near: no passage; the warning only after 10 s, then at
  // most every 10 s.
  Probe* hostile = Body({0, 0, 1500});
  hostile->side = 18;
  f = Make();
  v->signals.clear();
  v->position = {0, 0, -1200};
  Run(f, 10000000 / kStep);
  EXPECT_EQ(f->on, 1);
  EXPECT_EQ(v->Count(4, 321), 0);
  EXPECT_EQ(v->Count(4, 322), 0);
  Run(f, 2);
  EXPECT_EQ(v->Count(4, 322), 1);
  EXPECT_EQ(player.hints, std::vector<int32_t>{15});
  Run(f, 10000000 / kStep - 1);
  EXPECT_EQ(v->Count(4, 322), 1);
  Run(f, 2);
  EXPECT_EQ(v->Count(4, 322), 2);
  // A hostile field lets no one through.
  f->side = 18;
  hostile->lifeState = 1;
  Run(f, 1);
  EXPECT_EQ(f->on, 1);
  delete f;
}

TEST_F(AreaFieldTest, TheKeyItemAndItsOwnSideOpenItAtTheWall) {
  Probe* v = Body({0, 0, -1100});
  player.vehicle = v;
  Probe* hostile = Body({0, 0, 2000});
  hostile->side = 18;
  AreaField* f = Make({{18, databuilder::PropertyU16(44)}});
  v->position = {0, 0, -1100};
  f->Update(kStep);
  EXPECT_EQ(f->on, 1);
  player.held = 44;
  f->Update(kStep);
  EXPECT_EQ(f->on, 0);
  EXPECT_EQ(f->offTimer, 2000000);
  delete f;
  // Open when clear: a body of its side at the wall opens a side-18 field
  // for 5 s, whoever is near.
  player.vehicle = nullptr;
  f = Make({{19, {1}}});
  f->side = 18;
  Probe* b = Body({1100, 0, 0});
  b->side = 18;
  f->Update(kStep);
  EXPECT_EQ(f->on, 0);
  EXPECT_EQ(f->offTimer, 5000000);
  delete f;
}

TEST_F(AreaFieldTest, SignalsEndItSwitchItOffOrLeaveIt) {
  // 7 then 8: ended; without a hint removed, with one off for good.
  for (uint32_t hint : {0u, 9u}) {
    AreaField* f = Make({{20, databuilder::PropertyI32(int32_t(hint))}});
    f->itemId = 60;
    f->HandleSignal(nullptr, 0, 7, 0);
    f->HandleSignal(nullptr, 0, 7, 0);
    f->HandleSignal(nullptr, 0, 8, 0);
    f->Update(kStep);
    EXPECT_TRUE(player.given.empty());
    f->HandleSignal(nullptr, 0, 8, 0);
    f->Update(kStep);
    EXPECT_EQ(player.given, std::vector<uint32_t>{60}) << hint;
    if (hint) {
      EXPECT_EQ(player.hints, std::vector<int32_t>{9});
      EXPECT_EQ(f->on, 0);
      EXPECT_TRUE(f->flags & kFlagInUpdateList);
      // Off for good: neither time nor a passing vehicle brings it back,
      // nor does the end come again.
      Probe* v = Body({0, 0, -1100});
      player.vehicle = v;
      Run(f, 500);
      EXPECT_EQ(f->on, 0);
      EXPECT_EQ(player.given.size(), 1u);
      player.vehicle = nullptr;
    } else {
      EXPECT_FALSE(f->flags & kFlagInUpdateList);
    }
    player.given.clear();
    player.hints.clear();
    delete f;
  }
  struct Case {
    int32_t code;
    uint16_t radius;
    bool on;
  };
  const Case cases[] = {{11, 999, false}, {12, 999, false}, {11, 1000, true}, {12, 2000, true}, {3, 500, true}};
  for (const Case& c : cases) {
    AreaField* f = Make({{16, databuilder::PropertyU16(c.radius)}});
    EXPECT_EQ(f->HandleSignal(nullptr, 0, c.code, 0), 0);
    EXPECT_EQ(f->on, c.on) << c.code << " " << c.radius;
    if (!c.on) {
      EXPECT_EQ(f->offTimer, 5000000);
    }
    delete f;
  }
}

TEST_F(AreaFieldTest, CarriedItIsOffAndTwoSecondsAfterTheDropOnAgain) {
  Probe* carrier = Body({0, 0, -3000});
  AreaField* f = Make();
  f->flags |= kFlagControllable;
  // Inside the dome the field's word holds its bit, the carrier's not: only
  // switched off can it be taken.
  ASSERT_TRUE(f->TakeControl(true, carrier->handle, nullptr));
  EXPECT_EQ(f->on, 0);
  EXPECT_EQ(f->offTimer, 0);
  EXPECT_TRUE(f->TakeControl(false, NoObjectHandle, nullptr));
  EXPECT_EQ(f->offTimer, 2000000);
  Run(f, 99);
  EXPECT_EQ(f->on, 0);
  Run(f, 1);
  EXPECT_EQ(f->on, 1);
  // A take the base refuses (not controllable) leaves the field on.
  f->flags &= ~kFlagControllable;
  EXPECT_FALSE(f->TakeControl(true, carrier->handle, nullptr));
  EXPECT_EQ(f->on, 1);
  delete f;
}

TEST_F(AreaFieldTest, WithEveryBitTakenAFieldCountsEveryObjectInside) {
  std::vector<std::unique_ptr<AreaField>> fields;
  for (int i = 0; i < 32; ++i) fields.emplace_back(new AreaField);
  for (const auto& f : fields) EXPECT_NE(f->memberBit, 0u);
  auto* last = new AreaField;
  EXPECT_EQ(last->memberBit, 0u);
  Probe* far = Body({20000, 0, 0});
  EXPECT_TRUE(last->Holds(far));
  delete last;
  // A freed bit is taken again.
  const uint32_t bit = fields[3]->memberBit;
  fields[3].reset();
  auto* again = new AreaField;
  EXPECT_EQ(again->memberBit, bit);
  delete again;
}

TEST_F(AreaFieldTest, TheDomeAndItsLight) {
  const int32_t saved = Settings_Word(kSettingDynamicLighting);
  Settings_Word(kSettingDynamicLighting) = 1;
  AreaField* f = Make({}, {0, 0, 0});
  f->energy = 500000;
  DynamicLight_SetOrigin(0, 0);
  f->DrawPass();
  // The field's green within radius x 5 / 4 (1280) of its centre, none past.
  EXPECT_GT(DynamicLightGrid.cells[(5760 >> 7) * kDynamicLightCells + (5760 >> 7)][1], 0);
  EXPECT_EQ(DynamicLightGrid.cells[(5760 >> 7) * kDynamicLightCells + (5760 >> 7)][0], 0);
  EXPECT_EQ(DynamicLightGrid.cells[((5760 + 1408) >> 7) * kDynamicLightCells + (5760 >> 7)][1], 0);
  Settings_Word(kSettingDynamicLighting) = saved;

  // The dome from 4000 behind: 8 rings by 16 strips below the top detail
  // level, 16 by 32 at it, each cell one quad, none while off or for cells
  // outside the view; dark without energy.
  for (int16_t id : {690, 691, 692}) Table(ResourceTable::Graphic).Put(id, std::vector<uint8_t>(64, 0));
  DrawList list(kGameDrawListBytes);
  ViewState& v = CurrentViewState;
  v = ViewState{};
  v.camera.matrix = IdentityMatrix;
  v.camera.position = {0, 300, -4000};
  v.projectionScaleX = v.projectionScaleY = 320;
  v.clipWidth = 640, v.clipHeight = 480, v.centreX = 320, v.centreY = 240;
  View_SetFogRange(30000, 40000);
  RenderView view{};
  view.drawList = &list;
  view.camera = v.camera;
  view.projection = &DefaultProjectionOps;
  const int32_t detail = Settings_Word(kSettingDetailLevel);
  struct Case {
    int32_t detail;
    bool on;
    size_t quads;
  };
  for (const Case& c : {Case{0, true, 8 * 16}, Case{1, true, 16 * 32}, Case{1, false, 0}}) {
    Settings_Word(kSettingDetailLevel) = c.detail;
    if (!c.on) f->SetActive(false, 0);
    list.Reset();
    const uint32_t before = list.CommandsQueued();
    f->Draw(view);
    EXPECT_EQ(list.CommandsQueued() - before, c.quads) << c.detail << c.on;
  }
  // The top ring's 16 cells are textured by Graphic 692, the one marked
  // cell by 690: without them those cells are left out.
  Settings_Word(kSettingDetailLevel) = 0;
  f->SetActive(true, 0);
  for (const auto& [graphic, fewer] : {std::pair<int16_t, uint32_t>{692, 16}, {690, 1}}) {
    std::vector<uint8_t> kept = Table(ResourceTable::Graphic).Record(graphic);
    Table(ResourceTable::Graphic).Remove(graphic);
    list.Reset();
    const uint32_t start = list.CommandsQueued();
    f->Draw(view);
    EXPECT_EQ(list.CommandsQueued() - start, 8u * 16u - fewer) << graphic;
    Table(ResourceTable::Graphic).Put(graphic, kept);
  }
  // Turned away, nothing is drawn.
  f->SetActive(true, 0);
  v.camera.position = {0, 300, 4000};
  view.camera = v.camera;
  list.Reset();
  const uint32_t before = list.CommandsQueued();
  f->Draw(view);
  EXPECT_EQ(list.CommandsQueued() - before, 0u);
  Settings_Word(kSettingDetailLevel) = detail;
  delete f;
}

}  // namespace
