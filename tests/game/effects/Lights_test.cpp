// Lamps, the flare, fading graphics and the ambient emitter: what their
// templates and properties set, the light they add to the grid, how the
// flare moves and ends, the fading rates and the emitter's period, charge
// and scatter.
#include "game/effects/Lights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/base/Settings.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/WorldServices.h"
#include "game/world/Camera.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using databuilder::LevelProperty;
using databuilder::ObjectTemplateData;

struct Blast {
  BlastRecord record;
  ShortVector at;
  uint32_t owner;
  bool send;
};
std::vector<Blast>& Blasts() {
  static std::vector<Blast> blasts;
  return blasts;
}

class LightsTest : public objecttest::ObjectTest {
 protected:
  LightsTest() {
    EXPECT_STATUS(GlowingBodyModule_Open(), 0);
    Settings_Word(kSettingDynamicLighting) = 1;
    saved = World_Services;
    World_Services.explode = +[](const BlastRecord& b, const ShortVector& at, uint32_t owner, bool send) {
      Blasts().push_back({b, at, owner, send});
    };
    Blasts().clear();
    LastCameraPosition = {0, 0, 0};
    RandomSeed = 4711;
  }
  ~LightsTest() override {
    World_Services = saved;
    Settings_Word(kSettingDynamicLighting) = 0;
    GlowingBodyModule_Close();
  }

  // An object of the template, which stays while the test runs: the
  // objects keep pointers into it.
  template <class T>
  T* Make(int16_t id, const ObjectTemplateData& t, std::vector<LevelProperty> properties = {},
          ShortVector at = {0, 0, 0}) {
    if (!Table(ResourceTable::Creature).GetEntry(id)) PutTemplate(id, t);
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(id, properties.empty() ? nullptr : PropertyList(properties), p, nullptr, -1,
                                         kCreateLocal, NoObjectHandle);
    return dynamic_cast<T*>(o);
  }
  static ObjectTemplateData Lamp(uint16_t type, databuilder::Bytes data) {
    ObjectTemplateData t;
    t.typeMinusOne = uint16_t(type - 1);
    t.graphic = 9;
    t.classData = std::move(data);
    return t;
  }
  static ObjectTemplateData Body(uint16_t type) {
    ObjectTemplateData t;
    t.typeMinusOne = uint16_t(type - 1);
    t.graphic = 9;
    t.lists = 0x107;
    t.dynamic = databuilder::DynamicTemplate{};
    return t;
  }
  // The light grid centred on the origin; the cell over (0, 0).
  static void ClearLight() {
    DynamicLight_Clear();
    DynamicLight_SetOrigin(0, 0);
  }
  static std::vector<int> LightAtOrigin() {
    const int8_t* c = DynamicLightGrid.cells[45 * kDynamicLightCells + 45];
    return {c[0], c[1], c[2]};
  }
  bool IsDying(GameObject* o) {
    for (GameObject* d : objecttest::Owners(Objects().dying))
      if (d == o) return true;
    return false;
  }

  WorldServices saved{};
};

TEST_F(LightsTest, ALampTakesItsTemplateAndPropertiesAndLightsTheGround) {
  PutSphere(9, 40);
  auto* lamp = Make<PointLight>(60, Lamp(19, {90, 80, 40, 0, 0xB0, 0x04}));
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->PackedColour(), 90u | 80u << 8 | 40u << 16);
  EXPECT_EQ(lamp->radius, 1200);
  EXPECT_EQ(lamp->showModel, 0);
  ClearLight();
  Objects().DrawPrePass();
  EXPECT_EQ(LightAtOrigin(), (std::vector<int>{90, 80, 40}));
  // It asks for the pass again next frame.
  EXPECT_TRUE(lamp->flags & kFlagWantsDrawPass);

  // The level's properties, key by key; keys from 8 on are refused, keys
  // below 3 are the graphic object's.
  auto* shown = Make<OrientedPointLight>(61, Lamp(54, {1, 2, 3, 0, 0, 1}),
                                         {{3, {200}},
                                          {4, {20}},
                                          {5, {30}},
                                          {6, {1}},
                                          {7, databuilder::PropertyU16(700)},
                                          {2, databuilder::PropertyU16(9)}});
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->PackedColour(), 200u | 20u << 8 | 30u << 16);
  EXPECT_EQ(shown->showModel, 1);
  EXPECT_EQ(shown->radius, 700);
  EXPECT_EQ(Make<PointLight>(62, Lamp(19, {1, 2, 3, 0, 0, 1}), {{8, {1}}}), nullptr);
  // A template that ends before the radius is refused whole.
  EXPECT_EQ(Make<PointLight>(63, Lamp(19, {1, 2, 3, 0})), nullptr);
}

