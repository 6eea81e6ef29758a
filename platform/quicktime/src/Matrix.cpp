// Transformation matrices with exact Fixed arithmetic: products are kept whole in 128 bits and
// rounded once (to the nearest, halves away from zero), then saturated to 32 bits. Only the
// division of a perspective transformation and the inverse use extended floating point.
#include <math.h>

#include <cstring>

#include "FixMath.h"
#include "ImageCompression.h"

namespace {

// Builds, combines and inverts 3 x 3 matrices and applies them to points and rectangles. Points
// are row vectors, so the translation sits in the third row; the first two columns are Fixed and
// the last is Fract. Calls that move, turn, scale or skew build a small matrix with Linear and
// append it through After, so the new step acts on the result of the earlier ones. Products and
// affine points end in RoundShift and perspective points in Saturate, so a result that is too
// large becomes the nearest limit instead of wrapping.
constexpr SInt32 kMax = 0x7FFFFFFF;
constexpr SInt32 kMin = SInt32(0x80000000);

// A signed 128-bit integer, just what the matrix products need.
struct CInt128 {
  // Two's complement across both halves: the value is hi x 2^64 + lo.
  UInt64 lo;
  SInt64 hi;
};

// Extends the sign: -5 gives lo = 2^64 - 5 and hi = -1.
CInt128 From64(SInt64 v) { return CInt128{UInt64(v), v < 0 ? -1 : 0}; }

CInt128 Add(CInt128 a, CInt128 b) {
  CInt128 r;
  r.lo = a.lo + b.lo;
  // The low sum is smaller than a term exactly when it wrapped, and that is the carry. The high
  // halves are added unsigned because signed overflow is undefined.
  r.hi = SInt64(UInt64(a.hi) + UInt64(b.hi) + (r.lo < a.lo ? 1 : 0));
  return r;
}

CInt128 ShiftLeft(CInt128 a, int n) {  // 0 < n < 64
  CInt128 r;
  // With n = 0 this would shift lo by 64, which is undefined, so Multiply skips the call when
  // nothing is to be lifted.
  r.hi = SInt64((UInt64(a.hi) << n) | (a.lo >> (64 - n)));
  r.lo = a.lo << n;
  return r;
}

bool Negative(CInt128 a) { return a.hi < 0; }

CInt128 Negate(CInt128 a) {
  CInt128 r{~a.lo, ~a.hi};
  return Add(r, From64(1));
}

// a / 2^n rounded to the nearest (halves away from zero), saturated to 32 bits; 0 <= n < 64.
SInt32 RoundShift(CInt128 a, int n) {
  // Rounding works on the magnitude, which treats both signs alike: for -3 and n = 1, 3 + 1 = 4 is
  // shifted to 2 and returned as -2.
  const bool negative = Negative(a);
  CInt128 m = negative ? Negate(a) : a;
  if (n > 0) {
    m = Add(m, CInt128{UInt64(1) << (n - 1), 0});
    m.lo = (m.lo >> n) | (n ? UInt64(m.hi) << (64 - n) : 0);
    m.hi = SInt64(UInt64(m.hi) >> n);
  }
  // A negative result may have the magnitude 2^31, one more than a positive one, since -2^31 still
  // fits.
  if (m.hi != 0 || m.lo > UInt64(kMax) + (negative ? 1 : 0)) return negative ? kMin : kMax;
  return negative ? SInt32(-SInt64(m.lo)) : SInt32(m.lo);
}

// The scale of a column: Fixed for the first two, Fract for the last.
int ColumnShift(int column) { return column < 2 ? 16 : 30; }

SInt32 Saturate(long double v) {
  if (isnan(v)) return 0;
  const long double r = v < 0 ? -floorl(-v + 0.5L) : floorl(v + 0.5L);
  // Tested before the cast, because converting a value out of range to an integer is undefined.
  if (r >= 2147483647.0L) return kMax;
  if (r <= -2147483648.0L) return kMin;
  return SInt32(r);
}

// r = a x b.
void Multiply(const MatrixRecord& a, const MatrixRecord& b, MatrixRecord* r) {
  // Built apart from r, because After and ConcatMatrix pass a matrix that is both an input and the
  // result.
  MatrixRecord out;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      // raw(i, j) = sum over k of a(i, k) b(k, j) / 2^shift(k); over the common 2^30:
      CInt128 sum = From64(0);
      for (int k = 0; k < 3; k++) {
        CInt128 term = From64(SInt64(a.matrix[i][k]) * b.matrix[k][j]);
        // 14 for the Fixed columns and 0 for the Fract one. For two identities, 2^16 x 2^16 = 2^32
        // is lifted to 2^46, and the final shift by 30 gives 2^16, which is 1.0 again.
        const int lift = 30 - ColumnShift(k);
        if (lift) term = ShiftLeft(term, lift);
        sum = Add(sum, term);
      }
      out.matrix[i][j] = RoundShift(sum, 30);
    }
  *r = out;
}

