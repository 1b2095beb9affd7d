/*
 * Float vectors and 3x3 rotation matrices driven by the 16-bit angles and sine table of the
 * fixed-point maths. A matrix holds its axes as rows: the row products take a vector into the
 * matrix's frame, and the column products take it back as long as the rows are orthonormal. Turns
 * and compositions let rounding build up, so they add to a count, and once it passes a limit the
 * rows are squared up again. Normalising goes through steps of 1/4096, which limits how fine a
 * direction it can keep.
 */
#include "kit/core/Math3D.h"

#include <cmath>
#include <numbers>

#ifdef __FAST_MATH__
#error "The maths must be built without fast-math: float results have to be the same on every build."
#endif

// The three positive axes come first and the negative ones follow in the same order, so entry i +
// 3 is the opposite of entry i.
constinit const FloatVector UnitAxes[6] = {
    {4096.0f / 4096, 0.0f / 4096, 0.0f / 4096},  {0.0f / 4096, 4096.0f / 4096, 0.0f / 4096},
    {0.0f / 4096, 0.0f / 4096, 4096.0f / 4096},  {-4096.0f / 4096, 0.0f / 4096, 0.0f / 4096},
    {0.0f / 4096, -4096.0f / 4096, 0.0f / 4096}, {0.0f / 4096, 0.0f / 4096, -4096.0f / 4096},
};