TEST_F(LightsTest, AHiddenLampOrOneWithoutAModelStaysInTheDrawList) {
  // (Its drawing is the lights-and-flare golden's.)
  RenderView view{};
  for (const auto& [show, graphic] : {std::pair{0, 9}, {1, 0xFFFF}}) {
    auto* lamp = new PointLight;
    lamp->showModel = uint8_t(show);
    lamp->graphicId = uint16_t(graphic);
    lamp->Draw(view);
    EXPECT_TRUE(lamp->flags & kFlagInDrawList) << show;
  }
}

TEST_F(LightsTest, TheFlareRisesUnderGravityOrDriftsAndSmokes) {
  PutSphere(9, 40);
  const struct {
    int16_t vy;
    uint32_t mask;
    bool falls;
  } cases[] = {{5, 25, true}, {1, 25, true}, {0, 24, false}, {-300, 24, false}};
  for (const auto& c : cases) {
    auto* flare = Make<GlowingBody>(70, Body(44), {}, {0, 1000, 0});
    ASSERT_NE(flare, nullptr);
    EXPECT_EQ(flare->AsGlowingBody(), flare);
    flare->velocity = {0, c.vy, 0};
    flare->Update(20000);
    EXPECT_EQ(flare->motionMask, c.mask) << c.vy;
    EXPECT_EQ(flare->rising, c.falls);
    flare->Update(20000);
    // Gravity takes dt >> 10 off vy each update; a drifting flare keeps it.
    EXPECT_EQ(flare->velocity.y, c.falls ? c.vy - 38 : c.vy) << c.vy;
    EXPECT_EQ(flare->motionMask, c.mask) << "chosen once";
    flare->Kill();
  }
  // Its smoke's flashes run down.
  auto* flare = Make<GlowingBody>(70, Body(44), {}, {0, 1000, 0});
  flare->flashTimer = 1000;
  flare->Update(20000);
  EXPECT_EQ(flare->flashTimer, 1000 - 20000 / 32);
}

TEST_F(LightsTest, AnyContactOrSignalFiveEndsTheFlareWithItsBlastsBurstAndChildren) {
  PutSphere(9, 40);
  ObjectTemplateData child = Body(3);
  PutTemplate(54, child);
  PutTemplate(55, child);
  const LandscapeContact contact{};
  auto contactOf = [&](int k, GlowingBody* f) {
    switch (k) {
      case 0:
        EXPECT_EQ(f->HandleSignal(nullptr, 0, 5, 0), 0);
        break;
      case 1:
        f->OnCollide(nullptr, {0, 0, 0}, {0, 0, 0});
        break;
      case 2:
        EXPECT_TRUE(f->CollideSurface(contact, nullptr, {0, 0, 0}, {0, 0, 0}));
        break;
      default:
        f->CollideLandscape(contact);
    }
  };
  for (int k = 0; k < 4; ++k) {
    Blasts().clear();
    auto* flare = Make<GlowingBody>(70, Body(44), {}, {300, 500, -200});
    const size_t before = objecttest::Owners(Objects().physical).size();
    contactOf(k, flare);
    ASSERT_EQ(Blasts().size(), 2u) << k;
    const BlastRecord& a = Blasts()[0].record;
    const BlastRecord& b = Blasts()[1].record;
    EXPECT_EQ((std::vector<int>{a.damage.amount, a.damage.kind, a.innerRadius, a.outerRadius, a.push}),
              (std::vector<int>{2000, 9, 50, 800, 500}));
    EXPECT_EQ((std::vector<int>{b.damage.amount, b.damage.kind, b.innerRadius, b.outerRadius, b.push}),
              (std::vector<int>{100, 2, 50, 800, 500}));
    for (const Blast& blast : Blasts()) {
      EXPECT_EQ(blast.owner, flare->handle);
      EXPECT_TRUE(blast.send);
      EXPECT_EQ(blast.at.x, 300);
    }
    const auto physical = objecttest::Owners<DynamicObject>(Objects().physical);
    ASSERT_EQ(physical.size(), before + 2) << "children 54 and 55";
    EXPECT_EQ(physical[before]->templateId, 54);
    EXPECT_EQ(physical[before + 1]->templateId, 55);
    EXPECT_EQ(physical[before]->parent, flare->handle);
    EXPECT_TRUE(IsDying(flare));
    // A second contact of the dead flare sets nothing off again.
    contactOf(k, flare);
    EXPECT_EQ(Blasts().size(), 2u);
  }
  // The bursts' pieces.
  EXPECT_GT(world->particles.Count(), 0u);

  // A remote copy bursts without blasts or children.
  Blasts().clear();
  auto* ghost = Make<GlowingBody>(70, Body(44));
  ghost->flags |= kFlagGhost;
  const size_t before = objecttest::Owners(Objects().physical).size();
  const uint32_t particles = world->particles.Count();
  ghost->HandleSignal(nullptr, 0, 5, 0);
  EXPECT_TRUE(Blasts().empty());
  EXPECT_EQ(objecttest::Owners(Objects().physical).size(), before);
  EXPECT_GT(world->particles.Count(), particles);
  EXPECT_TRUE(IsDying(ghost));
}