// m = m x t.
void After(MatrixRecord* m, const MatrixRecord& t) {
  // Covers the public calls that hand their matrix on unchecked.
  if (!m) return;
  Multiply(*m, t, m);
}

MatrixRecord Linear(Fixed a, Fixed b, Fixed c, Fixed d, Fixed tx, Fixed ty) {
  MatrixRecord t = {{{a, b, 0}, {c, d, 0}, {tx, ty, fract1}}};
  return t;
}

// Compared without tolerance: one unit off in the last column makes the matrix a perspective.
bool Affine(const MatrixRecord& m) { return m.matrix[0][2] == 0 && m.matrix[1][2] == 0 && m.matrix[2][2] == fract1; }

// The transformed point; a perspective that maps it to infinity saturates.
FixedPoint Transform(const MatrixRecord& m, FixedPoint p) {
  // In 64 bits each product with a matrix entry is exact, but the sum of two may not fit, hence
  // the 128-bit sums below.
  const SInt64 x = p.x, y = p.y;
  // a x + c y + tx 2^16 (and the same for y), over 2^16.
  CInt128 nx = Add(Add(From64(m.matrix[0][0] * x), From64(m.matrix[1][0] * y)), ShiftLeft(From64(m.matrix[2][0]), 16));
  CInt128 ny = Add(Add(From64(m.matrix[0][1] * x), From64(m.matrix[1][1] * y)), ShiftLeft(From64(m.matrix[2][1]), 16));
  FixedPoint r;
  if (Affine(m)) {
    r.x = RoundShift(nx, 16);
    r.y = RoundShift(ny, 16);
    return r;
  }
  // Perspective: divide by (u x + v y + w 2^16) / 2^16 in Fract units.
  const long double ux =
      (long double)m.matrix[0][2] * x + (long double)m.matrix[1][2] * y + (long double)m.matrix[2][2] * 65536.0L;
  const long double X =
      (long double)m.matrix[0][0] * x + (long double)m.matrix[1][0] * y + (long double)m.matrix[2][0] * 65536.0L;
  const long double Y =
      (long double)m.matrix[0][1] * x + (long double)m.matrix[1][1] * y + (long double)m.matrix[2][1] * 65536.0L;
  // With no divisor the sign of the numerator picks the limit, and 0 counts as positive.
  if (ux == 0) {
    r.x = X < 0 ? kMin : kMax;
    r.y = Y < 0 ? kMin : kMax;
    return r;
  }
  // X carries a factor of 2^32 and ux one of 2^46, so 2^30 brings the quotient to Fixed. For X =
  // 4.0 and a divisor of 0.5, 2^34 x 2^30 / 2^45 = 2^19, which is 8.0.
  r.x = Saturate(X * 1073741824.0L / ux);
  r.y = Saturate(Y * 1073741824.0L / ux);
  return r;
}

