// The particle kinds on level 22's lakeshore, drawn by the world's view with
// the software renderer at 640 x 480 before a fixed camera: smoke, sparks,
// debris that struck the ground, bursts, splashes and bubbles on the lake,
// glows and their light. Fixed step, the kit's seeded sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeRender.h"
#include "game/objects/Particle.h"
#include "game/world/Level.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "support/Frame.h"
#include "support/SampleLevelView.h"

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
  frame.FillWords(0x4F3D);
  renderer->Reset();
  world->RenderView(view, renderer);
  renderer->Flush();
  frame.Save("particle-kinds");
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "particle-kinds"));
}

}  // namespace
