// The sample set's guided ordnance as the game loads it: weapon 4's rockets
// and the transfer pod of their classes, the pod and the piloted rocket
// asking for a pilot, the homing missile's speed and target bytes, and the
// static's four graphics in the kit.
#include <gtest/gtest.h>

#include <cstring>

#include "SampleGuided.h"
#include "game/base/DrawContext.h"
#include "game/ordnance/GuidedProjectile.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/Catch.h"
#include "support/SampleWorld.h"

namespace {

namespace db = databuilder;

class SampleGuidedTest : public testsupport::SampleWorldTest {
 protected:
  void SetUp() override {
    SampleWorldTest::SetUp();
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(0); }), 0);
  }
};

TEST_F(SampleGuidedTest, TheRocketsThePodAndTheHomingMissileAreOfTheirClasses) {
  const struct {
    int16_t id;
    uint32_t type;
    bool asksForPilot;
    uint16_t speed;
  } cases[] = {{db::kSampleHomingMissileTemplate, kHomingMissileType, false, 2000},
               {db::kSamplePilotedRocketTemplate, kGuidedProjectileType, true, 0},
               {db::kSampleRocketTemplate, kGuidedProjectileType, false, 0},
               {db::kSampleTransferPodTemplate, kTransferPodType, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const int16_t at[3] = {0, 3000, 0};
    GameObject* made = ObjectFactory_Create(c.id, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
    auto* g = made ? dynamic_cast<GuidedProjectile*>(made) : nullptr;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(dynamic_cast<HomingMissile*>(g) != nullptr, c.type == kHomingMissileType);
    EXPECT_EQ(dynamic_cast<TransferPod*>(g) != nullptr, c.type == kTransferPodType);
    EXPECT_EQ((g->flags & kFlagAsksForPilot) != 0, c.asksForPilot);
    if (auto* m = dynamic_cast<HomingMissile*>(g)) {
      EXPECT_EQ(m->speed, c.speed);
      EXPECT_EQ(m->airTargets, 1);
      EXPECT_EQ(m->groundTargets, 1);
    }
    // The rockets' and the missile's blasts harm; the pod's carries nobody off.
    DamageRecord blast{};
    g->GetBlastRecord(blast);
    EXPECT_EQ(blast.amount > 0, c.type != kTransferPodType);
    g->Kill();
  }
  // The zone triggers' launch makes the missile facing its target.
  const int16_t at[3] = {2000, 3000, 0};
  GameObject* target =
      ObjectFactory_Create(db::kSampleRocketTemplate, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
  ASSERT_NE(target, nullptr);
  HomingMissile* m = HomingMissile_Launch({0, 3000, 0}, target->AsDynamic()->handle);
  ASSERT_NE(m, nullptr);
  EXPECT_GT(m->matrix.row[2].x, 0.99f);
}

TEST_F(SampleGuidedTest, TheStaticsGraphicsAreOneTexelRowsOfTheirWidths) {
  for (int k = 0; k < 4; ++k) {
    const uint8_t* graphic = Game_GetGraphic(static_cast<int16_t>(db::kSampleFirstStaticGraphic + k));
    ASSERT_NE(graphic, nullptr) << k;
    const GraphicRecord g{graphic};
    const TextureEntry e = g.Entry(g.TextureIndex(0));
    EXPECT_EQ(e.width, 64 + 16 * k);
    EXPECT_EQ(e.height, 1);
  }
}

}  // namespace
