// The fixture of the movie file command tests: a host with the plug-in loaded, and opening,
// freeing and measuring movies as 4D code does.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "HostFixture.h"
#include "QuickTimeTesting.h"

namespace moviefiles {

using namespace tlhost;

inline std::string Fixture(const std::string& name) {
  return std::filesystem::weakly_canonical(std::string(TL_MOVIE_FIXTURES) + "/" + name).string();
}

inline std::string Bytes(const std::string& posixPath) {
  std::ifstream in(posixPath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MovieFiles : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_Reset(); }
  void TearDown() override {
    tltest::CHostTest::TearDown();
    EXPECT_EQ(TLQT_LiveMovieCount(), 0) << "shutting the plug-in down disposes of every movie";
    TLQT_Reset();
  }

  // Opens a movie file; 0 when it does not open.
  long Open(const std::string& posixPath, long expected = 0) {
    CLongint movie;
    CText path(CommandPath(posixPath));
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, path}), expected) << posixPath;
    return movie.Long();
  }
  void Free(long reference) {
    CLongint movie(reference);
    EXPECT_EQ(Call("TL_FreeMovie", {movie}), 0);
  }
  long Duration(long movie) {
    CLongint duration(-7);
    EXPECT_EQ(Call("TL_GetDuration", {movie, duration}), 0);
    return duration.Long();
  }
  long TrackCount(long movie) {
    CLongintArray ids;
    CStringArray types;
    EXPECT_EQ(Call("TL_GetTracks", {movie, ids, types}), 0);
    return ids.Size();
  }
};

}  // namespace moviefiles
