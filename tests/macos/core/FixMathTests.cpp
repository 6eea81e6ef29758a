// Fixed and Fract arithmetic: rounding, saturation and conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "FixMath.h"

namespace {

// Checks 16.16 Fixed and 2.30 Fract arithmetic on raw integers, mostly from tables whose rows hold
// the operands and the exact raw result. Results too large for 32 bits must clamp to kMax or kMin
// by sign rather than wrap. Rounded results are compared exactly, so a change in how ties round
// shows up at once, while most trigonometric checks allow 1e-4. The tests share no changing state
// and can run in any order.
constexpr Fixed kMax = 0x7FFFFFFF;
constexpr Fixed kMin = static_cast<Fixed>(0x80000000);

TEST(FixMath, RatioMulDiv) {
  struct Ratio {
    short n, d;
    Fixed expected;
  };
  // A zero denominator gives the limit with the numerator's sign, and 0/0 counts as positive.
  // Rounding is to nearest: 2/3 is 43690.67 steps of 1/65536, so it becomes 43691, or 0xAAAB.
  const Ratio ratios[] = {
      {1, 2, 0x8000},   {-1, 2, -0x8000}, {1, 3, 0x5555},  {2, 3, 0xAAAB},  // 0.6666.. rounds up
      {-2, 3, -0xAAAB}, {15, 1, 0xF0000}, {0, 5, 0},       {1, 0, kMax},
      {-1, 0, kMin},    {0, 0, kMax},     {32767, 1, 0x7FFF0000}, {-32768, -1, kMax},  // 32768 overflows
  };
  for (const Ratio& r : ratios) EXPECT_EQ(FixRatio(r.n, r.d), r.expected) << r.n << "/" << r.d;

  struct Op {
    Fixed a, b, mul, div;
  };
  const Op ops[] = {
      {0x10000, 0x10000, 0x10000, 0x10000},
      {0x8000, 0x8000, 0x4000, 0x10000},              // 0.5 * 0.5, 0.5 / 0.5
      {0x30000, 0x20000, 0x60000, 0x18000},           // 3 * 2, 3 / 2
      {-0x30000, 0x20000, -0x60000, -0x18000},
      {1, 0x8000, 1, 2},                              // half of the smallest step rounds away from zero
      {-1, 0x8000, -1, -2},
      {0x7FFF0000, 0x20000, kMax, 0x3FFF8000},        // product overflows
      {kMin, 0x20000, kMin, -0x40000000},
      {0x10000, 0, 0, kMax},                          // division by zero: sign of the dividend
      {-0x10000, 0, 0, kMin},
      {0x10000, 1, 1, kMax},                          // quotient overflows
  };
  for (const Op& o : ops) {
    EXPECT_EQ(FixMul(o.a, o.b), o.mul) << std::hex << o.a << " * " << o.b;
    EXPECT_EQ(FixDiv(o.a, o.b), o.div) << std::hex << o.a << " / " << o.b;
  }
}

TEST(FixMath, Conversions) {
  struct Round {
    Fixed x;
    long toLong;
  };
  // Ties go towards positive infinity here, unlike FixMul: -1.5 gives -1 and -0.5 gives 0, while
  // one step below -1.5 gives -2.
  const Round rounds[] = {{0x18000, 2}, {0x17FFF, 1}, {-0x18000, -1}, {-0x18001, -2}, {0x8000, 1}, {-0x8000, 0},
                          {kMax, 32768}, {kMin, -32768}};
  for (const Round& r : rounds) {
    EXPECT_EQ(Fix2Long(r.x), r.toLong) << std::hex << r.x;
    // kMax rounds to 32768, which does not fit the short that FixRound returns.
    if (r.x != kMax) {
      EXPECT_EQ(FixRound(r.x), static_cast<short>(r.toLong)) << std::hex << r.x;
    }
  }
  EXPECT_EQ(Long2Fix(3), 0x30000);
  EXPECT_EQ(Long2Fix(-3), -0x30000);
  EXPECT_EQ(Long2Fix(40000), kMax);
  EXPECT_EQ(Long2Fix(-40000), kMin);
  EXPECT_EQ(Fix2Frac(0x10000), fract1);
  EXPECT_EQ(Fix2Frac(0x20000), kMax);  // 2.0 is beyond a Fract
  EXPECT_EQ(Fix2Frac(-0x20000), kMin);
  // A Fract has 14 more fraction bits than a Fixed, so 0x4000 Fract units make one Fixed step.
  EXPECT_EQ(Frac2Fix(fract1), 0x10000);
  EXPECT_EQ(Frac2Fix(0x2000), 1);      // half a Fixed step rounds up
  EXPECT_DOUBLE_EQ(Fix2X(0x18000), 1.5);
  EXPECT_DOUBLE_EQ(Frac2X(fract1 / 2), 0.5);
  struct FromDouble {
    double x;
    Fixed fix;
    Fract frac;
  };
  // Both conversions round and clamp, and NaN must become 0. Each column is scaled separately: 1/3
  // is 0x5555 in sixteen fraction bits and 0x15555555 in thirty.
  const FromDouble doubles[] = {
      {0.5, 0x8000, 0x20000000}, {-1.0, -0x10000, -fract1}, {1e12, kMax, kMax}, {-1e12, kMin, kMin},
      {1.0 / 3.0, 0x5555, 0x15555555}, {NAN, 0, 0},
  };
  for (const FromDouble& d : doubles) {
    EXPECT_EQ(X2Fix(d.x), d.fix) << d.x;
    EXPECT_EQ(X2Frac(d.x), d.frac) << d.x;
  }
}

TEST(FixMath, FractOperations) {
  EXPECT_EQ(FracMul(fract1, fract1), fract1);
  EXPECT_EQ(FracMul(fract1 / 2, fract1 / 2), fract1 / 4);
  EXPECT_EQ(FracMul(kMax, kMax), kMax);  // ~4: saturates
  EXPECT_EQ(FracDiv(fract1, fract1), fract1);
  EXPECT_EQ(FracDiv(fract1 / 2, fract1), fract1 / 2);
  EXPECT_EQ(FracDiv(-fract1, 0), kMin);
  EXPECT_EQ(FracSqrt(fract1), fract1);
  EXPECT_EQ(FracSqrt(fract1 / 4), fract1 / 2);
  EXPECT_EQ(FracSqrt(0), 0);
  // FracSqrt reads its argument as unsigned, so all bits set means almost 4. The root, 2, would be
  // negative as a signed Fract, hence the cast before comparing.
  EXPECT_EQ(static_cast<UInt32>(FracSqrt(static_cast<Fract>(0xFFFFFFFF))), 0x80000000u);  // sqrt(4 - 2^-30) rounds to 2
  EXPECT_EQ(FracCos(0), fract1);
  EXPECT_EQ(FracSin(0), 0);
  EXPECT_NEAR(Frac2X(FracSin(X2Fix(M_PI / 2))), 1.0, 1e-4);
  EXPECT_NEAR(Fix2X(FixATan2(1, 1)), M_PI / 4, 1e-4);
  // The first argument is x and the second y, the reverse of C's atan2: the point (-1, 0) lies at
  // pi.
  EXPECT_NEAR(Fix2X(FixATan2(-1, 0)), M_PI, 1e-4);
  EXPECT_EQ(FixATan2(0, 0), 0);
}

}  // namespace
