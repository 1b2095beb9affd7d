/*
 * Runs the collision interpreter over small shapes assembled in memory and checks the hit, its
 * depth and its normal. A test builds a shape's program, the fixture stores it in the shape table
 * and runs it with a point, sphere, ray or model strategy, and the result is compared with numbers
 * worked out by hand. Besides the primitives, the tests cover groups, skips, sub-models, damaged
 * programs and a full scratch arena. The last part checks that measuring a shape's reach
 * beforehand saves work without changing the outcome. Runs share the global view record and the
 * scratch arena, which must be empty again after each query.
 */
#include "kit/model/ModelCollide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

#include "ModelFixture.h"

using databuilder::Bytes;
using databuilder::ShapeAssembler;
using modeltest::BytesTable;
using modeltest::TableSource;

namespace {

// Sixteen bits, the range in which a shape stores its vertices.
struct Vec {
  int16_t x, y, z;
};

// A collision shape over the given vertices; its program first gives every
// vertex its world position (opcode 7 on its even slot).
ShapeAssembler Shape(std::initializer_list<Vec> vertices) {
  ShapeAssembler a;
  a.radius = 1000;
  // Must not be zero, or the query would treat the shape as no obstacle and skip its program.
  a.collisionRadius = 100;
  for (const Vec& v : vertices) {
    // A vertex has two slots, so vertex i is named 2 * i in the programs. That is why the tests
    // write 0, 2, 4 for their first three vertices. The odd slot belongs to the mirrored vertex.
    const uint16_t i = a.Vertex(v.x, v.y, v.z);
    a.CollisionOp(7).CollisionI16(static_cast<int16_t>(2 * i));
  }
  a.AllSingles();
  return a;
}

struct Expect {
  uint32_t hit;
  int32_t depth;
  FloatVector normal;
};

// On a miss the depth and normal are not compared, so the tables can leave them as zeros. The
// ASSERT leaves only this helper, not the test that called it.
void ExpectResult(const CollisionResult& r, const Expect& e) {
  ASSERT_EQ(r.hit, e.hit);
  if (!e.hit) return;
  EXPECT_EQ(r.depth, e.depth);
  EXPECT_NEAR(r.normal.x, e.normal.x, 1e-6);
  EXPECT_NEAR(r.normal.y, e.normal.y, 1e-6);
  EXPECT_NEAR(r.normal.z, e.normal.z, 1e-6);
}

class CollideTest : public ::testing::Test {
 protected:
  CollideTest() {
    // The interpreter writes the object placement into the global view record, so each test starts
    // from a known one.
    CurrentViewState = ViewState{};
    CurrentViewState.camera.matrix = IdentityMatrix;
    // Both contexts look up shapes in one table and ask one value source; a pair of objects
    // differs only in placement and model pointer.
    for (ModelContext* c : {&first, &second}) {
      c->object.matrix = IdentityMatrix;
      c->shapeTable = &shapes;
      c->valueSource = &source;
    }
  }

  // Runs the query against shape 0 of the table.
  CollisionResult Run(const Bytes& shape, CollisionQuery q) {
    // Entry 0 is replaced before its pointer is fetched. Other entries stay, so a test can put
    // sub-models in place before it runs the parent.
    shapes.Put(0, shape);
    q.context = &first;
    q.model = static_cast<const uint8_t*>(shapes.GetEntry(0));
    // The result starts with values that no case expects, so a query that leaves the hit unwritten
    // fails whether a hit or a miss was expected.
    CollisionResult r{7, {9, 9, 9}, 9};
    EXPECT_STATUS(Catch_Try([&] { ModelCollide_Query(r, q); }), 0);
    // Vertex slots come from a shared arena. Anything a run failed to give back would shrink the
    // room for later runs.
    EXPECT_EQ(ModelScratchUsed, 0u);
    return r;
  }

  // The position is relative to the model's origin, not to the world.
  CollisionResult Point(const Bytes& shape, IntVector at) {
    CollisionQuery q{};
    q.position = at;
    q.strategy = &ModelCollide_PointStrategy;
    return Run(shape, q);
  }
  CollisionResult Sphere(const Bytes& shape, IntVector at, int32_t radius) {
    CollisionQuery q{};
    q.position = at;
    q.radius = radius;
    q.strategy = &ModelCollide_SphereStrategy;
    return Run(shape, q);
  }
  // Here the position runs the other way round: it places the model in the space of the ray, which
  // starts at the origin and runs along +z. The query keeps a pointer to the matrix, which must
  // live until the run is over.
  CollisionResult Ray(const Bytes& shape, IntVector modelInRaySpace, int32_t length, const Matrix& ray) {
    CollisionQuery q{};
    q.position = modelInRaySpace;
    q.length = length;
    q.rayMatrix = &ray;
    q.strategy = &ModelCollide_RayStrategy;
    return Run(shape, q);
  }
  // The first object at A, the second at B.
  CollisionResult Pair(const Bytes& a, const Bytes& b, IntVector at, IntVector bt) {
    shapes.Put(0, a);
    shapes.Put(1, b);
    // Unlike the single queries, a pair takes both places from the contexts and works out the
    // distance itself.
    first.object.position = at;
    second.object.position = bt;
    const CollisionPair pair{&first, &second, static_cast<const uint8_t*>(shapes.GetEntry(0)),
                             static_cast<const uint8_t*>(shapes.GetEntry(1))};
    CollisionResult r{};
    EXPECT_STATUS(Catch_Try([&] { ModelCollide_QueryPair(r, pair); }), 0);
    EXPECT_EQ(ModelScratchUsed, 0u);
    return r;
  }

