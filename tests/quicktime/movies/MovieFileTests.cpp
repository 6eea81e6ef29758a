// Movie files made by ffmpeg open with what ffprobe reports for them (expected.txt beside the
// fixtures), whichever way they are opened; their samples are read from the file when asked.
#include <stdlib.h>
#include <unistd.h>

#include <map>

#include "MovieTestSupport.h"
#include "QuickTimeTesting.h"

using namespace qttest;

namespace {

// ---- expected.txt ----
struct CExpectedTrack {
  // The id the movie gives the track. It ties the later "samples" and "udta" lines of expected.txt
  // to this track, and the test looks the track up by it.
  long id;
  std::string kind, codec;
  long width, height, scale, duration;
  // Filled in by a separate "samples" line. A track without one keeps -1, which no real sample
  // count equals, so the comparison fails instead of passing unnoticed.
  long samples = -1;
  std::string handler;
};

// One user data item: the list it hangs on, its type and the text it must hold byte for byte.
struct CExpectedItem {
  std::string where;  // "movie" or a track id
  OSType type;
  std::string text;
};

// The tracks stand in the order of their lines in expected.txt, which must be the movie's own
// track order because the test pairs them by index.
struct CExpectedMovie {
  double seconds = 0;
  long naturalWidth = 0, naturalHeight = 0;
  std::string remark;
  std::vector<CExpectedTrack> tracks;
  std::vector<CExpectedItem> items;
};

// Splits on any run of white space, so an empty or blank line gives no words. How wide a gap was
// is lost.
std::vector<std::string> Split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Puts the words from index from onwards back together with single spaces, so a text with wider
// gaps does not survive Split and Join. A from at or past the end gives an empty string.
std::string Join(const std::vector<std::string>& words, size_t from) {
  std::string s;
  for (size_t i = from; i < words.size(); i++) s += (s.empty() ? "" : " ") + words[i];
  return s;
}

// A four-character type written in UTF-8 ("©nam") as the Mac Roman bytes of the file.
OSType TypeOf(const std::string& utf8) {
  // Collects the Mac Roman bytes first, so that the length check counts characters of the file and
  // not UTF-8 bytes: "©nam" is five bytes in UTF-8 but four here, A9 6E 61 6D.
  std::string roman;
  for (size_t i = 0; i < utf8.size(); i++) {
    if (UInt8(utf8[i]) == 0xC2 && i + 1 < utf8.size() && UInt8(utf8[i + 1]) == 0xA9) {
      roman.push_back(char(0xA9));
      i++;
    } else {
      roman.push_back(utf8[i]);
    }
  }
  EXPECT_EQ(roman.size(), 4u) << utf8;
  OSType t = 0;
  // The cast to UInt8 matters where char is signed: A9 would otherwise widen to FFFFFFA9 and
  // overwrite the bytes already shifted up.
  for (char c : roman) t = (t << 8) | UInt8(c);
  return t;
}

// Reads three kinds of line: "samples", "udta" and track lines, told apart by the first word or by
// a "|" in ninth place. Other lines are skipped. The result is keyed by file name, and a file that
// cannot be opened gives an empty map, which the count check in the first test catches when there
// are fixtures.
std::map<std::string, CExpectedMovie> ReadExpected() {
  std::map<std::string, CExpectedMovie> movies;
  std::ifstream in(FixturePath("expected.txt"));
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> w = Split(line);
    if (w.empty() || w[0][0] == '#') continue;
    if (w[0] == "samples" && w.size() >= 5) {
      // Searches only the tracks read so far, so a movie's track lines must come before its
      // "samples" lines; one that comes too early is dropped and the count stays -1.
      for (CExpectedTrack& t : movies[w[1]].tracks)
        if (t.id == std::stol(w[2])) {
          t.samples = std::stol(w[3]);
          t.handler = Join(w, 4);
        }
    } else if (w[0] == "udta" && w.size() >= 5) {
      movies[w[1]].items.push_back(CExpectedItem{w[2], TypeOf(w[3]), Join(w, 4)});
    } else if (w.size() >= 9 && w[8] == "|") {
      // The nine leading words are file, track id, kind, codec, width, height, scale, duration and
      // the bar. Lines that name the same file add tracks to the same movie.
      CExpectedMovie& movie = movies[w[0]];
      // A "-" stands for a size the track does not have and becomes 0. Scale and duration go
      // straight to stol, which throws on a word that is not a number.
      auto number = [](const std::string& s) { return s == "-" ? 0L : std::stol(s); };
      CExpectedTrack track;
      track.id = std::stol(w[1]);
      track.kind = w[2];
      track.codec = w[3];
      track.width = number(w[4]);
      track.height = number(w[5]);
      track.scale = std::stol(w[6]);
      track.duration = std::stol(w[7]);
      movie.tracks.push_back(track);
      // What follows the bar belongs to the whole movie, so one track line per movie is enough to
      // carry it; lines without it leave the values already read. A size such as "64x48" gives
      // width 64 and height 48, and any words after it are the remark.
      if (w.size() >= 11) {
        movie.seconds = std::stod(w[9]);
        std::sscanf(w[10].c_str(), "%ldx%ld", &movie.naturalWidth, &movie.naturalHeight);
        movie.remark = Join(w, 11);
      }
    }
  }
  return movies;
}