TEST_F(LightsTest, TheFlaresGroundLightFadesWithHeight) {
  PutFlatMap(2, -3);  // ground at 64, water below it
  const struct {
    int16_t y;
    std::vector<int> bytes;
    int32_t radius;
  } cases[] = {
      {64, {110, 76, 32}, 1024},                                     // on the ground: the glow colour
      {64 + 1024, {55, 38, 16}, 2048},                               // 1024 above: half
      {64 + 20000, {5, 3, 1}, 21024},   {-960, {127, 127, 127}, 1},  // 1024 below: d = 0 counts as 1, clamped
      {-1984, {-110, -76, -32}, -1024},                              // below the surface: dark, no radius
      {30000, {3, 2, 1}, 30960},                                     // the highest still glows faintly
  };
  for (const auto& c : cases) {
    GlowingBody flare;
    flare.position = {0, c.y, 0};
    uint32_t colour = 0;
    int32_t radius = 0;
    EXPECT_TRUE(flare.GroundLight(colour, radius)) << c.y;
    EXPECT_EQ((std::vector<int>{int8_t(colour), int8_t(colour >> 8), int8_t(colour >> 16)}), c.bytes) << c.y;
    EXPECT_EQ(radius, c.radius) << c.y;
  }
  // Over the water, its level is the surface.
  PutFlatMap(-3, 2);
  GlowingBody flare;
  flare.position = {0, 64 + 1024, 0};
  uint32_t colour = 0;
  int32_t radius = 0;
  flare.GroundLight(colour, radius);
  EXPECT_EQ(radius, 2048);
  ClearLight();
  flare.position = {0, 64 + 300, 0};
  flare.DrawPass();
  EXPECT_NE(LightAtOrigin(), (std::vector<int>{0, 0, 0}));
  // Where the bytes come to 0 (no glow colour) nothing is added.
  std::memset(GlowingBodyColour, 0, 3);
  EXPECT_FALSE(flare.GroundLight(colour, radius));
  ClearLight();
  flare.DrawPass();
  EXPECT_EQ(LightAtOrigin(), (std::vector<int>{0, 0, 0}));
}

TEST_F(LightsTest, TheFlareIsDrawnWithoutFogAndTheViewsFogComesBack) {
  GlowingBody flare;
  RenderView view{};
  view.fogStart = 3000, view.fogEnd = 10240;
  flare.Draw(view);
  EXPECT_EQ(view.fogStart, 3000);
  EXPECT_EQ(view.fogEnd, 10240);
}

