// Transformation matrices as 4D arrays, and the matrix commands.
//
// A matrix array is a two-dimensional array whose rows are real arrays, with 3 rows of 3 reals:
// row r and column c (1 to 3) hold the matrix element of row r - 1 and column c - 1. Elements 0
// of the array and of its rows are not used. In a MatrixRecord columns 1 and 2 are Fixed (16.16)
// and column 3 is Fract (2.30).
#pragma once

#include "MacTypes.h"

class CArray;

// Reads a matrix array: -50 unless it is a two-dimensional real array of exactly 3 rows of
// exactly 3 elements.
short ArrayRealToMatrix(CArray* array, MatrixRecord* matrix);
// Writes a matrix into a two-dimensional real array (-50 for any other array), reshaping it to
// 3 rows of 3 elements first. When a new row cannot be allocated the Memory Manager's error is
// answered and the array keeps the rows it had.
short MatrixToArrayReal(const MatrixRecord* matrix, CArray* array);

long TL_SetIdentityMatrix(CArray* matrix);
long TL_TranslateMatrix(CArray* matrix, double dx, double dy);
long TL_ScaleMatrix(CArray* matrix, double sx, double sy, double aboutX, double aboutY);
long TL_RotateMatrix(CArray* matrix, double degrees, double aboutX, double aboutY);
long TL_SkewMatrix(CArray* matrix, double skewX, double skewY, double aboutX, double aboutY);
// The combination of both matrices goes into the second one.
long TL_ConcatMatrix(CArray* first, CArray* second);

// Not in the command table: QuickTime's type of the matrix (0 when the array cannot be read),
// and the rectangle mapped through the matrix.
long TL_GetMatrixType(CArray* matrix, long* type);
long TL_TransformRect(CArray* matrix, long* left, long* top, long* right, long* bottom);
