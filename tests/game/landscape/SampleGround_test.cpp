// The sample level on the ground (level 22): its map from overlay 32, its
// start headless with its objects made from the level record, its heights
// at named points and its routes grouped; a top-down picture of the map
// goes to test-images/ for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "DataBuilder.h"
#include "game/landscape/Landscape.h"
#include "game/navigation/PathNode.h"
#include "game/objects/ObjectFactory.h"
#include "game/resources/GameResources.h"
#include "game/world/Level.h"
#include "game/world/World.h"
#include "kit/core/App.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "platform/Screenshot.h"
#include "support/Frame.h"
#include "support/SampleWorld.h"
#include "support/TestSupport.h"

namespace {

using SampleGroundTest = testsupport::SampleWorldTest;

TEST_F(SampleGroundTest, TheLevelStartsWithItsGroundAndItsRoutes) {
  ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(32); }), 0);
  const uint8_t* map = Landscape_CurrentMap();
  ASSERT_NE(map, nullptr);
  Level_Start([] { testsupport::MakeSampleLevelObjects(); });
  EXPECT_EQ(LandscapeHeightShift, 5);
  EXPECT_EQ(LandscapeCellSize, 256);
  EXPECT_GT(SunDirection.y, 0.8f);  // toward a sun high above

  // The lake's bed under its water, the river's bed, a shore above it.
  const int16_t water = LandscapeMap_WaterLevel(map);
  EXPECT_EQ(water, -64);
  EXPECT_EQ(Landscape_GetHeight(map, 128 * 128, 128 * 128), -384);
  EXPECT_LT(Landscape_GetHeight(map, static_cast<int16_t>(384 * 128), 0), water);
  EXPECT_GT(Landscape_GetHeight(map, 128 * 128, 128 * 128 + 70 * 128), water);
  // The torus is seamless: the last vertex row meets the first.
  for (int16_t z : {0, 5000, -7000})
    EXPECT_LT(std::abs(Landscape_GetHeight(map, -1, z) - Landscape_GetHeight(map, 0, z)), 64) << z;

  // Two routes: the open one of five along the river, the lake's loop of
  // six; the branch went.
  PathGroup* open = PathGroup_First();
  ASSERT_NE(open, nullptr);
  PathGroup* loop = open->GetNext();
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->GetNext(), nullptr);
  int n = 0;
  for (PathNode* p = open->First(); p; p = p->GetNextNoWrap()) ++n;
  EXPECT_EQ(n, 5);
  n = 0;
  for (PathNode* p = loop->First(); p; p = p->GetNextNoWrap()) ++n;
  EXPECT_EQ(n, 6);
  EXPECT_EQ(open->Last()->GetNext(), nullptr);
  EXPECT_EQ(loop->Last()->GetNext(), loop->First());
  // The routes follow the level's six bodies: ids are level index + 1.
  EXPECT_EQ(PathNode_FindById(18), nullptr);  // the branch, level index 17
  EXPECT_EQ(PathNode_FindById(7), open->First());
  EXPECT_GT(open->First()->nextDistanceSq, 3000 * 3000 - 1);
  Level_Stop();

  // A top-down picture: sand, grass, rock, snow by corner type, water blue,
  // each shaded by its nibble.
  std::vector<uint8_t> rgb(512 * 512 * 3);
  static constexpr uint8_t kTypes[4][3] = {{220, 200, 140}, {70, 160, 60}, {130, 120, 110}, {240, 240, 245}};
  for (uint32_t j = 0; j < 512; ++j)
    for (uint32_t i = 0; i < 512; ++i) {
      const uint16_t cell = LandscapeMap_Vertex(map, i, j);
      const int h = static_cast<int8_t>(cell & 0xFF) * 32;
      const uint32_t shade = cell >> 12;
      uint8_t* px = &rgb[3 * (j * 512 + i)];
      for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(kTypes[(cell >> 8) & 3][c] * (shade + 4) / 19);
      if (h < water) px[0] = 30, px[1] = 60, px[2] = 150;
    }
  std::filesystem::create_directories(testsupport::TestImagesDir());
  std::string error;
  EXPECT_TRUE(platform::WritePngRgb(std::filesystem::path(testsupport::TestImagesDir()) / "ground-map-top-down.png",
                                    512, 512, rgb, &error))
      << error;
}

}  // namespace