TEST_F(LightsTest, FadingGraphicsDecayInProportionAndEndAtTheirEndLevel) {
  const struct {
    bool splasher;
    int32_t level;
    uint32_t dt;
    int32_t after;
    bool killed;
  } cases[] = {
      {false, 60000, 33000, 60000 - 6656, false},  // the level used is capped at 53248
      {false, 3000, 33000, 3000 - 512, false},     // and raised to 4096
      {false, 20000, 33000, 20000 - 2500, false},
      {false, 400, 33000, -112, true},            // below 0: gone
      {false, 0, 4095, 0, false},                 // under 4096 µs nothing is taken
      {true, 60000, 33000, 60000 - 1024, false},  // capped at 16384, a slower rate
      {true, 41000, 33000, 41000 - 1024, true},   // below 40960: gone
      {true, 40960, 0, 40960, false},
  };
  for (const auto& c : cases) {
    FadingGraphic* fade = c.splasher ? new FadingSplasher : new FadingGraphic;
    fade->level = c.level;
    fade->Update(c.dt);
    EXPECT_EQ(fade->level, c.after) << c.level << " " << c.splasher;
    EXPECT_EQ(IsDying(fade), c.killed) << c.level << " " << c.splasher;
    EXPECT_EQ(fade->GetAttribute(1), int16_t(uint16_t(c.after)));
    EXPECT_EQ(fade->GetAttribute(2), 0);
  }
  FadingSplasher splasher;
  EXPECT_EQ(*splasher.GetEndLevel(), 40960);
  EXPECT_EQ(FadingGraphic().endLevel, 0);
}

TEST_F(LightsTest, TheSplasherSplashesOnlyOnWaterOnAWideningRing) {
  for (const bool wet : {true, false}) {
    PutFlatMap(wet ? -3 : 2, wet ? 2 : -3);
    world->particles.MergeNew();
    const uint32_t before = world->particles.Count();
    FadingSplasher splasher;
    splasher.position = {1000, 0, 1000};
    splasher.level = 50000;
    for (int i = 0; i < 10; ++i) splasher.Update(1000);
    std::vector<Particle*> made = objecttest::Particles(world->particles);
    made.resize(made.size() - before);
    if (!wet) {
      EXPECT_TRUE(made.empty());
      continue;
    }
    ASSERT_FALSE(made.empty());
    // r = (32768 - 25000) >> 5 = 242 from the splasher.
    for (Particle* p : made) {
      EXPECT_NE(dynamic_cast<WaterSprite*>(p), nullptr);
      const int32_t dx = p->position.x - 1000, dz = p->position.z - 1000;
      EXPECT_NEAR(std::sqrt(double(dx * dx + dz * dz)), 242, 2);
      EXPECT_EQ(p->position.y, 0);
    }
    world->particles.MergeNew();
  }
}

TEST_F(LightsTest, TheEmittersPeriodComesFromItsRate) {
  const struct {
    int16_t rate;
    uint16_t period;
  } cases[] = {{0, 30000}, {-4, 30000}, {1, 60000}, {120, 500}, {7, 8571}, {32767, 1}};
  for (const auto& c : cases) EXPECT_EQ(AmbientEmitter_Period(c.rate), c.period) << c.rate;
}

TEST_F(LightsTest, TheEmitterReadsACopyOfItsBlockAndLeavesTheLoadedOneAlone) {
  ObjectTemplateData t;
  t.typeMinusOne = 86 - 1;
  t.classData = {0xDC, 0x05, 120, 0, 3, 0, 0, 0};  // radius 1500, 120 a minute, index 3
  auto* emitter = Make<AmbientEmitter>(80, t);
  ASSERT_NE(emitter, nullptr);
  EXPECT_EQ(emitter->parameters.radius, 1500);
  EXPECT_EQ(emitter->parameters.effectIndex, 3);
  EXPECT_EQ(emitter->parameters.period, 500);
  const std::vector<uint8_t>& record = Table(ResourceTable::Creature).Record(80);
  EXPECT_NE(std::search(record.begin(), record.end(), t.classData.begin(), t.classData.end()), record.end());

  // Key 2: a block of its own; a block that runs off the record, or another
  // key, is refused.
  auto* placed = Make<AmbientEmitter>(81, t, {{2, {100, 0, 0, 0, 5, 0, 0xFF, 0xFF}}});
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->parameters.radius, 100);
  EXPECT_EQ(placed->parameters.period, 30000);
  EXPECT_EQ(placed->parameters.effectIndex, 5);
  EXPECT_EQ(Make<AmbientEmitter>(82, t, {{3, {0, 0}}}), nullptr);
  EXPECT_EQ(Make<AmbientEmitter>(84, t, {{2, {100, 0}}}), nullptr);
  t.classData.resize(6);
  EXPECT_EQ(Make<AmbientEmitter>(83, t), nullptr);

  // The view's fog end sets how near the camera must come.
  RenderView view{};
  view.fogEnd = 10240;
  emitter->Draw(view);
  EXPECT_EQ(emitter->activationDistanceSquared, 5120u * 5120u);
  EXPECT_TRUE(emitter->flags & kFlagInDrawList);
}