class MovieFiles : public CMovieTest {};

TEST_F(MovieFiles, OpenWithWhatFfprobeReports) {
  const auto expected = ReadExpected();
  // Without this, a fixture missing from expected.txt would simply not be tested, and an empty map
  // would make the loop below pass without checking anything.
  ASSERT_EQ(expected.size(), FixtureNames().size());
  Handle text = Keep(NewHandle(0));
  for (const auto& [file, movie] : expected) {
    SCOPED_TRACE(file);
    Movie m = OpenFixture(file);
    ASSERT_NE(m, nullptr);
    // The cast comes before the division so that part seconds survive: 1500 units at a scale of
    // 1000 are 1.5 seconds, not 1.
    EXPECT_DOUBLE_EQ(double(GetMovieDuration(m)) / GetMovieTimeScale(m), movie.seconds);
    ASSERT_EQ(GetMovieTrackCount(m), long(movie.tracks.size()));

    Fixed w = 0, h = 0;
    NaturalSize(m, &w, &h);
    EXPECT_EQ(Fix2Long(w), movie.naturalWidth);
    EXPECT_EQ(Fix2Long(h), movie.naturalHeight);
    Rect bounds;
    GetMovieNaturalBoundsRect(m, &bounds);
    EXPECT_EQ(bounds.right - bounds.left, movie.naturalWidth);
    EXPECT_EQ(bounds.bottom - bounds.top, movie.naturalHeight);

    for (size_t i = 0; i < movie.tracks.size(); i++) {
      const CExpectedTrack& e = movie.tracks[i];
      SCOPED_TRACE("track " + std::to_string(e.id));
      // Toolbox indexes start at 1, the vector's at 0. The same track must then also be found by
      // its id.
      Track t = GetMovieIndTrack(m, long(i + 1));
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(GetTrackID(t), e.id);
      EXPECT_EQ(GetMovieTrack(m, e.id), t);
      EXPECT_EQ(GetTrackMovie(t), m);
      EXPECT_TRUE(GetTrackEnabled(t));
      Media media = GetTrackMedia(t);
      EXPECT_EQ(GetMediaTrack(media), t);
      OSType type = 0;
      Str255 name;
      GetMediaHandlerDescription(media, &type, name, nullptr);
      EXPECT_EQ(Type(type), e.kind == "video" ? "vide" : "soun");
      // A Str255 keeps its length in byte 0 and its characters from byte 1, with no terminating
      // zero to rely on.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), e.handler);
      EXPECT_EQ(GetMediaTimeScale(media), e.scale);
      EXPECT_EQ(GetMediaDuration(media), e.duration);
      EXPECT_EQ(GetMediaSampleCount(media), e.samples);
      // The track plays its whole media: its duration in the movie's scale ends with the media's.
      EXPECT_GE(GetTrackDuration(t), GetMediaDuration(media) * GetMovieTimeScale(m) / GetMediaTimeScale(media));

      Handle desc = Keep(NewHandle(0));
      ASSERT_EQ(GetMediaSampleDescriptionCount(media), 1);
      // The call returns nothing, so its error is fetched from GetMoviesError before the handle is
      // looked at.
      GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
      ASSERT_EQ(GetMoviesError(), noErr);
      // The pointer is taken only now that the handle has been filled: growing a handle may move
      // its block, and an earlier *desc could point at the old place.
      const SampleDescription* head = reinterpret_cast<SampleDescription*>(*desc);
      EXPECT_EQ(head->descSize, GetHandleSize(desc));
      EXPECT_EQ(head->dataRefIndex, 1);
      EXPECT_EQ(Type(OSType(head->dataFormat)), e.codec == "mjpeg" ? "jpeg" : "twos");

      Fixed tw = 0, th = 0;
      GetTrackDimensions(t, &tw, &th);
      // Compared as Fixed values, so a stray fraction of a pixel fails here, while Fix2Long above
      // would round it away. A sound track, with "-" for its sizes, must give 0.
      EXPECT_EQ(tw, Long2Fix(e.width));
      EXPECT_EQ(th, Long2Fix(e.height));
      if (e.kind == "video") {
        const ImageDescription* image = reinterpret_cast<ImageDescription*>(*desc);
        EXPECT_EQ(image->width, e.width);
        EXPECT_EQ(image->height, e.height);
        EXPECT_EQ(image->depth, 24);
      } else {
        const SoundDescription* sound = reinterpret_cast<SoundDescription*>(*desc);
        EXPECT_EQ(sound->numChannels, 1);
        EXPECT_EQ(sound->sampleSize, 16);
        // The rate is unsigned 16.16 fixed point, hence the cast before the shift: 44100 shifted
        // by 16 is 2890137600, too large for a signed 32-bit Fixed.
        EXPECT_EQ(sound->sampleRate, UnsignedFixed(e.scale) << 16);
        // Index 1 asks for the first track with sound, so this holds only while a movie in
        // expected.txt has no more than one sound track.
        EXPECT_EQ(GetMovieIndTrackType(m, 1, AudioMediaCharacteristic, movieTrackCharacteristic), t);
      }

      MatrixRecord matrix, want;
      GetTrackMatrix(t, &matrix);
      // A movie without the rotation remark must have exactly the identity matrix, so an
      // unexpected scale or offset fails too.
      SetIdentityMatrix(&want);
      // ffprobe's rotation turns the picture counterclockwise: -90 degrees on a screen whose
      // y axis points down.
      if (movie.remark.find("90 degrees") != std::string::npos) RotateMatrix(&want, Long2Fix(-90), 0, 0);
      EXPECT_TRUE(EqualMatrix(&matrix, &want));
    }

    for (const CExpectedItem& item : movie.items) {
      SCOPED_TRACE(item.where + " " + Type(item.type));
      UserData ud =
          item.where == "movie" ? GetMovieUserData(m) : GetTrackUserData(GetMovieTrack(m, std::stol(item.where)));
      // Types that begin with the byte A9 are international text, read by GetUserDataText for
      // region 0. The others are taken as raw bytes by GetUserData.
      const bool isText = (item.type >> 24) == 0xA9;
      ASSERT_EQ(isText ? GetUserDataText(ud, text, item.type, 1, 0) : GetUserData(ud, text, item.type, 1), noErr);
      // The length comes from the handle, because the item's bytes have no terminating zero. The
      // one handle is reused for each item, so its size must follow the item just read.
      EXPECT_EQ(std::string(*text, size_t(GetHandleSize(text))), item.text);
    }
  }
}

