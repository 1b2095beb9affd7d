/*
 * Checks integer rounding, vector and matrix arithmetic, rotations and packed angles against
 * results worked out by hand. Expected matrices are written row by row with Rows and compared
 * through ExpectRowsNear, which ignores the matrix's count, so tests that care about the count
 * compare it on its own. That count runs through many of the tests: turns and compositions add to
 * it, and once it passes 100 the rows are rebuilt square and it returns to 0. A tolerance of 0
 * marks results that must be exact; larger ones leave room for rounding error.
 */
#include "kit/core/Math3D.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kTolerance = 1e-6f;

Matrix Rows(FloatVector r0, FloatVector r1, FloatVector r2, uint32_t count = 0) { return Matrix{count, {r0, r1, r2}}; }

void ExpectVectorNear(const FloatVector& actual, const FloatVector& expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The count is left out of the comparison, so a wrong count goes unnoticed unless the test checks
// it separately.
void ExpectRowsNear(const Matrix& actual, const Matrix& expected, float tolerance = kTolerance) {
  ExpectVectorNear(actual.row[0], expected.row[0], tolerance, "row 0");
  ExpectVectorNear(actual.row[1], expected.row[1], tolerance, "row 1");
  ExpectVectorNear(actual.row[2], expected.row[2], tolerance, "row 2");
}

float Dot(const FloatVector& a, const FloatVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Starting j at i + 1 visits the pairs 0.1, 0.2 and 1.2 once. Handedness is not covered: a
// mirrored frame with square unit rows passes too.
void ExpectOrthonormal(const Matrix& m, float tolerance) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(Dot(m.row[i], m.row[i]), 1.0f, tolerance) << "row " << i;
    for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(Dot(m.row[i], m.row[j]), 0.0f, tolerance) << i << "." << j;
  }
}

// The identity turned a quarter about its own y axis.
const Matrix kQuarterYaw = Rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0});

TEST(FloatConversion, RoundsToNearestWithTiesToEvenAndSaturates) {
  // Ties go to the even neighbour, so 1.5 and 2.5 both give 2. 0.49999997f is the float just below
  // a half; adding 0.5 in float and truncating would wrongly give 1.
  const std::pair<double, int32_t> cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {0.49999997f, 0},
      {2147483520.0f, 2147483520},  // the largest float below 2^31
      {2147483648.0f, INT32_MAX},
      {3e9, INT32_MAX},
      {-2147483648.0f, INT32_MIN},
      {-3e9, INT32_MIN},
      {std::numeric_limits<double>::infinity(), INT32_MAX},
      {-std::numeric_limits<double>::infinity(), INT32_MIN},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (auto [value, expected] : cases) EXPECT_EQ(Float_RoundToInt(value), expected) << value;
  // The short form wraps where the 32-bit form saturates: 40000 - 65536 = -25536.
  EXPECT_EQ(Float_RoundToShort(40000.0), -25536);
  // The tie goes to the even -32768, which still fits in 16 bits.
  EXPECT_EQ(Float_RoundToShort(-32768.5), -32768);
  EXPECT_EQ(Float_RoundToShort(65537.4), 1);
}

TEST(Math3D, ConstantsAndSetters) {
  float f = 0;
  EXPECT_EQ(Float_SetRatio(f, 4096, 4096), 1.0f);
  EXPECT_EQ(Float_SetRatio(f, -2048, 4096), -0.5f);
  // The second three axes are the negatives of the first three in the same order, so axis i + 3 is
  // the opposite of axis i.
  const FloatVector expected[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(UnitAxes[i].x, expected[i].x);
    EXPECT_EQ(UnitAxes[i].y, expected[i].y);
    EXPECT_EQ(UnitAxes[i].z, expected[i].z);
  }
  IntVector v;
  Vec3_Set(v, 1, -2, 3);
  IntVector w;
  Vector3_Copy(w, v);
  EXPECT_EQ(w.x, 1);
  EXPECT_EQ(w.y, -2);
  EXPECT_EQ(w.z, 3);
  // Starting from rows and a count that differ from the identity's proves that SetIdentity writes
  // both.
  Matrix m = kQuarterYaw;
  m.count = 42;
  m.SetIdentity();
  EXPECT_EQ(m.count, 0u);
  ExpectRowsNear(m, IdentityMatrix, 0);
}

