// Where a line crosses the ground or the water: the bisection probe and the
// interpolating trace on flat ground, their refusals, and water.
#include "game/objects/SurfaceProbe.h"

#include <gtest/gtest.h>

#include "tests/game/objects/ObjectFixture.h"

namespace {

class ProbeTest : public objecttest::ObjectTest {
 protected:
  ProbeTest() { PutFlatMap(3, -20); }  // ground 96, water far below
};

const FloatVector kUp{0, 1, 0};

TEST_F(ProbeTest, OnFlatGroundTheProbeLandsJustBelowAndTheTraceExactly) {
  ShortVector out;
  Landscape_ProbeSurfaceOnLine(out, {10, 96, 20}, kUp, 64, 0);
  EXPECT_EQ(out.y, 96 - 8);
  EXPECT_EQ(out.x, 10);
  EXPECT_TRUE(Landscape_TraceSurfaceOnLine(out, {10, 96, 20}, kUp, 64, 0, 0));
  EXPECT_EQ(out.y, 96);
  EXPECT_TRUE(Landscape_TraceSurfaceOnLine(out, {10, 50, 20}, kUp, 64, 0, 3));
  EXPECT_EQ(out.y, 96);
}

TEST_F(ProbeTest, TheTraceRefusesDownwardLinesAndSegmentsAboveTheSurface) {
  ShortVector out;
  EXPECT_FALSE(Landscape_TraceSurfaceOnLine(out, {0, 96, 0}, {0, -1, 0}, 64, 0, 4));
  EXPECT_EQ(out.y, 96 + 128);  // A = point - o, o pointing down
  EXPECT_FALSE(Landscape_TraceSurfaceOnLine(out, {0, 1000, 0}, kUp, 64, 0, 4));
  EXPECT_EQ(out.y, 1000 - 128);
  EXPECT_TRUE(Landscape_TraceSurfaceOnLine(out, {0, -1000, 0}, kUp, 64, 0, 4));
  EXPECT_EQ(out.y, -1000 + 128);  // B, still below the ground
}

TEST_F(ProbeTest, AnInclinedLineIsInterpolatedAcrossTheSurface) {
  ShortVector out;
  const FloatVector slant{0.6f, 0.8f, 0};
  ASSERT_TRUE(Landscape_TraceSurfaceOnLine(out, {0, 100, 0}, slant, 100, 0, 4));
  EXPECT_NEAR(out.y, 96, 1);
  EXPECT_NEAR(out.x, -3, 1);
}

TEST_F(ProbeTest, WaterAboveTheGroundCountsOnlyWhenAsked) {
  PutFlatMap(3, 10);  // ground 96, water 320
  ShortVector out;
  ASSERT_TRUE(Landscape_TraceSurfaceOnLine(out, {0, 300, 0}, kUp, 64, 1, 2));
  EXPECT_EQ(out.y, 320);
  EXPECT_FALSE(Landscape_TraceSurfaceOnLine(out, {0, 300, 0}, kUp, 64, 0, 2));
  Landscape_ProbeSurfaceOnLine(out, {0, 320, 0}, kUp, 64, 1);
  EXPECT_EQ(out.y, 320 - 8);
}

}  // namespace
