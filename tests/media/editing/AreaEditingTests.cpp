// The editing commands on a movie shown in a movie area: cut, copy, paste and clear go through
// the area's controller (its editing switch and its undo), and the segment commands tell it.
#include "AreaTest.h"
#include "QuickTimeErrors.h"
#include "Scrap.h"

using namespace tlhost;

namespace {

class AreaEditing : public areatest::CAreaTest {
 protected:
  void SetUp() override {
    ClearCurrentScrap();
    areatest::CAreaTest::SetUp();
  }
  void TearDown() override {
    areatest::CAreaTest::TearDown();
    ClearCurrentScrap();
  }
  long Duration() {
    CLongint duration(-7);
    EXPECT_EQ(0, Call("TL_GetDuration", {fMovie.Long(), duration}));
    return duration.Long();
  }
};

TEST_F(AreaEditing, CutPasteClearAndUndoGoThroughTheController) {
  OpenForm();
  const long movie = fMovie.Long();
  ASSERT_EQ(0, Call("TL_SetSelection", {movie, 200, 300}));
  EXPECT_EQ(editingNotAllowed, Call("TL_Cut", {movie})) << "the area's editing is off";
  EXPECT_EQ(1000, Duration());
  ASSERT_EQ(0, Call("TL_SetEditingEnabled", {fArea, 1}));
  ASSERT_EQ(0, Call("TL_Cut", {movie}));
  EXPECT_EQ(700, Duration());
  ASSERT_EQ(0, Call("TL_Undo", {fArea}));
  EXPECT_EQ(1000, Duration());
  ASSERT_EQ(0, Call("TL_SetSelection", {movie, 0, 0}));
  ASSERT_EQ(0, Call("TL_Paste", {movie}));
  EXPECT_EQ(1300, Duration());
  ASSERT_EQ(0, Call("TL_SetSelection", {movie, 0, 300}));
  ASSERT_EQ(0, Call("TL_Clear", {movie}));
  EXPECT_EQ(1000, Duration());
  EXPECT_EQ(invalidDuration, Call("TL_Copy", {movie})) << "a clear leaves an empty selection";
  ASSERT_EQ(0, Call("TL_SetSelection", {movie, 0, 200}));
  ASSERT_EQ(0, Call("TL_Copy", {movie}));
  EXPECT_EQ(1000, Duration());
  ASSERT_EQ(0, Call("TL_InsertEmptyMovieSegment", {movie, 0, 500}));
  EXPECT_EQ(1500, Duration());
}

}  // namespace
