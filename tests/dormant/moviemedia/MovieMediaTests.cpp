// Movie-in-movie tracks: the sample's atoms byte for byte, the per-track placement, box and back
// colour, child movies added from a movie and from a file, and a saved movie with such a track
// that our reader and ffprobe open.
#include <stdio.h>

#include <string>
#include <vector>

#include "Aliases.h"
#include "DormantMovies.h"
#include "Files.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "MovieCommands.h"
#include "MovieMedia.h"
#include "PathConversions.h"
#include "Movies.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"
#include "ShellCommands.h"
#include "TavlinPlug.h"
#include "TestPaths.h"
#include "TextBlock.h"
#include "TrackCommands.h"
#include "gtest/gtest.h"

namespace {

// A local text frees its handle when it goes (a text record owns none of its own).
struct CLocalText : CTextBlock {
  explicit CLocalText(const std::string& s = "") : CTextBlock(s.c_str()) {}
  ~CLocalText() { SetLength(0); }
  // The buffer has one zero byte more than the text, which ends the C string. A text with a zero
  // byte inside would be cut there.
  std::string Text() {
    std::vector<char> b(size_t(GetLength()) + 1);
    CopyTo(b.data());
    return std::string(b.data());
  }
};

// A text holding the HFS path of a POSIX path, as 4D code passes paths.
struct CPathText : CLocalText {
  // The error is not looked at on purpose: for a file that does not exist the record is still
  // filled in, and the tests for missing files need such a path.
  explicit CPathText(const std::string& posix) {
    FSSpec file;
    TLFS_MakeFSSpecFromPath(posix.c_str(), &file);
    FSSpecToCTextBlock(&file, this);
  }
};

// Two upper-case digits for each byte with nothing between them: AB and CD give "ABCD". The buffer
// has room for the two digits and the closing zero.
std::string Hex(const UInt8* p, long n) {
  std::string s;
  char b[4];
  for (long i = 0; i < n; i++) {
    snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s;
}

// Takes the characters from the number by shifting 24, 16, 8 and 0 bits, so 'moov' reads the same
// whatever the byte order of the machine.
std::string TypeText(QTAtomType t) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; i++) s[size_t(i)] = char(UInt32(t) >> (24 - 8 * i));
  return s;
}

// The atoms under a parent in container order: "type=hex" for a leaf, "type{...}" for a parent,
// each "#id" when its id is not 1.
std::string Dump(QTAtomContainer c, QTAtom parent) {
  std::string out;
  QTAtom child = 0;
  // Starting from 0 gives the first child. Each child found is the starting point for the next,
  // and 0 comes back after the last one.
  while (QTNextChildAnyType(c, parent, child, &child) == noErr && child != 0) {
    QTAtomType type = 0;
    QTAtomID id = 0;
    QTGetAtomTypeAndID(c, child, &type, &id);
    if (!out.empty()) out += " ";
    out += TypeText(type);
    if (id != 1) out += "#" + std::to_string(id);
    // Type 0 counts children of any type. An atom without children is written as a leaf, so an
    // empty one shows as "type=".
    if (QTCountChildrenOfType(c, child, 0) > 0) {
      out += "{" + Dump(c, child) + "}";
    } else {
      long size = 0;
      Ptr data = nullptr;
      // The data pointer points into the container's own block, so the block is locked until the
      // bytes have been turned into text.
      QTLockContainer(c);
      QTGetAtomDataPtr(c, child, &size, &data);
      out += "=" + Hex((const UInt8*)data, size);
      QTUnlockContainer(c);
    }
  }
  return out;
}

