// The functions that carry a command's name but have no slot in the command table: the matrix
// type and rectangle mapping of a matrix array, and the preview and poster tracks of a movie.
#include <string.h>

#include <string>
#include <vector>

#include "HostArray.h"
#include "MatrixCommands.h"
#include "Movie.h"
#include "MovieCommands.h"
#include "MovieTest.h"
#include "Movies.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"
#include "TavlinPlug.h"

using namespace movietest;

namespace {

// A two-dimensional real array of 3 rows of 3 reals, row by row.
class CMatrixArray {
 public:
  explicit CMatrixArray(const std::vector<double>& values) : fArray(kValueArray2D) {
    RowRecord* row0 = reinterpret_cast<RowRecord*>(fArray.ComputeAddress(0));
    CArray probe(kValueArrayReal);
    row0->kind = kValueArrayReal;
    row0->data = probe.fData;
    probe.fData = nullptr;
    MatrixRecord identity;
    SetIdentityMatrix(&identity);
    EXPECT_EQ(MatrixToArrayReal(&identity, &fArray), noErr);
    for (long r = 1; r <= 3; r++)
      for (long c = 1; c <= 3; c++) fArray.AtPut(r, c, values[size_t((r - 1) * 3 + c - 1)]);
  }
  ~CMatrixArray() {
    fArray.SetArraySize(0);
    RowRecord* row0 = reinterpret_cast<RowRecord*>(fArray.ComputeAddress(0));
    if (row0->data) DisposeHandle(row0->data);
    row0->data = nullptr;
  }
  CArray* operator&() { return &fArray; }

 private:
#pragma pack(push, 2)
  struct RowRecord {
    UInt8 kind;
    UInt8 unused;
    SInt32 count;
    Handle data;
    SInt16 current;
  };
#pragma pack(pop)
  CArray fArray;
};

// Element (r, c) of the array is row r - 1, column c - 1 of the matrix: a translation sits in the
// third row, a perspective term in the third column.
TEST(MatrixFunctions, TypeAndRectangleFromTheRowsOfTheArray) {
  struct Case {
    const char* what;
    std::vector<double> values;
    long type;
    Rect mapped;  // (top, left, bottom, right) of (10, 20, 30, 60)
  } cases[] = {
      {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, identityMatrixType, {10, 20, 30, 60}},
      {"translation", {1, 0, 0, 0, 1, 0, 5, -3, 1}, translateMatrixType, {7, 25, 27, 65}},
      {"scale", {2, 0, 0, 0, 0.5, 0, 0, 0, 1}, scaleMatrixType, {5, 40, 15, 120}},
      {"scale and translation", {2, 0, 0, 0, 1, 0, 1, 2, 1}, scaleTranslateMatrixType, {12, 41, 32, 121}},
      {"quarter turn", {0, 1, 0, -1, 0, 0, 0, 0, 1}, linearMatrixType, {20, -30, 60, -10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMatrixArray matrix(c.values);
    long type = -1;
    EXPECT_EQ(TL_GetMatrixType(&matrix, &type), noErr);
    EXPECT_EQ(type, c.type);
    long left = 20, top = 10, right = 60, bottom = 30;
    EXPECT_EQ(TL_TransformRect(&matrix, &left, &top, &right, &bottom), noErr);
    EXPECT_EQ(top, c.mapped.top);
    EXPECT_EQ(left, c.mapped.left);
    EXPECT_EQ(bottom, c.mapped.bottom);
    EXPECT_EQ(right, c.mapped.right);
  }
  // An array that is not a matrix: the type is 0 and the sides stay as they were.
  CArray reals(kValueArrayReal);
  long type = -1, left = 1, top = 2, right = 3, bottom = 4;
  EXPECT_EQ(TL_GetMatrixType(&reals, &type), paramErr);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(TL_TransformRect(&reals, &left, &top, &right, &bottom), paramErr);
  EXPECT_EQ(left + top + right + bottom, 10);
}

class TrackUsageFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    TLQT_Reset();
    ASSERT_EQ(EnterMovies(), noErr);
    gTavlinPlug.fQuickTimeError = 0;
    CMovie::InitCMovie();
    ASSERT_EQ(CMovieFactory::CreateMovie(&fMovie), noErr);
    for (int i = 0; i < 3; ++i) {
      Track track = NewMovieTrack(fMovie->fMovie, 0, 0, kFullVolume);
      ASSERT_NE(track, nullptr);
      fIDs.push_back(GetTrackID(track));
    }
  }
  void TearDown() override {
    CMovieFactory::DestroyMovie(fMovie);
    CMovie::DeinitCMovie();
    ExitMovies();
  }
  long Usage(long id) { return GetTrackUsage(GetMovieTrack(fMovie->fMovie, id)); }
  long Reference() const { return reinterpret_cast<long>(fMovie); }

  CMovie* fMovie = nullptr;
  std::vector<long> fIDs;
};

// Setting the tracks of the preview or the poster clears the usage bit of every track, then sets
// it on the listed ones; getting lists the tracks that have it, in track order.
TEST_F(TrackUsageFunctions, PreviewAndPosterTracks) {
  struct Kind {
    long (*set)(long, CArray*);
    long (*get)(long, CArray*);
    long bit, otherBit;
  } kinds[] = {{TL_SetPreviewTracks, TL_GetPreviewTracks, trackUsageInPreview, trackUsageInPoster},
               {TL_SetPosterTracks, TL_GetPosterTracks, trackUsageInPoster, trackUsageInPreview}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.bit);
    for (long id : fIDs) SetTrackUsage(GetMovieTrack(fMovie->fMovie, id), trackUsageInMovie | k.bit | k.otherBit);
    CArray ids(kValueArrayLongint);
    ASSERT_EQ(ids.SetArraySize(2), noErr);
    ids.AtPut(1, fIDs[2]);
    ids.AtPut(2, fIDs[0]);
    EXPECT_EQ(k.set(Reference(), &ids), noErr);
    EXPECT_EQ(Usage(fIDs[0]), trackUsageInMovie | k.bit | k.otherBit);
    EXPECT_EQ(Usage(fIDs[1]), trackUsageInMovie | k.otherBit) << "cleared: not listed";
    EXPECT_EQ(Usage(fIDs[2]), trackUsageInMovie | k.bit | k.otherBit);
    CArray got(kValueArrayLongint);
    ASSERT_EQ(got.SetArraySize(5), noErr);
    EXPECT_EQ(k.get(Reference(), &got), noErr);
    ASSERT_EQ(got.GetArraySize(), 2);
    long first = 0, second = 0;
    got.At(1, first);
    got.At(2, second);
    EXPECT_EQ(first, fIDs[0]);
    EXPECT_EQ(second, fIDs[2]);

    // An unknown id changes nothing; arrays of another kind and bad movies are refused.
    ids.AtPut(2, 999L);
    EXPECT_EQ(k.set(Reference(), &ids), invalidTrack);
    EXPECT_EQ(Usage(fIDs[1]), trackUsageInMovie | k.otherBit);
    EXPECT_EQ(Usage(fIDs[0]), trackUsageInMovie | k.bit | k.otherBit);
    CArray reals(kValueArrayReal);
    EXPECT_EQ(k.set(Reference(), &reals), paramErr);
    EXPECT_EQ(k.get(Reference(), &reals), paramErr);
    EXPECT_EQ(k.set(12345, &ids), invalidMovie);
    EXPECT_EQ(k.get(12345, &got), invalidMovie);
  }
}

}  // namespace
