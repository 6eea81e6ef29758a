// The movie controller's editing: cut, copy, paste, clear and undo edit the controller's movie
// while editing is on, the filter hears of each edit, and undo goes back (and forth).
#include "MovieController.h"
#include "MovieTestSupport.h"
#include "QuickTimeTesting.h"
#include "Scrap.h"

using namespace qttest;

namespace {

Boolean CountEdits(MovieController, short action, void*, long refCon) {
  if (action == mcActionMovieEdited) ++*reinterpret_cast<int*>(refCon);
  return false;
}

class CControllerEditingTest : public CMovieTest {
 protected:
  void SetUp() override {
    CMovieTest::SetUp();
    ClearCurrentScrap();
    fMovie = OpenFixture("video.mov");
    Rect r = {0, 0, 136, 160};
    fController = NewMovieController(fMovie, &r, mcTopLeftMovie);
    ASSERT_NE(fController, nullptr);
    MCSetActionFilterWithRefCon(fController, CountEdits, long(&fEdits));
    MCEnableEditing(fController, true);
  }
  void TearDown() override {
    DisposeMovieController(fController);
    ClearCurrentScrap();
    CMovieTest::TearDown();
  }
  long Info() {
    long info = 0;
    EXPECT_EQ(MCGetControllerInfo(fController, &info), noErr);
    return info & (mcInfoUndoAvailable | mcInfoCutAvailable | mcInfoCopyAvailable | mcInfoPasteAvailable |
                   mcInfoClearAvailable);
  }

  Movie fMovie = nullptr;
  MovieController fController = nullptr;
  int fEdits = 0;
};

TEST_F(CControllerEditingTest, CutPasteClearAndUndo) {
  EXPECT_EQ(Info(), 0);  // no selection, nothing on the scrap, nothing done
  SetMovieSelection(fMovie, 200, 300);
  EXPECT_EQ(Info(), mcInfoCutAvailable | mcInfoCopyAvailable | mcInfoClearAvailable);

  Movie copy = MCCopy(fController);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(GetMovieDuration(copy), 300);
  EXPECT_EQ(fEdits, 0) << "a copy does not edit";
  DisposeMovie(copy);

  Movie cut = MCCut(fController);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(fEdits, 1);
  EXPECT_EQ(GetMovieDuration(fMovie), 700);
  ASSERT_EQ(PutMovieOnScrap(cut, 0), noErr);
  DisposeMovie(cut);
  EXPECT_EQ(Info(), mcInfoUndoAvailable | mcInfoPasteAvailable);

  // Paste the scrap at the start (the selection is empty there).
  SetMovieSelection(fMovie, 0, 0);
  ASSERT_EQ(MCPaste(fController, nullptr), noErr);
  EXPECT_EQ(fEdits, 2);
  EXPECT_EQ(GetMovieDuration(fMovie), 1000);
  TimeValue start = -1, duration = -1;
  GetMovieSelection(fMovie, &start, &duration);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(duration, 300);

  // Undo takes the paste back, undo again redoes it.
  ASSERT_EQ(MCUndo(fController), noErr);
  EXPECT_EQ(GetMovieDuration(fMovie), 700);
  EXPECT_EQ(fEdits, 3);
  ASSERT_EQ(MCUndo(fController), noErr);
  EXPECT_EQ(GetMovieDuration(fMovie), 1000);

  ASSERT_EQ(MCClear(fController), noErr);
  EXPECT_EQ(GetMovieDuration(fMovie), 700);
  ASSERT_EQ(MCUndo(fController), noErr);
  EXPECT_EQ(GetMovieDuration(fMovie), 1000);
}

TEST_F(CControllerEditingTest, FailedEditsChangeNothing) {
  SetMovieSelection(fMovie, 300, 0);
  EXPECT_EQ(MCCut(fController), nullptr);
  EXPECT_EQ(GetMoviesError(), invalidDuration);
  EXPECT_EQ(MCPaste(fController, nullptr), noTypeErr);  // nothing on the scrap
  EXPECT_EQ(MCUndo(fController), invalidEditState);    // nothing to undo
  EXPECT_EQ(fEdits, 0);
  EXPECT_EQ(Info() & mcInfoUndoAvailable, 0);
  EXPECT_EQ(GetMovieDuration(fMovie), 1000);
}

}  // namespace