TEST(Math3D, IntegerProductsRoundEachComponent) {
  IntVector out;
  // The plain product takes dots with the rows: row 0 is (0, 0, -1), so x becomes -3. The
  // transposed one below takes dots with the columns, where column 0 is (0, 0, 1) and x becomes 3.
  kQuarterYaw.MulIntVector(out, {1, 2, 3});
  EXPECT_EQ((std::array{out.x, out.y, out.z}), (std::array{-3, 2, 1}));
  kQuarterYaw.TransposeMulIntVector(out, {1, 2, 3});
  EXPECT_EQ((std::array{out.x, out.y, out.z}), (std::array{3, 2, -1}));

  const Matrix half = Rows({0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f});
  // The halves 0.5, 1.5 and 2.5 round to the even 0, 2 and 2, the same rule as Float_RoundToInt.
  half.MulXYZ(out, 1, 3, 5);
  EXPECT_EQ((std::array{out.x, out.y, out.z}), (std::array{0, 2, 2}));
  half.TransposeMulXYZ(out, -1, -3, -5);
  EXPECT_EQ((std::array{out.x, out.y, out.z}), (std::array{0, -2, -2}));

  // A product beyond 32 bits saturates.
  const Matrix huge = Rows({1e6f, 0, 0}, {-1e6f, 0, 0}, {0, 0, 1});
  // 1e6 times 1000000 is 1e12, far outside 32 bits in either direction.
  huge.MulXYZ(out, 1000000, 0, 0);
  EXPECT_EQ(out.x, INT32_MAX);
  EXPECT_EQ(out.y, INT32_MIN);
}

TEST(Math3D, ProductsMayWriteOverTheirInput) {
  IntVector v{1, 2, 3};
  // Output and input are one object here. Writing x = -3 before row 2 has read the old x would
  // make z -3 instead of 1.
  kQuarterYaw.MulIntVector(v, v);
  EXPECT_EQ((std::array{v.x, v.y, v.z}), (std::array{-3, 2, 1}));
  FloatVector f{1, 2, 3};
  kQuarterYaw.TransposeMulVector(f, f);
  ExpectVectorNear(f, {3, 2, -1}, 0, "transposed");
  f = {1, 2, 3};
  kQuarterYaw.MulVector(f, f);
  ExpectVectorNear(f, {-3, 2, 1}, 0, "plain");
  ShortVector s{1, 2, 3};
  kQuarterYaw.TransposeMulShortVector(s, s);
  EXPECT_EQ((std::array{s.x, s.y, s.z}), (std::array<int16_t, 3>{3, 2, -1}));
}

TEST(Math3D, ShortProductsKeepTheLow16Bits) {
  const Matrix doubling = Rows({2, 0, 0}, {0, 2, 0}, {0, 0, -2});
  ShortVector out;
  // Doubling 20000 gives 40000, which wraps to -25536, and -40000 wraps to 25536. The 100 meets
  // the -2 and stays in range.
  doubling.MulShortVector(out, {20000, -20000, 100});
  EXPECT_EQ((std::array{out.x, out.y, out.z}), (std::array<int16_t, 3>{-25536, 25536, -200}));
  // Both 16384 * 2 and -16384 * -2 are 32768, one past the largest short, and wrap to -32768.
  doubling.TransposeMulShortXYZ(out, 16384, 3, -16384);
  EXPECT_EQ((std::array{out.x, out.y, out.z}), (std::array<int16_t, 3>{-32768, 6, -32768}));
}