TEST_F(MovieFiles, EveryWayOfOpeningGivesTheSameMovie) {
  for (const std::string& name : FixtureNames()) {
    SCOPED_TRACE(name);
    const std::string path = FixturePath(name);
    Movie byAlias = OpenFixture(name);
    ASSERT_NE(byAlias, nullptr);
    const std::string want = Describe(byAlias);
    EXPECT_NE(want.find(" 0\n"), std::string::npos) << "every sample read:\n" << want;

    FSSpec theSpec;
    ASSERT_EQ(TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec), noErr);
    short ref = 0;
    ASSERT_EQ(OpenMovieFile(&theSpec, &ref, fsRdPerm), noErr);
    Movie fromFile = nullptr;
    short resId = 0;
    // A non-empty name and a changed flag of true are put in beforehand, so the checks below prove
    // that the call wrote an empty name and false.
    Str255 resName = {3, 'a', 'b', 'c'};
    Boolean changed = true;
    ASSERT_EQ(NewMovieFromFile(&fromFile, ref, &resId, resName, newMovieActive, &changed), noErr);
    fOpened.push_back(fromFile);
    EXPECT_EQ(CloseMovieFile(ref), noErr);
    EXPECT_EQ(resId, movieInDataForkResID);
    EXPECT_EQ(resName[0], 0);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(GetMovieActive(fromFile));
    EXPECT_EQ(Describe(fromFile), want) << "from an open movie file, read after it was closed";

    Movie fromURL = nullptr;
    ASSERT_EQ(Open(URLRef("file://" + path), 'url ', &fromURL), noErr);
    EXPECT_EQ(Describe(fromURL), want);
    Movie fromHandle = nullptr;
    ASSERT_EQ(OpenBytes(ReadBytes(path), &fromHandle), noErr);
    EXPECT_EQ(Describe(fromHandle), want);

    // The default data reference is the one the movie came from.
    const struct {
      Movie movie;
      OSType type;
    } defaults[] = {{byAlias, 'alis'}, {fromFile, 'alis'}, {fromURL, 'url '}, {fromHandle, 'hndl'}};
    // A movie opened through a file reference number also reports an alias, since the number
    // itself means nothing once the file is closed.
    for (const auto& d : defaults) {
      Handle dataRef = nullptr;
      OSType type = 0;
      EXPECT_EQ(GetMovieDefaultDataRef(d.movie, &dataRef, &type), noErr);
      EXPECT_EQ(type, d.type);
      ASSERT_NE(dataRef, nullptr);
      if (type == 'alis') {
        FSSpec resolved;
        Boolean wasChanged;
        EXPECT_EQ(ResolveAlias(nullptr, AliasHandle(dataRef), &resolved, &wasChanged), noErr);
        EXPECT_EQ(short(resolved.vRefNum), short(theSpec.vRefNum));  // copies: the record is packed
        EXPECT_EQ(long(resolved.parID), long(theSpec.parID));
        // Compares the length byte and the characters it counts; the bytes after them in the name
        // are not part of it.
        EXPECT_EQ(std::memcmp(resolved.name, theSpec.name, theSpec.name[0] + 1u), 0);
      }
      // The handle returned is the caller's own and is disposed of here, while the movie stays
      // open.
      DisposeHandle(dataRef);
    }
  }
}

