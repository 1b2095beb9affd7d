// A ground creature finding its way round what it cannot stand on: the
// terrain and furniture probe, the nine probe points through its grid, the
// decision table that bends its steer command, the sideways slide and the
// pause after a hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/NavGrid.h"
#include "game/landscape/Furniture.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

class Walker final : public GroundCreature {};

// The creature faces +z (its x axis is +x, side A), so with d = (0, 224)
// and s = (224, 0) the probe points lie in distinct cells of its grid.
constexpr int16_t kX = 1056, kZ = 1056;

class AvoidanceTest : public objecttest::ObjectTest {
 protected:
  AvoidanceTest() {
    PutSphere(1, 50);
    PutFlatMap(0, -10);
  }
  ~AvoidanceTest() override { MaxFurnitureRadius = 0; }

  Walker* Make(int16_t x, int16_t z, bool swims = false) {
    auto* w = new Walker;
    w->graphicId = 1;
    w->collisionRadius = 50;
    w->scale = 4096;
    w->position = {x, 0, z};
    w->swims = swims;
    w->grid = std::make_unique<NavGrid>(8);
    return w;
  }

  // The nine probe points, by bit, of a creature at (kX, kZ) facing +z.
  struct Point {
    uint16_t bit;
    int32_t x, z;
  };
  static std::vector<Point> Points(bool reverse) {
    const int32_t d = reverse ? -224 : 224, s = d;  // d along z, s along x
    return {{kProbeHere, kX, kZ},        {kProbeSideB, kX - s, kZ},         {kProbeSideA, kX + s, kZ},
            {kProbeAhead, kX, kZ + d},   {kProbeAheadB, kX - s, kZ + d},    {kProbeAheadA, kX + s, kZ + d},
            {kProbeFar, kX, kZ + 2 * d}, {kProbeBackB, kX - s / 2, kZ - d}, {kProbeBackA, kX + s / 2, kZ - d}};
  }
  // Every cell of the grid answered: free, but blocked at the points of the
  // bits given. No probe of the ground or furniture runs.
  static void Prime(Walker& w, uint16_t blocked, bool reverse) {
    NavGrid& g = *w.grid;
    g.Clear(true);
    g.originX = g.originZ = (kX >> 6) - 8;
    std::vector<std::pair<int, int>> hard;
    for (const Point& p : Points(reverse)) {
      int col = 0, row = 0;
      g.Cover(p.x, p.z, col, row);
      if (blocked & p.bit) hard.emplace_back(col, row);
    }
    for (int row = 0; row < g.size; ++row) {
      for (int col = 0; col < g.size; ++col) {
        const bool isHard = std::find(hard.begin(), hard.end(), std::pair{col, row}) != hard.end();
        g.Or(col, row, isHard ? NavGrid::kBlocked : NavGrid::kFree);
      }
    }
    ASSERT_EQ(g.originX, (kX >> 6) - 8);
  }
};

constexpr uint16_t b6 = kProbeHere, b7 = kProbeSideB, b8 = kProbeSideA, b9 = kProbeAhead, b10 = kProbeAheadB,
                   b11 = kProbeAheadA, b12 = kProbeFar, b13 = kProbeBackB, b14 = kProbeBackA;
constexpr uint16_t kNear = b6 | b7 | b8 | b9 | b10 | b11, kFront = b9 | b10 | b11;
constexpr int32_t kSame = -1;