// Sine and cosine of an angle in Fixed degrees, as Fixed; exact at multiples of 90 degrees.
void SinCos(Fixed degrees, Fixed* sine, Fixed* cosine) {
  const long double d = (long double)degrees / 65536.0L;
  const long double quarter = d / 90.0L;
  if (quarter == floorl(quarter)) {
    // fmodl keeps the sign: -90 degrees gives -1, which becomes 3, for sine -1 and cosine 0.
    long q = long(fmodl(quarter, 4.0L));
    if (q < 0) q += 4;
    static const Fixed kSin[4] = {0, fixed1, 0, -fixed1};
    static const Fixed kCos[4] = {fixed1, 0, -fixed1, 0};
    *sine = kSin[q];
    *cosine = kCos[q];
    return;
  }
  const long double radians = d * 3.14159265358979323846264338327950288L / 180.0L;
  *sine = Saturate(sinl(radians) * 65536.0L);
  *cosine = Saturate(cosl(radians) * 65536.0L);
}

// The product carries 2^32, so 16 bits go: 1.5 x 2.0 is 98304 x 131072 / 65536 = 196608, or 3.0.
Fixed Mul(Fixed a, Fixed b) { return RoundShift(From64(SInt64(a) * b), 16); }

Fixed Sub(Fixed a, Fixed b) {
  const SInt64 r = SInt64(a) - b;
  return r > kMax ? kMax : r < kMin ? kMin : Fixed(r);
}

// The negative of kMin does not fit in 32 bits.
Fixed Neg(Fixed a) { return a == kMin ? kMax : -a; }

// Clamped once at the end, so a partial sum outside 32 bits can still come back into range.
Fixed Add3(Fixed a, Fixed b, Fixed c) {
  const SInt64 r = SInt64(a) + b + c;
  return r > kMax ? kMax : r < kMin ? kMin : Fixed(r);
}

// The result is a plain integer in spite of its type: -2.5 is -163840, and (163840 + 32768) >> 16
// = 3 gives -3. A value of 32767.5 would round to 32768 and is held at 32767.
Fixed RoundToInt(Fixed v) {  // to the nearest integer, halves away from zero, as a short
  const SInt64 r = v < 0 ? -((-SInt64(v) + 0x8000) >> 16) : ((SInt64(v) + 0x8000) >> 16);
  return r > 32767 ? 32767 : r < -32768 ? -32768 : Fixed(r);
}

}  // namespace

void SetIdentityMatrix(MatrixRecord* matrix) {
  if (!matrix) return;
  *matrix = Linear(fixed1, 0, 0, fixed1, 0, 0);
}

// Goes from the most general kind to the plainest, so each test relies on those above having ruled
// out the wider kinds. Null counts as the identity.
short GetMatrixType(const MatrixRecord* m) {
  if (!m) return identityMatrixType;
  if (!Affine(*m)) return perspectiveMatrixType;
  const bool translate = m->matrix[2][0] != 0 || m->matrix[2][1] != 0;
  if (m->matrix[0][1] != 0 || m->matrix[1][0] != 0) return translate ? linearTranslateMatrixType : linearMatrixType;
  if (m->matrix[0][0] != fixed1 || m->matrix[1][1] != fixed1)
    return translate ? scaleTranslateMatrixType : scaleMatrixType;
  return translate ? translateMatrixType : identityMatrixType;
}

void CopyMatrix(const MatrixRecord* m1, MatrixRecord* m2) {
  if (m1 && m2) *m2 = *m1;
}

// Entries must agree to the last bit, so matrices that differ only by rounding are unequal. Null
// equals nothing, not even null.
Boolean EqualMatrix(const MatrixRecord* m1, const MatrixRecord* m2) {
  if (!m1 || !m2) return false;
  return std::memcmp(m1, m2, sizeof(MatrixRecord)) == 0;
}

// The shift is not scaled by what the matrix already does: one that doubles, then moved by 10,
// sends 3 to 16.
void TranslateMatrix(MatrixRecord* m, Fixed deltaH, Fixed deltaV) {
  After(m, Linear(fixed1, 0, 0, fixed1, deltaH, deltaV));
}

