/*
 * Checks fixed-point maths against exact expected integers: table contents, 1.31 fractions, roots,
 * random numbers, vector lengths and angles. Most tests feed a table of cases to one function,
 * while the lookup tables are recomputed in long double and compared entry by entry. The pieces
 * build on each other, since an angle goes through a length, a fraction and the arcsine table, so
 * a failure low down tends to show again higher up. Angles count 32768 to the half turn. The
 * random test works on the global seed, so the order of its calls matters.
 */
#include "kit/core/FixMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

TEST(FixMathTables, SineTableIsTheFlooredQuarterWave) {
  EXPECT_EQ(SineTable[0], 0);
  EXPECT_EQ(SineTable[2048], 23170);
  EXPECT_EQ(SineTable[4095], 32767);
  for (int i = 0; i < SineTableSize; ++i) {
    // Entry i stands for the angle i * pi / 8192, so entry 2048 is 45 degrees: 32768 * 0.70711 =
    // 23170.47, floored to 23170.
    long double exact = 32768.0L * std::sin(static_cast<long double>(i) * std::numbers::pi_v<long double> / 8192);
    ASSERT_EQ(SineTable[i], static_cast<int>(std::floor(exact))) << "entry " << i;
  }
}

TEST(FixMathTables, ArcSineTableIsTheFlooredArcsineWithTwoEntriesRaised) {
  EXPECT_EQ(ArcSineTable[0], 0);
  EXPECT_EQ(ArcSineTable[512], 5461);
  EXPECT_EQ(ArcSineTable[1023], 15923);
  EXPECT_EQ(ArcSineTable[534], 5722);
  EXPECT_EQ(ArcSineTable[1022], 15732);
  for (int i = 0; i < ArcSineTableSize; ++i) {
    long double exact = std::asin(i / 1024.0L) * 32768 / std::numbers::pi_v<long double>;
    // At 1022 the exact value is about 15731.99, so the floor gives 15731 while the table holds
    // 15732. Regenerating the table by plain flooring would break this test and the results read
    // from those entries.
    int expected = static_cast<int>(std::floor(exact)) + (i == 534 || i == 1022 ? 1 : 0);
    ASSERT_EQ(ArcSineTable[i], expected) << "entry " << i;
  }
}

TEST(FixMath, Fraction) {
  struct Case {
    int32_t a, b, expected;
  };
  // Quotients of magnitude 1 or more, and division of a nonzero number by zero, saturate to
  // 0x7FFFFFFF with the sign kept. The negative limit is 0x80000001, which can still be negated in
  // 32 bits.
  const Case cases[] = {
      {1, 2, 0x40000000},
      {-1, 2, -0x40000000},
      {1, -2, -0x40000000},
      {-1, -2, 0x40000000},
      {1, 3, 715827882},
      {-1, 3, -715827882},  // truncated toward zero
      {5, 5, 0x7FFFFFFF},
      {-5, 5, static_cast<int32_t>(0x80000001u)},
      {0, 0, 0x7FFFFFFF},
      {-3, 0, static_cast<int32_t>(0x80000001u)},
      {0, -7, 0},
      {kMin, 1, static_cast<int32_t>(0x80000001u)},  // magnitude 2^31, no overflow
      {kMin, kMin, 0x7FFFFFFF},
      {1, kMin, -1},
      {kMax - 1, kMax, 0x7FFFFFFE},
  };
  for (const Case& c : cases) EXPECT_EQ(FixMath_Fraction(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(FixMath, Log2) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 0},           {1, 0}, {2, 1}, {3, 1}, {255, 7}, {256, 8}, {65535, 15}, {65536, 16}, {0x80000000u, 31},
      {0xFFFFFFFFu, 31}};
  for (auto [x, expected] : cases) EXPECT_EQ(FixMath_Log2(x), expected) << x;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    EXPECT_EQ(FixMath_Log2(uint32_t{1} << bit), bit);
    // Bit 0 would ask for the logarithm of 0 and expect 0 - 1, which wraps in unsigned arithmetic.
    // The value 1, from bit 1, is already in the list above.
    if (bit > 1) {
      EXPECT_EQ(FixMath_Log2((uint32_t{1} << bit) - 1), bit - 1);
    }
  }
}