TEST_F(MovieFiles, EditListThatStartsLate) {
  Movie m = OpenFixture("late.mov");
  ASSERT_NE(m, nullptr);
  Track t = GetMovieIndTrack(m, 1);
  ASSERT_EQ(GetMovieTimeScale(m), 1000);
  ASSERT_EQ(TLQT_GetTrackEditCount(t), 2);
  // A media time of -1 marks an empty edit: 1000 units of nothing, then 1000 units that play the
  // media from its start.
  const struct { TimeValue duration, mediaTime; } edits[] = {{1000, -1}, {1000, 0}};
  for (long i = 1; i <= 2; i++) {
    TimeValue d, mt;
    Fixed rate;
    ASSERT_EQ(TLQT_GetTrackEdit(t, i, &d, &mt, &rate), noErr);
    EXPECT_EQ(d, edits[i - 1].duration);
    EXPECT_EQ(mt, edits[i - 1].mediaTime);
    EXPECT_EQ(rate, fixed1);
  }
  // The offset is the length of the leading empty edit, and the track's duration includes it: 1000
  // + 1000 = 2000.
  EXPECT_EQ(GetTrackOffset(t), 1000);
  EXPECT_EQ(GetTrackDuration(t), 2000);
  EXPECT_EQ(GetMovieDuration(m), 2000);
  // Track times through the edits to media times (media scale 10240).
  const struct {
    TimeValue trackTime, mediaTime;
  } times[] = {{0, -1}, {999, -1}, {1000, 0}, {1500, 5120}, {1999, 10230}, {2000, -1}, {-5, -1}};
  // Time 1500 is 500 into the second edit, and 500 * 10240 / 1000 = 5120. Time 1999 gives
  // 10229.76, rounded to 10230. Times in the empty edit, before 0, or at the end itself have no
  // media and give -1.
  for (const auto& c : times) EXPECT_EQ(TrackTimeToMediaTime(c.trackTime, t), c.mediaTime) << c.trackTime;

  // The same edit list made on video.mov by moving its start.
  Movie video = OpenFixture("video.mov");
  Track vt = GetMovieIndTrack(video, 1);
  EXPECT_EQ(GetTrackOffset(vt), 0);
  SetTrackOffset(vt, 1000);
  EXPECT_EQ(GetMoviesError(), noErr);
  EXPECT_EQ(GetTrackOffset(vt), 1000);
  EXPECT_EQ(GetMovieDuration(video), 2000);
  EXPECT_EQ(TrackTimeToMediaTime(1500, vt), 5120);
  // Moving the track back to 0 must remove the empty edit altogether rather than leave one of
  // length 0, so a single edit remains.
  SetTrackOffset(vt, 0);
  EXPECT_EQ(TLQT_GetTrackEditCount(vt), 1);
  EXPECT_EQ(GetMovieDuration(video), 1000);
}

