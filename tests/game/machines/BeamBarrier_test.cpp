// The beam barrier: its ground samples and emitters, what dies crossing it
// and what passes, its removal by signals and its item, the emitters' light
// and the pulses' run.
#include "game/machines/BeamBarrier.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/machines/Triggers.h"
#include "game/objects/ObjectManager.h"
#include "tests/game/objects/TriggerFixture.h"

namespace {

namespace db = databuilder;
using objecttest::PropertyKeyU32;

constexpr int16_t kEffectShape = 2;

class BeamBarrierTest : public objecttest::TriggerTest {
 protected:
  BeamBarrierTest() {
    PutSphere(kEffectShape, 10);
    db::ObjectTemplateData effect = Template(3, true);
    effect.graphic = kEffectShape;
    PutTemplate(kBeamBarrierEffectTemplate, effect);
  }
  // A barrier at the origin across z (its side axis is x), of the half
  // length and pulses; the template's item when given.
  BeamBarrier* Barrier(uint32_t half = 600, uint32_t pulses = 6, uint16_t item = 0) {
    db::ObjectTemplateData t = Template(kBeamBarrierType, true);
    t.graphic = kNoGraphic;
    t.dynamic->itemId = item;
    return Make<BeamBarrier>(t, {PropertyKeyU32(16, half), PropertyKeyU32(17, pulses)}, {0, 0, 0});
  }
  // Ground rising along +x: height byte min(x / 128, 20) from x = 0 on,
  // flat 0 on the - side (32 units a byte).
  void PutSlope() {
    std::vector<uint8_t>& map = Table(ResourceTable::Map).Record(0);
    for (int32_t x = -4096; x < 4096; x += 128)
      for (int32_t z = -2048; z < 2048; z += 128)
        LandscapeMap_SetCell(map.data(), int16_t(x), int16_t(z), uint16_t(x < 0 ? 0 : std::min(x / 128, 20)));
  }
  TimedDynamicObject* Crosser(ShortVector at, ShortVector velocity = {0, 0, 0}, uint16_t radius = 40) {
    TimedDynamicObject* o = Body(at);
    o->velocity = velocity;
    o->collisionRadius = radius;
    return o;
  }
  size_t Effects() {
    size_t n = 0;
    for (auto* o : objecttest::Owners<GameObject>(Objects().physical))
      if (o->templateId == kBeamBarrierEffectTemplate) ++n;
    return n;
  }
};

TEST_F(BeamBarrierTest, ItSamplesTheGroundUnderBothHalvesAndStandsItsEmittersOnTheBeam) {
  PutSlope();
  BeamBarrier* b = Barrier(600);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->length, 1200);
  EXPECT_EQ(b->halfLength, 600);
  EXPECT_EQ(b->scale, 600);
  // The + half's highest ground is under x = 600 (cell 4.69: 150 units).
  EXPECT_EQ(b->groundPlus, 150);
  EXPECT_EQ(b->groundMinus, 0);
  EXPECT_EQ(b->position.y, 75);
  EXPECT_EQ(b->endA.x, 200);
  EXPECT_EQ(b->endB.x, -200);
  EXPECT_EQ(b->endA.y, 75 + 25 + kBeamRise);
  EXPECT_EQ(b->endB.y, 75 - 25 + kBeamRise);
  EXPECT_EQ(b->BeamHeightAt(-600), 150 + kBeamRise);  // over the + end
  EXPECT_EQ(b->BeamHeightAt(600), kBeamRise);

  for (auto [half, pulses] : {std::pair<uint32_t, uint32_t>{0, 6}, {600, 0}}) {
    BeamBarrier* none = Barrier(half, pulses);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(Killed(none)) << half << " " << pulses;
  }
}