TEST(Math3D, RowAndColumnDots) {
  const Matrix m = Rows({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  // Powers of ten make the result spell out the elements it used, last one first: row 0 gives 1 +
  // 20 + 300 = 321 and column 0 gives 1 + 40 + 700 = 741.
  const FloatVector v{1, 10, 100};
  EXPECT_EQ(m.DotRow0(v), 321.0f);
  EXPECT_EQ(m.DotRow1(v), 654.0f);
  EXPECT_EQ(m.DotRow2(v), 987.0f);
  EXPECT_EQ(m.DotColumn0(v), 741.0f);
  EXPECT_EQ(m.DotColumn1(v), 852.0f);
  EXPECT_EQ(m.DotColumn2(v), 963.0f);
}

// The integer dots truncate towards zero where the vector products round,
// and saturate where the 32 bits run out.
TEST(Math3D, IntegerRowDotsTruncateTowardsZero) {
  struct Case {
    FloatVector row;
    int32_t x, y, z, expected;
  };
  // The 7.5 case tells truncation from rounding, which would give 8. Three times -32768 shows that
  // the sum is kept to more than 16 bits, and 65536 * 65536 = 2^32 saturates.
  const Case cases[] = {
      {{0.5f, 0.25f, -1}, 3, 4, 5, -2},  // -2.5
      {{0.5f, 0.25f, 1}, 3, 4, 5, 7},    // 7.5
      {{0.75f, 0, 0}, -3, 0, 0, -2},     // -2.25
      {{1, 1, 1}, -32768, -32768, -32768, -98304},
      {{65536.0f, 0, 0}, 65536, 0, 0, INT32_MAX},
      {{-65536.0f, 0, 0}, 65536, 0, 0, INT32_MIN},
  };
  for (const Case& c : cases) {
    // The row under test is put in each position in turn with zeros elsewhere, so a method that
    // reads the wrong row returns 0 or a stray value.
    for (int r = 0; r < 3; ++r) {
      Matrix m = Rows({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
      m.row[r] = c.row;
      const int32_t dots[3] = {m.DotRow0(c.x, c.y, c.z), m.DotRow1(c.x, c.y, c.z), m.DotRow2(c.x, c.y, c.z)};
      for (int k = 0; k < 3; ++k) EXPECT_EQ(dots[k], k == r ? c.expected : 0) << c.x << " row " << r;
    }
  }
}

TEST(Math3D, QuarterTurns) {
  struct Case {
    const char* name;
    // A pointer to the member function lets one loop drive the four turns, which share a
    // signature.
    void (Matrix::*rotate)(int32_t);
    Matrix expected;
  };
  const Case cases[] = {
      {"RotateX", &Matrix::RotateX, Rows({1, 0, 0}, {0, 0, 1}, {0, -1, 0})},
      {"RotateY", &Matrix::RotateY, Rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0})},
      {"RotateZ", &Matrix::RotateZ, Rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1})},
      // The world turn goes the other way round from the frame's own.
      {"RotateWorldY", &Matrix::RotateWorldY, Rows({0, 0, 1}, {0, 1, 0}, {-1, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix m = IdentityMatrix;
    (m.*c.rotate)(0x4000);
    ExpectRowsNear(m, c.expected);
    // One turn adds one to the count, whichever axis it is about.
    EXPECT_EQ(m.count, 1u);
  }
}

TEST(Math3D, RotationOfAnEighthTurn) {
  Matrix m = IdentityMatrix;
  m.RotateY(0x2000);
  // The cosine reads the mirrored quarter, one entry short of the sine's.
  const float s = 23170.0f / 32767.0f, c = 23161.0f / 32767.0f;
  // Sine and cosine differ by 9 / 32767, about 0.00027, which is far above the default tolerance,
  // so swapping them would fail.
  ExpectRowsNear(m, Rows({c, 0, -s}, {0, 1, 0}, {s, 0, c}));
}

TEST(Math3D, ReorthonormalisesOnceTheCountPasses100) {
  struct Case {
    uint32_t countBefore;
    uint32_t countAfter;
  };
  // The turn is counted first and the limit tested afterwards: 99 becomes 100 and the rows stay,
  // while 100 becomes 101 and triggers the rebuild.
  for (Case c : {Case{99, 100}, Case{100, 0}, Case{250, 0}}) {
    SCOPED_TRACE(c.countBefore);
    // Rows skewed by hand: only a rebuild makes them square.
    Matrix m = Rows({1, 0.1f, 0}, {0.1f, 1, 0.1f}, {0, 0, 1}, c.countBefore);
    // A turn by zero leaves the rows as they are, so a change in them can come only from the
    // rebuild. Left alone, rows 0 and 1 keep their dot product of 0.1 + 0.1 = 0.2.
    m.RotateWorldY(0);
    EXPECT_EQ(m.count, c.countAfter);
    if (c.countAfter == 0)
      ExpectOrthonormal(m, 1e-3f);
    else
      EXPECT_FLOAT_EQ(Dot(m.row[0], m.row[1]), 0.2f);
  }
}

TEST(Math3D, ReorthonormaliseKeepsTheForwardRow) {
  // Forward has length 2, so it must be scaled but not turned. The old right row is discarded: its
  // y goes from 0.1 to about -0.1, following from up and forward.
  Matrix m = Rows({1, 0.1f, 0}, {0.1f, 1, 0.1f}, {0, 0, 2}, 7);
  m.Reorthonormalise();
  EXPECT_EQ(m.count, 0u);
  ExpectOrthonormal(m, 1e-3f);
  ExpectVectorNear(m.row[2], {0, 0, 1}, kTolerance, "forward");
  // Up is turned within its old plane with forward, right follows.
  const float n = 1.0f / std::sqrt(1.01f);
  ExpectVectorNear(m.row[1], {0.1f * n, n, 0}, 1e-3f, "up");
  ExpectVectorNear(m.row[0], {n, -0.1f * n, 0}, 1e-3f, "right");
}

TEST(Math3D, SetPackedAnglesCountsItsThreeTurns) {
  // The limit is tested after each of the three turns. From 98 the count runs 99, 100, 101 and
  // back to 0; from 100 the first turn resets it and the other two leave 2.
  for (auto [before, after] : {std::pair<uint32_t, uint32_t>{0, 3}, {97, 100}, {98, 0}, {100, 2}}) {
    Matrix m = IdentityMatrix;
    m.count = before;
    m.SetPackedAngles(0);
    EXPECT_EQ(m.count, after) << before;
    ExpectRowsNear(m, IdentityMatrix);
  }
}

TEST(Math3D, ComposeTakesTheOtherMatrixIntoThisFrame) {
  const Matrix roll = Rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 5);
  Matrix out;
  kQuarterYaw.Compose(out, roll);
  // Rows of the argument pass through the transposed product of this frame: roll's row 1, (-1, 0,
  // 0), comes out as (0, 0, 1).
  ExpectRowsNear(out, Rows({0, 1, 0}, {0, 0, 1}, {1, 0, 0}), 0);
  // The count is roll's 5 plus one for the composition.
  EXPECT_EQ(out.count, 6u);

  // The other matrix may be the output.
  Matrix inPlace = roll;
  // The argument's rows must be read before they are overwritten, since both names refer to the
  // same matrix.
  kQuarterYaw.Compose(inPlace, inPlace);
  ExpectRowsNear(inPlace, out, 0);
  EXPECT_EQ(inPlace.count, 6u);

  // A frame composed with its own transpose is the identity.
  kQuarterYaw.ComposeTransposed(out, kQuarterYaw);
  ExpectRowsNear(out, IdentityMatrix, 0);
  EXPECT_EQ(out.count, 1u);

  Matrix tired = roll;
  // One more than 100 passes the limit, so composing rebuilds the rows just as a turn does.
  tired.count = 100;
  kQuarterYaw.Compose(out, tired);
  EXPECT_EQ(out.count, 0u);
}

TEST(Math3D, SetFromAxes) {
  struct Case {
    FloatVector forward, up;
    uint8_t keepUp;
    Matrix expected;
  };
  // With keepUp clear, up loses its part along forward: (0, 1, 0) - 0.6 * (0, 0.6, 0.8) = (0,
  // 0.64, -0.48), which scales to (0, 0.8, -0.6). With keepUp set, forward is squared against up
  // instead and becomes (0, 0, 1).
  const Case cases[] = {
      {{0, 0, 1}, {0, 1, 0}, 0, IdentityMatrix},
      {{1, 0, 0}, {0, 1, 0}, 0, Rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0})},
      // Forward tilted up: either up or forward is recomputed.
      {{0, 0.6f, 0.8f}, {0, 1, 0}, 1, Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1})},
      {{0, 0.6f, 0.8f}, {0, 1, 0}, 0, Rows({1, 0, 0}, {0, 0.8f, -0.6f}, {0, 0.6f, 0.8f})},
  };
  for (const Case& c : cases) {
    Matrix m = IdentityMatrix;
    // Axes set from scratch carry no accumulated error, so the old count must be dropped.
    m.count = 50;
    m.SetFromAxes(c.forward, c.up, c.keepUp);
    ExpectRowsNear(m, c.expected);
    EXPECT_EQ(m.count, 0u);
  }
}