// Tests give fRef to the commands and use fMovie for direct Toolbox calls on the same movie.
class MovieMedia : public tltest::CDormantMovieTest {
 protected:
  // Builds the Pascal string the command takes, so the type must have four characters. The result
  // is a track ID, not an index, and stays the track's name in a saved file.
  long AddTrack(const char* type) {
    long id = 0;
    Str255 s;
    s[0] = 4;
    memcpy(s + 1, type, 4);
    EXPECT_EQ(TL_AddTrack(fRef, &id, s), noErr);
    return id;
  }
  // A movie file of the fixtures opened as a live movie.
  long OpenFixture(const char* name, CMovie** opened) {
    CPathText path((tltest::SourceDirectory() + "/tests/fixtures/movies/" + name));
    // The caller frees this reference with TL_FreeMovie; the object handed out through `opened` is
    // the same movie and must not be used after that.
    long ref = 0;
    EXPECT_EQ(TL_NewMovieFromFile(&ref, &path), noErr);
    *opened = LiveMovie(ref);
    return ref;
  }
  // The sample's bytes of a movie-in-movie track at a media sample number.
  std::string SampleAtoms(long trackID, long number = 1) {
    // Looks the track up in fMovie, which a test may point at another movie for a while to read
    // that movie's samples.
    Media media = GetTrackMedia(GetMovieTrack(fMovie->fMovie, trackID));
    // Both handles start empty; GetMediaSample makes them as large as the sample and its
    // description need.
    Handle data = NewHandle(0);
    SampleDescriptionHandle description = (SampleDescriptionHandle)NewHandle(0);
    long size = 0;
    TimeValue time = 0;
    // GetMediaSample finds samples by media time, so the number, which counts from 1, is turned
    // into a time first.
    SampleNumToMediaTime(media, number, &time, nullptr);
    EXPECT_EQ(GetMediaSample(media, data, 0, &size, time, nullptr, nullptr, description, nullptr, 1, nullptr,
                             nullptr),
              noErr);
    // 16 bytes is the plain sample description with nothing added after it.
    EXPECT_EQ((*description)->descSize, 16);
    EXPECT_EQ(OSType((*description)->dataFormat), OSType(MovieMediaType));
    const std::string dump = Dump(data, kParentAtomIsContainer);
    DisposeHandle(data);
    DisposeHandle((Handle)description);
    return dump;
  }
};

// No placement, a grey back colour and no box. A top of -1 is what marks a missing box, as the
// case {-1, 0, 10, 10} below shows.
const MovieTrackAttributes kNoBox = {0, 0x777777, {-1, -1, -1, -1}};

// Compares the whole container as one line of text, so a missing atom, an extra one or a changed
// order fails as well as a wrong value.
TEST_F(MovieMedia, SampleAtomsFollowFlagsClipsLoopBoxAndPlacement) {
  // Two bytes stand for a data reference. The sample stores the reference's type before them:
  // 616C6973 is 'alis' in ASCII, then ABCD.
  const UInt8 ref[] = {0xAB, 0xCD};
  // A clip time is written as an 8-byte value and a 4-byte scale: 600 at 600 gives
  // 0000000000000258 and 00000258. The second value does not fit 32 bits, so it shows whether the
  // upper half survives: 00000001 00000002, then 0000001E for 30.
  MovieMediaTimeRecord c600 = {600, 600}, big = {0x100000002LL, 30};
  struct {
    const char* name;
    // Bit 0x10 sets play. 0x2F has the bits 1, 2, 4, 8 and 0x20, which turn on enfs and the four
    // sl atoms and leave play at 00.
    long flags;
    // A null pointer means no such clip time, and then its atom is left out instead of being
    // written as zero. A loop of 0 is left out too.
    MovieMediaTimeRecord *begin, *duration;
    long loop;
    // The box is given as top, left, bottom, right but stored as top, left, height, width: {10,
    // 20, 130, 180} gives 0A, 14, 120 = 78 and 160 = A0. The regi atom holds a rect, a fit or
    // both, and is absent when neither is given.
    MovieTrackAttributes a;
    const char* atoms;
  } cases[] = {
      {"auto-play only", 0x10, nullptr, nullptr, 0, kNoBox,
       "mmdr=616C6973ABCD play=01 enfs=00 slti=00 slau=00 slgr=00 sltr=00"},
      {"slaves and stepping", 0x2F, nullptr, nullptr, 0, kNoBox,
       "mmdr=616C6973ABCD play=00 enfs=01 slti=01 slau=01 slgr=01 sltr=01"},
      {"clips and loop", 0, &c600, &big, 2, kNoBox,
       "mmdr=616C6973ABCD play=00 enfs=00 clpb=000000000000025800000258 clpd=00000001000000020000001E loop=02 "
       "slti=00 slau=00 slgr=00 sltr=00"},
      {"box and placement", 0, nullptr, nullptr, 0, {'meet', 0, {10, 20, 130, 180}},
       "mmdr=616C6973ABCD play=00 enfs=00 slti=00 slau=00 slgr=00 sltr=00 "
       "regi{rect{top =0000000A left=00000014 ht  =00000078 wd  =000000A0} fit =6D656574}"},
      {"placement without a box", 0, nullptr, nullptr, 0, {'slic', 0, {-1, 0, 10, 10}},
       "mmdr=616C6973ABCD play=00 enfs=00 slti=00 slau=00 slgr=00 sltr=00 regi{fit =736C6963}"},
      {"box without a placement", 0, nullptr, nullptr, 0, {0, 0, {0, 0, 2, 3}},
       "mmdr=616C6973ABCD play=00 enfs=00 slti=00 slau=00 slgr=00 sltr=00 "
       "regi{rect{top =00000000 left=00000000 ht  =00000002 wd  =00000003}}"},
  };
  Handle h = NewHandle(sizeof ref);
  memcpy(*h, ref, sizeof ref);
  for (auto& c : cases) {
    QTAtomContainer sample = nullptr;
    // The command takes a title, yet none of the expected texts has an atom for it.
    CLocalText title("unused");
    ASSERT_EQ(TL_CreateMovieSampleDataForDataRef(&sample, h, 'alis', c.flags, c.begin, c.duration, c.loop, &title,
                                                 &c.a),
              noErr)
        << c.name;
    EXPECT_EQ(Dump(sample, kParentAtomIsContainer), c.atoms) << c.name;
    QTDisposeAtomContainer(sample);
  }
  DisposeHandle(h);
}