TEST_F(BeamBarrierTest, WhatCrossesBelowTheBeamDiesAndLeavesTheEffectWhatFliesAbovePasses) {
  struct Case {
    const char* what;
    ShortVector at;
    ShortVector velocity;
    uint32_t flags;  // set on the crosser
    bool dies;
  } cases[] = {
      {"on the line below the beam", {0, 100, 20}, {}, 0, true},
      {"beyond the collision radius", {0, 100, 40}, {}, 0, false},
      {"fast across: caught by the speed margin", {300, 100, 500}, {0, 0, -32000}, 0, true},
      {"as fast along the beam: not", {300, 100, 500}, {-32000, 0, 0}, 0, false},
      {"at the beam's height", {0, 128 + kBeamRise, 0}, {}, 0, false},
      {"past the end", {600, 100, 0}, {}, 0, false},
      {"fixed", {0, 100, 0}, {}, kFlagFixed, false},
      {"carried", {0, 100, 0}, {}, kFlagUnderControl, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BeamBarrier* b = Barrier(600);
    TimedDynamicObject* o = Crosser(c.at, c.velocity);
    o->flags |= c.flags;
    const size_t before = Effects();
    b->Update(20000);
    EXPECT_EQ(o->lifeState, c.dies ? 0 : 3);
    EXPECT_EQ(Effects() - before, c.dies ? 1u : 0u);
    b->Kill();
    o->Kill();
  }
  // A body not collidable, or already dying, is left alone.
  BeamBarrier* b = Barrier(600);
  TimedDynamicObject* ghost = Crosser({0, 100, 0});
  ghost->flags &= ~kFlagCollidable;
  TimedDynamicObject* dying = Crosser({0, 100, 0});
  dying->lifeState = 2;
  b->Update(20000);
  EXPECT_EQ(ghost->lifeState, 3);
  EXPECT_EQ(dying->lifeState, 2);
  EXPECT_EQ(b->clock, 20000u);
}

TEST_F(BeamBarrierTest, SignalsHoldItUpUntilTheLastLetsGoAnd21RemovesItGivingItsItem) {
  struct Case {
    const char* what;
    std::vector<int32_t> codes;
    size_t removedAt;  // index of the signal that removes it; codes.size(): never
  } cases[] = {
      {"two holds, two releases", {7, 7, 8, 8}, 3},
      {"a release with no hold", {8}, 0},
      {"21 whatever the count", {7, 7, 7, 21}, 3},
      {"holds alone", {7, 7, 13}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player.given.clear();
    BeamBarrier* b = Barrier(600, 6, 61);
    for (size_t i = 0; i < c.codes.size(); ++i) {
      EXPECT_EQ(b->HandleSignal(nullptr, 0, c.codes[i], 0), 0);
      EXPECT_EQ(Killed(b), i >= c.removedAt) << i;
      // Given to hold, once.
      const std::vector<std::pair<uint32_t, int32_t>> given = i >= c.removedAt
                                                                  ? std::vector<std::pair<uint32_t, int32_t>>{{61u, 1}}
                                                                  : std::vector<std::pair<uint32_t, int32_t>>{};
      EXPECT_EQ(player.given, given) << i;
    }
  }
  // A later signal changes nothing; without an item nothing is given.
  player.given.clear();
  BeamBarrier* b = Barrier(600, 6, 0);
  b->HandleSignal(nullptr, 0, 21, 0);
  b->HandleSignal(nullptr, 0, 8, 0);
  EXPECT_TRUE(Killed(b));
  EXPECT_TRUE(player.given.empty());
}

TEST_F(BeamBarrierTest, TheEmittersPulseBetweenHalfAndFullLengthAndThePulsesRunOutAndFlyBack) {
  BeamBarrier* b = Barrier(600, 4);
  struct Light {
    uint32_t clock;
    int32_t radius;
    uint32_t colour;
  } lights[] = {
      {0, 300, 32 << 8},                // green 32, no red
      {150u << 11, 450, 48 << 8 | 16},  // green 48, red 16
      {300u << 11, 600, 64 << 8 | 32},  // the peak
      {450u << 11, 450, 48 << 8 | 16},
      {600u << 11, 300, 32 << 8},
  };
  for (const Light& l : lights) {
    b->clock = l.clock;
    int32_t radius = 0;
    uint32_t colour = 0;
    b->EmitterLight(radius, colour);
    EXPECT_EQ(radius, l.radius) << l.clock;
    EXPECT_EQ(colour, l.colour) << l.clock;
  }
  // W = 5L / 4 = 1500: pulses a quarter of it apart.
  b->clock = 0;
  bool ground = false;
  EXPECT_EQ(b->PulsePoint(0, ground).x, -600);
  EXPECT_TRUE(ground);
  EXPECT_EQ(b->PulsePoint(2, ground).x, 150);
  EXPECT_TRUE(ground);
  b->clock = 1300u << 11;  // u = 1300: s = 6000 - 5200 = 800 back along the beam
  const ShortVector back = b->PulsePoint(0, ground);
  EXPECT_FALSE(ground);
  EXPECT_EQ(back.x, 200);
  EXPECT_EQ(back.y, kBeamRise + 128);
  b->clock = 1200u << 11;  // u = L: the far end, now flying
  EXPECT_EQ(b->PulsePoint(0, ground).x, 600);
  EXPECT_FALSE(ground);

  // Drawn, each pulse on the ground leaves a sprite there; those flying
  // back leave none.
  RenderView view{};
  for (auto [clock, sprites] : {std::pair<uint32_t, size_t>{0, 4}, {1300u << 11, 3}}) {
    world->particles.Clear();
    b->clock = clock;
    b->Draw(view);
    EXPECT_EQ(objecttest::Particles(world->particles).size(), sprites) << clock;
  }
}

}  // namespace

// The level's chain as the object manager runs it: the vehicle drives along
// the road through a reward gate linked to the barrier across it; the
// gate's signal 21 takes the barrier down before the vehicle reaches it, and
// its item goes to the player. Without the link the vehicle dies there.
namespace {

class BarrierRoadTest : public BeamBarrierTest {
 protected:
  static constexpr int16_t kGateTemplate = 181, kBarrierTemplate = 182;

  // Level objects 0 (a reward gate at the origin facing +z, linked to the
  // barrier when asked) and 1 (the barrier across z = 1500), made and
  // activated as a level start does.
  void MakeRoad(bool linked) {
    PutSphere(1, 300);
    PutTemplate(kGateTemplate, Template(kRewardGateType, false, {}, 0x3));
    db::ObjectTemplateData b = Template(kBeamBarrierType, true, {}, 0x103);
    b.graphic = kNoGraphic;
    b.dynamic->itemId = 122;
    PutTemplate(kBarrierTemplate, b);
    db::LevelData level;
    db::LevelObject gate, barrier;
    gate.templateId = kGateTemplate;
    gate.properties = {db::RewardGateProperty(linked ? 2 : 0, 0)};
    barrier.templateId = kBarrierTemplate;
    barrier.z = 1500;
    barrier.properties = db::BeamBarrierProperties(600, 6);
    level.objects = {gate, barrier};
    PutLevel(level);
    const auto* record = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Level, 0));
    for (int16_t i = 0; i < 2; ++i) {
      uint32_t word;
      std::memcpy(&word, record + 60 + 4 * i, 4);
      const uint8_t* object = record + word - 1;
      int16_t at[3];
      std::memcpy(at, object + 4, 6);
      GameObject* o = ObjectFactory_Create(static_cast<int16_t>(i ? kBarrierTemplate : kGateTemplate), object + 16, at,
                                           nullptr, i, kCreateLocal, NoObjectHandle);
      ASSERT_NE(o, nullptr);
      made.push_back(o);
    }
    for (GameObject* o : made) o->Activate();
    barrierHandle = made[1]->AsDynamic()->handle;
  }
  std::vector<GameObject*> made;
  ObjectHandle barrierHandle = NoObjectHandle;
};

