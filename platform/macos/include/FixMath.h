// Fixed-point mathematics: Fixed (16.16) and Fract (2.30) with the Toolbox's rounding and
// saturation. Results round to the nearest value (halves away from zero) and saturate to
// 0x7FFFFFFF or 0x80000000 when they do not fit; a zero divisor saturates by the sign of the
// dividend (a zero dividend counts as positive). FixRound and Fix2Long round halves upward.
#pragma once
#include "MacTypes.h"

enum { fixedInfinity = 0x7FFFFFFF, fixedNegativeInfinity = (Fixed)0x80000000 };

TL_API Fixed FixRatio(short numer, short denom);
TL_API Fixed FixMul(Fixed a, Fixed b);
TL_API Fixed FixDiv(Fixed dividend, Fixed divisor);
TL_API short FixRound(Fixed x);
TL_API Fract FracMul(Fract a, Fract b);
TL_API Fract FracDiv(Fract dividend, Fract divisor);
// The argument and the result are read as unsigned 2.30 values.
TL_API Fract FracSqrt(Fract x);
TL_API long Fix2Long(Fixed x);
TL_API Fixed Long2Fix(long x);
TL_API Fract Fix2Frac(Fixed x);
TL_API Fixed Frac2Fix(Fract x);
TL_API double Fix2X(Fixed x);
TL_API Fixed X2Fix(double x);
TL_API double Frac2X(Fract x);
TL_API Fract X2Frac(double x);
// The angle of the vector (x, y) in radians, as a Fixed.
TL_API Fixed FixATan2(long x, long y);
// Cosine and sine of an angle in radians (Fixed), as Fracts.
TL_API Fract FracCos(Fixed radians);
TL_API Fract FracSin(Fixed radians);
