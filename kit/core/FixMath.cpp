#include "kit/core/FixMath.h"

#include <cmath>

uint32_t RandomSeed = 0;

namespace {

// Magnitude of a component without overflow: the most negative value has
// magnitude 2^31.
constexpr uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// The bit-by-bit square root on unsigned values. The partial square never
// passes (2^16 - 1)^2, so it fits in 32 bits for every input.
uint32_t SqrtUnsigned(uint32_t x) {
  if (x == 0) return 0;
  int k = 0;
  while (k < 15 && (uint32_t{1} << (2 * (k + 1))) <= x) ++k;
  uint32_t r = uint32_t{1} << k;
  uint32_t s = uint32_t{1} << (2 * k);
  for (int j = k - 1; j >= 0; --j) {
    uint32_t increment = (r << (j + 1)) + (uint32_t{1} << (2 * j));
    if (s + increment <= x) {
      r += uint32_t{1} << j;
      s += increment;
    }
  }
  return r;
}

// Chooses the shift that brings the magnitude m to at most 26754, so that
// three squares stay (nearly) within 31 bits.
int LengthShift(uint32_t m) {
  int s = 0;
  if (m > 26754u << 15) {
    s += 16;
    m >>= 16;
  }
  if (m > 26754u << 7) {
    s += 8;
    m >>= 8;
  }
  if (m > 26754u << 3) {
    s += 4;
    m >>= 4;
  }
  if (m > 26754u << 1) {
    s += 2;
    m >>= 2;
  }
  if (m > 26754u) {
    s += 1;
  }
  return s;
}

// Sum of squares of pre-scaled components. Arithmetic shifts round negative
// components away from zero, so three of them can reach 3 * 26755^2, just
// past 2^31: the sum is kept unsigned.
uint32_t SumOfSquares(int32_t x, int32_t y, int32_t z) {
  return static_cast<uint32_t>(x * x) + static_cast<uint32_t>(y * y) + static_cast<uint32_t>(z * z);
}

int32_t ScaledLength(int32_t x, int32_t y, int32_t z) {
  int s = LengthShift(Magnitude(x) | Magnitude(y) | Magnitude(z));
  uint64_t root = SqrtUnsigned(SumOfSquares(x >> s, y >> s, z >> s));
  uint64_t length = root << s;
  return length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(length);
}

int32_t ArcSineEntry(uint32_t index, bool negative) {
  if (index >= ArcSineTableSize) index = ArcSineTableSize - 1;
  int32_t angle = ArcSineTable[index];
  return negative ? -angle : angle;
}

}  // namespace

int32_t FixMath_Fraction(int32_t a, int32_t b) {
  uint32_t ua = Magnitude(a);
  uint32_t ub = Magnitude(b);
  bool sameSign = (a ^ b) >= 0;
  if (ua >= ub) return sameSign ? 0x7FFFFFFF : static_cast<int32_t>(0x80000001u);
  // ua < ub, so the quotient is below 2^31.
  auto quotient = static_cast<int32_t>((static_cast<uint64_t>(ua) << 31) / ub);
  return sameSign ? quotient : -quotient;
}

uint32_t FixMath_Log2(uint32_t x) {
  uint32_t result = 0;
  if (x >= 1u << 16) {
    x >>= 16;
    result += 16;
  }
  if (x >= 1u << 8) {
    x >>= 8;
    result += 8;
  }
  if (x >= 1u << 4) {
    x >>= 4;
    result += 4;
  }
  if (x >= 1u << 2) {
    x >>= 2;
    result += 2;
  }
  if (x >= 2) result += 1;
  return result;
}

int32_t FixMath_Sqrt(int32_t x) {
  if (x < 1) return 0;
  return static_cast<int32_t>(SqrtUnsigned(static_cast<uint32_t>(x)));
}

int64_t FixMath_Sqrt64(uint64_t x) {
  if (x <= 0x7FFFFFFFu) return FixMath_Sqrt(static_cast<int32_t>(x));
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(x)));
  while (r > 0 && (r > 0xFFFFFFFFu || r * r > x)) --r;
  while (r + 1 <= 0xFFFFFFFFu && (r + 1) * (r + 1) <= x) ++r;
  return static_cast<int64_t>(r);
}

int32_t FixMath_Random() {
  RandomSeed = RandomSeed * 1299821u + 1299827u;
  return static_cast<int32_t>(RandomSeed >> 16);
}

void FixMath_NormaliseVector(IntVector& out, const IntVector& in) {
  int32_t x = in.x, y = in.y, z = in.z;
  uint32_t m = Magnitude(x) | Magnitude(y) | Magnitude(z);
  while (m > 26754) {
    m >>= 1;
    x >>= 1;
    y >>= 1;
    z >>= 1;
  }
  int64_t divisor = static_cast<int64_t>(SqrtUnsigned(SumOfSquares(x, y, z))) + 1;
  out.x = static_cast<int32_t>((static_cast<int64_t>(x) << 31) / divisor);
  out.y = static_cast<int32_t>((static_cast<int64_t>(y) << 31) / divisor);
  out.z = static_cast<int32_t>((static_cast<int64_t>(z) << 31) / divisor);
}

int32_t FixMath_Length2D(int32_t x, int32_t y) { return ScaledLength(x, y, 0); }

int32_t FixMath_Length3D(int32_t x, int32_t y, int32_t z) { return ScaledLength(x, y, z); }

int32_t FixMath_VectorLength(const IntVector& v) { return ScaledLength(v.x, v.y, v.z); }

int32_t FixMath_ArcSin15(int32_t ratio) {
  if (ratio > 32767) return ArcSineTable[ArcSineTableSize - 1];
  if (ratio < -32767) return -ArcSineTable[ArcSineTableSize - 1];
  return ArcSineEntry(Magnitude(ratio) >> 5, ratio < 0);
}

int32_t FixMath_ArcSin31(int32_t fraction) {
  // 0x80000000 has no 1.31 magnitude below 1.0; it takes the last entry.
  return ArcSineEntry(Magnitude(fraction) >> 21, fraction < 0);
}

int32_t FixMath_Angle2D(int32_t x, int32_t y, int32_t* lengthOut) {
  int32_t length = FixMath_Length2D(x, y);
  if (lengthOut) *lengthOut = length;
  if (length <= 0) return 0;
  int32_t a = FixMath_ArcSin31(FixMath_Fraction(y, length));
  if (x >= 0) return a;
  int32_t angle = 32768 - a;
  return angle > 32768 ? angle - 65536 : angle;
}

DEFINE_MODULE(FixMathModule, {Module_NoInit, Noop});
