/*
 * Lets 4D code keep a QuickTime transformation matrix in a 3 by 3 real array and change it with
 * the toolbox's matrix calls. A command that modifies an existing matrix reads the array into a
 * local MatrixRecord, applies one toolbox call to it and writes the result back, so an array that
 * fails the shape test stays as it was. Reals become fixed-point numbers on the way in and reals
 * again on the way out, which rounds them to what Fixed and Fract can hold. The last two commands
 * leave the array alone and answer through pointers.
 */
#include "MatrixCommands.h"

#include "Commands.h"
#include "FixMath.h"
#include "GlueBinding.h"
#include "HostArray.h"
#include "ImageCompression.h"

namespace {

enum { kMatrixSize = 3 };

// Reads the array, lets the operation change the matrix and writes it back.
template <typename Operation>
long Transform(CArray* array, Operation operation) {
  MatrixRecord matrix;
  short err = ArrayRealToMatrix(array, &matrix);
  if (err != noErr) return err;
  operation(&matrix);
  return MatrixToArrayReal(&matrix, array);
}

}  // namespace

short ArrayRealToMatrix(CArray* array, MatrixRecord* matrix) {
  if (array == nullptr || matrix == nullptr) return paramErr;
  if (!array->Is2DArrayReal() || array->GetArraySize() != kMatrixSize) return paramErr;
  for (long r = 1; r <= kMatrixSize; r++)
    if (array->GetRowSize(r) != kMatrixSize) return paramErr;

  SArrayLocker lock(array);
  for (long r = 1; r <= kMatrixSize; r++) {
    SArrayRowLocker rowLock(array, r);
    double values[kMatrixSize];
    array->AtRow(r, 1, kMatrixSize, values);
    // The column decides the format: 1.0 in row 3, column 3 must become 0x40000000 through X2Frac.
    // X2Fix would give 0x00010000, which read as a Fract is 1/16384.
    for (long c = 1; c <= kMatrixSize; c++)
      matrix->matrix[r - 1][c - 1] = c < kMatrixSize ? X2Fix(values[c - 1]) : X2Frac(values[c - 1]);
  }
  return noErr;
}

short MatrixToArrayReal(const MatrixRecord* matrix, CArray* array) {
  if (array == nullptr || matrix == nullptr) return paramErr;
  if (!array->Is2DArrayReal()) return paramErr;

  // Unlike ArrayRealToMatrix this accepts other sizes, so TL_SetIdentityMatrix can turn any
  // two-dimensional real array into a valid matrix for the other commands.
  const short err = array->SetArraySize2D(kMatrixSize, kMatrixSize);
  if (err != noErr) return err;

  for (long r = 1; r <= kMatrixSize; r++) {
    double values[kMatrixSize];
    for (long c = 1; c <= kMatrixSize; c++) {
      const Fixed element = matrix->matrix[r - 1][c - 1];
      values[c - 1] = c < kMatrixSize ? Fix2X(element) : Frac2X(element);
    }
    array->AtPutRow(r, 1, kMatrixSize, values);
  }
  return noErr;
}

long TL_SetIdentityMatrix(CArray* matrix) {
  MatrixRecord identity;
  SetIdentityMatrix(&identity);
  return MatrixToArrayReal(&identity, matrix);
}

long TL_TranslateMatrix(CArray* matrix, double dx, double dy) {
  return Transform(matrix, [&](MatrixRecord* m) { TranslateMatrix(m, X2Fix(dx), X2Fix(dy)); });
}

long TL_ScaleMatrix(CArray* matrix, double sx, double sy, double aboutX, double aboutY) {
  return Transform(matrix,
                   [&](MatrixRecord* m) { ScaleMatrix(m, X2Fix(sx), X2Fix(sy), X2Fix(aboutX), X2Fix(aboutY)); });
}

long TL_RotateMatrix(CArray* matrix, double degrees, double aboutX, double aboutY) {
  return Transform(matrix,
                   [&](MatrixRecord* m) { RotateMatrix(m, X2Fix(degrees), X2Fix(aboutX), X2Fix(aboutY)); });
}

long TL_SkewMatrix(CArray* matrix, double skewX, double skewY, double aboutX, double aboutY) {
  return Transform(matrix,
                   [&](MatrixRecord* m) { SkewMatrix(m, X2Fix(skewX), X2Fix(skewY), X2Fix(aboutX), X2Fix(aboutY)); });
}

long TL_ConcatMatrix(CArray* first, CArray* second) {
  // The first matrix is copied before the second is touched, so the same array may be passed for
  // both.
  MatrixRecord a;
  short err = ArrayRealToMatrix(first, &a);
  if (err != noErr) return err;
  return Transform(second, [&](MatrixRecord* b) { ConcatMatrix(&a, b); });
}

long TL_GetMatrixType(CArray* matrix, long* type) {
  // The type of an identity matrix is 0 too, so the returned error is what tells it from an
  // unreadable array.
  if (type != nullptr) *type = 0;
  MatrixRecord m;
  short err = ArrayRealToMatrix(matrix, &m);
  if (err != noErr) return err;
  if (type != nullptr) *type = GetMatrixType(&m);
  return noErr;
}

long TL_TransformRect(CArray* matrix, long* left, long* top, long* right, long* bottom) {
  if (left == nullptr || top == nullptr || right == nullptr || bottom == nullptr) return paramErr;
  MatrixRecord m;
  short err = ArrayRealToMatrix(matrix, &m);
  if (err != noErr) return err;
  // A Rect lists top before left and holds 16-bit coordinates, so the values are reordered here
  // and must fit in a short.
  Rect r = {(short)*top, (short)*left, (short)*bottom, (short)*right};
  TransformRect(&m, &r, nullptr);
  *left = r.left;
  *top = r.top;
  *right = r.right;
  *bottom = r.bottom;
  return noErr;
}

TL_GLUE(TL_SetIdentityMatrix)
TL_GLUE(TL_TranslateMatrix)
TL_GLUE(TL_ScaleMatrix)
TL_GLUE(TL_RotateMatrix)
TL_GLUE(TL_SkewMatrix)
TL_GLUE(TL_ConcatMatrix)