TEST(FixMath, SqrtOfSpecialValues) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0},
      {-1, 0},
      {kMin, 0},
      {1, 1},
      {2, 1},
      {3, 1},
      {4, 2},
      {0x40000000, 32768},  // the trial sums pass 2^31 from here on
      {0x7FFFFFFF, 46340},
      {2147395600, 46340},
      {2147395599, 46339},
  };
  for (auto [x, expected] : cases) EXPECT_EQ(FixMath_Sqrt(x), expected) << x;
}

TEST(FixMath, SqrtIsExactAtEverySquareBoundary) {
  // 46340 is the largest root whose square fits in int32_t; 46341 * 46341 would overflow.
  for (int32_t r = 1; r <= 46340; ++r) {
    ASSERT_EQ(FixMath_Sqrt(r * r), r);
    ASSERT_EQ(FixMath_Sqrt(r * r - 1), r - 1);
  }
}

TEST(FixMath, RandomGivesTheKitsSequenceAndModulesNeverReseedIt) {
  RandomSeed = 0;  // as at program start
  const int32_t expected[] = {19, 24743, 2414, 8836, 8903};
  ASSERT_EQ(FixMath_Random(), expected[0]);
  ASSERT_EQ(FixMath_Random(), expected[1]);
  // Opening must leave the seed alone: a reset to 0 here would make the next draw 19 again instead
  // of 2414.
  ASSERT_EQ(FixMathModule_Open(), nullptr);
  EXPECT_EQ(FixMath_Random(), expected[2]);
  FixMathModule_Close();
  EXPECT_EQ(FixMath_Random(), expected[3]);
  ASSERT_EQ(FixMathModule_Open(), nullptr);
  FixMathModule_Close();
  EXPECT_EQ(FixMath_Random(), expected[4]);
}

TEST(FixMath, Lengths) {
  struct Case {
    int32_t x, y, z, expected;
  };
  // The z column is not read for these rows. In the fifth, 1048575 is 16383 * 64 + 63, and a shift
  // by 6 keeps only 16383 * 64 = 1048512.
  const Case cases2D[] = {
      {3, 4, 0, 5},
      {-3, -4, 0, 5},
      {0, 0, 0, 0},
      {30000, 40000, 0, 50000},
      {1048575, 0, 0, 1048512},           // the low bits of a pre-shifted length are lost
      {0x7FFFFFFF, 0x7FFFFFFF, 0, kMax},  // 23169 << 17 does not fit: saturated
      {kMin, 0, 0, kMax},                 // 16384 << 17 = 2^31: saturated
  };
  for (const Case& c : cases2D) EXPECT_EQ(FixMath_Length2D(c.x, c.y), c.expected) << c.x << ", " << c.y;
  const Case cases3D[] = {
      {2, 3, 6, 7},
      {-1000000, 0, 0, 1000000},
      {0, 0, 0, 0},
      // Pre-shifted by 2, each component becomes -26755: three squares pass
      // 2^31 by a little.
      {-107017, -107017, -107017, 46341 * 4},
  };
  for (const Case& c : cases3D) {
    EXPECT_EQ(FixMath_Length3D(c.x, c.y, c.z), c.expected) << c.x << ", " << c.y << ", " << c.z;
    EXPECT_EQ(FixMath_VectorLength(IntVector{c.x, c.y, c.z}), c.expected);
  }
}

TEST(FixMath, NormaliseVector) {
  struct Case {
    IntVector in, expected;
  };
  // The expected components are component / (length + 1) in 1.31: {3, 4, 0} has length 5, so x is
  // 3/6, or 0x40000000. The extra 1 keeps results below full scale and turns the zero vector into
  // 0/1 instead of a saturated 0/0.
  const Case cases[] = {
      {{3, 4, 0}, {0x40000000, 1431655765, 0}},
      {{0, 0, 0}, {0, 0, 0}},
      {{1, 0, 0}, {0x40000000, 0, 0}},  // short vectors come out short
      {{-100000, 0, 0}, {-2147397752, 0, 0}},
      {{0, 0, 26754}, {0, 0, 2147403383}},
      // Shifted once to -26755 each: the squares are summed past 2^31.
      {{-53509, -53509, -53509}, {-1239824025, -1239824025, -1239824025}},
      // The most negative component: magnitude 2^31, shifted 17 times.
      {{kMin, 0, 0}, {-2147352583, 0, 0}},
  };
  for (const Case& c : cases) {
    // Starts nonzero so that a zero vector passes only if the output is really written.
    IntVector out{7, 7, 7};
    FixMath_NormaliseVector(out, c.in);
    EXPECT_EQ(out.x, c.expected.x) << c.in.x << ", " << c.in.y << ", " << c.in.z;
    EXPECT_EQ(out.y, c.expected.y);
    EXPECT_EQ(out.z, c.expected.z);
  }
}

