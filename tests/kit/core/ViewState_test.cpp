/*
 * Checks the view record and the functions that fill and read it: where an object lands in camera
 * space, the fog scale, wrapped coordinates, the lighting of normals and the projection to the
 * screen. Those functions work on the global CurrentViewState, so the fixture gives a test a fresh
 * record and afterwards puts back the old one and the light direction. Order matters inside a
 * test: the object setters derive the object-to-view placement from the camera held at that
 * moment, and the light setter derives its colours from the ambient held at that moment. The
 * winding and direction tests take nothing but points and so need no fixture.
 */
#include "kit/core/ViewState.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// The count stays at 0 unless a test is about it, because the object setter decides from the count
// whether to rebuild the view matrix.
Matrix Rows(FloatVector r0, FloatVector r1, FloatVector r2, uint32_t count = 0) { return Matrix{count, {r0, r1, r2}}; }

// Camera rows for a camera turned a quarter about y: its right axis is -z.
const Matrix kQuarterYaw = Rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0});

// These helpers return std::array because it compares as a whole and a failed check prints its
// elements. The byte versions widen to int so that the type matches std::array{0, 255, 40} and the
// values print as numbers, not characters.
std::array<int32_t, 3> Values(const IntVector& v) { return {v.x, v.y, v.z}; }
std::array<int, 3> Bytes3(const uint8_t* b) { return {b[0], b[1], b[2]}; }
std::array<int, 4> Bytes4(const uint8_t* b) { return {b[0], b[1], b[2], b[3]}; }

// Isolates the tests from one another: the functions read and write one global record, so a camera
// or wrap shift left by one test would change the next.
class ViewStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = CurrentViewState;
    savedDirection_ = ViewLightDirection;
    CurrentViewState = ViewState{};
    // The matrices are set by hand after the blank record, so a test that sets only positions
    // still works with unturned axes.
    CurrentViewState.camera.matrix = IdentityMatrix;
    CurrentViewState.object.matrix = IdentityMatrix;
    CurrentViewState.objectView.matrix = IdentityMatrix;
  }
  void TearDown() override {
    CurrentViewState = saved_;
    ViewLightDirection = savedDirection_;
  }
  // Refers to the global itself and not to a copy, so what a test writes here is what the
  // functions read. Assigning a whole new record in SetUp leaves the reference valid.
  ViewState& view = CurrentViewState;

 private:
  ViewState saved_;
  FloatVector savedDirection_;
};

TEST_F(ViewStateTest, StartsWithIdentityMatricesAndNothingElse) {
  // The test fixture keeps the start-up record aside: look at that copy.
  TearDown();
  // The copy has to be taken between the two calls, while the saved record is back in place. It is
  // the start-up record only because each earlier test restored it in its own TearDown.
  const ViewState start = CurrentViewState;
  // Saves the record a second time and blanks it again, so the TearDown that the framework runs
  // later still puts the right one back.
  SetUp();
  for (const Matrix* m : {&start.camera.matrix, &start.object.matrix, &start.objectView.matrix}) {
    EXPECT_EQ(m->count, 0u);
    EXPECT_EQ(m->row[0].x, 1.0f);
    EXPECT_EQ(m->row[1].y, 1.0f);
    EXPECT_EQ(m->row[2].z, 1.0f);
  }
  EXPECT_EQ(start.fogScale, 0);
  EXPECT_EQ(start.wrapShift, 0);
}

TEST_F(ViewStateTest, FogRange) {
  struct Case {
    int32_t start, end, scale;
  };
  // The scale is 0x1000000 divided by the width of the band, cut to an integer: 10240 - 1024 =
  // 9216 gives 1820, and a width of 2000 gives 8388. An empty or reversed band gives 0x1000000,
  // the same as a width of 1. The last width, 4294967294, would be -2 in 32 signed bits and pass
  // for a reversed band; taken in full it gives 0.
  const Case cases[] = {
      {1024, 10240, 1820}, {500, 500, 0x1000000}, {600, 500, 0x1000000},
      {0, 1, 0x1000000},   {-1000, 1000, 8388},   {INT32_MIN + 1, INT32_MAX, 0},  // a band wider than 31 bits
  };
  for (const Case& c : cases) {
    View_SetFogRange(c.start, c.end);
    EXPECT_EQ(view.fogScale, c.scale) << c.start << ".." << c.end;
    EXPECT_EQ(view.fogStart, c.start);
    EXPECT_EQ(view.fogEnd, c.end);
  }
}

