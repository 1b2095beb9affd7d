#include "game/landscape/LandscapeCollide.h"

#include <gtest/gtest.h>

#include "FurnitureFixture.h"
#include "game/navigation/RayTrace.h"

using namespace landscapetest;

namespace {

constexpr int16_t At(uint32_t index) { return static_cast<int16_t>(index << 7); }

class LandscapeCollideTest : public FurnitureTest {
 protected:
  LandscapeCollideTest() { PutSphere(5, 100); }

  // Whether the sphere shape at the point touches the ground.
  bool Touch(int16_t x, int16_t y, int16_t z, LandscapeContact& out, int16_t shape = 5) {
    Placement p{{x, y, z}, IdentityMatrix};
    return Landscape_Collide(static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, shape)), p, nullptr, out);
  }
};

TEST_F(LandscapeCollideTest, ASphereOnFlatGround) {
  LandscapeContact c{};
  // Resting exactly (d = r): no contact; one unit lower: depth 1, straight up.
  EXPECT_FALSE(Touch(At(20) + 64, 100, At(20) + 64, c));
  ASSERT_TRUE(Touch(At(20) + 64, 99, At(20) + 64, c));
  EXPECT_EQ(c.depth, 1);
  EXPECT_NEAR(c.normal.x, 0, 1e-6);
  EXPECT_NEAR(c.normal.y, 1, 1e-6);
  EXPECT_NEAR(c.normal.z, 0, 1e-6);
  // Far above: the cells are skipped.
  EXPECT_FALSE(Touch(At(20) + 64, 3000, At(20) + 64, c));
  // Across the seam of the world's coordinates, as anywhere.
  LandscapeContact seam{};
  ASSERT_TRUE(Touch(32767 - 10, 90, At(20) + 64, seam));
  EXPECT_EQ(seam.depth, 10);
  EXPECT_NEAR(seam.normal.y, 1, 1e-6);
  ASSERT_TRUE(Touch(-32768 + 5, 90, -32768 + 3, seam));
  EXPECT_EQ(seam.depth, 10);
}

TEST_F(LandscapeCollideTest, NormalsPointAwayFromSlopesAndRidges) {
  // A slope rising along x: vertex heights 0, 4, 8, ... bytes (x 32).
  for (uint32_t i = 30; i < 40; ++i)
    for (uint32_t j = 30; j < 40; ++j) Vertex(i, j, static_cast<int8_t>(4 * (i - 30)));
  LandscapeContact c{};
  const int16_t x = At(34) + 64, z = At(34) + 64;
  const int32_t ground = Landscape_GetHeight(Map(), x, z);
  ASSERT_TRUE(Touch(x, static_cast<int16_t>(ground + 90), z, c));
  EXPECT_LT(c.normal.x, -0.5f);  // 128 up per 128 along: 45 degrees
  EXPECT_GT(c.normal.y, 0.5f);
  EXPECT_NEAR(c.normal.z, 0, 1e-5);

  // A ridge along z at vertex column 50: its top edge pushes a sphere just
  // beside and above it away from the edge.
  for (uint32_t j = 40; j < 60; ++j) Vertex(50, j, 20);
  const int16_t rx = At(50) + 40, rz = At(50) + 64;
  ASSERT_TRUE(Touch(rx, 20 * 32 + 80, rz, c));
  EXPECT_GT(c.normal.x, 0.1f);
  EXPECT_GT(c.normal.y, 0.1f);
  EXPECT_GT(c.depth, 0);
}

TEST_F(LandscapeCollideTest, OtherPrimitivesMeetTheGroundAtDepthOne) {
  databuilder::ShapeAssembler box;
  box.radius = 100;
  box.collisionRadius = 100;
  box.Vertex(0, 0, 0);
  box.CollisionOp(7).CollisionI16(0);
  box.AllSingles();
  box.CollideBox(50, 50, 50, 0).CollideEnd();
  box.Op(0);
  Table(ResourceTable::Shape).Put(7, box.Build());
  LandscapeContact c{};
  ASSERT_TRUE(Touch(At(20), 500, At(20), c, 7));
  EXPECT_EQ(c.depth, 1);
  EXPECT_EQ(c.normal.y, 1);
  EXPECT_EQ(c.normal.x, 0);
  CollisionResult r{0, {0.5f, 0.5f, 0}, 7};
  Landscape_MarkContact(r);
  EXPECT_EQ(r.hit, 1u);
  EXPECT_EQ(r.depth, 1);
  EXPECT_EQ(r.normal.x, 0.5f);  // left as it was
}

TEST_F(LandscapeCollideTest, ASphereAskedAgainSeesTheGroundAsItIsNow) {
  // The same small sphere (over one cell) at the same place, asked again
  // after each change under it: the answer follows the map, never an
  // earlier one.
  PutSphere(6, 40);
  const auto Touch = [this](int16_t x, int16_t y, int16_t z, LandscapeContact& out) {
    return LandscapeCollideTest::Touch(x, y, z, out, 6);
  };
  const int16_t x = At(24) + 64, z = At(24) + 64;
  LandscapeContact c{};
  ASSERT_TRUE(Touch(x, 30, z, c));
  EXPECT_EQ(c.depth, 10);
  ASSERT_TRUE(Touch(x, 30, z, c));
  EXPECT_EQ(c.depth, 10);
  // The ground under it rises by a height step (32): deeper.
  for (uint32_t i = 24; i <= 25; ++i)
    for (uint32_t j = 24; j <= 25; ++j) Vertex(i, j, 1);
  ASSERT_TRUE(Touch(x, 30, z, c));
  EXPECT_EQ(c.depth, 42);
  // One corner drops: a slope, whose normal leans.
  Vertex(25, 25, 0);
  ASSERT_TRUE(Touch(x, 30, z, c));
  EXPECT_LT(c.normal.y, 0.99f);
  const LandscapeContact sloped = c;
  // The cell's diagonal turns: the other pair of triangles.
  Split(24, 24, true);
  ASSERT_TRUE(Touch(x, 30, z, c));
  EXPECT_TRUE(c.depth != sloped.depth || c.normal.x != sloped.normal.x || c.normal.z != sloped.normal.z);
  // All of it gone below the sphere: no contact.
  for (uint32_t i = 23; i <= 26; ++i)
    for (uint32_t j = 23; j <= 26; ++j) Vertex(i, j, -20);
  EXPECT_FALSE(Touch(x, 30, z, c));
}