TEST(FixMath, ArcSines) {
  // The table index is the magnitude / 32, held to 1023: 31 reads entry 0, 32 reads entry 1, and
  // 32768 would be entry 1024 without the limit.
  const std::pair<int32_t, int32_t> cases15[] = {
      {0, 0},           {16384, 5461},    {-16384, -5461}, {32767, 15923}, {32768, 15923},
      {1000000, 15923}, {-32768, -15923}, {kMin, -15923},  {31, 0},        {32, 10},
  };
  for (auto [ratio, expected] : cases15) EXPECT_EQ(FixMath_ArcSin15(ratio), expected) << ratio;
  const std::pair<int32_t, int32_t> cases31[] = {
      {0, 0},         {0x40000000, 5461}, {-0x40000000, -5461}, {0x7FFFFFFF, 15923}, {-0x7FFFFFFF, -15923},
      {kMin, -15923},  // not a fraction the kit makes, but it must not read past the table
  };
  for (auto [fraction, expected] : cases31) EXPECT_EQ(FixMath_ArcSin31(fraction), expected) << fraction;
}

TEST(FixMath, Angle2D) {
  struct Case {
    int32_t x, y, angle, length;
  };
  // The angle is the arcsine of y / length; a negative x mirrors it about the half turn. For {-1,
  // 1} the length truncates to 1, the ratio saturates to 15923, and 32768 - 15923 = 16845.
  const Case cases[] = {
      {1, 0, 0, 1},
      {0, 1, 15923, 1},  // an axis takes the last table entry
      {-1, 0, 32768, 1},
      {0, -1, -15923, 1},
      {-1, 1, 16845, 1},
      {-1, -1, -16845, 1},
      {0, 0, 0, 0},
      {3, 4, 9668, 5},  // 4/5 as 1.31 reads entry 819
      // A saturated length stays positive, so the angle is not lost to 0.
      {0x7FFFFFFF, 0x7FFFFFFF, 15923, kMax},
      {-0x7FFFFFFF, 0x40000000, 32768 - 5461, kMax},
  };
  for (const Case& c : cases) {
    int32_t length = -1;
    EXPECT_EQ(FixMath_Angle2D(c.x, c.y, &length), c.angle) << c.x << ", " << c.y;
    EXPECT_EQ(length, c.length) << c.x << ", " << c.y;
    // The length pointer may be left out without changing the angle.
    EXPECT_EQ(FixMath_Angle2D(c.x, c.y), c.angle);
  }
}

TEST(FixMath, SineLookup) {
  // The low two bits are dropped, leaving 4096 steps a quarter. 0x6000 is step 2048 of a backward
  // quarter, so it reads entry 4095 - 2048 = 2047, giving 23161 where 0x2000 gives 23170.
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0},      {0x2000, 23170}, {0x3FFF, 32767}, {0x4000, 32767},  {0x4001, 32767},   {0x8000, 0}, {0xC000, -32767},
      {1, 0},      {4, 12},         {0x6000, 23161}, {0xA000, -23170}, {0x10000 + 4, 12},  // only the low 16 bits count
      {-4, 0},  // the backward quarters mirror about entry 4095, one step early
      {0x7FFC, 0},
  };
  for (auto [angle, expected] : cases) EXPECT_EQ(SineTable_Lookup(angle), expected) << std::hex << angle;
}

TEST(FixMath, SineLookupHasTheWavesSymmetries) {
  // Steps of 4 visit each table step once, and sums past 0xFFFF also exercise the wrap to 16 bits.
  for (int32_t a = 0; a < 0x10000; a += 4) {
    ASSERT_EQ(SineTable_Lookup(a + 0x8000), -SineTable_Lookup(a)) << a;
    int32_t inQuarter = a & 0x3FFC;
    ASSERT_EQ(SineTable_Lookup(0x4000 + inQuarter), SineTable_Lookup(0x3FFC - inQuarter)) << a;
  }
}

}  // namespace
