// Matrix arithmetic: exact Fixed results, rounding once, saturating, and the rectangles and
// points mapped through matrices.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FixMath.h"
#include "ImageCompression.h"

namespace {

// 1.0 in 16.16 fixed point, or 65536, so 10 * F1 is ten whole units and a plain 3 is 3 / 65536.
// The last column of a matrix is in 2.30 instead, which is why its corner is written fract1.
const Fixed F1 = fixed1;

// Fills row by row, so v[6] and v[7] land in matrix[2][0] and matrix[2][1], the translation. The
// list must hold at least nine values.
MatrixRecord Make(std::vector<Fixed> v) {
  MatrixRecord m;
  for (int i = 0; i < 9; i++) m.matrix[i / 3][i % 3] = v[size_t(i)];
  return m;
}

// The reverse of Make(), in the same order; as vectors, two matrices compare in one EXPECT_EQ that
// prints all values when they differ.
std::vector<Fixed> Values(const MatrixRecord& m) {
  std::vector<Fixed> v;
  for (int i = 0; i < 9; i++) v.push_back(m.matrix[i / 3][i % 3]);
  return v;
}

TEST(Matrices, Operations) {
  // Points are row vectors, x' = a x + c y + tx. An operation about a point must leave that point
  // in place, which fixes the translation: scaling by 2 and 3 about (10, 10) gives 10 - 2 * 10 =
  // -10 and 10 - 3 * 10 = -20. The skew by 1/2 about y = 4 gives -4 / 2 = -2.
  const struct {
    const char* what;
    std::function<void(MatrixRecord*)> op;
    std::vector<Fixed> want;
  } cases[] = {
      {"identity", [](MatrixRecord*) {}, {F1, 0, 0, 0, F1, 0, 0, 0, fract1}},
      {"translate",
       [](MatrixRecord* m) { TranslateMatrix(m, 10 * F1, -F1 / 2); },
       {F1, 0, 0, 0, F1, 0, 10 * F1, -F1 / 2, fract1}},
      {"scale about a point",
       [](MatrixRecord* m) { ScaleMatrix(m, 2 * F1, 3 * F1, 10 * F1, 10 * F1); },
       {2 * F1, 0, 0, 0, 3 * F1, 0, -10 * F1, -20 * F1, fract1}},
      {"rotate by 90 about a point",
       [](MatrixRecord* m) { RotateMatrix(m, 90 * F1, 10 * F1, 0); },
       {0, F1, 0, -F1, 0, 0, 10 * F1, -10 * F1, fract1}},
      {"rotate by -90", [](MatrixRecord* m) { RotateMatrix(m, -90 * F1, 0, 0); }, {0, -F1, 0, F1, 0, 0, 0, 0, fract1}},
      {"rotate by 450 is 90",
       [](MatrixRecord* m) { RotateMatrix(m, 450 * F1, 0, 0); },
       {0, F1, 0, -F1, 0, 0, 0, 0, fract1}},
      {"rotate by 180", [](MatrixRecord* m) { RotateMatrix(m, 180 * F1, 0, 0); }, {-F1, 0, 0, 0, -F1, 0, 0, 0, fract1}},
      // cos 45 = 0.70710678 = 46340.95 / 65536
      {"rotate by 45",
       [](MatrixRecord* m) { RotateMatrix(m, 45 * F1, 0, 0); },
       {46341, 46341, 0, -46341, 46341, 0, 0, 0, fract1}},
      {"skew about a point",
       [](MatrixRecord* m) { SkewMatrix(m, F1 / 2, 0, 0, 4 * F1); },
       {F1, 0, 0, F1 / 2, F1, 0, -2 * F1, 0, fract1}},
      {"scale, then translate",
       [](MatrixRecord* m) {
         ScaleMatrix(m, 2 * F1, 2 * F1, 0, 0);
         // Each operation applies after what the matrix already does, so this offset is not scaled
         // and stays (5, 6).
         TranslateMatrix(m, 5 * F1, 6 * F1);
       },
       {2 * F1, 0, 0, 0, 2 * F1, 0, 5 * F1, 6 * F1, fract1}},
      {"translate, then scale",
       [](MatrixRecord* m) {
         TranslateMatrix(m, 5 * F1, 6 * F1);
         // Here the offset is already in the matrix and is scaled along, from (5, 6) to (10, 12).
         ScaleMatrix(m, 2 * F1, 2 * F1, 0, 0);
       },
       {2 * F1, 0, 0, 0, 2 * F1, 0, 10 * F1, 12 * F1, fract1}},
      {"products are rounded once, to the nearest",
       [](MatrixRecord* m) {
         ScaleMatrix(m, 3, F1, 0, 0);       // 3 / 65536
         ScaleMatrix(m, F1 / 2, F1, 0, 0);  // 1.5 / 65536: rounds away from zero to 2
       },
       {2, 0, 0, 0, F1, 0, 0, 0, fract1}},
      {"negative halves round away from zero",
       [](MatrixRecord* m) {
         ScaleMatrix(m, -3, F1, 0, 0);
         // The exact product is -1.5 / 65536; rounding towards zero or upwards would give -1
         // instead of -2.
         ScaleMatrix(m, F1 / 2, F1, 0, 0);
       },
       {-2, 0, 0, 0, F1, 0, 0, 0, fract1}},
      {"saturates",
       [](MatrixRecord* m) {
         ScaleMatrix(m, 30000 * F1, F1, 0, 0);
         // 30000 * 30000 is far above the Fixed limit of just under 32768, so the first entry is
         // pinned at the largest value. -30000 fits and stays exact.
         ScaleMatrix(m, 30000 * F1, -30000 * F1, 0, 0);
       },
       {0x7FFFFFFF, 0, 0, 0, -30000 * F1, 0, 0, 0, fract1}},
      {"rect to rect",
       [](MatrixRecord* m) {
         // A Rect lists top, left, bottom, right. The width goes from 160 to 340 - 20 = 320 and
         // the height from 120 to 250 - 10 = 240, a scale of 2 each way, with the left 20 as x
         // offset and the top 10 as y offset.
         const Rect from = {0, 0, 120, 160}, to = {10, 20, 250, 340};
         RectMatrix(m, &from, &to);
       },
       {2 * F1, 0, 0, 0, 2 * F1, 0, 20 * F1, 10 * F1, fract1}},
      {"map after a scale",
       [](MatrixRecord* m) {
         ScaleMatrix(m, 2 * F1, 2 * F1, 0, 0);
         // The mapping scales x by 20 / 10 = 2 and y by 5 / 10 = 1/2 on top of the scale by 2,
         // which makes 4 and 1. RectMatrix would have replaced the earlier scale.
         const Rect from = {0, 0, 10, 10}, to = {0, 0, 5, 20};
         MapMatrix(m, &from, &to);
       },
       {4 * F1, 0, 0, 0, F1, 0, 0, 0, fract1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MatrixRecord m;
    SetIdentityMatrix(&m);
    c.op(&m);
    EXPECT_EQ(Values(m), c.want);
  }
}

TEST(Matrices, ConcatTypesAndInverse) {
  MatrixRecord translate = Make({F1, 0, 0, 0, F1, 0, 10 * F1, 20 * F1, fract1});
  MatrixRecord scale = Make({2 * F1, 0, 0, 0, 2 * F1, 0, 0, 0, fract1});
  // The result goes into the second argument: the offsets 10 and 20 pass through the scale and
  // become 20 and 40.
  ConcatMatrix(&translate, &scale);  // the translation first, then the scale
  EXPECT_EQ(Values(scale), (std::vector<Fixed>{2 * F1, 0, 0, 0, 2 * F1, 0, 20 * F1, 40 * F1, fract1}));

  // An offset of 3 / 65536 already counts as a translation, so the test is for exact values. A
  // last column other than 0, 0, fract1 makes a perspective whatever the rest holds.
  const struct {
    std::vector<Fixed> m;
    short type;
  } types[] = {
      {{F1, 0, 0, 0, F1, 0, 0, 0, fract1}, identityMatrixType},
      {{F1, 0, 0, 0, F1, 0, 3, 0, fract1}, translateMatrixType},
      {{2 * F1, 0, 0, 0, F1, 0, 0, 0, fract1}, scaleMatrixType},
      {{2 * F1, 0, 0, 0, F1, 0, 0, F1, fract1}, scaleTranslateMatrixType},
      {{0, F1, 0, -F1, 0, 0, 0, 0, fract1}, linearMatrixType},
      {{0, F1, 0, -F1, 0, 0, F1, 0, fract1}, linearTranslateMatrixType},
      {{F1, 0, 1, 0, F1, 0, 0, 0, fract1}, perspectiveMatrixType},
      {{F1, 0, 0, 0, F1, 0, 0, 0, fract1 / 2}, perspectiveMatrixType},
  };
  for (const auto& c : types) {
    MatrixRecord m = Make(c.m);
    EXPECT_EQ(GetMatrixType(&m), c.type) << c.type;
  }

  // The scales invert to 1/2 and 1/4, and the offsets to -10 / 2 = -5 and 8 / 4 = 2.
  MatrixRecord m = Make({2 * F1, 0, 0, 0, 4 * F1, 0, 10 * F1, -8 * F1, fract1});
  MatrixRecord inverse;
  ASSERT_TRUE(InverseMatrix(&m, &inverse));
  EXPECT_EQ(Values(inverse), (std::vector<Fixed>{F1 / 2, 0, 0, 0, F1 / 4, 0, -5 * F1, 2 * F1, fract1}));
  // The determinant is 1 * 1 - 2 * 1/2 = 0, so no inverse exists. The output starts as a copy of m
  // to show that a failed call writes nothing to it.
  MatrixRecord flat = Make({F1, 2 * F1, 0, F1 / 2, F1, 0, 0, 0, fract1});
  MatrixRecord untouched = m;
  EXPECT_FALSE(InverseMatrix(&flat, &untouched));
  EXPECT_TRUE(EqualMatrix(&untouched, &m));
}

TEST(Matrices, PointsAndRectangles) {
  MatrixRecord rotate;
  SetIdentityMatrix(&rotate);
  RotateMatrix(&rotate, -90 * F1, 0, 0);  // as a 90-degree display rotation is stored

  // A FixedRect lists left, top, right, bottom, unlike a Rect. This rotation maps (x, y) to (y,
  // -x), so the corner (160, 120) goes to (120, -160) and the bounds are sorted again afterwards.
  FixedRect r = {0, 0, 160 * F1, 120 * F1};
  FixedPoint corners[4];
  EXPECT_TRUE(TransformFixedRect(&rotate, &r, corners));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, -160 * F1);
  EXPECT_EQ(r.right, 120 * F1);
  EXPECT_EQ(r.bottom, 0);
  EXPECT_EQ(corners[1].x, 0);  // the top right corner (160, 0) goes to (0, -160)
  EXPECT_EQ(corners[1].y, -160 * F1);

  MatrixRecord tilt;
  SetIdentityMatrix(&tilt);
  RotateMatrix(&tilt, 45 * F1, 0, 0);
  Rect box = {0, 0, 10, 10};
  // The box still becomes the bounds of the turned square: its corners go to (0, 0), (7.07, 7.07),
  // (-7.07, 7.07) and (0, 14.14). The corner array may be null.
  EXPECT_FALSE(TransformRect(&tilt, &box, nullptr)) << "no longer a rectangle";
  EXPECT_EQ(box.left, -7);
  EXPECT_EQ(box.right, 7);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.bottom, 14);

  MatrixRecord half;
  SetIdentityMatrix(&half);
  ScaleMatrix(&half, F1 / 2, F1 / 2, 0, 0);
  Point points[3] = {{3, 3}, {-3, -3}, {2, 4}};  // v, h
  EXPECT_EQ(TransformPoints(&half, points, 3), noErr);
  EXPECT_EQ(points[0].h, 2);  // 1.5 rounds away from zero
  EXPECT_EQ(points[1].v, -2);
  EXPECT_EQ(points[2].h, 2);
  EXPECT_EQ(points[2].v, 1);
  EXPECT_EQ(TransformPoints(&half, nullptr, 1), paramErr);

  // Exact in 64 bits: a large coordinate through a scale close to 1.
  FixedPoint p = {30000 * F1 + 1, -30000 * F1};
  MatrixRecord nearOne = Make({F1 - 1, 0, 0, 0, F1 + 1, 0, 0, 0, fract1});
  EXPECT_EQ(TransformFixedPoints(&nearOne, &p, 1), noErr);
  // The exact result lies 1 / 65536 of a unit below this value. The product needs about 47 bits,
  // so any step done in 32 bits would lose it.
  EXPECT_EQ(p.x, 30000 * F1 + 1 - 30000);  // (30000 * 2^16 + 1) * (2^16 - 1) / 2^16, rounded
  EXPECT_EQ(p.y, -30000 * F1 - 30000);

  // A perspective divides by u x + v y + w.
  MatrixRecord perspective = Make({F1, 0, 0, 0, F1, 0, 0, 0, fract1 / 2});
  FixedPoint q = {3 * F1, -F1};
  EXPECT_EQ(TransformFixedPoints(&perspective, &q, 1), noErr);
  // The divisor is 1/2 here, so both coordinates double.
  EXPECT_EQ(q.x, 6 * F1);
  EXPECT_EQ(q.y, -2 * F1);
}

}  // namespace