TEST(FloatVectorTest, SetNormalised) {
  struct Case {
    int16_t x, y, z;
    FloatVector expected;
    int32_t length;
  };
  const float third = 1.0f / std::sqrt(3.0f);
  // The returned length is truncated: the root of 3 gives 1, and 32768 times that root, about
  // 56755.8, gives 56755. A zero vector has no direction and becomes the x axis with length 0.
  const Case cases[] = {
      {0, 0, 0, {1, 0, 0}, 0},
      {3, 4, 0, {0.6f, 0.8f, 0}, 5},
      {0, 0, -7, {0, 0, -1}, 7},
      {1, 1, 1, {third, third, third}, 1},
      // The sum of squares, 3 * 2^30, needs more than 32 bits.
      {-32768, -32768, -32768, {-third, -third, -third}, 56755},
  };
  for (const Case& c : cases) {
    // The nines make a component that is left unwritten show up.
    FloatVector v{9, 9, 9};
    EXPECT_EQ(v.SetNormalised(c.x, c.y, c.z), c.length) << c.x << ", " << c.y << ", " << c.z;
    ExpectVectorNear(v, c.expected, kTolerance, "normalised");
  }
}

TEST(FloatVectorTest, NormaliseQuantised) {
  FloatVector v{0.30001f, 0.4f, 0};  // quantised to (1229, 1638, 0) / 4096
  v.NormaliseQuantised();
  // Without quantising, x would be about 0.600013, so the tolerance tells the two apart.
  ExpectVectorNear(v, {0.6001563f, 0.7998828f, 0}, kTolerance, "quantised");
  FloatVector tiny{0.0001f, -0.0001f, 0.0001f};  // rounds to zero
  tiny.NormaliseQuantised();
  ExpectVectorNear(tiny, {1, 0, 0}, 0, "zero");
}