TEST_F(MovieMedia, SampleWithoutMemoryAnswersMemFull) {
  // Allocated before the failure is armed; otherwise this handle would be the allocation that
  // fails.
  Handle h = NewHandle(8);
  // Not null at the start, so the check shows that a failed call clears the output.
  QTAtomContainer sample = (QTAtomContainer)1;
  MovieTrackAttributes a = kNoBox;
  TLMem_FailAllocation(1);
  EXPECT_EQ(TL_CreateMovieSampleDataForDataRef(&sample, h, 'alis', 0, nullptr, nullptr, 0, nullptr, &a), memFullErr);
  EXPECT_EQ(sample, nullptr);
  DisposeHandle(h);
}

// Runs the three getters and setters on one 'moov' track: first the defaults, then values that
// stick, then the errors they share.
TEST_F(MovieMedia, TrackSettingsAndTheirChecks) {
  const long mm = AddTrack("moov");
  const long video = AddTrack("vide");
  Str255 s;
  // Set to 9 so that a default which was never written would show.
  long left = 9, top = 9, right = 9, bottom = 9, color = 9;
  // Defaults: fill, grey, no box.
  ASSERT_EQ(TL_GetMovieMediaPlacement(fRef, mm, s), noErr);
  EXPECT_EQ(std::string((char*)s + 1, s[0]), "fill");
  ASSERT_EQ(TL_GetMovieMediaBackColor(fRef, mm, &color), noErr);
  EXPECT_EQ(color, 0x777777);
  ASSERT_EQ(TL_GetMovieMediaBox(fRef, mm, &left, &top, &right, &bottom), noErr);
  // The commands take the box as left, top, right, bottom, while a Rect begins with top; the four
  // distinct values set further down would reveal a swap.
  EXPECT_EQ(std::vector<long>({left, top, right, bottom}), std::vector<long>({-1, -1, -1, -1}));

  // The rows run in order on one track, so a refused text shows what the row before it stored.
  // Only the first four characters count, so "slice!" gives 'slic'. Unknown texts and upper-case
  // "FILL" are refused and leave 'slic'. Fewer than four characters, as in "fil", clear the
  // placement without an error. Some literals are split because letters such as a, b and f would
  // be read as part of the hex escape.
  struct {
    const char* text;
    long result;
    const char* stored;
  } placements[] = {{"\x04meet", noErr, "meet"}, {"\x04hidd", noErr, "hidd"}, {"\x06slice!", noErr, "slic"},
                    {"\x04" "abcd", paramErr, "slic"}, {"\x04" "FILL", paramErr, "slic"}, {"\x03" "fil", noErr, ""},
                    {"\x00", noErr, ""}, {"\x04" "fill", noErr, "fill"}};
  for (const auto& p : placements) {
    EXPECT_EQ(TL_SetMovieMediaPlacement(fRef, mm, (unsigned char*)p.text), p.result) << p.text + 1;
    ASSERT_EQ(TL_GetMovieMediaPlacement(fRef, mm, s), noErr);
    EXPECT_EQ(std::string((char*)s + 1, s[0]), p.stored) << p.text + 1;
  }
  ASSERT_EQ(TL_SetMovieMediaBox(fRef, mm, 1, 2, 300, 400), noErr);
  ASSERT_EQ(TL_GetMovieMediaBox(fRef, mm, &left, &top, &right, &bottom), noErr);
  EXPECT_EQ(std::vector<long>({left, top, right, bottom}), std::vector<long>({1, 2, 300, 400}));
  ASSERT_EQ(TL_SetMovieMediaBackColor(fRef, mm, 0x102030), noErr);
  ASSERT_EQ(TL_GetMovieMediaBackColor(fRef, mm, &color), noErr);
  EXPECT_EQ(color, 0x102030);

  // Errors clear the outputs and change nothing.
  struct {
    // A movie that is not there, a track ID the movie does not have, and a track of another media
    // type.
    long movie, track, result;
  } errors[] = {{0, mm, invalidMovie}, {fRef, 99, invalidTrack}, {fRef, video, mediaTypesDontMatch}};
  for (const auto& e : errors) {
    color = left = top = right = bottom = 5;
    s[0] = 3;
    EXPECT_EQ(TL_GetMovieMediaBackColor(e.movie, e.track, &color), e.result);
    EXPECT_EQ(TL_GetMovieMediaBox(e.movie, e.track, &left, &top, &right, &bottom), e.result);
    EXPECT_EQ(TL_GetMovieMediaPlacement(e.movie, e.track, s), e.result);
    // The five numbers were 5 and the string's length 3, or 28 together, so a sum of 0 shows that
    // each failing getter cleared its outputs.
    EXPECT_EQ(color + left + top + right + bottom + s[0], 0);
    EXPECT_EQ(TL_SetMovieMediaBackColor(e.movie, e.track, 1), e.result);
    EXPECT_EQ(TL_SetMovieMediaBox(e.movie, e.track, 1, 1, 1, 1), e.result);
    EXPECT_EQ(TL_SetMovieMediaPlacement(e.movie, e.track, (unsigned char*)"\x04meet"), e.result);
  }
}