TEST_F(MovieFiles, SixtyFourBitChunkOffsetsReadTheSameSamples) {
  Movie co64 = OpenFixture("co64.mov");
  Movie video = OpenFixture("video.mov");
  ASSERT_TRUE(co64 && video);
  Media a = GetTrackMedia(GetMovieIndTrack(co64, 1));
  Media b = GetTrackMedia(GetMovieIndTrack(video, 1));
  ASSERT_EQ(GetMediaSampleCount(a), 10);
  const Bytes file = ReadBytes(FixturePath("video.mov"));
  Handle da = Keep(NewHandle(0)), db = Keep(NewHandle(0));
  long offsetSum = 0;
  for (long n = 1; n <= 10; n++) {
    SCOPED_TRACE(n);
    TimeValue time = 0, duration = 0;
    SampleNumToMediaTime(a, n, &time, &duration);
    // Samples are numbered from 1 and last 1024 units each, so sample 3 starts at 2048 and the ten
    // together fill 10240 units.
    EXPECT_EQ(time, (n - 1) * 1024);
    long sa = 0, sb = 0, oa = 0, ob = 0;
    short flags = -1;
    ASSERT_EQ(GetMediaSample(a, da, 0, &sa, time, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &flags), noErr);
    ASSERT_EQ(GetMediaSample(b, db, 0, &sb, time, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), noErr);
    EXPECT_EQ(flags, 0) << "every frame of Motion JPEG is a sync sample";
    // Stops the test when the sizes differ, as the memcmp that follows would otherwise read past
    // the end of the shorter sample.
    ASSERT_EQ(sa, sb);
    EXPECT_EQ(std::memcmp(*da, *db, size_t(sa)), 0);
    ASSERT_EQ(GetMediaSampleReference(a, &oa, nullptr, time, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
              noErr);
    ASSERT_EQ(GetMediaSampleReference(b, &ob, nullptr, time, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
              noErr);
    EXPECT_EQ(oa, ob);
    // The bytes are those of the file at the sample's offset.
    ASSERT_LE(size_t(oa + sa), file.size());
    // The offset came from co64.mov but the bytes are those of video.mov; this works because both
    // offsets were just found equal.
    EXPECT_EQ(std::memcmp(*da, file.data() + oa, size_t(sa)), 0);
    EXPECT_EQ(UInt8((*da)[0]), 0xFF) << "a JPEG starts with its SOI marker";
    // Adds up the sizes of the samples, so a frame read short or twice shows in the total even if
    // both movies agree on it.
    offsetSum += sa;
  }
  EXPECT_EQ(offsetSum, 42515) << "the mdat of video.mov holds the ten frames";
}

TEST_F(MovieFiles, SamplesComeFromTheFileWhenAsked) {
  char dir[] = "/tmp/tlqtXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/copy.mov";
  Bytes bytes = ReadBytes(FixturePath("video.mov"));
  WriteBytes(path, bytes);
  Movie m = nullptr;
  ASSERT_EQ(Open(AliasRef(path), 'alis', &m), noErr);
  Media media = GetTrackMedia(GetMovieIndTrack(m, 1));
  long offset = 0, size = 0;
  ASSERT_EQ(GetMediaSampleReference(media, &offset, &size, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
            noErr);

  // Bytes changed in the file after opening are what the next read gives.
  bytes[size_t(offset) + 2] ^= 0xFF;
  // One byte inside the first sample is inverted and the length stays the same, so the offsets
  // taken when the movie was opened still fit.
  WriteBytes(path, bytes);
  Handle data = Keep(NewHandle(0));
  ASSERT_EQ(GetMediaSample(media, data, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), noErr);
  EXPECT_EQ(std::memcmp(*data, bytes.data() + offset, size_t(size)), 0);
  // Read on in order (the rest of the file is read ahead), then the file changes and grows: the
  // next sample comes from the file as it is now.
  TimeValue second = 0, third = 0;
  SampleNumToMediaTime(media, 2, &second, nullptr);
  SampleNumToMediaTime(media, 3, &third, nullptr);
  ASSERT_EQ(GetMediaSample(media, data, 0, &size, second, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
            noErr);
  long thirdOffset = 0;
  ASSERT_EQ(GetMediaSampleReference(media, &thirdOffset, &size, third, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                                    nullptr),
            noErr);
  bytes[size_t(thirdOffset)] ^= 0xFF;
  // The extra byte goes after everything else, so the file's length changes but no sample moves.
  bytes.push_back(0);
  WriteBytes(path, bytes);
  ASSERT_EQ(GetMediaSample(media, data, 0, &size, third, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
            noErr);
  EXPECT_EQ(std::memcmp(*data, bytes.data() + thirdOffset, size_t(size)), 0);

  // A file cut short since: the read is refused, nothing beyond the end is touched.
  ASSERT_EQ(truncate(path.c_str(), offset + size / 2), 0);
  // The file now ends at the first sample's offset plus half of size, which still holds the third
  // sample's length from the last read. A failed read must also set size to 0.
  EXPECT_EQ(GetMediaSample(media, data, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr),
            endOfDataReached);
  EXPECT_EQ(GetMoviesError(), endOfDataReached);
  EXPECT_EQ(size, 0);

  // The movie keeps its file open: the File Manager will not delete it, and a file removed
  // behind its back is still read through the open fork.
  WriteBytes(path, bytes);
  FSSpec theSpec;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec), noErr);
  EXPECT_EQ(FSpDelete(&theSpec), fBsyErr);
  // Goes round the File Manager, which has just refused. The system removes only the name; the
  // contents last until the open fork is closed.
  unlink(path.c_str());
  ASSERT_EQ(GetMediaSample(media, data, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), noErr);
  EXPECT_EQ(std::memcmp(*data, bytes.data() + offset, size_t(size)), 0);
  // Counted just before the movie is disposed of, so forks held by anything else cancel out in the
  // comparison.
  const long forks = TLFS_OpenForkCount();
  DisposeMovie(m);
  Forget(m);
  EXPECT_EQ(TLFS_OpenForkCount(), forks - 1) << "the fork closes with the movie";
  rmdir(dir);
}

TEST_F(MovieFiles, SamplesInAnotherFile) {
  // The movie atom of video.mov alone, its data reference an alias of the file that holds the
  // samples (as a movie saved without its media is).
  char dir[] = "/tmp/tlqtXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = dir;
  const Bytes original = FixtureBytes("video.mov");
  WriteBytes(folder + "/media.mov", original);
  // Builds the bytes of a movie that has no samples of its own. The mdat is left out and the chunk
  // offsets stay untouched; they still fit because media.mov is a byte-for-byte copy of the
  // original.
  auto referenceMovie = [&](const std::string& target) {
    Handle alias = AliasRef(target);
    std::vector<CAtomNode> atoms = ParseAtoms(original.data(), original.size());
    std::vector<CAtomNode> kept;
    for (CAtomNode& a : atoms)
      if (a.type == 'ftyp' || a.type == 'moov') kept.push_back(a);
    EachAtom(kept, 'dinf', [&](CAtomNode& dinf) {
      CAtomNode dref;
      dref.type = 'dref';
      // Four bytes of version and flags, then the entry count, 1.
      dref.payload = {0, 0, 0, 0, 0, 0, 0, 1};
      Bytes entry = {0, 0, 0, 0, 'a', 'l', 'i', 's', 0, 0, 0, 0};  // flags 0: not this file
      entry.insert(entry.end(), *alias, *alias + GetHandleSize(alias));
      // The size field can be filled in only once the alias is appended, as it covers the 12
      // header bytes as well: an alias of 100 bytes gives 112.
      Put32(entry.data(), UInt32(entry.size()));
      dref.payload.insert(dref.payload.end(), entry.begin(), entry.end());
      dinf.children = {dref};
    });
    Bytes out;
    WriteAtoms(kept, &out);
    return out;
  };
  const struct {
    const char* what;
    std::string target;
    long attributes;
    OSErr read;
  } cases[] = {
      {"the other file is there", folder + "/media.mov", 0, noErr},
      {"the other file is gone", folder + "/gone.mov", dataRefWasNotResolved, couldNotResolveDataRef},
  };
  Movie direct = OpenFixture("video.mov");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Movie m = nullptr;
    // Opening succeeds even when the other file is gone. The loss shows in the reference's
    // attributes and as an error when samples are read.
    ASSERT_EQ(OpenBytes(referenceMovie(c.target), &m), noErr);
    Media media = GetTrackMedia(GetMovieIndTrack(m, 1));
    long attributes = -1;
    OSType type = 0;
    ASSERT_EQ(GetMediaDataRef(media, 1, nullptr, &type, &attributes), noErr);
    EXPECT_EQ(type, OSType('alis'));
    EXPECT_EQ(attributes, c.attributes);
    OSErr read = noErr;
    const std::string sums = SampleChecksum(media, &read);
    EXPECT_EQ(read, c.read);
    if (c.read == noErr) {
      OSErr ignored;
      EXPECT_EQ(sums, SampleChecksum(GetTrackMedia(GetMovieIndTrack(direct, 1)), &ignored));
    }
  }
  // The samples must lie inside the other file as well.
  Bytes cut(original.begin(), original.begin() + 1000);
  // Unlike a missing file, one that is there but too short makes opening itself fail: the ten
  // frames need 42515 bytes and only 1000 are left.
  WriteBytes(folder + "/media.mov", cut);
  Movie m = nullptr;
  EXPECT_EQ(OpenBytes(referenceMovie(folder + "/media.mov"), &m), invalidSampleTable);
  unlink((folder + "/media.mov").c_str());
  rmdir(dir);
}

TEST_F(MovieFiles, SamplesAtTimes) {
  Movie sound = OpenFixture("sound.mov");
  Movie video = OpenFixture("video.mov");
  Media s = GetTrackMedia(GetMovieIndTrack(sound, 1));
  Media v = GetTrackMedia(GetMovieIndTrack(video, 1));
  ASSERT_EQ(TLQT_GetMediaRunCount(s), 1) << "4000 samples of 2 bytes in one chunk: one run";
  // A maxSize or maxCount of 0 sets no limit. With 2-byte samples, 7 bytes hold three whole ones,
  // so 6 bytes come back. Time 1500 lies in the frame from 1024 to 2047, so the start reported is
  // 1024, and asking for 5 frames still gives one because their sizes differ.
  const struct {
    const char* what;
    Media media;
    TimeValue time;
    long maxSize, maxCount;
    OSErr answer;
    long size, count;
    TimeValue start, duration;
  } cases[] = {
      {"sound: the rest of the run", s, 0, 0, 0, noErr, 8000, 4000, 0, 1},
      {"sound: from the middle", s, 3990, 0, 0, noErr, 20, 10, 3990, 1},
      {"sound: at most 10", s, 100, 0, 10, noErr, 20, 10, 100, 1},
      {"sound: at most 7 bytes", s, 100, 7, 0, noErr, 6, 3, 100, 1},
      {"sound: not even one fits", s, 100, 1, 0, maxSizeToGrowTooSmall, 0, 0, -1, 0},
      {"sound: at the end", s, 4000, 0, 0, timeNotInMedia, 0, 0, -1, 0},
      {"sound: before the start", s, -1, 0, 0, timeNotInMedia, 0, 0, -1, 0},
      {"video: one frame", v, 1500, 0, 0, noErr, 0x10a7, 1, 1024, 1024},
      {"video: frames differ in size", v, 1500, 0, 5, noErr, 0x10a7, 1, 1024, 1024},
      {"video: the last frame", v, 10239, 0, 0, noErr, 0x1089, 1, 9216, 1024},
  };
  Handle data = Keep(NewHandle(0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Start values that no case expects, so each output must be written on failure too: size,
    // count and duration become 0 and start becomes -1, which is why start begins at -2.
    long size = -1, count = -1, desc = -1;
    TimeValue start = -2, duration = -2;
    EXPECT_EQ(GetMediaSample(c.media, data, c.maxSize, &size, c.time, &start, &duration, nullptr, &desc, c.maxCount,
                             &count, nullptr),
              c.answer);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(duration, c.duration);
    EXPECT_EQ(desc, c.answer == noErr ? 1 : 0);
    if (c.answer == noErr) {
      EXPECT_EQ(GetHandleSize(data), c.size);
    }
  }
  long number = 0;
  TimeValue at = 0, length = 0;
  // A sound sample lasts one unit and numbering starts at 1, so time 1234 falls in sample 1235.
  // For video, 5000 / 1024 is 4 whole frames, so it is the fifth, which starts at 4096.
  MediaTimeToSampleNum(s, 1234, &number, &at, &length);
  EXPECT_EQ(number, 1235);
  MediaTimeToSampleNum(v, 5000, &number, &at, &length);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(at, 4096);
  // There are ten frames, so 11 is the first number past the end. The call returns nothing; the
  // failure shows in GetMoviesError and in a time of -1.
  SampleNumToMediaTime(v, 11, &at, &length);
  EXPECT_EQ(GetMoviesError(), invalidSampleNum);
  EXPECT_EQ(at, -1);
}

TEST_F(MovieFiles, WhatIsNotAMovie) {
  char dir[] = "/tmp/tlqtXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = dir;
  WriteBytes(folder + "/empty.mov", Bytes());
  WriteBytes(folder + "/text.mov", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
  Bytes jpeg = ReadBytes(FixturePath("video.mov"));
  jpeg.erase(jpeg.begin(), jpeg.begin() + 36);  // the first frame's bytes onwards
  WriteBytes(folder + "/frames.mov", jpeg);
  const struct {
    const char* what;
    // A function rather than a handle, so each reference is made only when its case runs.
    std::function<Handle()> ref;
    OSType type;
    OSErr answer;
  } cases[] = {
      {"an empty file", [&] { return AliasRef(folder + "/empty.mov"); }, 'alis', noMovieFound},
      {"a text file", [&] { return AliasRef(folder + "/text.mov"); }, 'alis', noMovieFound},
      {"JPEG frames", [&] { return AliasRef(folder + "/frames.mov"); }, 'alis', noMovieFound},
      {"a file that is not there", [&] { return AliasRef(folder + "/none.mov"); }, 'alis', fnfErr},
      {"a URL of a file that is not there", [&] { return URLRef("file://" + folder + "/none.mov"); }, 'url ', fnfErr},
      {"a file URL of another host", [&] { return URLRef("file://server/tmp/x.mov"); }, 'url ', couldNotResolveDataRef},
      {"a URL of another scheme", [&] { return URLRef("ftp://127.0.0.1/x.mov"); }, 'url ', couldNotResolveDataRef},
      {"a URL with no scheme", [&] { return URLRef("video.mov"); }, 'url ', urlDataHHTTPURLErr},
      {"an unknown data reference type", [&] { return HandleOf(std::string("abcd")); }, 'zzzz', noDataHandler},
      {"no data reference", [&] { return Handle(nullptr); }, 'alis', paramErr},
      {"an alias of another format", [&] { return HandleOf(std::string(24, 'x')); }, 'alis', paramErr},
      {"an empty movie handle", [&] { return HandleRef(HandleOf(Bytes())); }, 'hndl', noMovieFound},
      {"a 'hndl' reference of 3 bytes", [&] { return HandleOf(std::string("abc")); }, 'hndl', invalidDataRef},
      {"a 'hndl' reference holding no handle", [&] { return HandleOf(std::string("abcd")); }, 'hndl', invalidDataRef},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Movie m = reinterpret_cast<Movie>(1);
    EXPECT_EQ(Open(c.ref(), c.type, &m), c.answer);
    // The error must be both returned and left for GetMoviesError to report.
    EXPECT_EQ(GetMoviesError(), c.answer);
  }
  unlink((folder + "/empty.mov").c_str());
  unlink((folder + "/text.mov").c_str());
  unlink((folder + "/frames.mov").c_str());
  rmdir(dir);

  // Movie files through reference numbers.
  Movie m = nullptr;
  // The outputs the caller does not want are passed as null, and the unknown reference number must
  // still be what is reported.
  EXPECT_EQ(NewMovieFromFile(&m, 12345, nullptr, nullptr, 0, nullptr), rfNumErr);
  EXPECT_EQ(m, nullptr);
  FSSpec theSpec;
  // The error is the wanted answer: the record is still filled in for a file that does not exist,
  // and OpenMovieFile is then given it.
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(FixturePath("none.mov").c_str(), &theSpec), fnfErr);
  // Starts at 7 so that the 0 checked below can only come from the failed call.
  short ref = 7;
  EXPECT_EQ(OpenMovieFile(&theSpec, &ref, fsRdPerm), fnfErr);
  EXPECT_EQ(ref, 0);
}

}  // namespace