TEST_F(AvoidanceTest, TheDecisionTableBendsTheSteerCommandByTheBlockedProbes) {
  struct Case {
    uint16_t blocked;
    int32_t speed, turn, yaw;  // the command in, the current yaw spin
    int32_t outSpeed, outTurn;
    bool detour;
    int32_t recorded;  // the probe bits set; kSame: the blocked ones
  } cases[] = {
      // Boxed in on all six near probes: back straight off while the way
      // back is free, else stop and turn on or push through.
      {kNear, 300, 1000, 0, -300, 0, false, kSame},
      {kNear, 60, 1000, 0, -128, 0, false, kSame},
      {kNear | b12 | b13, 300, 1000, 0, 0, -12288, false, kSame},
      {kNear | b12 | b14, 300, 1000, 5, 0, 12288, false, kSame},
      {kNear | b14, 100, 1000, 0, 256, 0, false, kSame},
      // The three ahead blocked: detour, back off (stop with the back
      // blocked) and turn by the sides and back.
      {kFront, 100, 0, 0, -128, 4096, true, kSame},
      {kFront, 300, -10, 0, -300, -4096, true, kSame},
      {kFront, 300, 5000, 0, -300, 5000, true, kSame},
      {kFront, 300, -6000, 0, -300, -6000, true, kSame},
      {kFront | b13, 300, 1000, 0, 0, 6144, true, kSame},
      {kFront | b14, 300, 1000, 0, 0, -6144, true, kSame},
      {kFront | b13 | b14, 300, 0, 0, 0, 4096, true, kSame},
      {kFront | b7, 300, 1000, 0, -300, 12288, true, kSame},
      {kFront | b8, 300, 1000, 0, -300, -12288, true, kSame},
      {kFront | b7 | b8, 300, 1000, 0, -300, 1000, true, kSame},
      {kFront | b7 | b8 | b13, 300, 1000, 0, 0, -12288, true, kSame},
      {kFront | b12, 300, 0, 0, -300, 4096, true, kFront},  // two ahead only when boxed in
      // Standing in something.
      {b6, 100, 1000, 0, 256, 1000, true, kSame},
      {b6 | b13 | b14, 300, 1000, 0, 300, 1000, true, kSame},
      {b6 | b9, 300, 1000, 0, 150, -6144, true, kSame},
      {b6 | b10, 300, 1000, 0, 150, 6144, true, kSame},
      {b6 | b11, 300, 1000, 0, 150, -6144, true, kSame},
      {b6 | b10 | b11, 300, 1000, 0, 300, 0, true, kSame},
      {b6 | b7 | b8, 300, 1000, 0, 300, 1000, true, kSame},
      // Straight ahead blocked.
      {b9, 300, 1000, 0, 0, 1000, false, kSame},
      {b9 | b7, 300, 1000, 0, 0, 6144, false, kSame},
      {b9 | b8, 300, 1000, 0, 0, -6144, false, kSame},
      {b9 | b10, 300, 1000, 0, 150, 6144, false, kSame},
      {b9 | b11, 300, 1000, 0, 150, -6144, false, kSame},
      {b9 | b13, 300, 1000, 0, 0, 1000, false, b9},  // no back probe
      // Ahead to one side or both.
      {b10, 300, 1000, 0, 0, 12288, false, kSame},
      {b11, 300, 1000, 0, 0, -12288, false, kSame},
      {b10 | b11, 300, 1000, 0, 150, 0, false, kSame},
      // Only beside: keep going, at least at 256.
      {b7, 100, 1000, 0, 256, 1000, false, kSame},
      {b7 | b8, 900, 1000, 0, 900, 1000, false, kSame},
      // Nothing the probes reach: the command stands.
      {0, 300, 1000, 0, 300, 1000, false, 0},
      {b12 | b13 | b14, 300, 1000, 0, 300, 1000, false, 0},
      // Reversing: the probes look behind and the speed's sign comes back.
      {kNear, -300, 1000, 0, 300, 0, false, kSame},
      {b9 | b10, -300, 1000, 0, -150, 6144, false, kSame},
      {kFront, -60, 0, 0, 128, 4096, true, kSame},
  };
  for (const Case& c : cases) {
    Walker* w = Make(kX, kZ);
    const bool reverse = c.speed < 0;
    Prime(*w, c.blocked, reverse);
    w->spin = {0, c.yaw, 0};
    w->aiFlags = Creature::kReselect | Creature::kDetour;
    SteerCommand steer{c.turn, c.speed};
    const bool bent = w->SteerAroundObstacles(steer, 20000);
    const uint16_t recorded = c.recorded == kSame ? c.blocked : uint16_t(c.recorded);
    const std::string at = "blocked 0x" + std::to_string(c.blocked) + " speed " + std::to_string(c.speed);
    EXPECT_EQ(bent, recorded != 0) << at;
    EXPECT_EQ(steer.speed, c.outSpeed) << at;
    EXPECT_EQ(steer.turn, c.outTurn) << at;
    EXPECT_EQ((w->aiFlags & Creature::kProbeBits), recorded) << at;
    EXPECT_EQ(bool(w->aiFlags & Creature::kDetour), c.detour) << at;
    EXPECT_TRUE(w->aiFlags & Creature::kReselect) << at;  // the selector's bits are left alone
    w->Kill();
  }
}

TEST_F(AvoidanceTest, AStandingCreatureProbesNothing) {
  Walker* w = Make(kX, kZ);
  Prime(*w, kNear, false);
  w->aiFlags = Creature::kDetour | b9;
  SteerCommand steer{1000, 0};
  EXPECT_FALSE(w->SteerAroundObstacles(steer, 20000));
  EXPECT_EQ(w->aiFlags, Creature::kDetour | b9);
  EXPECT_EQ(steer.turn, 1000);
}

