// Proxy bodies and projectile block zones: the take and the give-back of
// the taken object, the proxy's ground and stillness, its longest life; the
// zone's box from template and properties, its signals, what it destroys
// and its outline.
#include "game/ordnance/AttachedObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/WorldServices.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using databuilder::ObjectTemplateData;

// The bit that a given-back object has on top of the flags it had before the take.
constexpr uint32_t kWoken = 1u << 22;

class ProxyTest : public objecttest::ObjectTest {
 protected:
  ProxyTest() {
    // The module has to be open before a proxy is made, and the record at kProxyTemplate must
    // exist, since AttachedObject_AttachTo() makes no proxy without it.
    EXPECT_STATUS(AttachedObjectModule_Open(), 0);
    saved = World_Services;
    // The hook is a plain function pointer, so the lambda can capture nothing; it counts through
    // the static ExplodeCount(), which is set back to zero for each test.
    World_Services.explode = +[](const BlastRecord&, const ShortVector&, uint32_t, bool) { ++ExplodeCount(); };
    ExplodeCount() = 0;
    PutSphere(9, 60);
    PutFlatMap(2, -3);  // the ground at 64
    ObjectTemplateData proxy;
    proxy.typeMinusOne = kAttachedObjectType - 1;
    proxy.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(kProxyTemplate, proxy);
  }
  ~ProxyTest() override {
    // World_Services is global, so the saved hooks go back before another test can run with the
    // counting one.
    World_Services = saved;
    AttachedObjectModule_Close();
  }
  static int& ExplodeCount() {
    static int n = 0;
    return n;
  }
  // A body in both lists, collidable, a live target and present.
  DynamicObject* Body(ShortVector at) {
    // Graphic 9 is the sphere of radius 60 from the constructor; the proxy is later expected to
    // take over both the graphic and that radius. Side and controller get values of their own so
    // that their copies can be told from defaults.
    auto* o = new DynamicObject;
    o->graphicId = 9;
    o->ResolveGraphic();
    o->position = at;
    o->side = 3;
    o->controller = 0x1234;
    o->flags |= kFlagCollidable | kFlagLiveTarget | kFlagPresent | (1u << 12);
    return o;
  }
  // The proxy made last.
  AttachedObject* LastProxy() {
    // Null when the physical list holds no proxy, which is how the tests show that none was made.
    AttachedObject* found = nullptr;
    for (DynamicObject* o : objecttest::Owners<DynamicObject>(Objects().physical))
      if (auto* p = dynamic_cast<AttachedObject*>(o)) found = p;
    return found;
  }
  // A killed object stays allocated in the dying list until PurgeDying(), so this has to be asked
  // before the purge.
  bool IsDying(GameObject* o) {
    for (GameObject* d : objecttest::Owners(Objects().dying))
      if (d == o) return true;
    return false;
  }
  static void Push(AttachedObject* p, ShortVector by) {
    // Signal 5 carries the address of a vector in its value. The vector is this function's
    // parameter, so the address is good only during the call.
    EXPECT_EQ(p->HandleSignal(nullptr, 0, 5, reinterpret_cast<intptr_t>(&by)), 0);
  }

  WorldServices saved{};
};