TEST_F(LightsTest, TheEmitterStaysChargedFarAwayAndScattersNearOrInView) {
  PutFlatMap(2, -3);
  AmbientEmitter emitter;
  emitter.position = {0, 0, 0};
  emitter.parameters = {800, 120, 3, 500};
  LastCameraPosition = {5000, 0, 0};  // 25,000,000 away: beyond 1,000,000
  for (int i = 0; i < 50; ++i) emitter.Update(100000);
  EXPECT_EQ(emitter.accumulator, 500);
  world->particles.MergeNew();
  const uint32_t before = world->particles.Count();
  // The camera comes near: one effect at once, then one every 500 ms.
  LastCameraPosition = {900, 0, 0};
  emitter.Update(2048);
  EXPECT_EQ(world->particles.Count(), before + 1);
  EXPECT_EQ(emitter.accumulator, 2);
  emitter.Update(1024 * 1600);  // 1602 ms: three more, 102 ms left
  EXPECT_EQ(world->particles.Count(), before + 4);
  EXPECT_EQ(emitter.accumulator, 102);
  std::vector<Particle*> made = objecttest::Particles(world->particles);
  made.resize(4);
  for (Particle* p : made) {
    EXPECT_EQ(objecttest::JitterKind(p), 11);  // index 3
    EXPECT_TRUE(p->flags & 0x800);             // growing
    EXPECT_EQ(p->velocity.y, 100);
    EXPECT_EQ(p->position.y, 64);  // on the ground
    EXPECT_LE(int64_t(p->position.x) * p->position.x + int64_t(p->position.z) * p->position.z, 800 * 800);
  }
  // Far again but drawn this pass: it runs.
  LastCameraPosition = {5000, 0, 0};
  emitter.flags |= kFlagVisible;
  emitter.Update(1024 * 400);
  EXPECT_EQ(world->particles.Count(), before + 5);
}

TEST_F(LightsTest, EveryEffectIndexHasItsKindAndBadBlocksScatterNothing) {
  PutFlatMap(2, -3);
  for (int16_t index = 0; index < 6; ++index) {
    AmbientEmitter emitter;
    emitter.flags |= kFlagVisible;
    emitter.parameters = {300, 120, index, 500};
    world->particles.MergeNew();
    emitter.Update(1024 * 501);
    EXPECT_EQ(objecttest::JitterKind(objecttest::Particles(world->particles)[0]), kAmbientEffectKinds[index]);
  }
  EXPECT_EQ((std::vector<int>(std::begin(kAmbientEffectKinds), std::end(kAmbientEffectKinds))),
            (std::vector<int>{6, 5, 8, 11, 9, 0}));
  // A radius of 0 or below, or an index off the table: nothing, no hang,
  // and the charge stays at the period.
  const AmbientParameters bad[] = {{0, 120, 0, 500}, {-50, 120, 0, 500}, {300, 120, 6, 500}, {300, 120, -1, 500}};
  for (const AmbientParameters& p : bad) {
    world->particles.MergeNew();
    const uint32_t before = world->particles.Count();
    AmbientEmitter emitter;
    emitter.flags |= kFlagVisible;
    emitter.parameters = p;
    emitter.Update(1024 * 5000);
    EXPECT_EQ(world->particles.Count(), before) << p.radius << " " << p.effectIndex;
    EXPECT_EQ(emitter.accumulator, 500);
  }
}

}  // namespace