TEST_F(AvoidanceTest, ItSlidesSidewaysOffTheOneBlockedSide) {
  // (scale x (dt >> 10) x m) >> 11 along the x axis: 4096 x 19 / 2048 = 38
  // for each probe of the side, the other way when reversing.
  struct Case {
    uint16_t blocked;
    int32_t speed;
    uint16_t scale;
    uint32_t dt;
    int32_t dx;
  } cases[] = {
      {b7, 300, 4096, 20000, 38},
      {b7 | b10, 300, 4096, 20000, 76},
      {b8, 300, 4096, 20000, -38},
      {b8 | b11, 300, 4096, 20000, -76},
      {b10, 300, 4096, 20000, 38},
      {b7 | b8, 300, 4096, 20000, 0},
      {b7 | b11, 300, 4096, 20000, 0},
      {b9, 300, 4096, 20000, 0},
      {b7, -300, 4096, 20000, -38},
      {b8, -300, 4096, 20000, 38},
      {b7, 300, 2048, 20000, 19},
      {b7, 300, 4096, 1023, 0},
      {b7, 300, 65535, 4000000, 65535 * 3906 / 2048 - 65536},  // wraps round the world
  };
  for (const Case& c : cases) {
    Walker* w = Make(kX, kZ);
    w->scale = c.scale;
    Prime(*w, c.blocked, c.speed < 0);
    SteerCommand steer{0, c.speed};
    w->SteerAroundObstacles(steer, c.dt);
    EXPECT_EQ(w->position.x, int16_t(kX + c.dx)) << c.blocked << " " << c.speed << " " << c.dt;
    EXPECT_EQ(w->position.z, kZ) << c.blocked;
    EXPECT_EQ(w->position.y, 0) << c.blocked;
    w->Kill();
  }
}

TEST_F(AvoidanceTest, APauseAfterAHitHoldsUnlessSomethingIsHereOrAhead) {
  struct Case {
    uint16_t blocked;
    uint16_t pause;
    uint32_t dt;
    int32_t outSpeed, outTurn;
    uint16_t outPause;
  } cases[] = {
      {b7, 3000, 20000, 0, 1000, 3000 - 19},  // only beside: it stays paused
      {b13 | b12 | b8, 3000, 20000, 0, 1000, 3000 - 19},
      {b11, 10, 20000, 0, 1000, 0},              // to 0 at most
      {b9 | b10, 3000, 20000, 150, 6144, 3000},  // ahead: the table applies
      {b6, 3000, 20000, 300, 1000, 3000},        // here: the same
      {0, 3000, 20000, 300, 1000, 3000},         // nothing blocked: nothing happens
  };
  for (const Case& c : cases) {
    Walker* w = Make(kX, kZ);
    Prime(*w, c.blocked, false);
    w->pauseTime = c.pause;
    SteerCommand steer{1000, 300};
    w->SteerAroundObstacles(steer, c.dt);
    EXPECT_EQ(steer.speed, c.outSpeed) << c.blocked;
    EXPECT_EQ(steer.turn, c.outTurn) << c.blocked;
    EXPECT_EQ(w->pauseTime, c.outPause) << c.blocked;
    w->Kill();
  }
}

// Vertex rows z >= 10 (world z from 1280) lie at -5, under the water level
// 0; a cell with one corner there is wet.
TEST_F(AvoidanceTest, AWalkerKeepsOutOfTheWaterASwimmerGoesIn) {
  PutFlatMap(0, 0);
  std::vector<uint8_t>& map = Table(ResourceTable::Map).Record(0);
  for (uint32_t i = 0; i < 512; ++i)
    for (uint32_t j = 10; j < 512; ++j) map[kLandscapeMapCells + 2 * ((i << 9) + j)] = uint8_t(int8_t(-5));
  struct Case {
    int16_t z;
    bool walker, swimmer;
  } cases[] = {
      {1000, false, false}, {1100, false, false}, {1200, true, false}, {1300, true, false}, {2000, true, false}};
  for (const Case& c : cases) {
    Walker* walker = Make(kX, 0);
    Walker* swimmer = Make(kX, 0, true);
    EXPECT_EQ(walker->ProbeCell(kX, c.z), c.walker) << c.z;
    EXPECT_EQ(swimmer->ProbeCell(kX, c.z), c.swimmer) << c.z;
    walker->Kill();
    swimmer->Kill();
  }
  // Heading for the water, the walker finds the three ahead blocked and
  // backs off; the swimmer keeps on.
  Walker* walker = Make(kX, 1100);
  Walker* swimmer = Make(kX, 1100, true);
  SteerCommand toWater{0, 300};
  EXPECT_TRUE(walker->SteerAroundObstacles(toWater, 20000));
  EXPECT_EQ(walker->aiFlags & Creature::kProbeBits, kFront);
  EXPECT_EQ(toWater.speed, -300);
  SteerCommand swim{0, 300};
  EXPECT_FALSE(swimmer->SteerAroundObstacles(swim, 20000));
  EXPECT_EQ(swim.speed, 300);
  // The cells are remembered: blocked 2, free 1.
  int col = 0, row = 0;
  walker->grid->Cover(kX, 1100 + 224, col, row);
  EXPECT_EQ(walker->grid->Get(col, row), NavGrid::kBlocked);
  swimmer->grid->Cover(kX, 1100 + 224, col, row);
  EXPECT_EQ(swimmer->grid->Get(col, row), NavGrid::kFree);
}