void RotateMatrix(MatrixRecord* m, Fixed degrees, Fixed aboutX, Fixed aboutY) {
  Fixed s, c;
  SinCos(degrees, &s, &c);
  // x' = (x - ax) cos - (y - ay) sin + ax,  y' = (x - ax) sin + (y - ay) cos + ay
  const Fixed tx = Add3(aboutX, Neg(Mul(aboutX, c)), Mul(aboutY, s));
  // tx and ty are what the formulas leave without x and y. For 90 degrees about (10, 0), tx = 10
  // and ty = -10, so the point (10, 0) stays where it is.
  const Fixed ty = Add3(aboutY, Neg(Mul(aboutX, s)), Neg(Mul(aboutY, c)));
  After(m, Linear(c, s, Neg(s), c, tx, ty));
}

// The translation holds the centre still: scaling by 2 about 10 gives 10 - 20 = -10, so 10 stays
// and 15 goes to 20.
void ScaleMatrix(MatrixRecord* m, Fixed scaleX, Fixed scaleY, Fixed aboutX, Fixed aboutY) {
  After(m, Linear(scaleX, 0, 0, scaleY, Sub(aboutX, Mul(aboutX, scaleX)), Sub(aboutY, Mul(aboutY, scaleY))));
}

// The skews are factors, not angles. With skewX = 0.5 about y = 10, tx is -5, so points at y = 10
// stay and those at y = 20 move by 5.
void SkewMatrix(MatrixRecord* m, Fixed skewX, Fixed skewY, Fixed aboutX, Fixed aboutY) {
  // x' = x + skewX (y - ay),  y' = y + skewY (x - ax)
  After(m, Linear(fixed1, skewY, skewX, fixed1, Neg(Mul(skewX, aboutY)), Neg(Mul(skewY, aboutX))));
}

// b becomes a x b, so a acts before what b already did, whereas After puts its step last.
void ConcatMatrix(const MatrixRecord* a, MatrixRecord* b) {
  if (!a || !b) return;
  Multiply(*a, *b, b);
}

Boolean InverseMatrix(const MatrixRecord* m, MatrixRecord* imatrix) {
  if (!m || !imatrix) return false;
  long double e[3][3];
  // Turns the entries into real numbers, so that the cofactors can mix Fixed and Fract columns.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) e[i][j] = (long double)m->matrix[i][j] / (j < 2 ? 65536.0L : 1073741824.0L);
  const long double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                          e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                          e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
  // A singular matrix leaves *imatrix untouched.
  if (det == 0) return false;
  long double inv[3][3];
  inv[0][0] = (e[1][1] * e[2][2] - e[1][2] * e[2][1]) / det;
  inv[0][1] = (e[0][2] * e[2][1] - e[0][1] * e[2][2]) / det;
  inv[0][2] = (e[0][1] * e[1][2] - e[0][2] * e[1][1]) / det;
  inv[1][0] = (e[1][2] * e[2][0] - e[1][0] * e[2][2]) / det;
  inv[1][1] = (e[0][0] * e[2][2] - e[0][2] * e[2][0]) / det;
  inv[1][2] = (e[0][2] * e[1][0] - e[0][0] * e[1][2]) / det;
  inv[2][0] = (e[1][0] * e[2][1] - e[1][1] * e[2][0]) / det;
  inv[2][1] = (e[0][1] * e[2][0] - e[0][0] * e[2][1]) / det;
  inv[2][2] = (e[0][0] * e[1][1] - e[0][1] * e[1][0]) / det;
  // Keep the last column's scale: an affine matrix has an affine inverse with w = 1.
  MatrixRecord r;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r.matrix[i][j] = Saturate(inv[i][j] * (j < 2 ? 65536.0L : 1073741824.0L));
  // A last column one unit off would fail the exact test in Affine and send the inverse down the
  // perspective path.
  if (Affine(*m)) {
    r.matrix[0][2] = r.matrix[1][2] = 0;
    r.matrix[2][2] = fract1;
  }
  *imatrix = r;
  return true;
}