TEST_F(ProxyTest, TheTakeHidesTheObjectAndTheEndGivesItBackAwakeWhereTheProxyStood) {
  DynamicObject* body = Body({1000, 64, 2000});
  const uint32_t flagsBefore = body->flags;
  AttachedObject_AttachTo(body);
  AttachedObject* proxy = LastProxy();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->parent, body->handle);
  EXPECT_EQ(proxy->side, 3);
  EXPECT_EQ(proxy->controller, 0x1234u);
  EXPECT_EQ(proxy->position.x, 1000);
  // The take ran at once.
  EXPECT_EQ(proxy->time, 1u);
  // The flags are saved before the take clears any of them; the give-back is checked against this
  // same value.
  EXPECT_EQ(proxy->takenFlags, flagsBefore);
  EXPECT_EQ(proxy->graphicId, 9);
  EXPECT_EQ(proxy->collisionRadius, 60);
  EXPECT_TRUE(proxy->flags & kFlagPresent);
  EXPECT_FALSE(proxy->flags & kFlagLiveTarget);
  // Out of both lists and no longer collidable, a target or present: from here on the proxy stands
  // in for the body.
  EXPECT_EQ(body->flags & (kFlagInDrawList | kFlagInUpdateList | kFlagCollidable | kFlagLiveTarget | kFlagPresent), 0u);
  EXPECT_TRUE(proxy->dirtyMask & 0x100);

  // Moved by signal 5 (no vector moves nothing); the object follows.
  Push(proxy, {300, 0, -100});
  // A zero value is a null vector here, so the handler has to check it before reading.
  EXPECT_EQ(proxy->HandleSignal(nullptr, 0, 5, 0), 0);
  proxy->Update(20000);
  EXPECT_EQ(body->position.x, 1300);
  EXPECT_EQ(body->position.z, 1900);
  EXPECT_EQ(proxy->stillTime, 0u);
  // Still for half a second: gone, and the object back where it stood.
  for (int i = 0; i < 24; ++i) proxy->Update(20000);
  EXPECT_FALSE(IsDying(proxy));
  proxy->Update(20000);
  ASSERT_TRUE(IsDying(proxy));
  Objects().PurgeDying();
  EXPECT_EQ(body->flags, (flagsBefore | kWoken));
  EXPECT_EQ(body->position.x, 1300);
  // The flags alone would not prove that the body is back, so the lists themselves are searched
  // too.
  const auto drawn = objecttest::Owners(*Objects().currentDraw);
  const auto updated = objecttest::Owners(*Objects().currentUpdate);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), body), drawn.end());
  EXPECT_NE(std::find(updated.begin(), updated.end(), body), updated.end());
}

TEST_F(ProxyTest, TheListBitsComeFromTheListsAndNotTheSavedFlags) {
  DynamicObject* body = Body({0, 64, 0});
  // The body leaves the update list before the take, so the saved flags lack that bit. The
  // give-back puts it in both lists, and the flags must say so; restoring the saved ones alone
  // would leave them at odds with the lists.
  body->SetInUpdateList(false);
  AttachedObject_AttachTo(body);
  AttachedObject* proxy = LastProxy();
  ASSERT_NE(proxy, nullptr);
  proxy->Kill();
  Objects().PurgeDying();
  EXPECT_EQ(body->flags & (kFlagInDrawList | kFlagInUpdateList), kFlagInDrawList | kFlagInUpdateList);
  EXPECT_TRUE(body->flags & kWoken);
}

TEST_F(ProxyTest, AProxyKeepsToTheGroundUnlessItFlies) {
  const struct {
    bool present;
    int16_t y, vy;
    int16_t afterY, afterVy;
  } cases[] = {
      {false, -200, -50, 64, 0},  // lifted, its fall stopped
      {false, -200, 80, 64, 80},  // an upward speed is kept
      {false, 500, -50, 500, -50},
      {true, -200, -50, -200, -50},  // present (bit 8) as its object was: left alone
  };
  for (const auto& c : cases) {
    DynamicObject* body = Body({0, 64, 0});
    // This must come before the take, because the proxy takes the bit over from the object at that
    // moment. Body() sets it by default.
    if (!c.present) body->flags &= ~kFlagPresent;
    AttachedObject_AttachTo(body);
    AttachedObject* proxy = LastProxy();
    ASSERT_NE(proxy, nullptr);
    proxy->position.y = c.y;
    proxy->velocity.y = c.vy;
    proxy->Update(20000);
    EXPECT_EQ(proxy->position.y, c.afterY) << c.y << " " << c.present;
    EXPECT_EQ(proxy->velocity.y, c.afterVy) << c.y << " " << c.present;
    // The object follows the corrected height, not the one the proxy was given.
    EXPECT_EQ(body->position.y, c.afterY);
    // Ends this round's proxy, so that LastProxy() finds the new one in the next.
    proxy->Kill();
  }
}