  BytesTable shapes;
  TableSource source;
  ModelContext first{}, second{};
};

const FloatVector kPlusX{1, 0, 0}, kMinusX{-1, 0, 0}, kPlusY{0, 1, 0}, kMinusY{0, -1, 0}, kPlusZ{0, 0, 1},
    kMinusZ{0, 0, -1};

// What the sizes mean depends on the primitive: a radius for a sphere, radius and height for a
// cylinder standing on its vertex, and half sizes for a box.
struct PrimitiveCase {
  const char* name;
  char primitive;  // 's'phere, 'c'ylinder, 'b'ox
  int32_t size[3];
  int32_t queryRadius;  // -1: a point query
  IntVector at;
  Expect expect;
};
// GoogleTest picks this up to name the parameter in a failure; without it the struct would be
// printed as raw bytes.
void PrintTo(const PrimitiveCase& c, std::ostream* out) { *out << c.name; }

class Primitives : public CollideTest, public ::testing::WithParamInterface<PrimitiveCase> {};

TEST_P(Primitives, GiveTheHitDepthAndNormal) {
  const PrimitiveCase& k = GetParam();
  ShapeAssembler a = Shape({{0, 0, 0}});
  if (k.primitive == 's') a.CollideSphere(k.size[0], 0);
  if (k.primitive == 'c') a.CollideCylinder(k.size[0], k.size[1], 0);
  if (k.primitive == 'b') a.CollideBox(k.size[0], k.size[1], k.size[2], 0);
  a.CollideEnd();
  // A radius below zero selects the point strategy, so that a real radius of 0 would still run as
  // a sphere.
  const CollisionResult r = k.queryRadius < 0 ? Point(a.Build(), k.at) : Sphere(a.Build(), k.at, k.queryRadius);
  ExpectResult(r, k.expect);
}

// Depth is how far the query reaches in: two spheres give 100 + 50 - 120 = 30, sphere and box 100
// + 20 - 110 = 10. A cylinder of radius 50 and height 200 accepts y from -50 to 250. Where no
// direction stands out the normal is fixed: +x at a sphere's centre or on a cylinder's axis. For a
// box, +y wins a tie with +x, and -y wins when the six faces are equally near.
INSTANTIATE_TEST_SUITE_P(
    Cases, Primitives,
    ::testing::Values(
        PrimitiveCase{"PointAtSphereCentre", 's', {100}, -1, {0, 0, 0}, {1, 100, kPlusX}},
        PrimitiveCase{"PointInsideSphere", 's', {100}, -1, {0, 30, 40}, {1, 50, {0, 0.6f, 0.8f}}},
        // On the surface the depth is 0, which a run does not keep.
        PrimitiveCase{"PointOnSphereSurface", 's', {100}, -1, {60, 0, 80}, {0, 0, {}}},
        PrimitiveCase{"PointOutsideSphere", 's', {100}, -1, {101, 0, 0}, {0, 0, {}}},
        PrimitiveCase{"SphereTouchesSphere", 's', {100}, 50, {120, 0, 0}, {1, 30, kPlusX}},
        PrimitiveCase{"SphereJustOutsideSphere", 's', {100}, 50, {150, 1, 0}, {0, 0, {}}},
        PrimitiveCase{"PointInCylinder", 'c', {50, 200}, -1, {30, 100, 0}, {1, 20, kPlusX}},
        // The cylinder pads its height by its own radius, for points too.
        PrimitiveCase{"PointBelowCylinderWithinPadding", 'c', {50, 200}, -1, {0, -40, 10}, {1, 40, kPlusZ}},
        PrimitiveCase{"PointBelowCylinderPadding", 'c', {50, 200}, -1, {0, -60, 10}, {0, 0, {}}},
        PrimitiveCase{"PointOnCylinderAxisAboveTop", 'c', {50, 200}, -1, {0, 240, 0}, {1, 50, kPlusX}},
        PrimitiveCase{"PointAboveCylinderPadding", 'c', {50, 200}, -1, {0, 260, 0}, {0, 0, {}}},
        PrimitiveCase{"PointOnCylinderWall", 'c', {50, 200}, -1, {30, 100, 40}, {0, 0, {}}},
        PrimitiveCase{"SphereAgainstCylinder", 'c', {50, 200}, 30, {70, 100, 0}, {1, 10, kPlusX}},
        PrimitiveCase{"PointAtCubeCentreTakesMinusY", 'b', {50, 50, 50}, -1, {0, 0, 0}, {1, 50, kMinusY}},
        PrimitiveCase{"PointEquallyNearPlusXAndPlusY", 'b', {100, 50, 80}, -1, {90, 40, 0}, {1, 10, kPlusY}},
        PrimitiveCase{"PointNearPlusX", 'b', {100, 50, 80}, -1, {95, 0, 0}, {1, 5, kPlusX}},
        PrimitiveCase{"PointNearMinusZ", 'b', {100, 50, 80}, -1, {0, 0, -75}, {1, 5, kMinusZ}},
        PrimitiveCase{"PointOnBoxFace", 'b', {100, 50, 80}, -1, {100, 0, 0}, {0, 0, {}}},
        PrimitiveCase{"SphereAgainstBox", 'b', {100, 50, 80}, 20, {110, 0, 0}, {1, 10, kPlusX}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollideTest, VerticesAreTurnedByTheContextMatrixAroundTheModelOrigin) {
  // The model's x axis points along world -z.
  first.object.matrix.row[0] = {0, 0, -1};
  first.object.matrix.row[1] = {0, 1, 0};
  first.object.matrix.row[2] = {1, 0, 0};
  // The far position shows that it plays no part: only the matrix turns the vertices, and the
  // query is already relative to the model.
  first.object.position = {5000, 5000, 5000};
  const Bytes shape = Shape({{100, 0, 0}}).CollideSphere(50, 0).CollideEnd().Build();
  // The vertex (100, 0, 0) is turned to (0, 0, -100). The point is exactly at the sphere's centre,
  // hence the full radius as depth and the fixed normal +x.
  ExpectResult(Point(shape, {0, 0, -100}), {1, 50, kPlusX});
  ExpectResult(Point(shape, {100, 0, 0}), {0, 0, {}});
}

TEST_F(CollideTest, ZeroCollisionRadiusIsNoObstacle) {
  ShapeAssembler a = Shape({{0, 0, 0}});
  a.collisionRadius = 0;
  a.vertexSlots = 60000;  // would not fit the arena
  // The query also has to end without a raise, so the zero radius must be tested before room is
  // taken for the 60000 slots.
  ExpectResult(Point(a.CollideSphere(100, 0).CollideEnd().Build(), {0, 0, 0}), {0, 0, {}});
}

// A slab between z = 0 and z = 100 as a convex group of two faces whose
// normals point out of it.
Bytes Slab(uint8_t face) {
  // The order of the corners sets the normal. Slots 0, 2, 4 give (0, 100, 0) x (100, 0, 0), which
  // points along -z out of the lower face; slots 6, 8, 10 give +z.
  ShapeAssembler a = Shape({{0, 0, 0}, {0, 100, 0}, {100, 0, 0}, {0, 0, 100}, {100, 0, 100}, {0, 100, 100}});
  // The group names its end because a face that misses jumps there and gives up the whole group.
  a.CollideGroup("end");
  if (face == 138) {
    a.CollideTriangle(0, 2, 4).CollideTriangle(6, 8, 10);
  } else {
    // Quads test their first three corners.
    a.CollideQuad(0, 2, 4, 0).CollideQuad(6, 8, 10, 6);
  }
  a.CollisionLabel("end").CollideGroupEnd();
  // Runs whether the group hit or not.
  a.CollideSphere(10, 0).CollideEnd();
  return a.Build();
}

struct GroupCase {
  const char* name;
  uint8_t face;
  IntVector at;
  Expect expect;
};
void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.name; }

class Groups : public CollideTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(Groups, KeepTheShallowestFaceAndFailOnAnyMiss) {
  const GroupCase& k = GetParam();
  ExpectResult(Point(Slab(k.face), k.at), k.expect);
}

// In a convex body the way out is through the nearest face, so the smallest depth is kept: at z =
// 80 the faces give 80 and 20, and 20 wins. At z = 120 the lower face hits with 120, but the miss
// of the upper one discards it. After the failed group the small sphere gives 10 - 4 = 6.
INSTANTIATE_TEST_SUITE_P(Cases, Groups,
                         ::testing::Values(GroupCase{"NearTheLowerFace", 138, {10, 10, 30}, {1, 30, kMinusZ}},
                                           GroupCase{"NearTheUpperFace", 138, {10, 10, 80}, {1, 20, kPlusZ}},
                                           GroupCase{"QuadsNearTheUpperFace", 137, {10, 10, 80}, {1, 20, kPlusZ}},
                                           // The second face misses after the first hit: no hit.
                                           GroupCase{"BeyondTheUpperFace", 138, {10, 10, 120}, {0, 0, {}}},
                                           GroupCase{"InFrontOfTheLowerFace", 138, {10, 10, -5}, {0, 0, {}}},
                                           // The group fails and the sphere after it still runs.
                                           GroupCase{"SphereAfterAFailedGroup", 138, {0, 0, -4}, {1, 6, kMinusZ}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollideTest, ATriangleHitsBehindItsFaceOnly) {
  ShapeAssembler a = Shape({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}});
  a.CollideGroup("end").CollideTriangle(0, 2, 4).CollisionLabel("end").CollideGroupEnd().CollideEnd();
  const Bytes shape = a.Build();
  // The normal is +z, so a point at z = 10 is in front of the face and misses, and at z = -10 it
  // is 10 deep. A sphere of radius 25 in front still reaches 25 - 10 = 15 behind it.
  ExpectResult(Point(shape, {10, 10, 10}), {0, 0, {}});
  ExpectResult(Point(shape, {10, 10, -10}), {1, 10, kPlusZ});
  // A sphere reaches 25 further.
  ExpectResult(Sphere(shape, {10, 10, 10}, 25), {1, 15, kPlusZ});
}

TEST_F(CollideTest, AHitFollowedBySkipOnMissOnlyGuards) {
  // A point 5 inside a sphere of radius 100.
  ShapeAssembler guarded = Shape({{0, 0, 0}});
  // The label stands directly after the skip, so hit and miss continue at the same place. The lost
  // result comes from the skip alone, which uses the hit up as a guard.
  guarded.CollideSphere(100, 0).CollideSkipOnMiss("end").CollisionLabel("end").CollideEnd();
  ExpectResult(Point(guarded.Build(), {95, 0, 0}), {0, 0, {}});
  ShapeAssembler kept = Shape({{0, 0, 0}});
  // With opcode 135 after the same sphere the hit is kept: 100 - 95 = 5.
  kept.CollideSphere(100, 0).CollisionOp(135).CollideEnd();
  ExpectResult(Point(kept.Build(), {95, 0, 0}), {1, 5, kPlusX});
}

TEST_F(CollideTest, ABoundingTestSkipsTheDetailWhenItMisses) {
  for (uint32_t bound : {10u, 1000u}) {
    ShapeAssembler a = Shape({{0, 0, 0}, {0, 0, 500}});
    a.CollideSphere(bound, 0).CollideSkipOnMiss("skip").CollideSphere(100, 2).CollisionLabel("skip").CollideEnd();
    // The point is 450 from the bounding sphere. With radius 10 that test misses and the second
    // sphere is skipped; with 1000 it hits, yet its own depth of 550 is not reported, only the 100
    // - 50 = 50 of the detail.
    ExpectResult(Point(a.Build(), {0, 0, 450}), bound == 10 ? Expect{0, 0, {}} : Expect{1, 50, kMinusZ});
  }
}

// Separate tests keep the greatest depth, while faces inside a group keep the smallest. Both
// orders are run, so neither the first nor the last hit can win by its place.
TEST_F(CollideTest, TheDeepestHitWins) {
  // Depth 3 along +x from the first sphere, 7 along -x from the second.
  for (bool deepFirst : {false, true}) {
    ShapeAssembler a = Shape({{0, 0, 0}, {97, 0, 0}});
    if (deepFirst)
      a.CollideSphere(57, 2).CollideSphere(50, 0);
    else
      a.CollideSphere(50, 0).CollideSphere(57, 2);
    a.CollideEnd();
    // The first sphere gives 50 - 47 = 3. The second stands at 97 and gives 57 - 50 = 7, pointing
    // back along -x.
    ExpectResult(Point(a.Build(), {47, 0, 0}), {1, 7, kMinusX});
  }
}

// A collision command of every kind, cut after each of its bytes at the
// program's end, ends the run without a raise or a read past the record.
TEST_F(CollideTest, EveryCommandCutShortEndsTheRun) {
  struct Cut {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Cut cuts[] = {
      {"Sphere", {142, 0, 0, 0, 50, 0, 0, 0, 0, 0}},
      {"Cylinder", {144, 0, 0, 0, 50, 0, 0, 0, 50, 0, 0, 0, 0, 0}},
      {"Box", {143, 0, 0, 0, 50, 0, 0, 0, 50, 0, 0, 0, 50, 0, 0, 0, 0, 0}},
      {"Group", {140, 0, 4, 0}},
      {"Triangle", {138, 0, 0, 0, 0, 0, 0, 0}},
      {"Quad", {137, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SkipOnMiss", {149, 0, 4, 0}},
      {"Orient", {48, 1, 1, 0, 0, 0, 1, 0, 0, 0}},
      {"SubModel", {5, 0, 0, 0, 0, 0, 8, 0, 0, 0}},
      {"Expression", {54, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Cut& cut : cuts) {
    // Stops one byte short of the full command, so each run meets a command whose operands are
    // incomplete.
    for (size_t n = 1; n < cut.bytes.size(); ++n) {
      SCOPED_TRACE(std::string(cut.name) + " cut to " + std::to_string(n) + " bytes");
      ShapeAssembler a = Shape({{0, 0, 0}});
      // No end command is added after the cut, so the run has to notice for itself that the bytes
      // have run out.
      for (size_t i = 0; i < n; ++i) a.CollisionU8(cut.bytes[i]);
      // The result does not matter here. The helper itself checks that nothing was raised and that
      // the arena is empty.
      Point(a.Build(), {0, 0, 0});
    }
  }
}

TEST_F(CollideTest, OnlyTheEndGivesNoHit) {
  ShapeAssembler a = Shape({});
  ExpectResult(Point(a.CollideEnd().Build(), {0, 0, 0}), {0, 0, {}});
}

// Runs that must stop early report the best hit found before they stopped:
// a hit of depth 5, then the case, then a hit of depth 50 the run must not
// reach.
struct StopCase {
  const char* name;
  std::function<void(ShapeAssembler&)> middle;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class Stops : public CollideTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(Stops, ReportTheBestHitSoFar) {
  // Slot 2 is far away, so a sphere of radius 10 there is a sure miss, which the skips need in
  // order to be taken. The point lies in the plane of slots 0, 4 and 6, where a face has depth 0
  // and misses.
  ShapeAssembler a = Shape({{0, 0, 0}, {0, 0, 1000}, {0, 100, 0}, {100, 0, 0}});
  a.CollideSphere(100, 0);
  GetParam().middle(a);
  // If the run went on, this larger sphere would win with 150 - 95 = 55 and give the failure away.
  a.CollideSphere(150, 0).CollideEnd();
  ExpectResult(Point(a.Build(), {95, 0, 0}), {1, 5, kPlusX});
}

// Slot 8 is the first one beyond the four vertices, whose slots are 0 to 7. The cases show that a
// bad operand or a jump that leads nowhere ends the run quietly, without a raise.
INSTANTIATE_TEST_SUITE_P(
    Cases, Stops,
    ::testing::Values(
        StopCase{"UndefinedOpcode", [](ShapeAssembler& a) { a.CollisionOp(200); }},
        StopCase{"ExpressionOperatorOutOfRange",
                 [](ShapeAssembler& a) {
                   a.CollisionOp(54).CollisionI16(16).CollisionI16(0).CollisionI16(0).CollisionI16(0);
                 }},
        StopCase{"VertexOutOfRange", [](ShapeAssembler& a) { a.CollideSphere(10, 8); }},
        // A face that misses before any group has nowhere to go.
        StopCase{"StrayFaceBeforeAnyGroup", [](ShapeAssembler& a) { a.CollideTriangle(0, 4, 6); }},
        StopCase{"StrayRequireBeforeAnyGroup", [](ShapeAssembler& a) { a.CollideSphere(10, 2).CollideRequire(); }},
        // After a finished group, a face that misses must not jump back to
        // the old group end.
        StopCase{"StrayFaceAfterAGroup",
                 [](ShapeAssembler& a) {
                   // The empty group opens and closes properly, so an interpreter that kept its
                   // end would have somewhere to jump when the face misses, and would then go on
                   // to the last sphere.
                   a.CollideGroup("g").CollisionLabel("g").CollideGroupEnd().CollideSphere(10, 2);
                   a.CollideTriangle(0, 4, 6);
                 }},
        // Skips backward to itself for ever: the budget ends it.
        StopCase{"SelfSkip",
                 [](ShapeAssembler& a) {
                   // The offset leads back to the skip itself and nothing in between changes the
                   // miss, so only the command budget can end this loop.
                   a.CollideSphere(10, 2).CollisionLabel("loop").CollisionOp(149).CollisionOffsetTo("loop");
                 }},
        StopCase{"GroupEndingBeforeItself",
                 [](ShapeAssembler& a) { a.CollisionLabel("back").CollideGroup("back").CollideTriangle(0, 4, 6); }},
        StopCase{"SkipPastTheEnd",
                 [](ShapeAssembler& a) { a.CollideSphere(10, 2).CollisionOp(149).CollisionI16(2000); }},
        StopCase{"SkipBeforeTheStart",
                 [](ShapeAssembler& a) { a.CollideSphere(10, 2).CollisionOp(149).CollisionI16(-2000); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Shape 1: a sphere of radius 100 at its origin.
Bytes ChildSphere(uint32_t radius = 100) { return Shape({{0, 0, 0}}).CollideSphere(radius, 0).CollideEnd().Build(); }

// The parent's vertex moves the child to x = 300. At x = 350 the point is 50 from the centre of a
// sphere of radius 100; at x = 50 it is 250 away, although it is close to the parent's origin.
TEST_F(CollideTest, SubModelsStandAtTheirVertex) {
  shapes.Put(1, ChildSphere());
  ShapeAssembler a = Shape({{300, 0, 0}});
  a.CollideSubModel(1, 0, "next", 0).CollisionLabel("next").CollideEnd();
  const Bytes shape = a.Build();
  ExpectResult(Point(shape, {350, 0, 0}), {1, 50, kPlusX});
  ExpectResult(Point(shape, {50, 0, 0}), {0, 0, {}});
}

TEST_F(CollideTest, AMissingSubModelIsNoHitAndTheRunGoesOnAfterItsSkip) {
  // Nothing is stored under index 7, so the lookup fails. The run continues at the label and the
  // sphere there gives 100 - 40 = 60.
  ShapeAssembler a = Shape({{0, 0, 0}});
  // Words between the vertex and the skip target are not instructions.
  a.CollideSubModel(7, 0, "next", 0, {0xC8C8, 0xC8C8}).CollisionLabel("next");
  a.CollideSphere(100, 0).CollideEnd();
  ExpectResult(Point(a.Build(), {0, 0, 40}), {1, 60, kPlusZ});
}

TEST_F(CollideTest, ASubModelTurnedByTheLocalOrientation) {
  shapes.Put(1, Shape({{100, 0, 0}}).CollideSphere(10, 0).CollideEnd().Build());
  ShapeAssembler a = Shape({{0, 0, 0}});
  // Local orientation := the object's, turned half a turn about y; code 6
  // hands it to the sub-model.
  a.CollisionOp(48).CollisionU8(0).CollisionU8(1).CollisionI16(static_cast<int16_t>(ShapeAssembler::Const(0x8000)));
  a.CollisionU8(0 << 2 | 1);
  a.CollideSubModel(1, 6, "next", 0).CollisionLabel("next").CollideEnd();
  const Bytes shape = a.Build();
  // Half a turn takes the child's vertex from x = 100 to x = -100. The normal +x is the fixed one
  // for a point at the centre, so it says nothing about the turn.
  ExpectResult(Point(shape, {-100, 0, 0}), {1, 10, kPlusX});
  ExpectResult(Point(shape, {100, 0, 0}), {0, 0, {}});
}

TEST_F(CollideTest, NestedSubModelsSeeVariableZeroRaisedByTheirDepth) {
  // Each level asks its value source for channel variable 0 + 0.
  auto level = [](int16_t child) {
    ShapeAssembler a = Shape({{0, 0, 0}});
    a.CollisionOp(54).CollisionI16(10).CollisionI16(5).CollisionI16(static_cast<int16_t>(ShapeAssembler::Var(0)));
    a.CollisionI16(static_cast<int16_t>(ShapeAssembler::Const(0)));
    // A negative child marks the innermost level, which holds only the expression.
    if (child >= 0) a.CollideSubModel(child, 0, "next", 0).CollisionLabel("next");
    return a.CollideEnd().Build();
  };
  shapes.Put(1, level(2));
  shapes.Put(2, level(-1));
  first.variables[0] = 40;
  Point(level(1), {0, 0, 0});
  // Each level runs its expression before it enters its child, so the requests come in order of
  // depth. The base value is 40 and each nesting adds one.
  EXPECT_EQ(source.asked, (std::vector<uint32_t>{40, 41, 42}));
}

TEST_F(CollideTest, RecursionStopsAtTheNestingLimit) {
  // Shape 0 holds itself, then a sphere: the deepest level counts as no hit
  // and every level's sphere still runs.
  ShapeAssembler a = Shape({{0, 0, 0}});
  // The helper stores this shape as entry 0, the very entry it names as its sub-model, so it would
  // descend without end if the nesting had no limit.
  a.CollideSubModel(0, 0, "next", 0).CollisionLabel("next").CollideSphere(100, 0).CollideEnd();
  ExpectResult(Point(a.Build(), {0, 0, 40}), {1, 60, kPlusZ});
}

TEST_F(CollideTest, AFullArenaRaisesAndTheRunsReleaseTheirSlots) {
  ShapeAssembler big = Shape({{0, 0, 0}});
  // The parent fits and the child does not, so the raise happens while the parent's run still
  // holds its slots. Both must be gone afterwards.
  big.vertexSlots = 60000;
  shapes.Put(1, big.CollideSphere(100, 0).CollideEnd().Build());
  ShapeAssembler a = Shape({{0, 0, 0}});
  a.CollideSubModel(1, 0, "next", 0).CollisionLabel("next").CollideEnd();
  shapes.Put(0, a.Build());
  // Built by hand because the fixture's helper expects a status of 0.
  CollisionQuery q{};
  q.context = &first;
  q.model = static_cast<const uint8_t*>(shapes.GetEntry(0));
  q.strategy = &ModelCollide_PointStrategy;
  CollisionResult r{};
  EXPECT_STATUS(Catch_Try([&] { ModelCollide_Query(r, q); }), kModelScratchFull);
  EXPECT_EQ(ModelScratchUsed, 0u);
}

// Rays run along +z from the origin of ray space.
struct RayCase {
  // For a ray the depth is the length left over after the point of entry, so a nearer obstacle
  // gives a greater depth and wins under the same rule as elsewhere.
  const char* name;
  char primitive;
  int32_t size[3];
  IntVector model;  // the model in ray space
  int32_t length;
  Expect expect;
};
void PrintTo(const RayCase& c, std::ostream* out) { *out << c.name; }

class Rays : public CollideTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(Rays, ReportWhatIsLeftOfTheRay) {
  const RayCase& k = GetParam();
  // The corners in slots 2, 4, 6 and 8 form a square around the ray, which crosses it at x = 0, y
  // = 0.
  ShapeAssembler a = Shape({{0, 0, 0}, {-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}, {5, 50, 0}});
  if (k.primitive == 's') a.CollideSphere(k.size[0], 0);
  if (k.primitive == 'c') a.CollideCylinder(k.size[0], k.size[1], 0);
  if (k.primitive == 'b') a.CollideBox(k.size[0], k.size[1], k.size[2], 0);
  if (k.primitive == 'q') a.CollideGroup("end").CollideQuad(2, 4, 6, 8).CollisionLabel("end").CollideGroupEnd();
  // x = 0, 5, 5: the ray does not pass strictly between the corners.
  if (k.primitive == 'e') a.CollideGroup("end").CollideTriangle(0, 10, 6).CollisionLabel("end").CollideGroupEnd();
  // The corners lie on both sides of the ray in x and in y, so the triangle counts: 1000 - 301 =
  // 699.
  if (k.primitive == 't') a.CollideGroup("end").CollideTriangle(2, 6, 8).CollisionLabel("end").CollideGroupEnd();
  a.CollideEnd();
  const CollisionResult r = Ray(a.Build(), k.model, k.length, IdentityMatrix);
  // The normal of a ray hit is not compared, so the table leaves it empty.
  ASSERT_EQ(r.hit, k.expect.hit);
  if (r.hit) {
    EXPECT_EQ(r.depth, k.expect.depth);
  }
}

// The sphere at 500 is entered at 400, which leaves 600 of 1000. Passing 60 off the centre, the
// half chord is 80, so entry is at 420 and 580 is left. A ray that starts inside enters at 0 and
// keeps its whole length. One that ends exactly on the surface has nothing left, which is no hit.
// Cylinders are not hit by rays, even when the ray passes through them.
INSTANTIATE_TEST_SUITE_P(Cases, Rays,
                         ::testing::Values(RayCase{"SphereAhead", 's', {100}, {0, 0, 500}, 1000, {1, 600, {}}},
                                           RayCase{"SphereOffAxis", 's', {100}, {60, 0, 500}, 1000, {1, 580, {}}},
                                           // Ends exactly at the near surface: depth 0, not kept.
                                           RayCase{"EndsAtTheSphere", 's', {100}, {0, 0, 500}, 400, {0, 0, {}}},
                                           RayCase{"StartsInsideTheSphere", 's', {100}, {0, 0, 50}, 300, {1, 300, {}}},
                                           RayCase{"SphereBehind", 's', {100}, {0, 0, -150}, 1000, {0, 0, {}}},
                                           RayCase{"SphereBeside", 's', {100}, {101, 0, 500}, 1000, {0, 0, {}}},
                                           RayCase{"CylinderNever", 'c', {100, 1000}, {0, -500, 500}, 1000, {0, 0, {}}},
                                           RayCase{"BoxAhead", 'b', {50, 50, 50}, {0, 0, 500}, 1000, {1, 550, {}}},
                                           // The entry distance along the ray, not from the box centre.
                                           RayCase{"BoxOffAxis", 'b', {50, 50, 50}, {30, -20, 500}, 1000, {1, 550, {}}},
                                           RayCase{
                                               "StartsInsideTheBox", 'b', {50, 50, 50}, {0, 0, 20}, 300, {1, 300, {}}},
                                           RayCase{"BoxBeside", 'b', {50, 50, 50}, {60, 0, 500}, 1000, {0, 0, {}}},
                                           RayCase{"BoxBeyondTheEnd", 'b', {50, 50, 50}, {0, 0, 500}, 440, {0, 0, {}}},
                                           RayCase{"Quad", 'q', {}, {0, 0, 300}, 1000, {1, 700, {}}},
                                           RayCase{"QuadBeyondTheEnd", 'q', {}, {0, 0, 300}, 300, {0, 0, {}}},
                                           RayCase{"TriangleThroughItsEdge", 'e', {}, {0, 0, 300}, 1000, {0, 0, {}}},
                                           RayCase{"Triangle", 't', {}, {0, 0, 301}, 1000, {1, 699, {}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollideTest, RayBoxSlabsRunOnTheBoxAxes) {
  // The ray runs along world +x: its forward row is +x, and the model's
  // vertices are in ray space through the context's matrix.
  Matrix ray{0, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
  // With the same matrix for model and ray, a box turned with the model would show its z size
  // along the ray, while a box on world axes shows its x size.
  first.object.matrix = ray;
  // Half sizes on world axes: 50 along the ray, 200 across it.
  const Bytes shape = Shape({{0, 0, 0}}).CollideBox(50, 50, 200, 0).CollideEnd().Build();
  const CollisionResult r = Ray(shape, {0, 0, 500}, 1000, ray);
  ASSERT_EQ(r.hit, 1u);
  // Entry is at 500 - 50 = 450. With the size of 200 along the ray it would be at 300 and the
  // depth 700.
  EXPECT_EQ(r.depth, 550);
}

TEST_F(CollideTest, RaySubModelsLieFurtherAlongByTheirVertex) {
  shapes.Put(1, ChildSphere(50));
  ShapeAssembler a = Shape({{0, 0, 200}});
  a.CollideSubModel(1, 0, "next", 0).CollisionLabel("next").CollideEnd();
  // The child's centre is at z = 300 + 200 in ray space: entry at 450.
  const CollisionResult r = Ray(a.Build(), {0, 0, 300}, 1000, IdentityMatrix);
  ASSERT_EQ(r.hit, 1u);
  EXPECT_EQ(r.depth, 550);
}

// Object against object: the normal points from the second object toward
// the first.
struct PairCase {
  // The two programs only add tests to a shape; the test body supplies the vertices and the end
  // command.
  const char* name;
  std::function<void(ShapeAssembler&)> a, b;
  IntVector bAt;
  Expect expect;
};
void PrintTo(const PairCase& c, std::ostream* out) { *out << c.name; }

class Pairs : public CollideTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(Pairs, GiveTheContactFromTheSecondTowardTheFirst) {
  const PairCase& k = GetParam();
  ShapeAssembler a = Shape({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}});
  ShapeAssembler b = Shape({{0, 0, 0}});
  k.a(a);
  k.b(b);
  // Away from the world's origin, so a run that used a position instead of the difference between
  // the two would fail.
  const IntVector at{1000, 2000, 3000};
  const IntVector bt{at.x + k.bAt.x, at.y + k.bAt.y, at.z + k.bAt.z};
  ExpectResult(Pair(a.CollideEnd().Build(), b.CollideEnd().Build(), at, bt), k.expect);
}

// Spheres, boxes and the cylinder with a sphere give their true overlap: 100 + 100 - 150 = 50, 50
// + 20 - 60 = 10 and 50 + 30 - 70 = 10. A box with a cylinder gives the fixed depth 1 in either
// order, although the overlaps are 5 and 10. Shapes that only touch, such as radii 50 and 40 at
// distance 90, do not hit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pairs,
    ::testing::Values(PairCase{"Spheres",
                               [](ShapeAssembler& a) { a.CollideSphere(100, 0); },
                               [](ShapeAssembler& b) { b.CollideSphere(100, 0); },
                               {150, 0, 0},
                               {1, 50, kMinusX}},
                      PairCase{"SpheresApart",
                               [](ShapeAssembler& a) { a.CollideSphere(100, 0); },
                               [](ShapeAssembler& b) { b.CollideSphere(100, 0); },
                               {200, 0, 0},
                               {0, 0, {}}},
                      PairCase{"BoxAgainstSphere",
                               [](ShapeAssembler& a) { a.CollideBox(50, 50, 50, 0); },
                               [](ShapeAssembler& b) { b.CollideSphere(30, 0); },
                               {70, 0, 0},
                               {1, 10, kMinusX}},
                      PairCase{"BoxAgainstBox",
                               [](ShapeAssembler& a) { a.CollideBox(50, 50, 50, 0); },
                               [](ShapeAssembler& b) { b.CollideBox(20, 20, 20, 0); },
                               {0, 60, 0},
                               {1, 10, kMinusY}},
                      PairCase{"BoxAgainstCylinder",
                               [](ShapeAssembler& a) { a.CollideBox(50, 50, 50, 0); },
                               [](ShapeAssembler& b) { b.CollideCylinder(40, 100, 0); },
                               {0, 0, -85},
                               {1, 1, kPlusZ}},
                      PairCase{"CylinderAgainstSphere",
                               [](ShapeAssembler& a) { a.CollideCylinder(50, 100, 0); },
                               [](ShapeAssembler& b) { b.CollideSphere(30, 0); },
                               {70, 50, 0},
                               {1, 10, kMinusX}},
                      PairCase{"CylinderAgainstBox",
                               [](ShapeAssembler& a) { a.CollideCylinder(50, 100, 0); },
                               [](ShapeAssembler& b) { b.CollideBox(40, 40, 40, 0); },
                               {80, 0, 0},
                               {1, 1, kMinusX}},
                      PairCase{"CylinderAgainstCylinder",
                               [](ShapeAssembler& a) { a.CollideCylinder(50, 100, 0); },
                               [](ShapeAssembler& b) { b.CollideCylinder(40, 100, 0); },
                               {90, 0, 0},
                               {0, 0, {}}},
                      // The first model's faces always touch, with depth 1.
                      PairCase{"GroupOfTheFirst",
                               [](ShapeAssembler& a) {
                                 a.CollideGroup("end").CollideTriangle(0, 2, 4).CollisionLabel("end").CollideGroupEnd();
                               },
                               [](ShapeAssembler& b) { b.CollideSphere(30, 0); },
                               {0, 0, 200},
                               {1, 1, kMinusZ}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The pair as its run takes it with no reach measured: every program runs.
CollisionResult RunEveryProgram(ModelContext& first, ModelContext& second, const uint8_t* a, const uint8_t* b,
                                ModelRun* run, const CollisionReach* reach) {
  // Builds the pair's query by hand and enters the interpreter directly, so the caller chooses the
  // reach: null runs every program, and a measured one may spare some.
  CollisionQuery q{};
  q.context = &first;
  q.secondContext = &second;
  q.model = a;
  q.secondModel = b;
  // The second object's place as seen from the first.
  q.position = {second.object.position.x - first.object.position.x, second.object.position.y - first.object.position.y,
                second.object.position.z - first.object.position.z};
  q.strategy = &ModelCollide_ModelStrategy;
  // The run record belongs to the caller, who can read from it afterwards how much budget was
  // used.
  q.run = run;
  q.secondReach = reach;
  // The test compares depth and normal on a miss too, so this start must match the one it gives to
  // the pair query.
  CollisionResult r{0, {0, 0, 0}, -1};
  EXPECT_STATUS(Catch_Try([&] { ModelCollide_Interpret(r, q); }), 0);
  return r;
}

struct ReachCase {
  const char* name;
  std::function<void(ShapeAssembler&)> program;
};
void PrintTo(const ReachCase& c, std::ostream* out) { *out << c.name; }

// Vertices 0, 2 and 4 of the shapes below; 6 and 8 are made from them.
ShapeAssembler ReachShape(const ReachCase& k) {
  ShapeAssembler a = Shape({{0, 0, 0}, {60, 20, 0}, {-10, 50, 40}});
  // Three vertices need six slots. The others leave room for a vertex that a program makes itself.
  a.vertexSlots = 10;
  k.program(a);
  return a;
}

// The shapes stand on and off the model's origin, in plain and mirrored slots, and some use a hit
// only as a condition for the next test. A reach that left any of them partly uncovered would
// spare a run that should have hit.
const ReachCase kReachCases[] = {
    {"Sphere", [](ShapeAssembler& a) { a.CollideSphere(50, 0); }},
    {"OffCentreSphere", [](ShapeAssembler& a) { a.CollideSphere(40, 2); }},
    {"MirroredSphere", [](ShapeAssembler& a) { a.CollideSphere(30, 3); }},
    {"Cylinder", [](ShapeAssembler& a) { a.CollideCylinder(30, 80, 4); }},
    {"Box", [](ShapeAssembler& a) { a.CollideBox(40, 20, 60, 2); }},
    {"SkipOnMiss",
     [](ShapeAssembler& a) {
       // The sphere is only a guard. What can be hit is the box at another vertex, which reaches
       // to the other side.
       a.CollideSphere(90, 0).CollideSkipOnMiss("end").CollideBox(30, 30, 30, 4).CollisionLabel("end");
     }},
    {"Require", [](ShapeAssembler& a) { a.CollideSphere(70, 2).CollideRequire().CollideCylinder(20, 40, 0); }},
    // Reflected through the origin (opcode 46 places its odd slot).
    {"Reflected", [](ShapeAssembler& a) { a.CollisionOp(46).CollisionI16(6).CollisionI16(2).CollideSphere(35, 7); }},
};

class Reaches : public CollideTest, public ::testing::WithParamInterface<std::tuple<ReachCase, ReachCase>> {};

// The runs a reach spares leave the result, the view and the budget as the
// runs would have, near and far, turned or not.
TEST_P(Reaches, SpareOnlyRunsThatMiss) {
  const auto& [ka, kb] = GetParam();
  shapes.Put(0, ReachShape(ka).CollideEnd().Build());
  shapes.Put(1, ReachShape(kb).CollideEnd().Build());
  const auto* a = static_cast<const uint8_t*>(shapes.GetEntry(0));
  const auto* b = static_cast<const uint8_t*>(shapes.GetEntry(1));
  Matrix turned = IdentityMatrix;
  // Two turns about different axes leave the boxes oblique, so a reach measured on unturned axes
  // would not fit.
  turned.RotateY(2000);
  turned.RotateX(700);
  // The cast only adds const, because both pointers in the list need the same type.
  for (const Matrix* m : {&IdentityMatrix, const_cast<const Matrix*>(&turned)}) {
    first.object.matrix = *m;
    for (int d = 0; d < 48; ++d) {
      second.object.matrix = d % 2 ? turned : IdentityMatrix;
      // Goes from 20, where the shapes overlap, to 20 + 9 * 47 = 443, where they are well apart,
      // so both hits and spared runs occur.
      const int32_t far = 20 + 9 * d;
      // Each run leaves both contexts' positions at the origin.
      const auto place = [&] {
        const IntVector at{1000, 2000, 3000};
        first.object.position = at;
        // The remainders of d vary side, height and depth independently. For d = 5 the distance is
        // 65 and the offset (-65, 21, 65).
        second.object.position = {at.x + far * (d % 3 == 0 ? 1 : -1), at.y + (d % 4) * far / 3, at.z + far * (d % 2)};
      };
      // Has to be repeated before each of the three runs, since the one before has moved both
      // contexts.
      place();
      CollisionReach reach;
      // Measured after the second object's matrix is set, because the reach holds for that
      // orientation; its position is not needed. A failure here would mean that one of the
      // programs cannot be measured and the comparison proves nothing.
      ASSERT_TRUE(ModelCollide_MeasureReach(b, second.object.matrix, reach));
      // Two equal budgets, one for each way, to be compared at the end.
      ModelRun all{kModelCommandBudget, 0, false}, some{kModelCommandBudget, 0, false};
      const CollisionResult expected = RunEveryProgram(first, second, a, b, &all, nullptr);
      // Taken before the next run overwrites the view record.
      const Placement view = CurrentViewState.objectView;
      place();
      const CollisionResult got = RunEveryProgram(first, second, a, b, &some, &reach);
      // A spared program must still be charged, or the budget would run out at a different command
      // depending on the distance.
      EXPECT_EQ(some.budget, all.budget);
      place();
      CollisionResult pair{0, {0, 0, 0}, -1};
      // The public entry decides about the reach by itself and has to agree with both direct runs.
      EXPECT_STATUS(Catch_Try([&] { ModelCollide_QueryPair(pair, {&first, &second, a, b}); }), 0);
      for (const CollisionResult& r : {got, pair}) {
        ASSERT_EQ(r.hit, expected.hit) << far;
        EXPECT_EQ(r.depth, expected.depth);
        // Compared byte by byte: sparing a run must not alter even the last bit or the sign of a
        // zero.
        EXPECT_EQ(std::memcmp(&r.normal, &expected.normal, sizeof r.normal), 0);
      }
      // The view record now holds what the pair query left behind, and later code may read it.
      EXPECT_EQ(std::memcmp(&CurrentViewState.objectView, &view, sizeof view), 0);
      EXPECT_EQ(ModelScratchUsed, 0u);
    }
  }
}

// Pairs each of the eight programs with each of them, in both roles, which makes 64 cases.
INSTANTIATE_TEST_SUITE_P(Cases, Reaches,
                         ::testing::Combine(::testing::ValuesIn(kReachCases), ::testing::ValuesIn(kReachCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Programs whose reach a reading cannot tell run in full.
TEST_F(CollideTest, AReachIsMeasuredOnlyWhereTheProgramShowsIt) {
  // Measuring reads the program without running it, so it must refuse whatever depends on the run:
  // faces, another shape, a skip that goes backward, or a vertex that may not have been placed. A
  // refusal costs only time, whereas a reach that is too small would lose hits.
  const struct {
    const char* name;
    std::function<void(ShapeAssembler&)> program;
    bool measured;
  } cases[] = {
      {"Spheres", [](ShapeAssembler& a) { a.CollideSphere(50, 0).CollideSphere(20, 2); }, true},
      {"Faces",
       [](ShapeAssembler& a) { a.CollideGroup("e").CollideTriangle(0, 2, 4).CollisionLabel("e").CollideGroupEnd(); },
       false},
      {"SubModel", [](ShapeAssembler& a) { a.CollideSubModel(1, 0, "n", 0).CollisionLabel("n"); }, false},
      {"BackwardSkip", [](ShapeAssembler& a) { a.CollisionLabel("b").CollideSphere(50, 0).CollideSkipOnMiss("b"); },
       false},
      // A vertex placed after a branch may be missing when a test reaches it.
      {"PlacedAfterABranch",
       [](ShapeAssembler& a) {
         // When the first sphere misses, the skip jumps over the command that places the vertex.
         a.CollideSphere(50, 0).CollideSkipOnMiss("s").CollisionOp(7).CollisionI16(0).CollisionLabel("s");
       },
       false},
      {"UnplacedVertex", [](ShapeAssembler& a) { a.CollideSphere(50, 8); }, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ShapeAssembler a = Shape({{0, 0, 0}, {60, 20, 0}, {-10, 50, 40}});
    // Makes slot 8 a valid slot that no command has filled, so that case is refused for the
    // missing placement and not for a bad index.
    a.vertexSlots = 10;
    k.program(a);
    shapes.Put(0, a.CollideEnd().Build());
    CollisionReach reach;
    EXPECT_EQ(ModelCollide_MeasureReach(static_cast<const uint8_t*>(shapes.GetEntry(0)), IdentityMatrix, reach),
              k.measured);
  }
}

}  // namespace
