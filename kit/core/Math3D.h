// Float matrix, vectors and packed angles.
//
// Orientation is a 3x3 float rotation whose rows are the axes of an object's
// own frame in its parent's frame: row 0 right, row 1 up, row 2 forward.
// Positions, offsets and velocities stay integers; only directions and rows
// are floats. Incremental operations count themselves on the matrix, and the
// matrix is rebuilt orthonormal once the count passes 100.
//
// Products: the plain form gives M x v (parent to local), the transposed form
// transpose(M) x v (local to parent). Inputs are read completely before the
// output is written, so the output may be the input. Integer results round to
// nearest, ties to even; 16-bit results keep the low 16 bits.
#pragma once

#include <cstdint>

#include "kit/core/FixMath.h"
#include "kit/core/Module.h"

struct ShortVector {
  int16_t x, y, z;
};

struct FloatVector {
  float x, y, z;

  // this = (x, y, z) / length, (1, 0, 0) for the zero vector. Returns the
  // length truncated to an integer.
  int32_t SetNormalised(int16_t x, int16_t y, int16_t z);
  // Rounds each component to a multiple of 1/4096, then normalises.
  void NormaliseQuantised();
  // Turns this about the unit axis by the angle.
  void RotateAboutAxis(const FloatVector& axis, int32_t angle);
  // The dot product with three integers, in float, truncated towards zero.
  int32_t DotInts(int32_t ix, int32_t iy, int32_t iz) const {
    return static_cast<int32_t>(float(ix) * x + float(iy) * y + float(iz) * z);
  }
};

// Three 10-bit angles (1024 a turn): bits 0-9 yaw (about y), 10-19 pitch
// (about x), 20-29 roll (about z); bits 30-31 are 0.
using PackedAngles = uint32_t;

struct Matrix {
  uint32_t count;  // incremental operations since the matrix was last made exact
  FloatVector row[3];

  static constexpr uint32_t ReorthonormaliseAfter = 100;

  Matrix& SetIdentity();
  Matrix& Copy(const Matrix& source);
  // Source row k goes to destination row d(k) by code & 7, negated by bits
  // 0x20 (row 0), 0x10 (row 1), 0x08 (row 2). The destination's count stays.
  void CopyPermuted(Matrix& destination, uint32_t code) const;

  float DotRow0(FloatVector v) const;
  float DotRow1(FloatVector v) const;
  float DotRow2(FloatVector v) const;
  // The integer vector's dot product with a row, worked in floating point
  // and truncated towards zero (saturating beyond 32 bits).
  int32_t DotRow0(int32_t x, int32_t y, int32_t z) const;
  int32_t DotRow1(int32_t x, int32_t y, int32_t z) const;
  int32_t DotRow2(int32_t x, int32_t y, int32_t z) const;
  float DotColumn0(FloatVector v) const;
  float DotColumn1(FloatVector v) const;
  float DotColumn2(FloatVector v) const;

  void MulVector(FloatVector& out, FloatVector v) const;
  void TransposeMulVector(FloatVector& out, FloatVector v) const;
  IntVector& MulIntVector(IntVector& out, IntVector v) const;
  IntVector& TransposeMulIntVector(IntVector& out, IntVector v) const;
  IntVector& MulXYZ(IntVector& out, int32_t x, int32_t y, int32_t z) const;
  IntVector& TransposeMulXYZ(IntVector& out, int32_t x, int32_t y, int32_t z) const;
  ShortVector& MulShortVector(ShortVector& out, ShortVector v) const;
  ShortVector& TransposeMulShortVector(ShortVector& out, ShortVector v) const;
  ShortVector& TransposeMulShortXYZ(ShortVector& out, int16_t x, int16_t y, int16_t z) const;

  // out = other x this: each row of other taken from this frame into this
  // frame's parent. out may be other but not this. out's count = other's + 1.
  void Compose(Matrix& out, const Matrix& other) const;
  // out = other x transpose(this). out may be other but not this.
  void ComposeTransposed(Matrix& out, const Matrix& other) const;
  // Frame from a forward and an up direction (unit vectors); keepUp chooses
  // which of the two stays exact. Count 0.
  void SetFromAxes(const FloatVector& forward, const FloatVector& up, uint8_t keepUp);

  // Turns about the frame's own axes (count + 1).
  void RotateX(int32_t angle);
  void RotateY(int32_t angle);
  void RotateZ(int32_t angle);
  // Turns every row about the parent's y axis (count + 1).
  void RotateWorldY(int32_t angle);
  // Turns every row about the spin's direction by an angle equal to its
  // length (count + 3).
  void RotateByVector(const ShortVector& spin);

  // Rows = +X, +Y, +Z turned by yaw, pitch and roll in that order (count + 3;
  // the count is not reset first).
  void SetPackedAngles(PackedAngles angles);
  PackedAngles GetPackedAngles() const;

  // Rebuilds the rows orthonormal, keeping row 2's direction; count 0.
  void Reorthonormalise();

 private:
  void CountOperations(uint32_t n);
};

inline constexpr Matrix IdentityMatrix{0, {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};

// An object's pose as the view pipeline takes it.
struct Placement {
  IntVector position;
  Matrix matrix;
};

// The six unit axes, +X, +Y, +Z, -X, -Y, -Z.
enum UnitAxis { UnitAxisPlusX, UnitAxisPlusY, UnitAxisPlusZ, UnitAxisMinusX, UnitAxisMinusY, UnitAxisMinusZ };
extern const FloatVector UnitAxes[6];

// this = a / b.
float& Float_SetRatio(float& value, int32_t a, int32_t b);

template <class V, class T>
V& Vec3_Set(V& v, T x, T y, T z) {
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

template <class V>
V& Vector3_Copy(V& v, const V& source) {
  v = source;
  return v;
}

// Float to integer, rounded to nearest with ties to even. Values beyond the
// 32-bit range saturate; NaN gives 0.
inline int32_t Float_RoundToInt(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.5) return INT32_MAX;
  if (value <= -2147483648.5) return INT32_MIN;
  // Adding and taking away 1.5 * 2^52 leaves the value rounded to an integer
  // in the current (nearest, ties to even) rounding mode.
  constexpr double kRound = 6755399441055744.0;
  return static_cast<int32_t>((value + kRound) - kRound);
}

// Float to integer, truncated towards zero. Values beyond the 32-bit range
// saturate; NaN gives 0.
inline int32_t Float_TruncateToInt(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Float to a 16-bit integer: rounded as above, then the low 16 bits.
inline int16_t Float_RoundToShort(double value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(Float_RoundToInt(value))));
}

DECLARE_MODULE(Math3DModule);