TEST_F(LandscapeCollideTest, EdgeSegmentsAndFaceNormals) {
  FloatVector n = Landscape_FaceNormal({0, 0, 0}, {1, 2, 3});
  EXPECT_EQ(n.x, 1);
  n = Landscape_FaceNormal({0, 0, 128}, {128, 0, 0});
  EXPECT_NEAR(n.y, 1, 1e-6);
  FloatVector d;
  EXPECT_DOUBLE_EQ(Landscape_SegmentPoint(d, {0, 0, 0}, {100, 0, 0}, {-30, 40, 0}), 30 * 30 + 40 * 40);
  EXPECT_DOUBLE_EQ(Landscape_SegmentPoint(d, {0, 0, 0}, {100, 0, 0}, {50, 40, 0}), 1600);
  EXPECT_EQ(d.x, 0);
  EXPECT_DOUBLE_EQ(Landscape_SegmentPoint(d, {0, 0, 0}, {100, 0, 0}, {130, 0, 40}), 2500);
  const FloatVector tri[3] = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}};
  EXPECT_DOUBLE_EQ(Landscape_EdgeContact(d, tri, 7, {50, 10, -20}), 500);
  EXPECT_DOUBLE_EQ(Landscape_EdgeContact(d, tri, 4, {50, 10, -20}), 50 * 50 + 100 + 400);
}

class RayTraceTest : public LandscapeCollideTest {
 protected:
  RayQuery Ray(ShortVector from, ShortVector to) {
    RayQuery r{};
    r.start = from;
    r.end = to;
    return r;
  }
};

TEST_F(RayTraceTest, TheGroundIsHitOnlyWithinTheRay) {
  // Ending just above the ground (within 64 of it): nothing.
  RayQuery r = Ray({At(20), 300, At(20)}, {At(20) + 400, 10, At(20)});
  EXPECT_FALSE(RayTrace_Cast(r));
  EXPECT_EQ(r.kind, kRayNothing);
  EXPECT_EQ(r.frame, nullptr);
  // Through it: ground, at a point at or just below the surface.
  r = Ray({At(20), 300, At(20)}, {At(20) + 400, -300, At(20)});
  ASSERT_TRUE(RayTrace_Cast(r));
  EXPECT_EQ(r.kind, kRayGround);
  EXPECT_LE(r.hit.y, 0);
  EXPECT_GT(r.hit.y, -64);
  EXPECT_GT(r.hit.x, At(20) + 150);
  // A zero-length ray: direction (1, 0, 0), length 0, nothing.
  FloatVector dir;
  EXPECT_EQ(RayTrace_Direction(dir, 0, 0, 0, 0), 0);
  EXPECT_EQ(dir.x, 1);
  r = Ray({At(20), 300, At(20)}, {At(20), 300, At(20)});
  EXPECT_FALSE(RayTrace_Cast(r));
  EXPECT_EQ(r.length, 0);
}

TEST_F(RayTraceTest, AnObjectInFrontStandsTheGroundFirstReplacesIt) {
  auto* o = new DynamicObject;
  o->graphicId = 5;
  o->collisionRadius = 100;
  o->position = {At(20) + 200, 150, At(20)};
  RayQuery r = Ray({At(20), 150, At(20)}, {At(20) + 1000, 150, At(20)});
  ASSERT_TRUE(RayTrace_Cast(r));
  EXPECT_EQ(r.kind, kRayObject);
  EXPECT_EQ(r.object, o);
  EXPECT_EQ(r.length, 100);  // the sphere's near side
  EXPECT_EQ(r.hit.x, At(20) + 100);
  // The ground before the object: kind 1.
  o->position = {At(20) + 900, 0, At(20)};
  r = Ray({At(20), 300, At(20)}, {At(20) + 1000, -300, At(20)});
  ASSERT_TRUE(RayTrace_Cast(r));
  EXPECT_EQ(r.kind, kRayGround);
  delete o;
}

TEST_F(RayTraceTest, FurnitureShortensTheTraceAndGivesItsAnchor) {
  Kinds({{1, {5, 0}}});
  Pieces({{26, 20, 0, 1}});
  RayQuery r = Ray({At(20), 50, At(20)}, {At(20) + 2000, 50, At(20)});
  ASSERT_TRUE(RayTrace_Cast(r));
  EXPECT_EQ(r.kind, kRayFurniture);
  EXPECT_EQ(r.furniture.x, At(26));
  EXPECT_EQ(r.furniture.y, 0);
  EXPECT_EQ(r.furniture.z, At(20));
  // The sphere of 100 around (At(26), 0): met at about 768 - 87.
  EXPECT_NEAR(r.length, 768 - 87, 2);
  EXPECT_NEAR(r.hit.x, At(20) + r.length, 1);
  // A piece without a shape is not hit.
  Kinds({{1, {99, 0}}});
  r = Ray({At(20), 50, At(20)}, {At(20) + 2000, 50, At(20)});
  EXPECT_FALSE(RayTrace_Cast(r));
}

}  // namespace
