// Fixed-point maths: 1.31 fractions, base-2 logarithm, exact integer square
// root, the kit's one pseudo-random generator, integer vector lengths and
// directions, and the sine and arcsine tables.
//
// Angles are 16-bit: 65536 units a turn, 0x4000 a quarter turn; only the low
// 16 bits of an angle count. Ratios are 1.15 (32768 = 1.0), fractions 1.31
// (2^31 = 1.0, largest 0x7FFFFFFF).
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

struct IntVector {
  int32_t x, y, z;
};

// The low 16 bits of a value as a signed word: how a 16-bit world coordinate,
// angle or velocity component keeps the result of wider arithmetic.
inline constexpr int16_t Wrap16(int64_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
}

inline constexpr int SineTableSize = 4096;
inline constexpr int ArcSineTableSize = 1024;

// A quarter wave of sines in 1.15: entry i is the sine of i * 4 angle units.
extern const uint16_t SineTable[SineTableSize];
// Arcsines of i / 1024 in angle units. There is no entry for a ratio of
// exactly 1, so no arcsine here returns more than 15923.
extern const int16_t ArcSineTable[ArcSineTableSize];

// The state of FixMath_Random: 0 at start, never reseeded, so every run draws
// the same numbers.
extern uint32_t RandomSeed;

// a / b as a 1.31 fraction, truncated toward zero; |a| >= |b| saturates to
// 0x7FFFFFFF for equal signs and 0x80000001 otherwise (b = 0 included).
int32_t FixMath_Fraction(int32_t a, int32_t b);
// floor(log2 x); 0 for 0 and 1.
uint32_t FixMath_Log2(uint32_t x);
// floor(sqrt x), exact, without division; 0 for every x below 1.
int32_t FixMath_Sqrt(int32_t x);
// floor(sqrt x) of a 64-bit square (sums of squares past 2^31): the kit's own
// root below 2^31, exact beyond.
int64_t FixMath_Sqrt64(uint64_t x);
// The next number of the kit's sequence, 0..65535.
int32_t FixMath_Random();
// The direction of in as three 1.31 fractions, each a little below unit
// length; the zero vector gives (0, 0, 0).
void FixMath_NormaliseVector(IntVector& out, const IntVector& in);
// Lengths on pre-shifted components: the low bits of a large length are lost,
// and a length beyond 0x7FFFFFFF saturates there.
int32_t FixMath_Length2D(int32_t x, int32_t y);
int32_t FixMath_Length3D(int32_t x, int32_t y, int32_t z);
int32_t FixMath_VectorLength(const IntVector& v);
// Arcsine of a 1.15 ratio, -15923..15923.
int32_t FixMath_ArcSin15(int32_t ratio);
// Arcsine of a 1.31 fraction, -15923..15923.
int32_t FixMath_ArcSin31(int32_t fraction);
// Direction of (x, y) from +x toward +y in -32767..32768; the length goes to
// *lengthOut when it is given. An axis direction comes out as the last
// arcsine entry (15923), not a quarter turn.
int32_t FixMath_Angle2D(int32_t x, int32_t y, int32_t* lengthOut = nullptr);

// Sine of an angle in 1.15, -32767..32767; the cosine is the sine of
// angle + 0x4000. The two lowest angle bits are ignored.
inline int32_t SineTable_Lookup(int32_t angle) {
  uint32_t index = static_cast<uint32_t>(angle) & 0x3FFC;
  if (angle & 0x4000) index = 0x3FFC - index;  // second and fourth quarters run backward
  int32_t value = SineTable[index >> 2];
  return (angle & 0x8000) ? -value : value;
}

DECLARE_MODULE(FixMathModule);
