/*
 * Adds lights to the shared DynamicLightGrid and reads back the three signed channels of its
 * cells. The fixture's DynamicLight_Init sets the origin to zero, so a position divided by 128
 * gives the cell: 5760 falls on cell 45, the middle of 90. Lights add up in the grid until
 * DynamicLight_Clear, so tests that reuse it must clear it or allow for what it holds.
 */
#include "game/landscape/DynamicLight.h"

#include <gtest/gtest.h>

#include "LandscapeFixture.h"

using namespace landscapetest;

namespace {

class LightGridTest : public LandscapeTest {
 protected:
  LightGridTest() {
    Settings_Word(kSettingDynamicLighting) = 1;
    DynamicLight_Init();
  }
  // The setting is global and one test turns it off, so it is turned on again here.
  ~LightGridTest() override { Settings_Word(kSettingDynamicLighting) = 1; }

  static const int8_t* Cell(int gx, int gz) { return DynamicLightGrid.cells[gx * kDynamicLightCells + gz]; }
  // The number of cells holding any light.
  static int Lit() {
    int n = 0;
    for (const auto& c : DynamicLightGrid.cells) n += c[0] || c[1] || c[2];
    return n;
  }
  // The casts to uint8_t stop a negative channel from sign-extending over its neighbours: -50
  // becomes 0xCE and fills only its own byte.
  static uint32_t Colour(int8_t r, int8_t g, int8_t b) {
    return uint32_t(uint8_t(r)) | uint32_t(uint8_t(g)) << 8 | uint32_t(uint8_t(b)) << 16;
  }
};

TEST_F(LightGridTest, TheOriginLiesHalfTheGridBeforeTheCentre) {
  DynamicLight_SetOrigin(1000, -32768);
  // Half the grid is 45 cells of 128 units, 5760. For z, -32768 - 5760 is -38528, which wraps to
  // 27008.
  EXPECT_EQ(DynamicLightGrid.originX, 1000 - 5760);
  EXPECT_EQ(DynamicLightGrid.originZ, 32768 - 5760);  // wrapped to 16 bits
  EXPECT_STATUS(DynamicLight_Init(), 0);
  EXPECT_EQ(DynamicLightGrid.originX, 0);
  EXPECT_EQ(DynamicLightGrid.originZ, 0);
}

TEST_F(LightGridTest, ARadiusOf256LightsTheCellsWithin256) {
  DynamicLight_Add(5760, 5760, 255, Colour(100, -50, 20));
  DynamicLight_Add(5760, 5760, -1000, Colour(100, -50, 20));
  EXPECT_EQ(Lit(), 0);
  DynamicLight_Add(5760, 5760, 256, Colour(100, -50, 20));
  EXPECT_EQ(Lit(), 9);  // the vertices 0 and 128 units along each axis
  // The share left is 1 - d²/256². One vertex along an axis leaves 3/4, so 100 gives 75 and -50
  // gives -37.5, truncated to -37; the diagonal leaves half, and two vertices away nothing
  // remains.
  struct Case {
    int gx, gz;
    int8_t r, g, b;
  } cases[] = {{45, 45, 100, -50, 20}, {44, 45, 75, -37, 15}, {46, 45, 75, -37, 15},
               {44, 44, 50, -25, 10},  {43, 45, 0, 0, 0},     {45, 47, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cell(c.gx, c.gz)[0], c.r) << c.gx << "," << c.gz;
    EXPECT_EQ(Cell(c.gx, c.gz)[1], c.g) << c.gx << "," << c.gz;
    EXPECT_EQ(Cell(c.gx, c.gz)[2], c.b) << c.gx << "," << c.gz;
  }
  EXPECT_STATUS(DynamicLight_Clear(), 0);
  EXPECT_EQ(Lit(), 0);
}

TEST_F(LightGridTest, ALightAtTheCornerLightsOnlyCellsInside) {
  DynamicLight_Add(0, 0, 1024, Colour(100, 100, 100));
  for (int gx = 0; gx < kDynamicLightCells; ++gx)
    for (int gz = 0; gz < kDynamicLightCells; ++gz)
      // Lit where at least an eighth of the light remains: (64 - d²) x 8 / 64 >= 1.
      EXPECT_EQ(Cell(gx, gz)[0] != 0, gx < 8 && gz < 8 && gx * gx + gz * gz <= 56) << gx << "," << gz;
}

TEST_F(LightGridTest, StrongLightsSaturate) {
  DynamicLight_Add(3000, 3000, 2000, Colour(100, -100, 0));
  DynamicLight_Add(3000, 3000, 2000, Colour(100, -100, 0));
  EXPECT_EQ(Cell(3000 / 128, 3000 / 128)[0], 127);
  EXPECT_EQ(Cell(3000 / 128, 3000 / 128)[1], -128);
  EXPECT_EQ(Cell(3000 / 128, 3000 / 128)[2], 0);
}

TEST_F(LightGridTest, CoarseCellsWalkEverySecondVertex) {
  SetCellSize(256);
  DynamicLight_Add(5760, 5760, 1024, Colour(50, 50, 50));
  int lit = 0;
  for (int gx = 0; gx < kDynamicLightCells; ++gx)
    for (int gz = 0; gz < kDynamicLightCells; ++gz) {
      if (!Cell(gx, gz)[0]) continue;
      ++lit;
      EXPECT_EQ(gx % 2, 0);
      EXPECT_EQ(gz % 2, 0);
    }
  // Without this count a grid left dark would pass the loop above.
  EXPECT_GT(lit, 4);
}

TEST_F(LightGridTest, TheSettingOffAddsNothingAndTheAlternateViewTints) {
  Settings_Word(kSettingDynamicLighting) = 0;
  DynamicLight_Add(5760, 5760, 1024, Colour(100, 100, 100));
  EXPECT_EQ(Lit(), 0);
  Settings_Word(kSettingDynamicLighting) = 1;
  world->visionActive = 1;
  DynamicLight_Add(5760, 5760, 1024, Colour(100, 100, -100));
  EXPECT_EQ(Cell(45, 45)[0], 0);
  EXPECT_EQ(Cell(45, 45)[1], 49);  // 100 x 127 / 255
  EXPECT_EQ(Cell(45, 45)[2], 0);
  // Each channel is scaled by its tint over 255. Blue was held at 0 until now, so at full tint the
  // cell shows exactly the new -100.
  world->alternateTint[2] = 255;
  DynamicLight_Add(5760, 5760, 1024, Colour(0, 0, -100));
  EXPECT_EQ(Cell(45, 45)[2], -100);
}

TEST_F(LightGridTest, ALightLargerThanTheGridStillLightsIt) {
  // Both x extremes lie off the grid, yet the grid lies inside the light.
  DynamicLight_Add(5760, 5760, 9000, Colour(64, 0, 0));
  // The corner lies about 8146 units from the centre, inside the radius of 9000, and keeps roughly
  // 0.18 of the light.
  EXPECT_GT(Cell(0, 0)[0], 0);
  EXPECT_GT(Cell(89, 89)[0], 0);
  EXPECT_EQ(Cell(45, 45)[0], 64);
  // Radii whose squares pass 32 bits, and a light off the grid.
  DynamicLight_Clear();
  DynamicLight_Add(5760, 5760, 60000, Colour(64, 0, 0));
  EXPECT_EQ(Cell(45, 45)[0], 64);
  DynamicLight_Clear();
  // The light reaches down to x = 28000, while the grid ends at 11520.
  DynamicLight_Add(30000, 5760, 2000, Colour(64, 0, 0));
  EXPECT_EQ(Lit(), 0);
}

}  // namespace
