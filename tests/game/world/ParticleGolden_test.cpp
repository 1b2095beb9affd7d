// The particle kinds on level 22's lakeshore, drawn by the world's view with
// the software renderer at 640 x 480 before a fixed camera: smoke, sparks,
// debris that struck the ground, bursts, splashes and bubbles on the lake,
// glows and their light. Fixed step, the kit's seeded sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/effects/ParticleGraphics.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeRender.h"
#include "game/objects/Particle.h"
#include "game/world/Level.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "support/Frame.h"
#include "support/SampleLevelView.h"
#include "tests/game/objects/ParticleCheck.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

class ParticleGoldenTest : public testsupport::SampleLevelViewTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    SampleLevelViewTest::SetUp();
    ParticlePool_GameMode = +[] { return int32_t{4}; };
    savedSlowdown = SlowdownFactor;
    SlowdownFactor = 65536;
    RandomSeed = 4600;
  }
  void TearDown() override {
    ParticlePool_GameMode = nullptr;
    SlowdownFactor = savedSlowdown;
    SampleLevelViewTest::TearDown();
  }

  // The world's particle step for a number of 20 ms frames.
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) {
      GameClock_Advance(20000);
      world->particles.MergeNew();
      world->particles.Update(20000);
    }
  }

  int32_t savedSlowdown = 0;
};

TEST_F(ParticleGoldenTest, TheKindsOnTheLakeshore) {
  // The camera on the lake's western shore, looking east over the water.
  constexpr int32_t cx = 8000, cz = 16384;
  const int32_t eye = Ground(cx, cz) + 1100;
  const ShortVector still{0, 0, 0};
  // The far row: the debris, thrown down onto the beach, has struck and
  // scattered its chips; then the bursts.
  for (int32_t k = 2; k <= 7; ++k) {
    const int32_t z = cz - 900 + 300 * (k - 2);
    Particle_SpawnDebris(k, At(cx + 3600, 500, z), {-1500, -9000, 600}, NoObjectHandle, 0);
  }
  Step(6);
  for (int32_t k = 0; k <= 5; ++k) Particle_SpawnBurst(k, At(cx + 4400, 300, cz - 1800 + 720 * k), nullptr, 0);
  // Splashes, rings and bubbles on the lake.
  const int16_t water = LandscapeMap_WaterLevel(Landscape_CurrentMap());
  for (int32_t k = 0; k < 4; ++k) {
    const ShortVector on{static_cast<int16_t>(cx + 3000), water, static_cast<int16_t>(cz - 1200 + 800 * k)};
    Particle_SpawnEvent(k & 1, on);
    Particle_SpawnSplashOrDust({on.x, static_cast<int16_t>(water - 20), on.z}, still, IdentityMatrix, 2048);
  }
  Step(3);
  // The near rows: smoke of kinds 6, 9 and 10, growing and not; sparks;
  // glows, whose light falls on the ground about them.
  const int32_t smoke[3] = {6, 9, 10};
  for (int32_t k = 0; k < 6; ++k)
    Particle_Spawn(smoke[k % 3], At(cx + 3300, 150, cz - 1000 + 400 * k), {0, 200, 0}, k < 3 ? 0 : 0x800);
  for (int32_t k = 0; k < 3; ++k) Particle_SpawnSparks(At(cx + 2700, 90, cz - 500 + 500 * k), 16);
  Particle_SpawnGlow(0, At(cx + 2600, 20, cz - 1100));
  Particle_SpawnGlow(1, At(cx + 2600, 20, cz + 1100));
  Step(4);
  ASSERT_GT(world->particles.Count(), 100u);

  RenderView view = ViewFrom(cx, eye, cz, 90, 16, 3000, 10240);
  DrawWorld(view);
  frame.Save("particle-kinds");
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "particle-kinds"));
}

// The debris thrown down at the lake's edge scatters its chips along the
// particles' cycle of directions, which outlives every world: a test that
// follows one whose bursts drew from it (a furniture piece's effect) sees
// the same chips.
TEST_F(ParticleGoldenTest, TheChipsScatterAlikeWhateverBurstsCameBefore) {
  constexpr int32_t x = 11600, z = 16384;
  const auto chips = [&] {
    for (int32_t k = 2; k <= 7; ++k)
      Particle_SpawnDebris(k, At(x, 500, z - 900 + 300 * (k - 2)), {-1500, -9000, 600}, NoObjectHandle, 0);
    Step(6);
    std::vector<std::array<int16_t, 6>> seen;
    for (Particle* p : objecttest::Particles(world->particles))
      seen.push_back({p->position.x, p->position.y, p->position.z, p->velocity.x, p->velocity.y, p->velocity.z});
    return seen;
  };
  const auto first = chips();
  ASSERT_GT(first.size(), 6u);  // the rings, the bubbles and the chips
  // The spark burst a burning piece sets off, then the next test's start.
  Particle_BurstFromRecord({16, At(x, 0, z), 20, 1, 1, 1, 8, 0});
  TearDown();
  SetUp();
  EXPECT_EQ(chips(), first);
}

// What a sprite leaves where it lies, drawn as the particles draw it (the
// plain textured quad) over a dark and a light grey: smoke, dust and water
// let what lies beneath show through and fire adds to it, so every pixel
// they touch differs between the two; a chip covers it, the same on both.
TEST_F(ParticleGoldenTest, BlendedSpritesShowWhatLiesBeneathThemAndChipsCoverIt) {
  namespace pg = particle_graphics;
  constexpr uint16_t kBeneath[2] = {0x294A, 0x5AD6};  // 5-5-5 greys of 10 and 22
  constexpr int16_t kLeft = 100, kTop = 100, kSize = 64;
  for (const auto& [id, blends] : {std::pair{pg::kSmoke, true},
                                   {pg::kSmoke + 2, true},
                                   {pg::kDust + 1, true},
                                   {pg::kDroplet, true},
                                   {pg::kSplashRing + 3, true},
                                   {pg::kBubble, true},
                                   {pg::kFireball + 3, true},
                                   {pg::kSpark, true},
                                   {pg::kFlame + 3, true},
                                   {pg::kFireball, true},
                                   {pg::kGlow, true},
                                   {pg::kChip, false},
                                   {pg::kChip + 3, false}}) {
    SCOPED_TRACE(id);
    const uint8_t* graphic = Game_GetGraphic(static_cast<int16_t>(id));
    ASSERT_NE(graphic, nullptr);
    std::vector<uint16_t> seen[2];
    for (int k = 0; k < 2; ++k) {
      frame.FillWords(kBeneath[k]);
      PrimitiveRecordWriter quad(kPrimTex, 4);
      quad.Vertex(0, kLeft, kTop, 100).Vertex(1, kLeft + kSize, kTop, 100);
      quad.Vertex(2, kLeft + kSize, kTop + kSize, 100).Vertex(3, kLeft, kTop + kSize, 100);
      quad.Graphic(graphic);
      renderer->CallSlot(kSlotFirstQuad + kPrimTex, quad.Record());
      for (int y = kTop; y < kTop + kSize; ++y)
        for (int x = kLeft; x < kLeft + kSize; ++x) seen[k].push_back(frame.At(x, y));
    }
    int drawn = 0, alike = 0;
    for (size_t i = 0; i < seen[0].size(); ++i) {
      if (seen[0][i] == kBeneath[0] && seen[1][i] == kBeneath[1]) continue;  // a key texel
      ++drawn;
      alike += seen[0][i] == seen[1][i];
    }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(alike, blends ? 0 : drawn);
  }
}

}  // namespace