TEST(FloatVectorTest, RotateAboutAxisUsesItsOwnSineScale) {
  // 32767 * 65537 * 2^-31 as a float: 1 - 2^-16.
  const float s = 0.9999847412109375f;
  FloatVector v{1, 0, 0};
  v.RotateAboutAxis({0, 1, 0}, 0x4000);
  ExpectVectorNear(v, {0, 0, -s}, 0, "quarter turn");
  FloatVector along{0, 2, 0};
  // A vector along the axis keeps both its direction and its length of 2, whatever the angle.
  along.RotateAboutAxis({0, 1, 0}, 0x2345);
  ExpectVectorNear(along, {0, 2, 0}, 0, "along the axis");
  FloatVector back{0, 0, 1};
  // A quarter turn takes z to x, so three quarters take it to the opposite side.
  back.RotateAboutAxis({0, 1, 0}, 0xC000);
  ExpectVectorNear(back, {-s, 0, 0}, 0, "three quarters");
}

TEST(Math3D, RotateByVector) {
  Matrix m = IdentityMatrix;
  m.RotateByVector({0, 0, 0});
  ExpectRowsNear(m, IdentityMatrix, 0);
  // Even a zero spin counts as three turns.
  EXPECT_EQ(m.count, 3u);

  const float s = 0.9999847412109375f;
  m = IdentityMatrix;
  // The vector's direction is the axis and its length the angle, so 0x4000 along y is a quarter
  // turn. The result shows the sine scale of RotateAboutAxis, not the table of RotateY.
  m.RotateByVector({0, 0x4000, 0});
  ExpectRowsNear(m, Rows({0, 0, -s}, {0, 1, 0}, {s, 0, 0}));

  // The largest spin: its squares sum to 3.2e9. Every row keeps its part
  // along the spin's direction.
  m = IdentityMatrix;
  m.RotateByVector({-32768, -32768, -32768});
  const float third = 1.0f / std::sqrt(3.0f);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(std::isfinite(m.row[i].x) && std::isfinite(m.row[i].y) && std::isfinite(m.row[i].z));
    EXPECT_NEAR(Dot(m.row[i], {third, third, third}), third, 1e-4f) << i;
  }
  ExpectOrthonormal(m, 1e-3f);
  // An unturned identity would pass the checks above, so this one rules it out.
  EXPECT_FALSE(std::fabs(m.row[0].x - 1.0f) < 1e-3f);  // it did turn
}

