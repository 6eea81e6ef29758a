// Rectangle-and-matrix pairs changed together: the matrix maps the untransformed content onto
// the changed rectangle, and the rectangle keeps its top-left corner at (0, 0).
#include "FixMath.h"
#include "ImageCompression.h"
#include "PictureBridge.h"

namespace {

// Moves the matrix so that the image of the rectangle starts at (0, 0), then maps the rectangle
// through it.
void AnchorRectAndMatrix(Rect* rect, MatrixRecord* matrix) {
  MatrixRecord probe;
  CopyMatrix(matrix, &probe);
  Rect image = *rect;
  TransformRect(&probe, &image, nullptr);
  TranslateMatrix(matrix, -Long2Fix(image.left), -Long2Fix(image.top));
  TransformRect(matrix, rect, nullptr);
}

}  // namespace

void FlipRectAndMatrix(Rect* rect, MatrixRecord* matrix, short flipKind) {
  if (rect == nullptr || matrix == nullptr) return;
  Fixed scaleH = fixed1;
  Fixed scaleV = fixed1;
  if (flipKind == kFlipHorizontal || flipKind == kFlipBoth) scaleH = -fixed1;
  if (flipKind == kFlipVertical || flipKind == kFlipBoth) scaleV = -fixed1;
  ScaleMatrix(matrix, scaleH, scaleV, 0, 0);
  AnchorRectAndMatrix(rect, matrix);
}

void RotateRectAndMatrix(Rect* rect, MatrixRecord* matrix, Fixed degrees) {
  if (rect == nullptr || matrix == nullptr) return;
  RotateMatrix(matrix, degrees, 0, 0);
  AnchorRectAndMatrix(rect, matrix);
}

void ResizeRectAndMatrix(Rect* rect, MatrixRecord* matrix, Fixed scaleH, Fixed scaleV) {
  if (rect == nullptr || matrix == nullptr) return;
  ScaleMatrix(matrix, scaleH, scaleV, 0, 0);
  AnchorRectAndMatrix(rect, matrix);
}