// The sample names the source movie's file through its alias; the track's settings shape the
// sample, and the clip times are in the source's time scale.
TEST_F(MovieMedia, AddMovieMediaAppendsASampleNamingTheSourceFile) {
  const long mm = AddTrack("moov");
  CMovie* source = nullptr;
  long sourceRef = OpenFixture("video.mov", &source);
  ASSERT_NE(source, nullptr);
  Handle alias = nullptr;
  OSType type = 0;
  ASSERT_EQ(source->GetDataRef(&alias, &type), noErr);
  EXPECT_EQ(type, OSType(AliasDataHandlerSubType));
  // The whole alias is stored after its type, so the expectation is built from the bytes that the
  // source itself gives.
  const std::string mmdr = "mmdr=616C6973" + Hex((const UInt8*)*alias, GetHandleSize(alias));
  DisposeHandle(alias);
  // The lengths are passed explicitly because the literals begin with zero bytes and cannot be
  // measured as C strings.
  const std::string clip = TypeText('clpb') + "=" + Hex((const UInt8*)"\0\0\0\0\0\0\0\x2D", 8) +
                           Hex((const UInt8*)"\0\0\x03\xE8", 4);  // 45 at the source's scale 1000
  ASSERT_EQ(GetMovieTimeScale(source->fMovie), 1000);

  ASSERT_EQ(TL_SetMovieMediaPlacement(fRef, mm, (unsigned char*)"\x04hidd"), noErr);
  // -1 asks for the end of the track, and the command writes back where the sample went: 0 in an
  // empty track, then 1200 after a first sample of 1200.
  long at = -1;
  CLocalText title("title");
  // 0x11 is 0x10 for play and 0x01 for slti. The begin time 45 gives a clpb atom; the duration of
  // 0 gives no clpd.
  ASSERT_EQ(TL_AddMovieMedia(fRef, mm, &at, 1200, sourceRef, 0x11, 45, 0, 0, &title), noErr);
  EXPECT_EQ(at, 0);
  at = -1;
  ASSERT_EQ(TL_AddMovieMedia(fRef, mm, &at, 600, sourceRef, 0, 0, 0, 3, &title), noErr);
  EXPECT_EQ(at, 1200);
  Track track = GetMovieTrack(fMovie->fMovie, mm);
  EXPECT_EQ(GetTrackDuration(track), 1800);
  EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(track)), 2);
  // 68696464 is 'hidd', the placement set on the track before. Both samples have it, though
  // neither call passes it.
  EXPECT_EQ(SampleAtoms(mm, 1), mmdr + " play=01 enfs=00 " + clip + " slti=01 slau=00 slgr=00 sltr=00 regi{fit =68696464}");
  EXPECT_EQ(SampleAtoms(mm, 2), mmdr + " play=00 enfs=00 loop=03 slti=00 slau=00 slgr=00 sltr=00 regi{fit =68696464}");

  // The checks: both movies live, a 'moov' track.
  EXPECT_EQ(TL_AddMovieMedia(fRef, mm, &at, 600, 0, 0, 0, 0, 0, &title), invalidMovie);
  EXPECT_EQ(TL_AddMovieMedia(0, mm, &at, 600, sourceRef, 0, 0, 0, 0, &title), invalidMovie);
  EXPECT_EQ(TL_AddMovieMedia(fRef, AddTrack("vide"), &at, 600, sourceRef, 0, 0, 0, 0, &title), mediaTypesDontMatch);
  // Still two: none of the refused calls added a sample.
  EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(track)), 2);
  TL_FreeMovie(&sourceRef);
}