TEST(Math3D, CopyPermuted) {
  const FloatVector a{1, 2, 3}, b{4, 5, 6}, c{7, 8, 9};
  const FloatVector na{-1, -2, -3}, nb{-4, -5, -6}, nc{-7, -8, -9};
  struct Case {
    uint32_t code;
    Matrix expected;
  };
  // The low three bits choose the order of the rows, with 6 and 7 acting like 0. Bits 3, 4 and 5
  // negate source rows 2, 1 and 0 wherever they land: 0x21 is order 1 with bit 5, so a is negated
  // in row 1.
  const Case cases[] = {
      {0, Rows(a, b, c)},       {1, Rows(c, a, b)},     {2, Rows(b, c, a)},     {3, Rows(c, b, a)},
      {4, Rows(b, a, c)},       {5, Rows(a, c, b)},     {6, Rows(a, b, c)},     {7, Rows(a, b, c)},
      {0x38, Rows(na, nb, nc)}, {0x21, Rows(c, na, b)}, {0x0B, Rows(nc, b, a)}, {0x14, Rows(nb, a, c)},
  };
  const Matrix source = Rows(a, b, c, 9);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    Matrix destination = IdentityMatrix;
    destination.count = 77;
    source.CopyPermuted(destination, k.code);
    ExpectRowsNear(destination, k.expected, 0);
    // The count stays with the destination; the source's 9 is not copied.
    EXPECT_EQ(destination.count, 77u);
    Matrix inPlace = source;
    inPlace.CopyPermuted(inPlace, k.code);
    ExpectRowsNear(inPlace, k.expected, 0);
  }
}

TEST(PackedAnglesTest, ZeroAndStraightDown) {
  Matrix m = IdentityMatrix;
  m.SetPackedAngles(0);
  ExpectRowsNear(m, IdentityMatrix);
  EXPECT_EQ(IdentityMatrix.GetPackedAngles(), 0u);
  // Forward straight down: pitch a quarter turn, yaw 0.
  EXPECT_EQ(Rows({1, 0, 0}, {0, 0, 1}, {0, -1, 0}).GetPackedAngles(), 256u << 10);
  // Straight up: three quarters.
  EXPECT_EQ(Rows({1, 0, 0}, {0, 0, -1}, {0, 1, 0}).GetPackedAngles(), 768u << 10);
}

TEST(PackedAnglesTest, SingleAngles) {
  struct Case {
    PackedAngles word;
    Matrix expected;
    PackedAngles back;
  };
  const float s = 23170.0f / 32767.0f, c = 23161.0f / 32767.0f;
  // Yaw sits in the low ten bits, pitch in the next ten and roll above them, with 1024 steps to
  // the turn. One step is 64 of the 65536 angle units, so 15923 / 64 falls to 248.
  const Case cases[] = {
      {256, Rows({0, 0, -1}, {0, 1, 0}, {1, 0, 0}), 256},              // yaw a quarter
      {128 << 10, Rows({1, 0, 0}, {0, c, s}, {0, -s, c}), 128 << 10},  // pitch an eighth
      // Roll a quarter: the arcsine stops at 15923, field 248.
      {256u << 20, Rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}), 248u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Matrix m = IdentityMatrix;
    m.SetPackedAngles(c.word);
    ExpectRowsNear(m, c.expected);
    EXPECT_EQ(m.GetPackedAngles(), c.back);
  }
}