TEST_F(ProxyTest, AProxyPushedEveryUpdateLivesAtMostSixAndAHalfSeconds) {
  for (const uint32_t dt : {20000u, 33000u, 100000u}) {
    DynamicObject* body = Body({0, 64, 0});
    AttachedObject_AttachTo(body);
    AttachedObject* proxy = LastProxy();
    ASSERT_NE(proxy, nullptr);
    int updates = 0;
    // The cap stops the loop if the proxy never goes: even at the shortest step, 1000 updates are
    // 20 seconds, far past the limit, and the check below then fails.
    while (!IsDying(proxy) && updates < 1000) {
      Push(proxy, {10, 0, 0});
      proxy->Update(dt);
      ++updates;
    }
    EXPECT_TRUE(IsDying(proxy)) << dt;
    // Within a step of six and a half seconds; at 50 steps a second, not past.
    EXPECT_LE(proxy->time, kProxyLongest + kProxyStill + (dt == 20000 ? 0 : dt)) << dt;
    EXPECT_GT(proxy->time, kProxyLongest + kProxyStill - dt) << dt;
    Objects().PurgeDying();
  }
}

TEST_F(ProxyTest, TheProxySpawnsItsSpritesAndDrawsTheObjectAtItsPlace) {
  DynamicObject* body = Body({0, 64, 0});
  AttachedObject_AttachTo(body);
  AttachedObject* proxy = LastProxy();
  ASSERT_NE(proxy, nullptr);
  proxy->Update(20000);  // from where it was taken
  // New particles are merged before counting, so those of the first update fall into the earlier
  // count and not among the three.
  world->particles.MergeNew();
  const uint32_t before = world->particles.Count();
  proxy->Update(20000);  // still: a countdown sprite
  Push(proxy, {50, 0, 0});
  proxy->Update(20000);  // moved: a countdown sprite and a plain one
  ASSERT_EQ(world->particles.Count() - before, 3u);
  auto made = objecttest::Particles(world->particles);
  // Cutting the list to three relies on the newest particles coming first.
  made.resize(3);
  int countdowns = 0, plains = 0;
  for (Particle* p : made) {
    countdowns += dynamic_cast<CountdownSprite*>(p) != nullptr;
    plains += dynamic_cast<PlainSprite*>(p) != nullptr;
  }
  EXPECT_EQ(countdowns, 2);
  EXPECT_EQ(plains, 1);

  // Drawn at the proxy, the object is put back and stays out of the list.
  body->graphicId = kNoGraphic;
  // A place unlike the proxy's, whose x is 50 after the push: if Draw() failed to put the body
  // back, its x would show it.
  body->position = {-7, 64, -7};
  RenderView view{};
  proxy->Draw(view);
  EXPECT_EQ(body->position.x, -7);
  EXPECT_FALSE(body->flags & kFlagInDrawList);
  const auto drawn = objecttest::Owners(*Objects().currentDraw);
  EXPECT_EQ(std::find(drawn.begin(), drawn.end(), body), drawn.end());
}

TEST_F(ProxyTest, WithoutItsObjectTheProxyGoesAndGivesNothingBack) {
  DynamicObject* body = Body({0, 64, 0});
  AttachedObject_AttachTo(body);
  AttachedObject* proxy = LastProxy();
  ASSERT_NE(proxy, nullptr);
  // The proxy knows its object by handle, so after the delete its next update finds nobody there
  // and has to end without touching the old memory.
  delete body;
  proxy->Update(20000);
  EXPECT_TRUE(IsDying(proxy));
  Objects().PurgeDying();
  // A proxy killed before its take leaves its would-be object alone.
  DynamicObject* other = Body({0, 64, 0});
  const uint32_t flags = other->flags;
  // Made directly and not through AttachedObject_AttachTo(), so the take has not run although the
  // parent is set. Its end must not write back flags it never saved.
  auto* early = new AttachedObject;
  early->parent = other->handle;
  early->Kill();
  Objects().PurgeDying();
  EXPECT_EQ(other->flags, flags);
  // No object, or no record 46: no proxy.
  AttachedObject_AttachTo(nullptr);
  Table(ResourceTable::Creature).Remove(kProxyTemplate);
  AttachedObject_AttachTo(other);
  EXPECT_EQ(LastProxy(), nullptr);
}

// ---------------------------------------------------------------------------