// A new movie lives in memory: its data reference ('hndl') is the address of a handle, which
// dangles once the source is freed and means nothing in a saved file. Such a source is refused.
TEST_F(MovieMedia, AddMovieMediaRefusesASourceHeldInMemoryInsteadOfStoringItsAddress_MendedFault) {
  const long mm = AddTrack("moov");
  CMovie* child = nullptr;
  ASSERT_EQ(CMovieFactory::CreateMovie(&child), noErr);
  OSType type = 0;
  // A null handle pointer asks for the type alone, so there is no data reference to dispose of.
  ASSERT_EQ(child->GetDataRef(nullptr, &type), noErr);
  EXPECT_EQ(type, OSType(HandleDataHandlerSubType));
  long at = 0;
  // The command takes a movie as a number, which is the address of its CMovie object.
  EXPECT_EQ(TL_AddMovieMedia(fRef, mm, &at, 600, reinterpret_cast<long>(child), 0, 0, 0, 0, nullptr), paramErr);
  // The refusal comes before anything is written, so the track stays empty.
  EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(GetMovieTrack(fMovie->fMovie, mm))), 0);
  CMovieFactory::DestroyMovie(child);
}

TEST_F(MovieMedia, AddMovieMediaFileNamesTheFileThroughAMinimalAliasAndFreesItsMovie) {
  const long mm = AddTrack("moov");
  const std::string posix = tltest::SourceDirectory() + "/tests/fixtures/movies/video.mov";
  CPathText path((posix));
  // The command opens the file as a movie of its own for a moment; the count must be back at this
  // value afterwards, and also after the failed call at the end.
  const long movies = TLQT_LiveMovieCount();
  // A start of 300 is past the end of the empty track, so the track lasts 300 + 600 = 900.
  long at = 300;
  ASSERT_EQ(TL_AddMovieMediaFile(fRef, mm, &at, 600, &path, 0, 0, 60, 0, nullptr), noErr);
  EXPECT_EQ(TLQT_LiveMovieCount(), movies);
  EXPECT_EQ(GetTrackDuration(GetMovieTrack(fMovie->fMovie, mm)), 900);  // an empty edit before it

  FSSpec file;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(posix.c_str(), &file), noErr);
  AliasHandle alias = nullptr;
  // The same kind of alias, made here from the same file, gives the bytes to compare. The duration
  // of 60 at the file's scale of 1000 then appears as 3C and 3E8.
  ASSERT_EQ(NewAliasMinimal(&file, &alias), noErr);
  const std::string mmdr = "mmdr=616C6973" + Hex((const UInt8*)*alias, GetHandleSize((Handle)alias));
  DisposeHandle((Handle)alias);
  EXPECT_EQ(SampleAtoms(mm), mmdr + " play=00 enfs=00 clpd=000000000000003C000003E8 slti=00 slau=00 slgr=00 "
                                    "sltr=00 regi{fit =66696C6C}");  // the default placement

  // The sample of a path alone: the path's and the alias's errors.
  QTAtomContainer sample = (QTAtomContainer)1;
  // Without a track there is no default placement: the caller passes the attributes, and these
  // have none.
  MovieTrackAttributes a = kNoBox;
  CPathText absent((posix + ".none"));
  EXPECT_EQ(TL_CreateMovieSampleData(&sample, &absent, 0, nullptr, nullptr, 0, nullptr, &a), fnfErr);
  EXPECT_EQ(sample, nullptr);
  CLocalText empty("");
  EXPECT_EQ(TL_CreateMovieSampleData(&sample, &empty, 0, nullptr, nullptr, 0, nullptr, &a), nsvErr);
  ASSERT_EQ(TL_CreateMovieSampleData(&sample, &path, 0, nullptr, nullptr, 0, nullptr, &a), noErr);
  // Only the start is compared, since the atoms that follow are covered by the table of cases
  // above.
  EXPECT_EQ(Dump(sample, kParentAtomIsContainer).substr(0, mmdr.size()), mmdr);
  QTDisposeAtomContainer(sample);

  // A file that is not there: the open's error, nothing added.
  CPathText missing((posix + ".none"));
  EXPECT_EQ(TL_AddMovieMediaFile(fRef, mm, &at, 600, &missing, 0, 0, 0, 0, nullptr), fnfErr);
  EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(GetMovieTrack(fMovie->fMovie, mm))), 1);
  EXPECT_EQ(TLQT_LiveMovieCount(), movies);
}