void RectMatrix(MatrixRecord* matrix, const Rect* srcRect, const Rect* dstRect) {
  if (!matrix || !srcRect || !dstRect) return;
  const long sw = long(srcRect->right) - srcRect->left, sh = long(srcRect->bottom) - srcRect->top;
  const long dw = long(dstRect->right) - dstRect->left, dh = long(dstRect->bottom) - dstRect->top;
  // An empty or reversed source side keeps the scale 1, which also avoids a division by 0.
  const Fixed sx = sw > 0 ? FixDiv(Long2Fix(dw), Long2Fix(sw)) : fixed1;
  const Fixed sy = sh > 0 ? FixDiv(Long2Fix(dh), Long2Fix(sh)) : fixed1;
  // Source 10 to 20 onto 100 to 130 gives a scale of 3 and tx = 100 - 30 = 70, so 10 goes to 100
  // and 20 to 130.
  const Fixed tx = Sub(Long2Fix(dstRect->left), Mul(Long2Fix(srcRect->left), sx));
  const Fixed ty = Sub(Long2Fix(dstRect->top), Mul(Long2Fix(srcRect->top), sy));
  *matrix = Linear(sx, 0, 0, sy, tx, ty);
}

void MapMatrix(MatrixRecord* matrix, const Rect* fromRect, const Rect* toRect) {
  if (!matrix || !fromRect || !toRect) return;
  MatrixRecord t;
  RectMatrix(&t, fromRect, toRect);
  After(matrix, t);
}

OSErr TransformFixedPoints(const MatrixRecord* m, FixedPoint* fpt, long count) {
  // A count of 0 succeeds even without an array.
  if (!m || count < 0 || (count > 0 && !fpt)) return paramErr;
  for (long i = 0; i < count; i++) fpt[i] = Transform(*m, fpt[i]);
  return noErr;
}

OSErr TransformPoints(const MatrixRecord* mp, Point* pt1, long count) {
  if (!mp || count < 0 || (count > 0 && !pt1)) return paramErr;
  for (long i = 0; i < count; i++) {
    const FixedPoint p = Transform(*mp, FixedPoint{Long2Fix(pt1[i].h), Long2Fix(pt1[i].v)});
    pt1[i].h = short(RoundToInt(p.x));
    pt1[i].v = short(RoundToInt(p.y));
  }
  return noErr;
}

Boolean TransformFixedRect(const MatrixRecord* m, FixedRect* fr, FixedPoint* fpp) {
  if (!m || !fr) return false;
  // Clockwise from the top left. fpp receives the transformed corners in this order and needs room
  // for four.
  FixedPoint corners[4] = {{fr->left, fr->top}, {fr->right, fr->top}, {fr->right, fr->bottom}, {fr->left, fr->bottom}};
  for (FixedPoint& p : corners) p = Transform(*m, p);
  // Starts from a real corner, not from 0, so the box does not take in the origin by accident.
  FixedRect box = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const FixedPoint& p : corners) {
    if (p.x < box.left) box.left = p.x;
    if (p.x > box.right) box.right = p.x;
    if (p.y < box.top) box.top = p.y;
    if (p.y > box.bottom) box.bottom = p.y;
  }
  *fr = box;
  if (fpp) std::memcpy(fpp, corners, sizeof corners);
  // The sides stay upright without cross terms, or with cross terms alone, as after a quarter
  // turn. When the result is false, *fr still holds the bounding box.
  const bool axisAligned =
      (m->matrix[0][1] == 0 && m->matrix[1][0] == 0) || (m->matrix[0][0] == 0 && m->matrix[1][1] == 0);
  return Affine(*m) && axisAligned;
}

Boolean TransformRect(const MatrixRecord* m, Rect* r, FixedPoint* fpp) {
  if (!m || !r) return false;
  FixedRect fr = {Long2Fix(r->left), Long2Fix(r->top), Long2Fix(r->right), Long2Fix(r->bottom)};
  // The corners in fpp stay in Fixed; only the box in r is rounded.
  const Boolean rectangular = TransformFixedRect(m, &fr, fpp);
  r->left = short(RoundToInt(fr.left));
  r->top = short(RoundToInt(fr.top));
  r->right = short(RoundToInt(fr.right));
  r->bottom = short(RoundToInt(fr.bottom));
  return rectangular;
}
