// The claimable site: its tallies, a worker's claim of it and its linked
// object, and its channels opening after the claim.
#include "game/machines/ClaimableSite.h"

#include <gtest/gtest.h>

#include "game/creatures/WorkerCreature.h"
#include "tests/game/objects/TriggerFixture.h"

namespace {

namespace db = databuilder;
using objecttest::PropertyKeyU32;

class SiteTest : public objecttest::TriggerTest {
 protected:
  SiteTest() { ClaimableSiteTally[0] = ClaimableSiteTally[1] = 0; }
  ~SiteTest() override { ClaimableSiteTally[0] = ClaimableSiteTally[1] = 0; }

  // A site of the side code (2: side 18, 3: side 2), linked to level
  // object link - 1 when given.
  ClaimableSite* Site(uint32_t sideCode, uint32_t link = 0) {
    db::ObjectTemplateData t = Template(kClaimableSiteType, true);
    t.dynamic->sideCode = sideCode;
    std::vector<db::LevelProperty> p;
    if (link) p.push_back(PropertyKeyU32(16, link));
    return Make<ClaimableSite>(t, p, {0, 0, 0});
  }
  static WorkerCreature* Worker(int32_t side) {
    auto* w = new WorkerCreature;
    w->side = side;
    return w;
  }
  std::vector<int32_t> Tally() { return {ClaimableSiteTally[0], ClaimableSiteTally[1]}; }
};

TEST_F(SiteTest, EachLiveSiteCountsInTheTallyOfItsSide) {
  ClaimableSite* hostile = Site(2);
  ASSERT_NE(hostile, nullptr);
  EXPECT_EQ(hostile->side, 18);
  EXPECT_NE(hostile->flags & kFlagWorkPlace, 0u);
  ClaimableSite* friendly = Site(3);
  EXPECT_EQ(friendly->flags & kFlagWorkPlace, 0u);
  Site(2);
  EXPECT_EQ(Tally(), (std::vector<int32_t>{2, 1}));
  delete hostile;
  EXPECT_EQ(Tally(), (std::vector<int32_t>{1, 1}));
  delete friendly;
  EXPECT_EQ(Tally(), (std::vector<int32_t>{1, 0}));
  // A site refused at its properties never counted.
  db::ObjectTemplateData t = Template(kClaimableSiteType, true);
  EXPECT_EQ(Make<ClaimableSite>(t, {{17, {0, 0, 0, 0}}}), nullptr);
  EXPECT_EQ(Tally(), (std::vector<int32_t>{1, 0}));
}

TEST_F(SiteTest, TheFirstWorkerToTouchAHostileSiteClaimsItAndItsLinkedObject) {
  objecttest::Listener* beacon = new objecttest::Listener;
  beacon->levelIndex = 4;
  beacon->side = 0;
  ClaimableSite* s = Site(2, 5);
  s->Activate();
  EXPECT_EQ(beacon->side, 18);  // the linked object takes the site's side
  s->dirtyMask = beacon->dirtyMask = 0;
  const ShortVector zero{0, 0, 0};
  s->OnCollide(objecttest::TriggerTest::Body({0, 0, 0}), zero, zero);  // not a worker
  EXPECT_EQ(s->claimTimer, 0u);
  EXPECT_NE(s->flags & kFlagWorkPlace, 0u);

  s->OnCollide(Worker(1), zero, zero);
  EXPECT_EQ(s->side, 1);
  EXPECT_EQ(beacon->side, 1);
  EXPECT_NE(s->dirtyMask, 0);
  EXPECT_NE(beacon->dirtyMask, 0);
  EXPECT_EQ(s->claimTimer, 1u);
  EXPECT_EQ(s->flags & kFlagWorkPlace, 0u);
  EXPECT_EQ(Tally(), (std::vector<int32_t>{0, 1}));
  // A second touch, even by another side's worker, changes nothing.
  s->OnCollide(Worker(18), zero, zero);
  EXPECT_EQ(s->side, 1);
  EXPECT_EQ(Tally(), (std::vector<int32_t>{0, 1}));

  // With its linked object gone, the claim still counts.
  ClaimableSite* lone = Site(2, 9);
  lone->Activate();
  lone->OnCollide(Worker(2), zero, zero);
  EXPECT_EQ(lone->side, 2);
  EXPECT_EQ(Tally(), (std::vector<int32_t>{0, 2}));
}

TEST_F(SiteTest, ItsChannelsOpenOneAfterAnotherOverAboutFourSeconds) {
  ClaimableSite* s = Site(2);
  struct Case {
    uint32_t timer;
    int32_t channels[4];
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {1, {0, 0, 0, 0}},
      {131072, {0, 65535, 0, 0}},
      {131073 + 100, {0, 65535, 101, 0}},
      {196608 + 7, {0, 65535, 65535, 7}},
      {300000, {0, 65535, 65535, 65535}},
  };
  for (const Case& c : cases) {
    s->claimTimer = c.timer;
    for (uint32_t ch = 0; ch < 4; ++ch)
      EXPECT_EQ(static_cast<uint16_t>(s->GetAttribute(ch)), c.channels[ch]) << c.timer << " " << ch;
  }
  s->claimTimer = 0;
  s->Update(1000000);
  EXPECT_EQ(s->claimTimer, 0u);  // unclaimed, it waits
  s->claimTimer = 1;
  s->Update(4000000);
  EXPECT_EQ(s->claimTimer, 1u + 250000);
}

}  // namespace