TEST_F(ViewStateTest, ObjectPlacementInAQuarterTurnedCamera) {
  view.camera = {{10, 20, 30}, kQuarterYaw};
  View_SetObjectPlacement({{13, 25, 37}, IdentityMatrix});
  EXPECT_EQ(Values(view.object.position), (std::array{13, 25, 37}));
  // The object is (3, 5, 7) away from the camera. Multiplied by the camera rows this gives x = -7,
  // y = 5 and z = 3.
  EXPECT_EQ(Values(view.objectView.position), (std::array{-7, 5, 3}));
  const Matrix& toView = view.objectView.matrix;
  // With an unturned object the rows are the world axes seen from the camera, which is the
  // transpose of the camera's own rows.
  const Matrix expected = Rows({0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(toView.row[i].x, expected.row[i].x) << i;
    EXPECT_EQ(toView.row[i].y, expected.row[i].y) << i;
    EXPECT_EQ(toView.row[i].z, expected.row[i].z) << i;
  }
  // The view matrix takes the count of the placement plus one, here 0 + 1.
  EXPECT_EQ(toView.count, 1u);
}

// A point of the object reaches the same view position whether it goes
// through the world or through the object-to-view transform.
TEST_F(ViewStateTest, ObjectToViewAgreesWithTheWorldRoute) {
  const PackedAngles cameras[] = {0, 0x0A40C8, 0x1F07E3, 0x3FF00F};
  const PackedAngles objects[] = {0, 0x100100, 0x2A8155, 0x0C0303};
  const IntVector points[] = {{100, 0, 0}, {0, 250, 0}, {30, -40, 500}};
  for (PackedAngles c : cameras) {
    for (PackedAngles o : objects) {
      Placement camera{{1000, -200, 3000}, IdentityMatrix};
      camera.matrix.SetPackedAngles(c);
      Placement object{{1500, 100, 2500}, IdentityMatrix};
      object.matrix.SetPackedAngles(o);
      view.camera = camera;
      View_SetObjectPlacement(object);
      for (const IntVector& p : points) {
        IntVector offset, world, direct, throughObject;
        // Rows hold an object's axes, so the transpose leads from object space out to the world,
        // while the plain product with the camera's rows leads from the world into view space.
        object.matrix.TransposeMulIntVector(offset, p);
        world = {object.position.x + offset.x, object.position.y + offset.y, object.position.z + offset.z};
        camera.matrix.MulXYZ(direct, world.x - camera.position.x, world.y - camera.position.y,
                             world.z - camera.position.z);
        view.objectView.matrix.TransposeMulIntVector(throughObject, p);
        throughObject = {throughObject.x + view.objectView.position.x, throughObject.y + view.objectView.position.y,
                         throughObject.z + view.objectView.position.z};
        // Each route rounds to integers at different steps, so the results may differ by a unit or
        // two without either being wrong.
        EXPECT_NEAR(throughObject.x, direct.x, 2) << std::hex << c << " " << o;
        EXPECT_NEAR(throughObject.y, direct.y, 2) << std::hex << c << " " << o;
        EXPECT_NEAR(throughObject.z, direct.z, 2) << std::hex << c << " " << o;
      }
    }
  }
}

TEST_F(ViewStateTest, PlacementCountDecidesTheRebuildOfTheViewMatrix) {
  view.camera = {{0, 0, 0}, kQuarterYaw};
  // Slightly skewed rows show whether the view matrix was rebuilt.
  const Matrix skewed = Rows({1, 0.05f, 0}, {0.05f, 1, 0}, {0, 0, 1});
  // A count of 99 becomes 100 and the product is kept as it is. From a count of 100 on, the view
  // matrix is rebuilt with square axes and its count starts again at 0.
  for (auto [count, viewCount] : {std::pair<uint32_t, uint32_t>{99, 100}, {100, 0}, {500, 0}}) {
    Matrix m = skewed;
    m.count = count;
    View_SetObjectPlacement({{0, 0, 0}, m});
    EXPECT_EQ(view.objectView.matrix.count, viewCount) << count;
    // Only the view matrix is rebuilt; the object's own matrix keeps the count it came with.
    EXPECT_EQ(view.object.matrix.count, count);
    const FloatVector& r0 = view.objectView.matrix.row[0];
    const FloatVector& r1 = view.objectView.matrix.row[1];
    // The skewed rows have the product 1 * 0.05 + 0.05 * 1 = 0.1. Turning them into the camera's
    // space does not change that, so a value near 0 can come only from a rebuild.
    const float dot = r0.x * r1.x + r0.y * r1.y + r0.z * r1.z;
    if (viewCount == 0)
      EXPECT_NEAR(dot, 0.0f, 1e-3f) << count;
    else
      EXPECT_NEAR(dot, 0.1f, 1e-6f) << count;
  }
}

TEST_F(ViewStateTest, CoordinateWrap) {
  struct Case {
    uint8_t shift;
    int32_t cameraX, objectX, viewX;
  };
  // A shift of 16 keeps the low 16 bits of the difference as a signed number: 65000 - 100 = 64900
  // becomes 64900 - 65536 = -636, the shorter way round. Exactly half way, 32768, comes out as
  // -32768. A shift of 0 leaves the 32-bit difference.
  const Case cases[] = {
      {16, 100, 65000, -636}, {0, 100, 65000, 64900},        {16, 65000, 100, 636},
      {16, 0, 32768, -32768}, {0, INT32_MIN, INT32_MAX, -1},  // the difference wraps in 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shift));
    view.wrapShift = c.shift;
    view.camera = {{c.cameraX, 0, 0}, IdentityMatrix};
    View_SetObjectPlacement({{c.objectX, 0, 0}, IdentityMatrix});
    EXPECT_EQ(view.objectView.position.x, c.viewX);
    // The position-only setter must wrap in the same way as the full placement, or an object would
    // jump when a caller changes from one to the other.
    View_SetObjectPosition(c.objectX, 0, 0);
    EXPECT_EQ(view.objectView.position.x, c.viewX);
  }
}

TEST_F(ViewStateTest, ObjectPositionUsesTheCameraTransposeAndKeepsCounts) {
  view.camera = {{10, 20, 30}, kQuarterYaw};
  view.camera.matrix.count = 12;
  // Rows other than identity, and three different counts, show what the call overwrites: the
  // object's rows become identity and the view rows the camera's transpose, while the counts 33
  // and 55 stay and the camera's 12 is not copied.
  view.object.matrix = Rows({0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 33);
  view.objectView.matrix.count = 55;
  View_SetObjectPosition(13, 25, 37);
  EXPECT_EQ(Values(view.object.position), (std::array{13, 25, 37}));
  EXPECT_EQ(Values(view.objectView.position), (std::array{-7, 5, 3}));
  const Matrix expectedObject = Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const Matrix expectedToView = Rows({0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(view.object.matrix.row[i].x, expectedObject.row[i].x);
    EXPECT_EQ(view.object.matrix.row[i].y, expectedObject.row[i].y);
    EXPECT_EQ(view.object.matrix.row[i].z, expectedObject.row[i].z);
    EXPECT_EQ(view.objectView.matrix.row[i].x, expectedToView.row[i].x);
    EXPECT_EQ(view.objectView.matrix.row[i].y, expectedToView.row[i].y);
    EXPECT_EQ(view.objectView.matrix.row[i].z, expectedToView.row[i].z);
  }
  EXPECT_EQ(view.object.matrix.count, 33u);
  EXPECT_EQ(view.objectView.matrix.count, 55u);
}

TEST_F(ViewStateTest, AmbientIsKeptUnclampedBesideItsClampedColour) {
  View_SetAmbient(-5, 300, 40);
  // The record keeps the signed values because the lighting of normals works from them; the limit
  // to 0..255 applies when the colour is read.
  EXPECT_EQ((std::array{view.ambient[0], view.ambient[1], view.ambient[2]}), (std::array{-5, 300, 40}));
  uint8_t colour[4] = {9, 9, 9, 9};
  View_GetAmbientColour(colour);
  EXPECT_EQ(Bytes3(colour), (std::array{0, 255, 40}));
}

TEST_F(ViewStateTest, LightDerivesHalfLitAndLitFromTheAmbientHeldThen) {
  view.halfLitColour[3] = 0xAA;
  view.litColour[3] = 0xBB;
  View_SetAmbient(-5, 300, 40);
  const uint8_t light[4] = {100, 51, 230, 7};
  View_SetLight({0, 1, 0}, light);
  uint8_t half[4], lit[4];
  View_GetHalfLitColour(half);
  View_GetLitColour(lit);
  // Half the light is added to the ambient after its limit to 0..255: red is 0 + 50, not -5 + 50,
  // green 255 + 25 stops at 255 and blue is 40 + 115 = 155.
  EXPECT_EQ(Bytes4(half), (std::array{50, 255, 155, 0xAA}));  // fourth bytes are left alone
  EXPECT_EQ(Bytes4(lit), (std::array{100, 255, 255, 0xBB}));
  EXPECT_EQ(Bytes4(view.lightColour), (std::array{100, 51, 230, 7}));
  EXPECT_EQ(ViewLightDirection.y, 1.0f);

  // A new ambient does not refresh them; the next light uses it.
  View_SetAmbient(10, 0, 0);
  View_GetLitColour(lit);
  EXPECT_EQ(Bytes3(lit), (std::array{100, 255, 255}));
  View_SetLight({0, 1, 0}, light);
  View_GetHalfLitColour(half);
  View_GetLitColour(lit);
  // The halves are cut to integers, so the green of 51 adds 25; red is 10 + 50.
  EXPECT_EQ(Bytes3(half), (std::array{60, 25, 115}));
  EXPECT_EQ(Bytes3(lit), (std::array{110, 51, 230}));
}

TEST_F(ViewStateTest, LightNormal) {
  struct Case {
    const char* name;
    std::array<int32_t, 3> ambient;
    std::array<uint8_t, 4> light;
    std::array<int16_t, 3> normal;
    std::array<int, 3> expected;
  };
  // Normals use 4096 for a length of one, so 2048 adds half the light: 10 + 100 = 110. Light from
  // behind adds nothing. When a channel passes 255, the three are scaled by 255 over the largest:
  // 355, 305, 255 become 255, 219, 183. In the last row the sum of ambient and light exceeds 32
  // bits and must still count as a large positive number.
  const Case cases[] = {
      {"facing the light", {10, 20, 30}, {200, 100, 50, 0}, {0, 4096, 0}, {210, 120, 80}},
      {"half way", {10, 20, 30}, {200, 100, 50, 0}, {0, 2048, 0}, {110, 70, 55}},
      {"facing away", {10, 20, 30}, {200, 100, 50, 0}, {0, -4096, 0}, {10, 20, 30}},
      {"square to the light", {10, 20, 30}, {200, 100, 50, 0}, {4096, 0, 0}, {10, 20, 30}},
      // Unclamped ambient: a negative red ends at 0, a green above 255
      // scales all three down by the same factor.
      {"ambient beyond the range", {-5, 300, 40}, {0, 0, 0, 0}, {0, -4096, 0}, {0, 255, 34}},
      {"brighter than white keeps its hue", {100, 50, 0}, {255, 255, 255, 0}, {0, 4096, 0}, {255, 219, 183}},
      {"huge ambient", {INT32_MAX, 0, 0}, {255, 255, 255, 0}, {0, 4096, 0}, {255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View_SetAmbient(c.ambient[0], c.ambient[1], c.ambient[2]);
    View_SetLight({0, 1, 0}, c.light.data());
    // No row expects 1, 2, 3, so a call that leaves the output unwritten fails.
    uint8_t out[3] = {1, 2, 3};
    View_LightNormal(out, c.normal[0], c.normal[1], c.normal[2]);
    EXPECT_EQ(Bytes3(out), c.expected);
  }
}

TEST_F(ViewStateTest, LightNormalTurnsTheNormalIntoTheWorld) {
  // The object's x axis points up in the world.
  view.object.matrix = Rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
  View_SetAmbient(0, 0, 0);
  const uint8_t light[4] = {255, 128, 64, 0};
  View_SetLight({0, 1, 0}, light);
  uint8_t out[3];
  // The object's x axis is world up, the direction of the light, so this normal gets the full
  // colour. The y axis lies along world -x, square to the light, and with no ambient gives black.
  View_LightNormal(out, 4096, 0, 0);
  EXPECT_EQ(Bytes3(out), (std::array{255, 128, 64}));
  View_LightNormal(out, 0, 4096, 0);
  EXPECT_EQ(Bytes3(out), (std::array{0, 0, 0}));
}

TEST(ViewScreenTests, WindingPositive) {
  struct Case {
    ScreenPoint p0, p1, p2;
    int32_t expected;
  };
  // The result is 1 when the cross product of p1 - p0 and p2 - p0 is above zero: 10 * 10 - 0 * 0 =
  // 100 in the first row. Zero, from points on one line or all equal, counts as not positive.
  const Case cases[] = {
      {{0, 0}, {10, 0}, {0, 10}, 1},
      {{0, 0}, {0, 10}, {10, 0}, 0},  // p1 and p2 swapped
      {{0, 0}, {5, 5}, {10, 10}, 0},  // collinear
      {{3, 3}, {3, 3}, {3, 3}, 0},
      // 65535 * 65535 does not fit 32 bits.
      {{-32768, -32768}, {32767, -32768}, {-32768, 32767}, 1},
      {{-32768, -32768}, {-32768, 32767}, {32767, -32768}, 0},
      {{32767, 32767}, {-32768, 32767}, {32767, -32768}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(View_WindingPositive(c.p0, c.p1, c.p2), c.expected)
        << c.p1.x << "," << c.p1.y << " " << c.p2.x << "," << c.p2.y;
}

TEST(ViewScreenTests, IsBetweenDirections) {
  struct Case {
    ScreenPoint p0, p1, p2, p3;
    int32_t expected;
  };
  // Asks whether p2, seen from p0, lies strictly between the directions to p1 and p3, which takes
  // two windings: p1 to p2 and p2 to p3. In the third row the first is 100 but the second is 10 *
  // 5 - 10 * 10 = -50.
  const Case cases[] = {
      {{0, 0}, {10, 0}, {10, 10}, {0, 10}, 1},
      {{0, 0}, {10, 0}, {10, -10}, {0, 10}, 0},  // the first test fails
      {{0, 0}, {10, 0}, {10, 10}, {10, 5}, 0},   // the second test fails
      {{0, 0}, {10, 0}, {10, 0}, {0, 10}, 0},    // on the first direction
      {{-32768, -32768}, {32767, -32768}, {32767, 32767}, {-32768, 32767}, 1},
      {{-32768, -32768}, {32767, -32768}, {-32768, 32767}, {32767, 32767}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(View_IsBetweenDirections(c.p0, c.p1, c.p2, c.p3), c.expected);
}

// The view of the projection cases: scales 100, a 640 x 480 screen.
TEST_F(ViewStateTest, ProjectsToTheScreenHalvingFarPoints) {
  view.projectionScaleX = view.projectionScaleY = 100;
  view.clipWidth = 640;
  view.clipHeight = 480;
  struct Case {
    int32_t centreX, centreY, vx, vy, depth;
    int16_t x, y;
    uint8_t code;
  };
  // Screen y runs down, so a positive vy lowers y. In the last row 100 * INT32_MAX / 64 is
  // 3355443198, which halved 19 times gives 6399; y is halved as a negative number and rounds down
  // to -3200. The code tells for each axis on which side the point lies, and both axes are
  // reported together.
  const Case cases[] = {
      {320, 240, 0, 0, 64, 320, 240, kClipInsideX | kClipInsideY},
      // 20000 and 100 from the origin: halved twice.
      {0, 0, 200000, -1000, 1000, 5000, 25, kClipRight | kClipInsideY},
      {0, 0, -200000, 1000, 1000, -5000, -25, kClipLeft | kClipAbove},
      // Truncated towards zero: 100 x 7 / 64 = 10.9, 100 x -7 / 64 = -10.9.
      {320, 240, 7, -7, 64, 330, 250, kClipInsideX | kClipInsideY},
      {320, 240, -7, 7, 64, 310, 230, kClipInsideX | kClipInsideY},
      // The screen's far edges lie outside it.
      {640, 480, 0, 0, 100, 640, 480, kClipRight | kClipBelow},
      {639, 479, 0, 0, 100, 639, 479, kClipInsideX | kClipInsideY},
      {-1, 0, 0, 0, 100, -1, 0, kClipLeft | kClipInsideY},
      // Beyond 32 bits before halving: the direction stays.
      {0, 0, INT32_MAX, INT32_MAX / 2, 64, 6399, -3200, kClipRight | kClipAbove},
  };
  for (const Case& c : cases) {
    view.centreX = c.centreX;
    view.centreY = c.centreY;
    ScreenPoint p{-7, -7};
    EXPECT_EQ(View_ProjectToScreen(p, c.vx, c.vy, c.depth), c.code) << c.vx << "," << c.vy;
    EXPECT_EQ(p.x, c.x) << c.vx << "," << c.vy;
    EXPECT_EQ(p.y, c.y) << c.vx << "," << c.vy;
  }
  // Nothing in front of the camera: not projected, the point untouched.
  ScreenPoint p{-7, -7};
  // Depths of zero and below must return before the division by depth, and the caller can tell
  // this from the code alone, since the point keeps its old value.
  EXPECT_EQ(View_ProjectToScreen(p, 10, 10, 0), kClipNotProjected);
  EXPECT_EQ(View_ProjectToScreen(p, 10, 10, -64), kClipNotProjected);
  EXPECT_EQ(p.x, -7);
  EXPECT_EQ(p.y, -7);
}

TEST_F(ViewStateTest, WrapsWorldDifferencesByTheViewShift) {
  view.wrapShift = 16;
  // The difference is -64000, and with a shift of 16 the shorter way round is -64000 + 65536 =
  // 1536. Small differences such as 200 pass unchanged.
  EXPECT_EQ(View_WrappedDifference(-32000, 32000), 1536);
  EXPECT_EQ(View_WrappedDifference(100, -100), 200);
  view.wrapShift = 0;
  EXPECT_EQ(View_WrappedDifference(-32000, 32000), -64000);
}

}  // namespace