// A movie with a movie-in-movie track, saved: our reader gives the sample back, and ffprobe
// opens the file and shows the track as a 'moov' stream.
TEST_F(MovieMedia, SavedMovieKeepsItsMovieTrackForOurReaderAndFFprobe) {
  const long video = AddTrack("vide");
  (void)video;
  const long mm = AddTrack("moov");
  CPathText path((tltest::SourceDirectory() + "/tests/fixtures/movies/video.mov"));
  long at = 0;
  ASSERT_EQ(TL_SetMovieMediaBox(fRef, mm, 0, 0, 160, 120), noErr);
  ASSERT_EQ(TL_AddMovieMediaFile(fRef, mm, &at, 1200, &path, 0x10, 0, 0, 0, nullptr), noErr);
  // Taken from the movie in memory before saving, as the expected text for the movie read back.
  const std::string atoms = SampleAtoms(mm);

  tltest::CScratchFolder scratch;
  const std::string saved = scratch.Path("moviemedia.mov");
  FSSpec theSpec;
  // "Not found" is the answer wanted here: the record is filled in, and the file does not exist
  // yet.
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(saved.c_str(), &theSpec), fnfErr);
  Movie flat = FlattenMovieData(fMovie->fMovie, 0, &theSpec, 'TVOD', 0, createMovieFileDeleteCurFile);
  ASSERT_NE(flat, nullptr) << GetMoviesError();
  // The movie that flattening returns is given up at once, so the checks below read what is really
  // in the file.
  DisposeMovie(flat);

  CMovie* read = nullptr;
  ASSERT_EQ(CMovieFactory::CreateMovieFromFile(&theSpec, &read), noErr);
  CMovie* kept = fMovie;
  // SampleAtoms reads from fMovie, so the movie read back takes its place for two checks. Those
  // must be EXPECT: an ASSERT would leave the test before fMovie is put back, and the fixture
  // would be left with the wrong movie.
  fMovie = read;
  EXPECT_EQ(SampleAtoms(mm), atoms);
  EXPECT_EQ(GetTrackDuration(GetMovieTrack(read->fMovie, mm)), 1200);
  fMovie = kept;
  CMovieFactory::DestroyMovie(read);

  // Skipped this late so that our own reader's checks have already run on a machine without
  // ffprobe.
  if (!tltest::HaveFFprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const std::string out = tltest::Shell("ffprobe -v error -show_streams '" + saved + "' 2>&1");
  EXPECT_NE(out.find("codec_tag_string=moov"), std::string::npos) << out;
  // Matches both "Error" and "error"; the command sends ffprobe's messages into the same output as
  // the stream list.
  EXPECT_EQ(out.find("rror"), std::string::npos) << out;
}

}  // namespace
