// The terrain deformer: its capture of the rectangle, the sinking and
// rising cycle with its holds, the intermediate shapes only near the camera
// and the jump of a morph time of 0.
#include "game/machines/TerrainDeformer.h"

#include <gtest/gtest.h>

#include "game/objects/WorldServices.h"
#include "tests/game/objects/TriggerFixture.h"

namespace {

namespace db = databuilder;

class DeformerTest : public objecttest::TriggerTest {
 protected:
  DeformerTest() {
    savedWorld = World_Services;
    World_Services.viewDistanceSquared = +[](const ShortVector&) { return CameraSquared; };
    CameraSquared = 64000000;  // 8000 away: near enough
  }
  ~DeformerTest() override { World_Services = savedWorld; }

  // A deformer at the origin: 1024 x 512 (8 x 4 cells), the drop, morph,
  // hold at the captured shape and at the flat one.
  TerrainDeformer* Deformer(int16_t drop, int16_t morph, int16_t holdCaptured = 3000, int16_t holdFlat = 1000) {
    db::ByteWriter w;
    w.I16(1024).I16(512).I16(drop).I16(morph).I16(holdCaptured).I16(holdFlat);
    return Make<TerrainDeformer>(Template(kTerrainDeformerType, false, w.Data(), 0x102), {}, {0, 0, 0});
  }
  static int8_t CellByte(int16_t x, int16_t z) {
    return static_cast<int8_t>(LandscapeMap_Cell(Landscape_CurrentMap(), x, z) & kMapCellHeight);
  }
  // Corners of the rectangle (inside) and the cells just beyond it.
  static std::vector<int> Inside() { return {CellByte(-512, -256), CellByte(384, 128), CellByte(0, 0)}; }
  static std::vector<int> Outside() {
    return {CellByte(512, 0), CellByte(0, 256), CellByte(-640, 0), CellByte(0, -384)};
  }

  inline static uint32_t CameraSquared = 0;
  WorldServices savedWorld{};
};

constexpr uint32_t Ms(uint32_t ms) { return ms << 10; }

TEST_F(DeformerTest, AfterTheCaptureTheGroundSinksHoldsRisesAndHoldsAgain) {
  // Ground byte 4 (128), water -128: flat at -128 - 300 = -428, byte -14;
  // halfway (-278 + 128 = -150), byte -5.
  TerrainDeformer* d = Deformer(300, 2000);
  ASSERT_NE(d, nullptr);
  struct Step {
    uint32_t dt;
    int32_t phase;
    int8_t inside;
  } steps[] = {
      {20000, 3, 4},                        // captured
      {Ms(1000), 3, -5},                    // half way down
      {Ms(1000), 4, -14},                   // flat
      {Ms(999), 4, -14},  {Ms(1), 1, -14},  // held 1 s
      {Ms(1000), 1, -5},                    // half way up
      {Ms(1000), 2, 4},                     // back
      {Ms(3000), 3, 4},                     // held 3 s, sinking again
  };
  for (const Step& s : steps) {
    d->Update(s.dt);
    EXPECT_EQ(d->phase, s.phase);
    EXPECT_EQ(Inside(), std::vector<int>(3, s.inside)) << s.phase;
    EXPECT_EQ(Outside(), std::vector<int>(4, 4));
  }
  EXPECT_EQ(d->heights.size(), 32u);
}

TEST_F(DeformerTest, FarFromTheCameraOnlyTheEndShapesAreWritten) {
  CameraSquared = 64000001;
  TerrainDeformer* d = Deformer(300, 2000);
  d->Update(20000);
  d->Update(Ms(1000));
  EXPECT_EQ(CellByte(0, 0), 4);
  d->Update(Ms(1000));
  EXPECT_EQ(CellByte(0, 0), -14);
  // Without a world's camera there is none near either.
  World_Services.viewDistanceSquared = nullptr;
  d->Update(Ms(1000));
  d->Update(Ms(1000));
  EXPECT_EQ(CellByte(0, 0), -14);
}

TEST_F(DeformerTest, AMorphTimeOf0JumpsAndALargeDropDoesNotOverflow) {
  TerrainDeformer* d = Deformer(300, 0, 0, 0);
  d->Update(20000);
  d->Update(1);
  EXPECT_EQ(d->phase, 4);
  EXPECT_EQ(CellByte(0, 0), -14);
  d->Update(1);
  d->Update(1);
  EXPECT_EQ(d->phase, 2);
  EXPECT_EQ(CellByte(0, 0), 4);
  d->Kill();

  // base - drop - h0 = 32512: times 65536 needs more than 32 bits.
  TerrainDeformer* high = Deformer(-32768, 0);
  high->Update(20000);
  high->Update(1);
  EXPECT_EQ(CellByte(0, 0), 127);
}

TEST_F(DeformerTest, WithoutAMapItWaitsToCaptureAndAShortTemplateIsRefused) {
  TerrainDeformer* d = Deformer(300, 2000);
  Table(ResourceTable::Map).Remove(0);
  d->Update(20000);
  d->Update(20000);
  EXPECT_EQ(d->phase, 0);
  EXPECT_FALSE(d->captured);
  PutFlatMap(4, -4);
  d->Update(20000);
  EXPECT_EQ(d->phase, 3);

  db::ByteWriter w;
  w.I16(1024).I16(512).I16(300);
  EXPECT_EQ(Make<TerrainDeformer>(Template(kTerrainDeformerType, false, w.Data(), 0x102)), nullptr);
}

}  // namespace
