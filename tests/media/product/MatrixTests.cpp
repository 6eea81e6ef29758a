// The matrix commands over two-dimensional real arrays of 3 rows of 3 reals.
#include <math.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MacMemory.h"
#include "MacOSTesting.h"
#include "MediaTest.h"

using namespace tlhost;

namespace {

// Element (r, c), counted from 1, is at index (r - 1) * 3 + (c - 1): row 3, column 1 is index 6,
// the horizontal translation.
typedef std::vector<double> Values;  // row by row; empty: the array is left as it was

const Values kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Gives the array three rows of three whatever its shape was, sizing each row before its elements
// are put. The values must be nine, as all nine are read without a check.
void Fill(CVar& array, const Values& values) {
  array.Resize(3);
  for (long r = 1; r <= 3; r++) {
    array.ResizeRow(r, 3);
    for (long c = 1; c <= 3; c++) array.AtPut(r, c, CValue::Real(values[(r - 1) * 3 + (c - 1)]));
  }
}

std::unique_ptr<CVar> Matrix(const Values& values) {
  auto array = std::make_unique<CReal2DArray>(3, 3);
  Fill(*array, values);
  return array;
}

// Builds an array of a chosen element kind and shape, for the inputs a command has to reshape or
// refuse. Each element tells its place, row 2, column 3 being 23, so a moved or overwritten
// element shows up in a snapshot.
std::unique_ptr<CVar> Array2D(EKind rowKind, long rows, long columns) {
  auto array = std::make_unique<CVar>();
  array->Retype2D(rowKind, rows, columns);
  for (long r = 1; r <= rows; r++)
    for (long c = 1; c <= columns; c++) array->AtPut(r, c, CValue::Long(r * 10 + c));
  return array;
}

// What the array holds: its kind, shape and elements.
std::string Snapshot(const CVar& array) {
  // The text begins with the kind and size, so two arrays with the same elements but another kind
  // or number of rows still differ.
  std::string s = std::to_string(array.Kind()) + ":" + std::to_string(array.Size());
  if (array.Kind() != kArray2D) {
    for (long i = 1; i <= array.Size(); i++) s += " " + array.At(i).AsText();
    return s;
  }
  // Each row is asked for its own length, since rows may be uneven, and the bar marks where a row
  // starts, so empty rows show as well.
  for (long r = 1; r <= array.Size(); r++) {
    s += " |";
    for (long c = 1; c <= array.Columns(r); c++) s += " " + array.At(r, c).AsText();
  }
  return s;
}

// The shape is asserted before any element is read, so a wrong shape ends this function instead of
// reading outside the array. The test calling it goes on with its next case.
void ExpectMatrix(const CVar& array, const Values& expected) {
  ASSERT_EQ(array.Kind(), kArray2D);
  ASSERT_EQ(array.ElementKind(), kRealArray);
  ASSERT_EQ(array.Size(), 3);
  for (long r = 1; r <= 3; r++) {
    ASSERT_EQ(array.Columns(r), 3) << "row " << r;
    for (long c = 1; c <= 3; c++) {
      // Fixed columns hold 16 fraction bits, the last column 30.
      const double tolerance = c < 3 ? 3.0 / 65536 : 3.0 / (1 << 30);
      EXPECT_NEAR(array.At(r, c).AsReal(), expected[(r - 1) * 3 + (c - 1)], tolerance)
          << "row " << r << ", column " << c;
    }
  }
}

typedef MediaTest MatrixTest;

// Runs each command on an array made for that case alone, since the commands change the array in
// place. A case expects either the answer 0 and a full matrix, or -50 and an array left untouched,
// which an empty list of values stands for.
TEST_F(MatrixTest, Commands) {
  typedef std::function<std::unique_ptr<CVar>()> Maker;
  typedef std::function<long(CHost&, CVar&)> Command;
  const Maker identity = [] { return Matrix(kIdentity); };
  const Maker empty = [] { return std::make_unique<CReal2DArray>(0, 0); };
  // Points are rows multiplied from the left, so translations stand in the last row. Scaling or
  // rotating about a point must leave that point where it is: with factors 2 and 3 about (10, 10),
  // the last row gets 10 - 2 * 10 = -10 and 10 - 3 * 10 = -20. Rotating about (10, 0) by 90
  // degrees takes that point to (0, 10), and the last row's 10 and -10 bring it back.
  const struct {
    const char* what;
    Maker array;
    Command call;
    long answer;
    Values expected;
  } cases[] = {
      {"identity of an empty array", empty,
       [](CHost& h, CVar& m) { return h.Call("TL_SetIdentityMatrix", {m}); }, 0, kIdentity},
      {"identity of an array of 5 rows", [] { return Array2D(kRealArray, 5, 4); },
       [](CHost& h, CVar& m) { return h.Call("TL_SetIdentityMatrix", {m}); }, 0, kIdentity},
      {"identity of 2 rows, one of 1 element", [] {
         // With two rows, the second cut to one element, the command has to add a row and also
         // lengthen an existing one.
         auto m = Array2D(kRealArray, 2, 3);
         m->ResizeRow(2, 1);
         return m;
       },
       [](CHost& h, CVar& m) { return h.Call("TL_SetIdentityMatrix", {m}); }, 0, kIdentity},
      {"translate", identity,
       [](CHost& h, CVar& m) { return h.Call("TL_TranslateMatrix", {m, 10.0, -20.5}); }, 0,
       {1, 0, 0, 0, 1, 0, 10, -20.5, 1}},
      {"scale about the origin", identity,
       [](CHost& h, CVar& m) { return h.Call("TL_ScaleMatrix", {m, 2.0, 0.5, 0.0, 0.0}); }, 0,
       {2, 0, 0, 0, 0.5, 0, 0, 0, 1}},
      {"scale about a point", identity,
       [](CHost& h, CVar& m) { return h.Call("TL_ScaleMatrix", {m, 2.0, 3.0, 10.0, 10.0}); }, 0,
       {2, 0, 0, 0, 3, 0, -10, -20, 1}},
      {"rotate by 90 degrees", identity,
       [](CHost& h, CVar& m) { return h.Call("TL_RotateMatrix", {m, 90.0, 0.0, 0.0}); }, 0,
       {0, 1, 0, -1, 0, 0, 0, 0, 1}},
      {"rotate by 90 degrees about a point", identity,
       [](CHost& h, CVar& m) { return h.Call("TL_RotateMatrix", {m, 90.0, 10.0, 0.0}); }, 0,
       {0, 1, 0, -1, 0, 0, 10, -10, 1}},
      {"skew", identity,
       [](CHost& h, CVar& m) { return h.Call("TL_SkewMatrix", {m, 0.5, 0.0, 0.0, 0.0}); }, 0,
       {1, 0, 0, 0.5, 1, 0, 0, 0, 1}},
      {"translate a scaled matrix", [] { return Matrix({2, 0, 0, 0, 2, 0, 0, 0, 1}); },
       [](CHost& h, CVar& m) { return h.Call("TL_TranslateMatrix", {m, 5.0, 6.0}); }, 0,
       {2, 0, 0, 0, 2, 0, 5, 6, 1}},
      {"concat: translation, then the second's scale", [] { return Matrix({2, 0, 0, 0, 2, 0, 0, 0, 1}); },
       [](CHost& h, CVar& m) {
         // The order matters: moving by (10, 20) and then doubling gives (20, 40), while doubling
         // first would leave (10, 20). The product goes into the second array.
         auto first = Matrix({1, 0, 0, 0, 1, 0, 10, 20, 1});
         const std::string before = Snapshot(*first);
         const long answer = h.Call("TL_ConcatMatrix", {*first, m});
         EXPECT_EQ(Snapshot(*first), before) << "the first matrix is only read";
         return answer;
       },
       0, {2, 0, 0, 0, 2, 0, 20, 40, 1}},
      {"concat with a first array of the wrong kind", identity,
       [](CHost& h, CVar& m) {
         // The shape is right and only the element kind is wrong, so the refusal comes from the
         // kind. The second array must stay the identity it was.
         auto first = Array2D(kLongintArray, 3, 3);
         return h.Call("TL_ConcatMatrix", {*first, m});
       },
       -50, {}},
      {"concat into a second array of 2 rows", [] { return Array2D(kRealArray, 2, 3); },
       [](CHost& h, CVar& m) {
         // The second matrix is read as well as written, so two rows are refused here, although
         // setting the identity accepts such an array and reshapes it.
         auto first = Matrix(kIdentity);
         return h.Call("TL_ConcatMatrix", {*first, m});
       },
       -50, {}},
      {"a 3x3 array of longints", [] { return Array2D(kLongintArray, 3, 3); },
       [](CHost& h, CVar& m) { return h.Call("TL_TranslateMatrix", {m, 1.0, 1.0}); }, -50, {}},
      {"identity into a 3x3 array of longints", [] { return Array2D(kLongintArray, 3, 3); },
       [](CHost& h, CVar& m) { return h.Call("TL_SetIdentityMatrix", {m}); }, -50, {}},
      {"a one-dimensional real array", [] {
         // Nine reals are as many as a matrix holds, but without rows they do not count as one.
         auto a = std::make_unique<CRealArray>(9);
         for (long i = 1; i <= 9; i++) a->AtPut(i, CValue::Real((double)i));
         return std::unique_ptr<CVar>(std::move(a));
       },
       [](CHost& h, CVar& m) { return h.Call("TL_RotateMatrix", {m, 45.0, 0.0, 0.0}); }, -50, {}},
      {"3 rows, one of 4 elements", [] {
         // The array still has three rows, so only a look at the length of each row finds the
         // fourth element.
         auto m = Matrix(kIdentity);
         m->ResizeRow(2, 4);
         return m;
       },
       [](CHost& h, CVar& m) { return h.Call("TL_TranslateMatrix", {m, 1.0, 1.0}); }, -50, {}},
      {"4 rows", [] { return Array2D(kRealArray, 4, 3); },
       [](CHost& h, CVar& m) { return h.Call("TL_ScaleMatrix", {m, 2.0, 2.0, 0.0, 0.0}); }, -50, {}},
      {"an empty array is not a matrix to read", empty,
       [](CHost& h, CVar& m) { return h.Call("TL_SkewMatrix", {m, 1.0, 1.0, 0.0, 0.0}); }, -50, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CVar> array = c.array();
    // Taken before the call, as the command works on this same array.
    const std::string before = Snapshot(*array);
    EXPECT_EQ(c.call(host, *array), c.answer) << host.CallProblem();
    // No expected values means the command refused the array, so kind, shape and elements must all
    // be as before.
    if (c.expected.empty()) {
      EXPECT_EQ(Snapshot(*array), before);
    } else {
      ExpectMatrix(*array, c.expected);
    }
  }
}

TEST_F(MatrixTest, RowsThatCannotBeAllocatedLeaveTheArrayAsItWas) {
  // The new rows are made one by one before the array grows; any of them failing, or the array's
  // own growth failing, gives the Memory Manager's error and leaks nothing. The big start-up runs
  // first, so that its own allocations are not counted.
  CString version;
  ASSERT_EQ(host.Call("TL_GetQuickTimeVersion", {version}), 0);
  // The array starts with one full row, so the identity needs two new rows and then the growth of
  // the array: three allocations, each failing in its turn.
  for (long failing = 1; failing <= 3; failing++) {
    SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
    CReal2DArray matrix(1, 3);
    // A value the identity does not have at this place, so a first row overwritten before the
    // failure would show.
    matrix.AtPut(1, 2, CValue::Real(7));
    const std::string before = Snapshot(matrix);
    // Counted once the array exists, so what it holds itself is in the number and only what the
    // command leaves behind would change it.
    const long handles = TLMem_LiveHandles();
    // Armed last, so that the count of allocations begins with the command's own and not with the
    // array or the snapshot.
    TLMem_FailAllocation(failing);
    EXPECT_EQ(host.Call("TL_SetIdentityMatrix", {matrix}), memFullErr);
    TLMem_FailAllocation(0);
    EXPECT_EQ(Snapshot(matrix), before);
    EXPECT_EQ(TLMem_LiveHandles(), handles);
  }
}

}  // namespace
