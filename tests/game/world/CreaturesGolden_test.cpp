// The herd creature's look on level 22's meadow, drawn by the world's view
// with the software renderer at 640 x 480: the four coats that attribute 9
// picks (1 fawn, 3 chestnut, 7 dun, 15 dark brown) standing turned this way
// and that, their hooves on the ground, and a dead one on its side; close,
// and again from across the meadow, where the coats still tell apart. Each
// frame is drawn twice alike.
#include <gtest/gtest.h>

#include "SampleCreatures.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/world/World.h"
#include "support/Frame.h"
#include "support/SampleLevelView.h"

namespace {

namespace db = databuilder;

constexpr int32_t kWidth = 640, kHeight = 480;

class CreaturesGoldenTest : public testsupport::SampleLevelViewTest<kWidth, kHeight> {
 protected:
  // The creature's template on a plain mobile object: drawn as placed,
  // nothing steps it, and its coat is the variation bits given.
  MobileObject* Make(int32_t x, int32_t z, int16_t heading, uint16_t variation, bool dead = false) {
    GameObject* made = ObjectFactory_CreateByType(7);
    auto* m = made ? dynamic_cast<MobileObject*>(made) : nullptr;
    if (!m) return nullptr;
    const ShortVector at = At(x, dead ? 44 : db::kSampleHerdScale * 45 / 100, z);
    const int16_t p[3] = {at.x, at.y, at.z}, angles[3] = {0, heading, 0};
    if (!ObjectFactory_Setup(m, db::kSampleGrazerTemplate, nullptr, p, angles, -1, kCreateLocal, NoObjectHandle))
      return nullptr;
    m->SetInUpdateList(false);
    m->variationMask = variation;
    if (dead) m->graphicId = db::kSampleHerdDeadShape;
    return m;
  }
};

TEST_F(CreaturesGoldenTest, TheFourCoatsStandOnTheirHoovesAndTheDeadOneLiesOnItsSide) {
  // In the meadow south of the fence line, the camera south of them
  // looking north.
  constexpr int32_t z = 3600;
  const struct {
    int32_t x, dz;
    int16_t heading;
    uint16_t variation;
    bool dead;
  } herd[] = {{2350, 0, 0x3000, 1, false},
              {2700, 150, -0x2000, 3, false},
              {3050, -100, 0x4000, 7, false},
              {3400, 100, -0x5800, 15, false},
              {2900, -450, 0x1800, 3, true}};
  for (const auto& c : herd) ASSERT_NE(Make(c.x, z + c.dz, c.heading, c.variation, c.dead), nullptr);

  const auto draw = [&](const char* golden, RenderView view) {
    SCOPED_TRACE(golden);
    DrawWorld(view);
    const std::vector<uint16_t> first = frame.Words();
    frame.Save(golden);
    EXPECT_TRUE(testsupport::MatchesGolden(frame, golden));
    DrawWorld(view);
    EXPECT_TRUE(testsupport::FramesEqual(first, frame.Words(), frame.RowWords()));
  };
  draw("creatures-coats", ViewFrom(2880, Ground(2880, z - 800) + 260, z - 800, 0, 9, 3500, 9000));
  draw("creatures-coats-far", ViewFrom(1000, Ground(1000, 1000) + 420, 1000, 36, 5, 3500, 9000));
}

}  // namespace