class ZoneTest : public ProxyTest {
 protected:
  ZoneTest() {
    // The sphere for graphic 9 comes from the ProxyTest constructor, which runs first.
    ObjectTemplateData shell;
    shell.typeMinusOne = 24 - 1;
    shell.graphic = 9;
    shell.lists = 0x107;
    shell.dynamic = databuilder::DynamicTemplate{};
    shell.classData = std::vector<uint8_t>(10, 0);
    PutTemplate(24, shell);
  }
  // The zone's template: half height, width and depth.
  ProjectileBlockZone* Zone(uint16_t halfHeight, uint32_t width, uint16_t depth,
                            std::vector<databuilder::LevelProperty> properties = {}, const int16_t* angles = nullptr) {
    ObjectTemplateData t;
    t.typeMinusOne = kProjectileBlockZoneType - 1;
    t.lists = 0x3;
    t.dynamic = databuilder::DynamicTemplate{};
    // Ten bytes, low byte first: the half height at 0, the whole width as 32 bits at 4 and the
    // whole depth as 16 bits at 8. The zone halves width and depth itself, but not the height.
    t.classData = {uint8_t(halfHeight),
                   uint8_t(halfHeight >> 8),
                   0,
                   0,
                   uint8_t(width),
                   uint8_t(width >> 8),
                   uint8_t(width >> 16),
                   uint8_t(width >> 24),
                   uint8_t(depth),
                   uint8_t(depth >> 8)};
    // A fresh record for every zone, from 201 up, so that a test with several zones does not
    // replace the template of an earlier one.
    PutTemplate(++zoneId, t);
    const int16_t at[3] = {0, 64, 0};
    GameObject* made = ObjectFactory_Create(zoneId, properties.empty() ? nullptr : PropertyList(properties), at, angles,
                                            -1, kCreateLocal, NoObjectHandle);
    return dynamic_cast<ProjectileBlockZone*>(made);
  }
  DynamicObject* Shell(ShortVector at) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* made = ObjectFactory_Create(24, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
    return made ? made->AsDynamic() : nullptr;
  }
  int16_t zoneId = 200;
};

TEST_F(ZoneTest, TheBoxComesFromTheTemplateOrTheLevelAndItsSquaresDoNotOverflow) {
  ProjectileBlockZone* zone = Zone(400, 2000, 1600);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->halfHeight, 400);
  EXPECT_EQ(zone->halfWidth, 1000);
  EXPECT_EQ(zone->halfDepth, 800);
  // 1,000,000 + 160,000 + 640,000 = 1,800,000. The marker radius leaves out the height: the root
  // of 1,640,000 is 1280.6, cut to 1280.
  EXPECT_EQ(zone->radiusSquared, 1000u * 1000 + 400 * 400 + 800 * 800);
  EXPECT_EQ(zone->scale, 1341);  // the root of 1,800,000
  EXPECT_EQ(zone->markerRadius, 1280u);
  EXPECT_EQ(zone->markerCount, 2);

  ProjectileBlockZone* placed = Zone(400, 2000, 1600,
                                     {{16, databuilder::PropertyU16(65534)},
                                      {17, databuilder::PropertyU16(65534)},
                                      {18, databuilder::PropertyU16(32767)}});
  ASSERT_NE(placed, nullptr);
  // 16-bit values: half width and depth -1 from the i16 -2; the height whole.
  EXPECT_EQ(placed->halfWidth, -1);
  EXPECT_EQ(placed->halfHeight, 32767);
  // The largest box: three squares of 2^30 less a little, past 2^31.
  ProjectileBlockZone* huge = Zone(32767, 65534, 65534);
  ASSERT_NE(huge, nullptr);
  // The sum is 3,221,028,867, which fits 32 bits only when unsigned; the 3u keeps the expected
  // value unsigned as well. As a signed number it would be negative and have no root.
  EXPECT_EQ(huge->radiusSquared, 3u * 32767 * 32767);
  EXPECT_EQ(huge->scale, 56754);
  EXPECT_EQ(huge->markerRadius, 46339u);
  // A level that gives property 19 with this value gets no zone at all.
  EXPECT_EQ(Zone(400, 2000, 1600, {{19, {0, 0}}}), nullptr);
}

