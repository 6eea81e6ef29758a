// What the tests of dormant/ share: a fixture with the movie facility started by hand (nothing
// in the system starts it for them) and one new movie, and a movie flattened into a file.
#pragma once

#include <string>

#include "Files.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "Movies.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"
#include "TavlinPlug.h"
#include "gtest/gtest.h"

namespace tltest {

class CDormantMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TLQT_Reset();
    ASSERT_EQ(EnterMovies(), noErr);
    gTavlinPlug.fQuickTimeError = 0;
    CMovie::InitCMovie();
    ASSERT_EQ(CMovieFactory::CreateMovie(&fMovie), noErr);
    fRef = reinterpret_cast<long>(fMovie);
  }
  void TearDown() override {
    CMovieFactory::DestroyMovie(fMovie);
    CMovie::DeinitCMovie();
    ExitMovies();
  }
  Movie M() const { return fMovie->fMovie; }
  Track T(long id) const { return GetMovieTrack(fMovie->fMovie, id); }
  // The movie flattened into a new file of the folder; its path, and its FSSpec in *theSpec.
  std::string Flatten(const CScratchFolder& folder, const char* name, FSSpec* theSpec) const {
    const std::string path = folder.Path(name);
    EXPECT_EQ(TLFS_MakeFSSpecFromPath(path.c_str(), theSpec), fnfErr);
    Movie flat = FlattenMovieData(M(), 0, theSpec, 'TVOD', 0, createMovieFileDeleteCurFile);
    EXPECT_NE(flat, nullptr) << GetMoviesError();
    if (flat != nullptr) DisposeMovie(flat);
    return path;
  }
  CMovie* fMovie = nullptr;
  long fRef = 0;
};

}  // namespace tltest