TEST_F(BarrierRoadTest, TheRewardGatesSignalTakesTheBarrierDownBeforeTheVehicleReachesIt) {
  for (bool linked : {true, false}) {
    SCOPED_TRACE(linked);
    made.clear();
    player.items.Clear();
    player.given.clear();
    MakeRoad(linked);
    DynamicObject* v = Vehicle({0, 200, -1000});
    v->collisionRadius = 80;
    v->velocity = {0, 0, 5000};
    for (int step = 0; step < 40 && v->lifeState == 3; ++step) {
      v->position.z = static_cast<int16_t>(v->position.z + 100);
      Objects().Update(20000);
    }
    EXPECT_EQ(v->lifeState == 3, linked);
    EXPECT_EQ(GameObject_FromHandle(barrierHandle) == nullptr, linked);
    // Repaired either way; the barrier's item only when it went.
    std::vector<std::pair<uint32_t, int32_t>> given = {{4, 5000}};
    if (linked) given.push_back({122, 1});
    EXPECT_EQ(player.given, given);
    made[0]->Kill();
    if (DynamicObject* b = GameObject_FromHandle(barrierHandle)) b->Kill();
    if (v->lifeState == 3) v->Kill();
    player.vehicle = nullptr;
    Objects().Update(20000);
  }
}

}  // namespace
