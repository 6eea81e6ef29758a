// Fixed-point mathematics with the Toolbox's rounding and saturation rules.
#include "FixMath.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kMax = 0x7FFFFFFF;
constexpr int32_t kMin = INT32_MIN;

// Saturates a signed 64-bit result into 32 bits.
int32_t Saturate(int64_t v) {
  if (v > kMax) return kMax;
  if (v < kMin) return kMin;
  return static_cast<int32_t>(v);
}

// (a * b) / 2^shift, rounded to nearest with halves away from zero, saturated.
int32_t MulShift(int32_t a, int32_t b, int shift) {
  bool negative = (a < 0) != (b < 0);
  uint64_t ma = a < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(a)) : static_cast<uint64_t>(a);
  uint64_t mb = b < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(b)) : static_cast<uint64_t>(b);
  uint64_t product = ma * mb;  // at most 2^62
  uint64_t magnitude = (product + (uint64_t{1} << (shift - 1))) >> shift;
  if (magnitude > 0xFFFFFFFFull) magnitude = 0xFFFFFFFFull;
  return Saturate(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

// (a * 2^shift) / b, rounded to nearest with halves away from zero, saturated; b == 0 saturates
// by the sign of a.
int32_t DivShift(int32_t a, int32_t b, int shift) {
  if (b == 0) return a < 0 ? kMin : kMax;
  bool negative = (a < 0) != (b < 0);
  uint64_t ma = a < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(a)) : static_cast<uint64_t>(a);
  uint64_t mb = b < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(b)) : static_cast<uint64_t>(b);
  // ma < 2^32 and shift <= 30, so the numerator fits in 63 bits.
  uint64_t numerator = ma << shift;
  uint64_t magnitude = (numerator + mb / 2) / mb;
  if (magnitude > 0xFFFFFFFFull) magnitude = 0xFFFFFFFFull;
  return Saturate(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

int32_t FromDouble(double x, double scale) {
  if (std::isnan(x)) return 0;
  double v = std::round(x * scale);
  if (v >= 2147483647.0) return kMax;
  if (v <= -2147483648.0) return kMin;
  return static_cast<int32_t>(v);
}

}  // namespace

Fixed FixRatio(short numer, short denom) { return DivShift(numer, denom, 16); }

Fixed FixMul(Fixed a, Fixed b) { return MulShift(a, b, 16); }

Fixed FixDiv(Fixed dividend, Fixed divisor) { return DivShift(dividend, divisor, 16); }

short FixRound(Fixed x) {
  int64_t r = (static_cast<int64_t>(x) + 0x8000) >> 16;
  return static_cast<short>(r > 32767 ? 32767 : r);
}

Fract FracMul(Fract a, Fract b) { return MulShift(a, b, 30); }

Fract FracDiv(Fract dividend, Fract divisor) { return DivShift(dividend, divisor, 30); }

Fract FracSqrt(Fract x) {
  // sqrt(x / 2^30) * 2^30 == sqrt(x * 2^30), x read as unsigned.
  uint64_t n = static_cast<uint64_t>(static_cast<uint32_t>(x)) << 30;
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  // Round to nearest: r + 0.5 squared is r*r + r + 0.25.
  if (n - r * r > r) ++r;
  if (r > 0xFFFFFFFFull) r = 0xFFFFFFFFull;
  return static_cast<Fract>(static_cast<uint32_t>(r));
}

long Fix2Long(Fixed x) { return static_cast<long>((static_cast<int64_t>(x) + 0x8000) >> 16); }

Fixed Long2Fix(long x) { return Saturate(static_cast<int64_t>(x) * 65536); }

Fract Fix2Frac(Fixed x) { return Saturate(static_cast<int64_t>(x) * 16384); }

Fixed Frac2Fix(Fract x) { return MulShift(x, 1, 14); }

double Fix2X(Fixed x) { return static_cast<double>(x) / 65536.0; }

Fixed X2Fix(double x) { return FromDouble(x, 65536.0); }

double Frac2X(Fract x) { return static_cast<double>(x) / 1073741824.0; }

Fract X2Frac(double x) { return FromDouble(x, 1073741824.0); }

Fixed FixATan2(long x, long y) {
  if (x == 0 && y == 0) return 0;
  return X2Fix(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

Fract FracCos(Fixed radians) { return X2Frac(std::cos(Fix2X(radians))); }

Fract FracSin(Fixed radians) { return X2Frac(std::sin(Fix2X(radians))); }
