// The open-movie dialog before Mac OS X, where the plug-in previews movies itself: the preview's
// controller has the movie's natural size and the 16-pixel bar, fitted into the preview area and
// centred. This program runs as a system older than Mac OS X from its start.
#include <gtest/gtest.h>

#include <string>

#include "FileDialogs.h"
#include "Gestalt.h"
#include "MacOSTesting.h"
#include "MovieController.h"
#include "Movies.h"
#include "Navigation.h"
#include "QuickTimeTesting.h"

namespace {

struct SClassicSystem {
  SClassicSystem() { SetGestaltValue(gestaltSystemVersion, 0x0922); }
} gClassicSystem;

TEST(ClassicMoviePreview, TheControllerFitsThePreviewArea) {
  ASSERT_EQ(EnterMovies(), noErr);
  TLNav_Reset();
  TLNav_SetPreviewShowing(true);
  struct Case {
    const char* file;
    Rect controller;  // the stand-in's preview area is (40, 420, 240, 620)
  } cases[] = {
      {"video.mov", {72, 440, 208, 600}},  // 160 x 136 centred, never enlarged
      {"both.mov", {100, 472, 180, 568}},  // 96 x 80
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(TL_MOVIE_FIXTURES) + "/" + c.file;
    TLNav_QueueChoosePath(path.c_str());
    FSSpec chosen;
    ASSERT_EQ(NavGetMovieFile(&chosen, nullptr, nullptr, 1), noErr);
    EXPECT_EQ(TLNav_ShownPreviewCalls(TLNav_DialogCount() - 1), 1);
    EXPECT_EQ(TLNav_ShownPreviewsShown(TLNav_DialogCount() - 1), 1);  // the movie's controller drawn
    Rect r;
    TLQT_GetLastNewControllerRect(&r);
    EXPECT_EQ(r.top, c.controller.top);
    EXPECT_EQ(r.left, c.controller.left);
    EXPECT_EQ(r.bottom, c.controller.bottom);
    EXPECT_EQ(r.right, c.controller.right);
  }
  EXPECT_EQ(TLQT_LiveControllerCount(), 0) << "the preview ends with the dialog";
  EXPECT_EQ(TLQT_LiveMovieCount(), 0);
  TLNav_Reset();
  ExitMovies();
}

}  // namespace