TEST_F(AvoidanceTest, SteepGroundIsBlocked) {
  // A ramp in x of 3 height bytes (96 units) a vertex: steeper than 128 / 2
  // across a cell's side.
  std::vector<uint8_t>& map = Table(ResourceTable::Map).Record(0);
  for (uint32_t i = 20; i < 40; ++i)
    for (uint32_t j = 0; j < 512; ++j) map[kLandscapeMapCells + 2 * ((i << 9) + j)] = uint8_t(3 * (i - 20));
  Walker* w = Make(0, 0);
  const uint64_t trials = Creature_TrialCollisionCount;
  EXPECT_FALSE(w->ProbeCell(2000, 500));
  EXPECT_TRUE(w->ProbeCell(20 * 128 + 200, 500));
  // Ground that fails needs no trial collision.
  EXPECT_EQ(Creature_TrialCollisionCount - trials, 1u);
}

// Vertex (2, 3) holds a piece of furniture: a sphere of 100 at (256, 384).
class FurnitureProbeTest : public AvoidanceTest {
 protected:
  FurnitureProbeTest() {
    std::vector<uint8_t> map = Table(ResourceTable::Map).Record(0);
    map[kLandscapeMapCells + 2 * ((2 << 9) + 3) + 1] |= 0x04;
    const uint32_t at = uint32_t(map.size());
    map.insert(map.end(), {2, 0, 0, 1});  // key 2, orientation 0, kind 1
    map[kLandscapeMapCounts + 2 * 3] = 1;
    for (int i = 0; i < 4; ++i) map[kLandscapeMapLists + 4 * 3 + i] = uint8_t(at >> (8 * i));
    Table(ResourceTable::Map).Put(0, std::move(map));
    Table(ResourceTable::Furniture).Put(0, databuilder::FurnitureKindRecord({{}, {5, 32}}));
    PutSphere(5, 100);
    MaxFurnitureRadius = 100;
  }
};

TEST_F(FurnitureProbeTest, ATrialCollisionFindsFurnitureAndLeavesNoTrace) {
  Walker* w = Make(2000, 2000);
  w->velocity = {0, 0, -400};
  w->dirtyMask = 0;
  const uint32_t flags = w->flags;
  const uint16_t hitPoints = w->hitPoints;
  const uint64_t trials = Creature_TrialCollisionCount;
  struct Case {
    int32_t x, z;
    bool blocked;
  } cases[] = {{256, 384 + 100, true}, {256 - 120, 384, true}, {256, 384 + 400, false}, {2000, 2000, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(w->ProbeCell(c.x, c.z), c.blocked) << c.x << "," << c.z;
    EXPECT_EQ(w->position.x, 2000);
    EXPECT_EQ(w->position.y, 0);
    EXPECT_EQ(w->position.z, 2000);
    EXPECT_EQ(w->velocity.z, -400);
    EXPECT_EQ(w->flags, flags);
    EXPECT_EQ(w->dirtyMask, 0);
    EXPECT_EQ(w->hitPoints, hitPoints);
    EXPECT_FALSE(w->aiFlags & Creature::kSurfaceProbe);
  }
  EXPECT_EQ(Creature_TrialCollisionCount - trials, 4u);
  // The piece was not struck: no reaction started.
  EXPECT_EQ(FurnitureAction_Find(Furniture_Key(256, 384)), nullptr);
  // Outside a trial the creature collides as any body does: pushed out and
  // bounced.
  w->position = {256, 0, 384 + 140};
  w->SweepSurfaces();
  EXPECT_GT(w->velocity.z, 0);
  EXPECT_GT(w->position.z, 384 + 140);
  FurnitureAction_StopAll();
}

TEST_F(FurnitureProbeTest, TheProbesFindAPostAheadThroughTheGrid) {
  // Facing +z with the post one step ahead: bit 9 alone, so it stops; the
  // cell is remembered blocked.
  Walker* w = Make(256, 384 - 224);
  SteerCommand steer{0, 300};
  EXPECT_TRUE(w->SteerAroundObstacles(steer, 20000));
  EXPECT_EQ(w->aiFlags & Creature::kProbeBits, b9);
  EXPECT_EQ(steer.speed, 0);
  int col = 0, row = 0;
  w->grid->Cover(256, 384, col, row);
  EXPECT_EQ(w->grid->Get(col, row), NavGrid::kBlocked);
  EXPECT_EQ(w->position.z, 384 - 224);
}

}  // namespace