// Distance of two 10-bit angle fields round the turn.
int FieldDistance(uint32_t a, uint32_t b) {
  // The mask wraps a negative difference: 1 and 1023 give 2. The other way round gives 1022, which
  // the next line folds back to 2.
  int d = static_cast<int>((a - b) & 0x3FF);
  return d > 512 ? 1024 - d : d;
}

TEST(PackedAnglesTest, RoundTripWithinTheStatedSteps) {
  for (uint32_t pitch = 0; pitch < 1024; pitch += 5) {
    // Pitches from 241 to 783 are left out. Near a quarter turn yaw and roll act about nearly the
    // same axis, and beyond it the orientation comes back as a different set of angles.
    if (pitch > 240 && pitch < 1024 - 240) continue;
    for (uint32_t yaw = 0; yaw < 1024; yaw += 17) {
      for (uint32_t roll = 0; roll < 1024; roll += 13) {
        const PackedAngles word = (roll << 20) | (pitch << 10) | yaw;
        Matrix m = IdentityMatrix;
        m.SetPackedAngles(word);
        const PackedAngles back = m.GetPackedAngles();
        ASSERT_EQ(back >> 30, 0u);
        ASSERT_LE(FieldDistance(back & 0x3FF, yaw), 1) << std::hex << word << " -> " << back;
        ASSERT_LE(FieldDistance((back >> 10) & 0x3FF, pitch), 1) << std::hex << word << " -> " << back;
        // The arcsine is coarse where the sine flattens out, so roll may be off by up to 8 steps
        // there, as with 256 coming back as 248.
        const bool nearQuarter = FieldDistance(roll, 256) <= 32 || FieldDistance(roll, 768) <= 32;
        ASSERT_LE(FieldDistance(back >> 20, roll), nearQuarter ? 8 : 3) << std::hex << word << " -> " << back;
      }
    }
  }
}

TEST(PackedAnglesTest, PitchBeyondAQuarterComesBackAsTheSameOrientation) {
  // Pitch a half turn with yaw and roll 0 is yaw and roll a half turn.
  Matrix m = IdentityMatrix;
  // A half turn flips the two axes it does not turn about. Yaw flips x and z, roll flips x and y;
  // together x is restored and y and z stay flipped, exactly what the pitch does.
  m.SetPackedAngles(512 << 10);
  const PackedAngles back = m.GetPackedAngles();
  EXPECT_LE(FieldDistance(back & 0x3FF, 512), 1);
  EXPECT_LE(FieldDistance((back >> 10) & 0x3FF, 0), 1);
  EXPECT_LE(FieldDistance(back >> 20, 512), 3);
}

TEST(Math3DModuleTest, OpensAndCloses) {
  // A null status means success. Stopping here on failure keeps the close below from being
  // unbalanced.
  ASSERT_EQ(Math3DModule_Open(), nullptr);
  EXPECT_EQ(Math3DModule.referenceCount, 1);
  Math3DModule_Close();
  EXPECT_EQ(Math3DModule.referenceCount, 0);
}

// The dot product with integers truncates towards zero either way, as a
// velocity along an axis is read.
TEST(Math3D, DotIntsTruncatesTowardsZero) {
  const FloatVector v{0.5f, -0.25f, 1.0f};
  const struct {
    // 3 * 0.5 is 1.5 and gives 1, and -1.5 gives -1 where rounding down would give -2.
    int32_t x, y, z, dot;
  } cases[] = {{3, 0, 0, 1}, {-3, 0, 0, -1}, {0, 6, 0, -1}, {100, 200, 300, 300}, {0, 0, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(v.DotInts(c.x, c.y, c.z), c.dot) << c.x << "," << c.y << "," << c.z;
}

}  // namespace
