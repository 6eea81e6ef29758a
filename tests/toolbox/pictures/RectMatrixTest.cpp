// Rectangle-and-matrix transforms: the changed matrix maps the content onto the changed
// rectangle, whose top-left corner stays at (0, 0).
#include <functional>

#include <gtest/gtest.h>

#include "ImageCompression.h"
#include "PictureBridge.h"
#include "Rects.h"

namespace {

const Fixed k1 = fixed1;
const Fixed kW = fract1;  // the last column is Fract

MatrixRecord Matrix(Fixed a, Fixed b, Fixed c, Fixed d, Fixed tx, Fixed ty) {
  MatrixRecord m = {{{a, b, 0}, {c, d, 0}, {tx, ty, kW}}};
  return m;
}
MatrixRecord Identity() { return Matrix(k1, 0, 0, k1, 0, 0); }
MatrixRecord Translated(short h, short v) { return Matrix(k1, 0, 0, k1, h * k1, v * k1); }

using tltest::R;

struct TransformCase {
  const char* name;
  std::function<void(Rect*, MatrixRecord*)> run;
  Rect rect;
  MatrixRecord matrix;
  Rect expectRect;
  MatrixRecord expectMatrix;
};

TEST(RectAndMatrix, Table) {
  auto flip = [](short kind) { return [kind](Rect* r, MatrixRecord* m) { FlipRectAndMatrix(r, m, kind); }; };
  auto rotate = [](short degrees) {
    return [degrees](Rect* r, MatrixRecord* m) { RotateRectAndMatrix(r, m, degrees * k1); };
  };
  auto resize = [](Fixed h, Fixed v) { return [h, v](Rect* r, MatrixRecord* m) { ResizeRectAndMatrix(r, m, h, v); }; };
  const Rect wide = R(0, 0, 100, 200);  // 200 wide, 100 high
  const TransformCase cases[] = {
      // x -> 200 - x
      {"flip horizontal", flip(1), wide, Identity(), wide, Matrix(-k1, 0, 0, k1, 200 * k1, 0)},
      {"flip vertical", flip(2), wide, Identity(), wide, Matrix(k1, 0, 0, -k1, 0, 100 * k1)},
      {"flip both", flip(3), wide, Identity(), wide, Matrix(-k1, 0, 0, -k1, 200 * k1, 100 * k1)},
      {"flip of another kind", flip(7), wide, Identity(), wide, Identity()},
      // A rectangle away from the origin comes back to it.
      {"flip moved rectangle", flip(1), R(10, 20, 110, 220), Identity(), wide,
       Matrix(-k1, 0, 0, k1, 220 * k1, -10 * k1)},
      {"rotate 90", rotate(90), wide, Identity(), R(0, 0, 200, 100), Matrix(0, k1, -k1, 0, 100 * k1, 0)},
      {"rotate 180", rotate(180), wide, Identity(), wide, Matrix(-k1, 0, 0, -k1, 200 * k1, 100 * k1)},
      {"rotate 270", rotate(270), wide, Identity(), R(0, 0, 200, 100), Matrix(0, -k1, k1, 0, 0, 200 * k1)},
      {"resize", resize(2 * k1, k1 / 2), wide, Identity(), R(0, 0, 50, 400), Matrix(2 * k1, 0, 0, k1 / 2, 0, 0)},
      {"resize negative", resize(-k1, k1), wide, Identity(), wide, Matrix(-k1, 0, 0, k1, 200 * k1, 0)},
      // An offset already in the matrix is taken out with the rest.
      {"resize translated matrix", resize(2 * k1, 2 * k1), wide, Translated(30, 40), R(0, 0, 200, 400),
       Matrix(2 * k1, 0, 0, 2 * k1, 0, 0)},
      {"rotate translated matrix", rotate(90), wide, Translated(30, 40), R(0, 0, 200, 100),
       Matrix(0, k1, -k1, 0, 100 * k1, 0)},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rect r = c.rect;
    MatrixRecord m = c.matrix;
    c.run(&r, &m);
    EXPECT_EQ(r.top, c.expectRect.top);
    EXPECT_EQ(r.left, c.expectRect.left);
    EXPECT_EQ(r.bottom, c.expectRect.bottom);
    EXPECT_EQ(r.right, c.expectRect.right);
    for (int row = 0; row < 3; row++) {
      for (int col = 0; col < 3; col++) {
        EXPECT_EQ(m.matrix[row][col], c.expectMatrix.matrix[row][col]) << "[" << row << "][" << col << "]";
      }
    }
  }
}

TEST(RectAndMatrix, NullArgumentsAreIgnored) {
  Rect r = R(0, 0, 10, 20);
  MatrixRecord m = Identity();
  FlipRectAndMatrix(nullptr, &m, 1);
  RotateRectAndMatrix(&r, nullptr, 90 * k1);
  ResizeRectAndMatrix(nullptr, nullptr, k1, k1);
  const MatrixRecord identity = Identity();
  EXPECT_TRUE(EqualMatrix(&m, &identity));
  EXPECT_EQ(r.right, 20);
}

}  // namespace
