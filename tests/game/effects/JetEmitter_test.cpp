// The explosive body: what ends it and what does not, and its detonation
// (child 54, a burst, signal 12 to everything within 2000).
#include "game/effects/JetEmitter.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/effects/ParticleKinds.h"
#include "game/objects/ObjectManager.h"
#include "tests/game/objects/BodyFixture.h"

namespace {

// Keeps signal 12 only and drops the other codes, so each entry in heard is one detonation with
// the value it carried.
class Listener final : public DynamicObject {
 public:
  int32_t HandleSignal(DynamicObject* sender, uint32_t, int32_t code, intptr_t value) override {
    if (code == 12) heard.push_back({sender, value});
    return 0;
  }
  std::vector<std::pair<DynamicObject*, intptr_t>> heard;
};

class ExplosiveTest : public objecttest::BodyTest {
 protected:
  ExplosiveTest() {
    // Template 54: a plain dynamic object, the detonation's child.
    databuilder::ObjectTemplateData child;
    // The template stores its type less one, so type 3 goes in as 2.
    child.typeMinusOne = 3 - 1;
    child.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(54, child);
  }
  ExplosiveBody* Drum() {
    auto* drum = Make<ExplosiveBody>({kExplosiveBodyType, 100, 100, 100, 0, 0, 0});
    EXPECT_NE(drum, nullptr);
    return drum;
  }
  // Children made by earlier cases stay in the physical list, so the tests compare this count
  // before and after a strike instead of expecting a fixed number.
  size_t Children() {
    size_t n = 0;
    for (ObjectListNode* node = Objects().physical.First(); node; node = ObjectList_Next(node))
      n += static_cast<GameObject*>(node->owner)->templateId == 54;
    return n;
  }
};

TEST_F(ExplosiveTest, OnlyFireOneBigHitOrSignalFiveEndIt) {
  const struct {
    const char* what;
    void (*strike)(ExplosiveBody&);
    bool ends;
  } cases[] = {
      {"many hits below its hit points, a frame apart",
       [](ExplosiveBody& d) {
         // Fifty hits of 90 come to 4500 against 100 hit points. The update after each one keeps
         // them from adding up, which is why the hit points must read full at the end.
         for (int i = 0; i < 50; ++i) {
           d.ApplyDamage({90, 3, 0}, NoObjectHandle);
           d.Update(20000);
         }
       },
       false},
      {"one hit of all its hit points",
       [](ExplosiveBody& d) {
         d.ApplyDamage({100, 3, 0}, NoObjectHandle);
       },
       true},
      {"a fire that burns more than its hit points in a frame",
       [](ExplosiveBody& d) {
         // Kind 2 is the fire. Its case runs an update after the hit, because the burn is judged
         // over a frame and not at the hit itself.
         d.ApplyDamage({30000, 2, 0}, NoObjectHandle);
         d.Update(20000);
       },
       true},
      {"signal 5", [](ExplosiveBody& d) { d.HandleSignal(nullptr, 0, 5, 0); }, true},
      {"signals 9 and 12",
       [](ExplosiveBody& d) {
         d.HandleSignal(nullptr, 0, 9, 0);
         d.HandleSignal(nullptr, 0, 12, 0);
       },
       false},
  };
  for (const auto& c : cases) {
    ExplosiveBody* drum = Drum();
    auto* near = new Listener;
    // The two listeners stand 10 inside and 10 outside the 2000 radius, so the pair pins the limit
    // from both sides.
    near->position = {0, 0, 1990};  // the drum may drop a little first
    auto* far = new Listener;
    far->position = {0, 0, 2010};
    const size_t children = Children();
    world->particles.Clear();
    c.strike(*drum);
    EXPECT_EQ(drum->lifeState <= 1, c.ends) << c.what;
    EXPECT_EQ(!(drum->flags & kFlagInUpdateList), c.ends) << c.what;
    EXPECT_EQ(Children() - children, c.ends ? 1u : 0u) << c.what;
    // This one must stop the test on failure, since heard[0] is read further down.
    ASSERT_EQ(near->heard.size(), c.ends ? 1u : 0u) << c.what;
    EXPECT_TRUE(far->heard.empty()) << c.what;
    if (!c.ends) {
      EXPECT_EQ(drum->hitPoints, drum->maxHitPoints) << c.what;
      continue;
    }
    EXPECT_EQ(near->heard[0], std::make_pair(static_cast<DynamicObject*>(drum), intptr_t{2000})) << c.what;
    size_t bursts = 0;
    for (Particle* p : Spawned()) bursts += dynamic_cast<BurstSprite*>(p) != nullptr;
    EXPECT_EQ(bursts, 8u) << c.what;  // burst kind 1
  }
}

TEST_F(ExplosiveTest, ARemoteCopyBurstsAndTellsButLeavesTheChildToItsOwner) {
  ExplosiveBody* drum = Drum();
  // The ghost flag marks the body as a remote copy. Destroy must then leave the count of template
  // 54 unchanged, while signal 12 and the particles still come.
  drum->flags |= kFlagGhost;
  auto* near = new Listener;
  const size_t children = Children();
  drum->Destroy();
  EXPECT_EQ(Children(), children);
  EXPECT_EQ(near->heard.size(), 1u);
  EXPECT_FALSE(Spawned().empty());
}

TEST_F(ExplosiveTest, SignalFiveTakesASenderOfTemplateFourteenWithIt) {
  // Id 15 is the counter-example: the drum ends in both rounds, but a sender of template 15 has to
  // stay alive.
  for (int16_t id : {14, 15}) {
    ExplosiveBody* drum = Drum();
    auto* sender = new DynamicObject;
    sender->templateId = uint16_t(id);
    EXPECT_EQ(drum->HandleSignal(sender, 0, 5, 0), 0);
    EXPECT_LE(drum->lifeState, 1) << id;
    EXPECT_EQ(sender->lifeState <= 1, id == 14) << id;
  }
}

}  // namespace