namespace {

constexpr float kInverse32767 = 1.0f / 32767.0f;

float Dot(const FloatVector& a, const FloatVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

FloatVector Cross(const FloatVector& a, const FloatVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

FloatVector Scale(const FloatVector& v, float f) { return {v.x * f, v.y * f, v.z * f}; }

// c * a + s * b, the step of every rotation.
FloatVector Blend(float c, const FloatVector& a, float s, const FloatVector& b) {
  return {c * a.x + s * b.x, c * a.y + s * b.y, c * a.z + s * b.z};
}

// Sine and cosine of an angle scaled so that the table's 32767 is 1.0.
void SinCos(int32_t angle, float& s, float& c) {
  s = static_cast<float>(SineTable_Lookup(angle)) * kInverse32767;
  c = static_cast<float>(SineTable_Lookup(angle + 0x4000)) * kInverse32767;
}

// The scaling of the axis rotation: t * 65537 * 2^-31, sign applied after,
// so 32767 gives 0.99998.
float AxisRotationScale(int32_t t) {
  // The product fits 32 bits only because table values stay within 32767: 32767 * 65537 is
  // 2147450879, just below 2^31.
  float magnitude = static_cast<float>((t < 0 ? -t : t) * 65537) * 0x1p-31f;
  return t < 0 ? -magnitude : magnitude;
}

// Sums of three i16 squares reach 3 * 2^30, past 32 bits signed.
float LengthOf(int32_t x, int32_t y, int32_t z) {
  int64_t sum = int64_t{x} * x + int64_t{y} * y + int64_t{z} * z;
  return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

}  // namespace

// b is not checked: a zero b gives an infinity, or NaN when a is zero too. Integers beyond 2^24
// lose low bits on the way to float.
float& Float_SetRatio(float& value, int32_t a, int32_t b) {
  value = static_cast<float>(a) / static_cast<float>(b);
  return value;
}

// Returns the length before scaling, truncated: (3, 4, 0) becomes (0.6, 0.8, 0) and returns 5. A
// zero vector has no direction, so it becomes a unit axis and the 0 returned tells the caller.
int32_t FloatVector::SetNormalised(int16_t nx, int16_t ny, int16_t nz) {
  float length = LengthOf(nx, ny, nz);
  if (length == 0.0f) {
    *this = UnitAxes[UnitAxisPlusX];
    return 0;
  }
  x = static_cast<float>(nx) / length;
  y = static_cast<float>(ny) / length;
  z = static_cast<float>(nz) / length;
  return static_cast<int32_t>(length);
}

// Rounds each component to a multiple of 1/4096 before normalising. A vector whose components are
// all well below 1/8192 rounds to zero and becomes the fallback axis, and a component of 8 or more
// exceeds the 16-bit range.
void FloatVector::NormaliseQuantised() {
  SetNormalised(Float_RoundToShort(x * 4096.0f), Float_RoundToShort(y * 4096.0f), Float_RoundToShort(z * 4096.0f));
}

// Splits the vector into a part along the axis, which stays, and a part across it, which turns
// toward axis x part. The axis must have unit length, or the split is wrong. A quarter turn about
// +z takes +x to +y.
void FloatVector::RotateAboutAxis(const FloatVector& axis, int32_t angle) {
  float s = AxisRotationScale(SineTable_Lookup(angle));
  float c = AxisRotationScale(SineTable_Lookup(angle + 0x4000));
  FloatVector parallel = Scale(axis, Dot(axis, *this));
  FloatVector perpendicular{x - parallel.x, y - parallel.y, z - parallel.z};
  FloatVector side = Cross(axis, perpendicular);
  x = parallel.x + c * perpendicular.x + s * side.x;
  y = parallel.y + c * perpendicular.y + s * side.y;
  z = parallel.z + c * perpendicular.z + s * side.z;
}

Matrix& Matrix::SetIdentity() {
  *this = IdentityMatrix;
  return *this;
}

Matrix& Matrix::Copy(const Matrix& source) {
  *this = source;
  return *this;
}

// The low three bits of code pick where each row goes, and bits 0x20, 0x10 and 0x08 negate source
// rows 0, 1 and 2. Code 0x21 puts the negated row 0 in row 1, row 1 in row 2 and row 2 in row 0.
// Codes 3 to 5 swap two rows, which flips handedness unless an odd number of rows is negated. The
// destination's count is left alone.
void Matrix::CopyPermuted(Matrix& destination, uint32_t code) const {
  static constexpr uint8_t kTargets[8][3] = {
      {0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}, {1, 0, 2}, {0, 2, 1}, {0, 1, 2}, {0, 1, 2},
  };
  static constexpr uint32_t kNegateBits[3] = {0x20, 0x10, 0x08};
  FloatVector rows[3] = {row[0], row[1], row[2]};  // the destination may be this matrix
  for (int k = 0; k < 3; ++k) {
    FloatVector r = rows[k];
    if (code & kNegateBits[k]) r = {-r.x, -r.y, -r.z};
    destination.row[kTargets[code & 7][k]] = r;
  }
}

float Matrix::DotRow0(FloatVector v) const { return Dot(row[0], v); }
float Matrix::DotRow1(FloatVector v) const { return Dot(row[1], v); }
float Matrix::DotRow2(FloatVector v) const { return Dot(row[2], v); }

namespace {
FloatVector ToFloat(int32_t x, int32_t y, int32_t z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}
}  // namespace

// The integer row products truncate toward zero, unlike MulXYZ, which rounds: 2.7 gives 2 here and
// 3 there.
int32_t Matrix::DotRow0(int32_t x, int32_t y, int32_t z) const {
  return Float_TruncateToInt(DotRow0(ToFloat(x, y, z)));
}
int32_t Matrix::DotRow1(int32_t x, int32_t y, int32_t z) const {
  return Float_TruncateToInt(DotRow1(ToFloat(x, y, z)));
}
int32_t Matrix::DotRow2(int32_t x, int32_t y, int32_t z) const {
  return Float_TruncateToInt(DotRow2(ToFloat(x, y, z)));
}
float Matrix::DotColumn0(FloatVector v) const { return row[0].x * v.x + row[1].x * v.y + row[2].x * v.z; }
float Matrix::DotColumn1(FloatVector v) const { return row[0].y * v.x + row[1].y * v.y + row[2].y * v.z; }
float Matrix::DotColumn2(FloatVector v) const { return row[0].z * v.x + row[1].z * v.y + row[2].z * v.z; }

void Matrix::MulVector(FloatVector& out, FloatVector v) const { out = {DotRow0(v), DotRow1(v), DotRow2(v)}; }

// Undoes MulVector when the rows are orthonormal, since the transpose is then the inverse. The
// vector comes by value, so out may be the caller's own input.
void Matrix::TransposeMulVector(FloatVector& out, FloatVector v) const {
  out = {DotColumn0(v), DotColumn1(v), DotColumn2(v)};
}

IntVector& Matrix::MulIntVector(IntVector& out, IntVector v) const { return MulXYZ(out, v.x, v.y, v.z); }

IntVector& Matrix::TransposeMulIntVector(IntVector& out, IntVector v) const {
  return TransposeMulXYZ(out, v.x, v.y, v.z);
}

IntVector& Matrix::MulXYZ(IntVector& out, int32_t x, int32_t y, int32_t z) const {
  FloatVector v{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  out = {Float_RoundToInt(DotRow0(v)), Float_RoundToInt(DotRow1(v)), Float_RoundToInt(DotRow2(v))};
  return out;
}

IntVector& Matrix::TransposeMulXYZ(IntVector& out, int32_t x, int32_t y, int32_t z) const {
  FloatVector v{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  out = {Float_RoundToInt(DotColumn0(v)), Float_RoundToInt(DotColumn1(v)), Float_RoundToInt(DotColumn2(v))};
  return out;
}

ShortVector& Matrix::MulShortVector(ShortVector& out, ShortVector v) const {
  FloatVector f{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
  out = {Float_RoundToShort(DotRow0(f)), Float_RoundToShort(DotRow1(f)), Float_RoundToShort(DotRow2(f))};
  return out;
}

ShortVector& Matrix::TransposeMulShortVector(ShortVector& out, ShortVector v) const {
  return TransposeMulShortXYZ(out, v.x, v.y, v.z);
}

ShortVector& Matrix::TransposeMulShortXYZ(ShortVector& out, int16_t x, int16_t y, int16_t z) const {
  FloatVector f{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  out = {Float_RoundToShort(DotColumn0(f)), Float_RoundToShort(DotColumn1(f)), Float_RoundToShort(DotColumn2(f))};
  return out;
}

// Takes each row of other through this matrix's transpose, so other's axes, given in this frame,
// come out in the outer one. out may be other, but not this matrix, whose rows are read for every
// output row. The result continues other's count, not this one's.
void Matrix::Compose(Matrix& out, const Matrix& other) const {
  uint32_t otherCount = other.count;
  for (int i = 0; i < 3; ++i) TransposeMulVector(out.row[i], other.row[i]);
  out.count = otherCount;
  out.CountOperations(1);
}

void Matrix::ComposeTransposed(Matrix& out, const Matrix& other) const {
  uint32_t otherCount = other.count;
  for (int i = 0; i < 3; ++i) MulVector(out.row[i], other.row[i]);
  out.count = otherCount;
  out.CountOperations(1);
}

// Builds the side row from up x forward, then recomputes one of the two inputs to make it square
// with the other; keepUp picks which one stays exact. The kept row is not normalised, so it should
// arrive at unit length. Parallel inputs give a zero cross product, and the side row becomes the
// fallback axis.
void Matrix::SetFromAxes(const FloatVector& forward, const FloatVector& up, uint8_t keepUp) {
  row[2] = forward;
  row[1] = up;
  row[0] = Cross(up, forward);
  row[0].NormaliseQuantised();
  if (keepUp)
    row[2] = Cross(row[0], row[1]);
  else
    row[1] = Cross(row[2], row[0]);
  count = 0;
}

void Matrix::RotateX(int32_t angle) {
  float s, c;
  SinCos(angle, s, c);
  // Both new rows need both old ones, hence the copies. A quarter turn moves row 2 into row 1 and
  // the negated row 1 into row 2.
  FloatVector r1 = row[1], r2 = row[2];
  row[1] = Blend(c, r1, s, r2);
  row[2] = Blend(c, r2, -s, r1);
  CountOperations(1);
}

void Matrix::RotateY(int32_t angle) {
  float s, c;
  SinCos(angle, s, c);
  FloatVector r0 = row[0], r2 = row[2];
  row[0] = Blend(c, r0, -s, r2);
  row[2] = Blend(c, r2, s, r0);
  CountOperations(1);
}

void Matrix::RotateZ(int32_t angle) {
  float s, c;
  SinCos(angle, s, c);
  FloatVector r0 = row[0], r1 = row[1];
  row[0] = Blend(c, r0, s, r1);
  row[1] = Blend(c, r1, -s, r0);
  CountOperations(1);
}

// Turns the x and z components inside each row, so the axis is the outer frame's y and not the
// matrix's own row 1. Starting from the identity, it turns the opposite way to RotateY for the
// same angle.
void Matrix::RotateWorldY(int32_t angle) {
  float s, c;
  SinCos(angle, s, c);
  for (FloatVector& r : row) {
    float x = r.x, z = r.z;
    r.x = c * x - s * z;
    r.z = c * z + s * x;
  }
  CountOperations(1);
}

// The direction of spin is the axis and its length the angle: (0, 300, 400) turns 500 units, about
// 2.7 degrees, about (0, 0.6, 0.8).
void Matrix::RotateByVector(const ShortVector& spin) {
  float length = LengthOf(spin.x, spin.y, spin.z);
  // A zero spin leaves the rows as they are: the axis turn's cosine of 0 is
  // 0.99998, which would shrink them.
  if (length != 0.0f) {
    FloatVector axis{static_cast<float>(spin.x) / length, static_cast<float>(spin.y) / length,
                     static_cast<float>(spin.z) / length};
    int32_t angle = Float_RoundToInt(length);
    for (FloatVector& r : row) r.RotateAboutAxis(axis, angle);
  }
  CountOperations(3);
}

// Each angle has 10 bits, in steps of 64 units: a field of 256 is 16384, a quarter turn. The order
// of turns matters, because GetPackedAngles solves for yaw, then pitch, then roll.
void Matrix::SetPackedAngles(PackedAngles angles) {
  row[0] = UnitAxes[UnitAxisPlusX];
  row[1] = UnitAxes[UnitAxisPlusY];
  row[2] = UnitAxes[UnitAxisPlusZ];
  RotateY(static_cast<int32_t>((angles & 0x3FF) << 6));
  RotateX(static_cast<int32_t>(((angles >> 10) & 0x3FF) << 6));
  RotateZ(static_cast<int32_t>(((angles >> 20) & 0x3FF) << 6));
}

PackedAngles Matrix::GetPackedAngles() const {
  constexpr double kAngleUnits = 32768.0 / std::numbers::pi;
  const FloatVector& r0 = row[0];
  const FloatVector& r1 = row[1];
  const FloatVector& r2 = row[2];
  // After the yaw and pitch turns row 2 is (cos p * sin y, -sin p, cos p * cos y), so h is the
  // size of cos p. Roll leaves this row alone.
  double h = std::sqrt(double{r2.x} * r2.x + double{r2.z} * r2.z);

  int32_t yaw = 0;
  int32_t pitch;
  if (h == 0.0) {
    // Row 2 points straight along y, where yaw and roll turn about the same line; yaw stays 0 and
    // roll takes up the whole turn.
    pitch = r2.y < 0 ? 16384 : 49152;
  } else {
    // Rounding can put the ratio a hair beyond 1; asin is only defined up to it.
    double ratio = std::fmin(1.0, std::fmax(-1.0, r2.x / h));
    // The arcsine covers only half a turn, so the sign of z picks the other half. For row 2 =
    // (-0.6, 0, -0.8) it gives -6712, and 32768 + 6712 = 39480.
    yaw = Float_RoundToInt(std::asin(ratio) * kAngleUnits);
    if (yaw > 0) {
      if (r2.z < 0) yaw = 32768 - yaw;
    } else if (r2.z > 0) {
      yaw += 65536;
    } else {
      yaw = 32768 - yaw;
    }
    pitch = Float_RoundToInt(std::atan2(-double{r2.y}, h) * kAngleUnits);
    if (pitch < 0) pitch += 65536;
  }

  double sy = SineTable_Lookup(yaw);
  double cy = SineTable_Lookup(yaw + 0x4000);
  int32_t cosRoll = Float_RoundToInt(sy * r0.z - cy * r0.x);  // -cos(roll) * 32767
  int32_t sinRoll = Float_RoundToInt(sy * r1.z - cy * r1.x);  // sin(roll) * 32767
  // Rows slightly over unit length can push the sine past the table's full scale, so it is clamped
  // before the arcsine.
  if (sinRoll > 32767) sinRoll = 32767;
  if (sinRoll < -32767) sinRoll = -32767;
  int32_t roll = FixMath_ArcSin15(sinRoll);
  if (cosRoll > 0)
    roll = 32768 - roll;
  else if (roll <= 0)
    roll += 65536;

  // The shift drops the low six bits without rounding, and the mask turns a full 65536 into 0.
  return ((static_cast<uint32_t>(roll >> 6) & 0x3FF) << 20) | ((static_cast<uint32_t>(pitch >> 6) & 0x3FF) << 10) |
         (static_cast<uint32_t>(yaw >> 6) & 0x3FF);
}

// Row 2 keeps its direction apart from quantising, and row 1 only guides the new row 0 before
// being rebuilt, so the correction falls on rows 0 and 1.
void Matrix::Reorthonormalise() {
  auto quantised = [](const FloatVector& v) {
    FloatVector result;
    result.SetNormalised(Float_RoundToShort(v.x * 4096.0f), Float_RoundToShort(v.y * 4096.0f),
                         Float_RoundToShort(v.z * 4096.0f));
    return result;
  };
  row[2] = quantised(row[2]);
  row[1] = quantised(row[1]);
  row[0] = Cross(row[1], row[2]);
  row[0].NormaliseQuantised();
  row[1] = Cross(row[2], row[0]);
  count = 0;
}

// Can rewrite all three rows, so callers run it only after their own row updates are complete.
void Matrix::CountOperations(uint32_t n) {
  count += n;
  if (count > ReorthonormaliseAfter) Reorthonormalise();
}

DEFINE_MODULE(Math3DModule, {Module_NoInit, Noop});