TEST_F(ZoneTest, SignalsSevenAndEightCountItOnAndOff) {
  // Signal 7 adds one and 8 takes one away, and the zone goes when signals have come and the count
  // stands at zero. It is judged in Update(), not on arrival: 7, 8, 7 passes through zero and
  // stays, while 8, 7 ends on zero and goes. A lone 8 leaves -1 and stays, and so does a zone that
  // was never signalled.
  const struct {
    std::vector<int32_t> signals;
    bool stays;
  } cases[] = {
      {{}, true}, {{7, 8}, false}, {{7, 7, 8}, true}, {{8}, true}, {{7}, true}, {{8, 7}, false}, {{7, 8, 7}, true},
  };
  for (const auto& c : cases) {
    ProjectileBlockZone* zone = Zone(400, 2000, 1600);
    ASSERT_NE(zone, nullptr);
    for (int32_t s : c.signals) EXPECT_EQ(zone->HandleSignal(nullptr, 0, s, 0), 0);
    zone->Update(20000);
    EXPECT_EQ(zone->lifeState == 3, c.stays) << c.signals.size();
    EXPECT_EQ(!IsDying(zone), c.stays) << c.signals.size();
  }
}

TEST_F(ZoneTest, ProjectilesInsideTheTurnedBoxAreDestroyedAndNothingElse) {
  // Turned a quarter about y: its width runs along world z.
  const int16_t quarter[3] = {0, 16384, 0};
  ProjectileBlockZone* zone = Zone(400, 2000, 1600, {}, quarter);
  ASSERT_NE(zone, nullptr);
  // After the turn the half width of 1000 lies along z and the half depth of 800 along x. The
  // centre is at y 64 with a half height of 400, so 460 is 396 up and inside, 470 is 406 up and
  // outside.
  const struct {
    ShortVector at;
    bool destroyed;
  } cases[] =
      {
          {{0, 64, 0}, true},    {{0, 64, 990}, true},   {{0, 64, -990}, true}, {{790, 64, 0}, true},
          {{0, 460, 0}, true},   {{0, 64, 1010}, false}, {{810, 64, 0}, false}, {{0, 470, 0}, false},
          {{990, 64, 0}, false},  // inside the unturned box, outside the turned one
      };
  std::vector<DynamicObject*> shells;
  for (const auto& c : cases) {
    shells.push_back(Shell(c.at));
    ASSERT_NE(shells.back(), nullptr);
    ASSERT_NE(shells.back()->AsProjectile(), nullptr);
  }
  DynamicObject* body = Body({0, 64, 0});
  zone->Update(20000);
  int destroyed = 0;
  for (size_t i = 0; i < shells.size(); ++i) {
    // A life state of 1 or less counts as destroyed; 3 is a living object, as the body below must
    // remain.
    EXPECT_EQ(shells[i]->lifeState <= 1, cases[i].destroyed) << i;
    destroyed += cases[i].destroyed;
  }
  // One explosion for each projectile destroyed, and none for the body or the projectiles outside.
  EXPECT_EQ(ExplodeCount(), destroyed);
  EXPECT_EQ(body->lifeState, 3);
}

TEST_F(ZoneTest, TheOutlineHasAMarkerPerEightHundredAndASmallZoneNoneButStillBlocks) {
  const struct {
    uint32_t width;
    uint16_t depth;
    size_t markers;
  } cases[] = {{2000, 1600, 2}, {4000, 2400, 4}, {800, 798, 0}};
  // The marker counts equal half width plus half depth over 800, rounded down: 1800 gives 2, 3200
  // gives 4, and 799 falls just short of one.
  for (const auto& c : cases) {
    ProjectileBlockZone* zone = Zone(400, c.width, c.depth);
    ASSERT_NE(zone, nullptr);
    world->particles.MergeNew();
    const uint32_t before = world->particles.Count();
    RenderView view{};
    zone->Draw(view);
    ASSERT_EQ(world->particles.Count() - before, c.markers);
    auto made = objecttest::Particles(world->particles);
    made.resize(c.markers);
    for (Particle* p : made) {
      EXPECT_NE(dynamic_cast<PlainSprite*>(p), nullptr);
      // On the box's edge or inside it, 50 above the ground.
      EXPECT_EQ(p->position.y, 64 + 50);
      EXPECT_LE(std::abs(p->position.x), int32_t(c.width / 2));
      EXPECT_LE(std::abs(p->position.z), int32_t(c.depth / 2));
    }
    world->particles.MergeNew();
    EXPECT_EQ(size_t(zone->markerCount), c.markers);
    // Blocking does not depend on the outline: a projectile at the centre is destroyed even by the
    // zone with no markers.
    DynamicObject* shell = Shell({0, 64, 0});
    zone->Update(20000);
    EXPECT_LE(shell->lifeState, 1);
  }
}

}  // namespace
