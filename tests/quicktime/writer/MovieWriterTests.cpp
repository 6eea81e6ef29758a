// The movie file writer: a movie made in a new movie file and saved into it, checked with ffprobe
// and read back by our reader; flattened copies of the fixtures; progress, cancellation and
// failures that must leave an existing file as it was.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include "Files.h"
#include "MacOSTesting.h"
#include "MovieTestSupport.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"

using namespace qttest;

namespace {

// The packets ffprobe reads from a file (of one stream, or of all), stream after stream: the
// stream, time stamps, duration, size and flags of each.
std::string Packets(const std::string& path, int stream = -1) {
  std::istringstream in(Shell(
      "ffprobe -v error -show_entries packet=stream_index,pts,dts,duration,size,flags -of csv '" + path + "' 2>&1"));
  std::map<int, std::string> streams;
  for (std::string line; std::getline(in, line);) {
    const int index = std::atoi(line.c_str() + line.find(',') + 1);
    if (stream < 0 || index == stream) streams[index] += line + "\n";
  }
  std::string all;
  for (const auto& s : streams) all += s.second;
  return all.empty() ? "no packets in " + path : all;
}

// What two copies of a movie share: Describe without the count of runs (samples that lie one
// after another in a copy join into fewer runs).
std::string Same(Movie m) {
  std::string s = Describe(m);
  for (size_t at = s.find(" runs "); at != std::string::npos; at = s.find(" runs ", at + 1)) {
    size_t end = s.find(' ', at + 6);
    s.erase(at, end - at);
  }
  return s;
}

// The atom tree of a file's bytes, as the stand-in's layouts read it.
std::string AtomTree(const Bytes& b) {
  Handle h = NewHandle(0);
  EXPECT_EQ(TLQT_DescribeMovieAtoms(b.data(), long(b.size()), h), noErr);
  std::string s(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return s;
}

// The lines of a tree, each "depth type size fields".
std::vector<std::string> TreeLines(const std::string& tree) {
  std::vector<std::string> lines;
  std::istringstream in(tree);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The top-level atom types of a file, in order.
std::string TopLevel(const Bytes& b) {
  std::string s;
  for (const std::string& line : TreeLines(AtomTree(b)))
    if (!line.empty() && line[0] != ' ') s += line.substr(0, line.find(' ')) + " ";
  return s;
}

// The lines of the atoms of a type (at any depth), without their indentation.
std::vector<std::string> AtomsOfType(const Bytes& b, const std::string& type) {
  std::vector<std::string> found;
  for (const std::string& line : TreeLines(AtomTree(b))) {
    const size_t at = line.find_first_not_of(' ');
    if (line.compare(at, type.size() + 1, type + " ") == 0) found.push_back(line.substr(at));
  }
  return found;
}

// The numbers after "name=" in a line of the tree, split at commas, 'x' and ':'.
std::vector<SInt64> Numbers(const std::string& line, const std::string& name) {
  std::vector<SInt64> numbers;
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return numbers;
  std::istringstream in(line.substr(at + name.size() + 2));
  std::string word;
  in >> word;
  for (char& c : word)
    if (c == ',' || c == 'x' || c == ':') c = ' ';
  std::istringstream values(word);
  for (SInt64 v; values >> v;) numbers.push_back(v);
  return numbers;
}

// The chunks of every track of a file, as its sample tables give them: the track (from 0), the
// media time span of the chunk in seconds, where it lies.
struct CChunkSeen {
  size_t track;
  double start;
  double length;
  SInt64 offset;
};

std::vector<CChunkSeen> Chunks(const Bytes& file) {
  const std::vector<std::string> mdhd = AtomsOfType(file, "mdhd"), stts = AtomsOfType(file, "stts"),
                                 stsc = AtomsOfType(file, "stsc");
  std::vector<std::string> stco = AtomsOfType(file, "stco");
  for (const std::string& line : AtomsOfType(file, "co64")) stco.push_back(line);
  std::vector<CChunkSeen> chunks;
  for (size_t t = 0; t < mdhd.size() && t < stts.size() && t < stsc.size() && t < stco.size(); t++) {
    const double scale = double(Numbers(mdhd[t], "scale").at(0));
    std::vector<SInt64> durations;  // of each sample
    const std::vector<SInt64> times = Numbers(stts[t], "entries");
    for (size_t i = 0; i + 1 < times.size(); i += 2) durations.insert(durations.end(), size_t(times[i]), times[i + 1]);
    const std::vector<SInt64> rules = Numbers(stsc[t], "entries"), offsets = Numbers(stco[t], "offsets");
    size_t sample = 0;
    SInt64 time = 0;
    for (size_t c = 0; c < offsets.size(); c++) {
      SInt64 perChunk = 0;
      for (size_t r = 0; r + 2 < rules.size(); r += 3)
        if (rules[r] <= SInt64(c + 1)) perChunk = rules[r + 1];
      SInt64 length = 0;
      for (SInt64 k = 0; k < perChunk && sample < durations.size(); k++) length += durations[sample++];
      chunks.push_back(CChunkSeen{t, double(time) / scale, double(length) / scale, offsets[c]});
      time += length;
    }
  }
  std::sort(chunks.begin(), chunks.end(), [](const CChunkSeen& a, const CChunkSeen& b) { return a.offset < b.offset; });
  return chunks;
}

// A movie atom compressed as QuickTime does: 'moov' holding 'cmov', with 'dcom' naming zlib and
// 'cmvd' the size of the movie atom and its bytes through zlib.
Bytes CompressedMovieAtom(const Bytes& moov) {
  uLongf size = compressBound(uLong(moov.size()));
  Bytes packed(size);
  EXPECT_EQ(compress2(packed.data(), &size, moov.data(), uLong(moov.size()), 9), Z_OK);
  Bytes atom(40);
  Put32(&atom[0], UInt32(40 + size));
  std::memcpy(&atom[4], "moov", 4);
  Put32(&atom[8], UInt32(32 + size));
  std::memcpy(&atom[12], "cmov", 4);
  Put32(&atom[16], 12);
  std::memcpy(&atom[20], "dcomzlib", 8);
  Put32(&atom[28], UInt32(12 + size));
  std::memcpy(&atom[32], "cmvd", 4);
  Put32(&atom[36], UInt32(moov.size()));
  atom.insert(atom.end(), packed.begin(), packed.begin() + long(size));
  return atom;
}

struct CProgressLog {
  std::vector<std::tuple<short, short, Fixed>> calls;
  int cancelAt = -1;  // the call (0-based) that answers non-zero
};

OSErr LogProgress(Movie, short message, short operation, Fixed fraction, long refcon) {
  auto* log = reinterpret_cast<CProgressLog*>(refcon);
  log->calls.emplace_back(message, operation, fraction);
  return int(log->calls.size()) - 1 == log->cancelAt ? OSErr(userCanceledErr) : OSErr(noErr);
}

class WriterTest : public CMovieTest {
 protected:
  void SetUp() override {
    CMovieTest::SetUp();
    ASSERT_FALSE(fFolder.empty());
    fForks = TLFS_OpenForkCount();
  }
  void TearDown() override {
    // A movie keeps the files it reads open: once the movies are gone, so are their forks.
    for (Movie m : fOpened) DisposeMovie(m);
    fOpened.clear();
    EXPECT_EQ(TLFS_OpenForkCount(), fForks) << "forks left open";
    TLQT_SetClockSeconds(0);
    CMovieTest::TearDown();
  }
  FSSpec SpecAt(const std::string& name) {
    FSSpec theSpec;
    const OSErr err = TLFS_MakeFSSpecFromPath((fFolder + "/" + name).c_str(), &theSpec);
    EXPECT_TRUE(err == noErr || err == fnfErr);
    return theSpec;
  }
  std::string Path(const std::string& name) { return fFolder + "/" + name; }
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    if (DIR* d = opendir(fFolder.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' || std::strncmp(e->d_name, ".tlqt", 5) == 0) names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  Movie OpenFile(const std::string& name) {
    FSSpec theSpec = SpecAt(name);
    short ref = 0;
    Movie m = nullptr;
    EXPECT_EQ(OpenMovieFile(&theSpec, &ref, fsRdPerm), noErr) << name;
    EXPECT_EQ(NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr), noErr) << name;
    CloseMovieFile(ref);
    if (m) fOpened.push_back(m);
    return m;
  }
  // A new movie file as the plug-in makes one (an old one replaced), its movie kept by the test.
  Movie Create(const std::string& name, short* ref) {
    FSSpec theSpec = SpecAt(name);
    Movie movie = nullptr;
    EXPECT_EQ(CreateMovieFile(&theSpec, 'TVOD', -1, createMovieFileDeleteCurFile | createMovieFileDontCreateResFile,
                              ref, &movie),
              noErr);
    if (movie) fOpened.push_back(movie);
    return movie;
  }
  Movie Flatten(Movie m, long flags, const std::string& name) {
    FSSpec theSpec = SpecAt(name);
    Movie made = FlattenMovieData(m, flags, &theSpec, 'TVOD', -1,
                                  createMovieFileDeleteCurFile | createMovieFileDontCreateResFile);
    if (made) fOpened.push_back(made);
    return made;
  }

  tltest::CScratchFolder fScratch;
  const std::string fFolder = fScratch.Path();
  long fForks = 0;
};

// A movie made in its own file: the samples of video.mov copied in with media edits, an edit, a
// matrix, a layer and user data; saved, then updated after more samples.
TEST_F(WriterTest, NewMovieFileSavedUpdatedAndReadBack) {
  Movie source = OpenFixture("video.mov");
  Media from = GetTrackMedia(GetMovieIndTrack(source, 1));
  FSSpec theSpec = SpecAt("made.mov");
  short ref = 0;
  Movie movie = Create("made.mov", &ref);
  ASSERT_NE(movie, nullptr);
  FInfo info;
  ASSERT_EQ(FSpGetFInfo(&theSpec, &info), noErr);
  EXPECT_EQ(info.fdType, OSType('MooV'));
  EXPECT_EQ(info.fdCreator, OSType('TVOD'));

  Track track = NewMovieTrack(movie, 160 << 16, 120 << 16, 0);
  Media media = NewTrackMedia(track, VideoMediaType, GetMediaTimeScale(from), nullptr, 0);
  Handle data = Keep(NewHandle(0));
  Handle desc = Keep(NewHandle(0));
  auto copySamples = [&](TimeValue first, TimeValue last) {
    ASSERT_EQ(BeginMediaEdits(media), noErr);
    for (TimeValue t = first; t < last;) {
      long size = 0;
      TimeValue start = 0, duration = 0;
      short flags = 0;
      ASSERT_EQ(GetMediaSample(from, data, 0, &size, t, &start, &duration,
                               reinterpret_cast<SampleDescriptionHandle>(desc), nullptr, 1, nullptr, &flags),
                noErr);
      ASSERT_EQ(AddMediaSample(media, data, 0, size, duration, reinterpret_cast<SampleDescriptionHandle>(desc), 1,
                               flags, nullptr),
                noErr);
      t = start + duration;
    }
    ASSERT_EQ(EndMediaEdits(media), noErr);
  };
  const TimeValue half = GetMediaDuration(from) / 2;
  copySamples(0, half);
  ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, half, fixed1), noErr);
  MatrixRecord m;
  SetIdentityMatrix(&m);
  TranslateMatrix(&m, 10 << 16, 20 << 16);
  SetTrackMatrix(track, &m);
  SetTrackLayer(track, -2);
  Handle title = HandleOf(std::string("Written"));
  ASSERT_EQ(AddUserDataText(GetMovieUserData(movie), title, OSType(0xA96E616D), 1, 0), noErr);  // (c)nam
  Handle plain = HandleOf(std::string("qtvr"));
  ASSERT_EQ(AddUserData(GetMovieUserData(movie), plain, 'ctyp'), noErr);
  short resId = 0;
  ASSERT_EQ(AddMovieResource(movie, ref, &resId, nullptr), noErr);
  EXPECT_EQ(resId, movieInDataForkResID);
  EXPECT_EQ(TopLevel(ReadBytes(Path("made.mov"))), "mdat moov ");
  EXPECT_EQ(Describe(OpenFile("made.mov")), Describe(movie));

  // More samples after the movie atom, a second edit, then the update.
  copySamples(half, GetMediaDuration(from));
  ASSERT_EQ(InsertMediaIntoTrack(track, -1, half, GetMediaDuration(media) - half, fixed1), noErr);
  ASSERT_EQ(UpdateMovieResource(movie, ref, movieInDataForkResID, nullptr), noErr);
  ASSERT_EQ(CloseMovieFile(ref), noErr);
  EXPECT_EQ(TopLevel(ReadBytes(Path("made.mov"))), "mdat free mdat moov ");
  Movie reread = OpenFile("made.mov");
  EXPECT_EQ(Describe(reread), Describe(movie));
  OSErr e1, e2;
  EXPECT_EQ(SampleChecksum(GetTrackMedia(GetMovieIndTrack(reread, 1)), &e1), SampleChecksum(from, &e2));
  EXPECT_EQ(GetMovieDuration(reread), 600);  // one second, as the source
  EXPECT_EQ(GetMovieDuration(source), 1000);

  if (!HaveFFprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const std::string probe = Shell(
      "ffprobe -v error -show_entries stream=codec_type,codec_tag_string,width,height,"
      "time_base,duration_ts,nb_frames:stream_side_data:format=duration:format_tags=title "
      "-of json '" +
      Path("made.mov") + "' 2>&1");
  const TimeScale scale = GetMediaTimeScale(from);
  for (const std::string& want :
       {std::string("\"codec_tag_string\": \"jpeg\""), std::string("\"width\": 160"), std::string("\"height\": 120"),
        "\"time_base\": \"1/" + std::to_string(scale) + "\"", std::string("\"nb_frames\": \"10\""),
        std::string("\"title\": \"Written\""), std::string("\"duration\": \"1.000000\"")})
    EXPECT_NE(probe.find(want), std::string::npos) << want << "\n" << probe;
}

// The movie atom the writer makes for a small movie built here, atom by atom and field by
// field: a video track of five samples in two descriptions (one of them not a sync sample), an
// edit that starts late, a chapter reference to a text track (which, without samples, is written
// with a description of its type), user data.
TEST_F(WriterTest, WrittenMovieAtomTree) {
  TLQT_SetClockSeconds(3000000000u);
  short ref = 0;
  Movie movie = Create("tree.mov", &ref);
  ASSERT_NE(movie, nullptr);
  Track video = NewMovieTrack(movie, 32 << 16, 16 << 16, 0);
  Media media = NewTrackMedia(video, VideoMediaType, 600, nullptr, 0);
  auto add = [&](const std::string& bytes, TimeValue duration, long count, short flags, OSType format) {
    ASSERT_EQ(AddMediaSample(media, HandleOf(bytes), 0, long(bytes.size()), duration,
                             ImageDescriptionOf(format, 32, 16), count, flags, nullptr),
              noErr);
  };
  ASSERT_EQ(BeginMediaEdits(media), noErr);
  add("frame-one", 20, 1, 0, 'raw ');
  add("frame-two", 20, 1, mediaSampleNotSync, 'raw ');
  add("aabbcc", 10, 3, 0, 'raw ');
  add("jpeg", 5, 1, 0, 'jpeg');
  ASSERT_EQ(EndMediaEdits(media), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(video, 100, 0, GetMediaDuration(media), fixed1), noErr);
  Track text = NewMovieTrack(movie, 0, 0, 0);
  ASSERT_NE(NewTrackMedia(text, TextMediaType, 600, nullptr, 0), nullptr);
  long index = 0;
  ASSERT_EQ(AddTrackReference(video, text, 'chap', &index), noErr);
  ASSERT_EQ(AddUserData(GetMovieUserData(movie), HandleOf(std::string("qtvr")), 'ctyp'), noErr);
  ASSERT_EQ(AddMovieResource(movie, ref, nullptr, nullptr), noErr);
  ASSERT_EQ(CloseMovieFile(ref), noErr);
  const Bytes file = ReadBytes(Path("tree.mov"));
  // A file cut short shows where its atoms stop fitting.
  EXPECT_EQ(TreeLines(AtomTree(Bytes(file.begin(), file.end() - 1))).back(), "damaged");
  EXPECT_EQ(AtomTree(file), R"(mdat 36
moov 1404
  mvhd 108 v=0 flags=0 created=3000000000 modified=3000000000 scale=600 duration=175 rate=65536 volume=256 matrix=65536,0,0,0,65536,0,0,0,1073741824 preview=0+0 poster=0 selection=0+0 current=0 next=3
  trak 787
    tkhd 92 v=0 flags=15 created=3000000000 modified=3000000000 id=1 duration=175 layer=0 group=0 volume=0 matrix=65536,0,0,0,65536,0,0,0,1073741824 size=2097152x1048576
    edts 48
      elst 40 v=0 edits=(100,-1,65536)(75,0,65536)
    tref 20
      chap 12 ids=2
    mdia 619
      mdhd 32 v=0 created=3000000000 modified=3000000000 scale=600 duration=75 language=0 quality=0
      hdlr 58 component=mhlr subtype=vide manufacturer=appl name="Apple Video Media Handler"
      minf 521
        vmhd 20 flags=1 mode=64 opcolor=32768,32768,32768
        hdlr 57 component=dhlr subtype=alis manufacturer=appl name="Apple Alias Data Handler"
        dinf 36
          dref 28 entries=1
            alis 12 flags=1 data=0
        stbl 400
          stsd 188 entries=2
            raw  86 dataref=1
            jpeg 86 dataref=1
          stts 40 entries=2x20,3x10,1x5
          stss 36 samples=1,3,4,5,6
          stsc 52 entries=1:1:1,3:3:1,4:1:2
          stsz 44 size=0 count=6 sizes=9,9,2,2,2,4
          stco 32 offsets=8,17,26,32
  trak 481
    tkhd 92 v=0 flags=15 created=3000000000 modified=3000000000 id=2 duration=0 layer=0 group=0 volume=0 matrix=65536,0,0,0,65536,0,0,0,1073741824 size=0x0
    mdia 381
      mdhd 32 v=0 created=3000000000 modified=3000000000 scale=600 duration=0 language=0 quality=0
      hdlr 57 component=mhlr subtype=text manufacturer=appl name="Apple Text Media Handler"
      minf 284
        gmhd 32
          gmin 24 mode=64 opcolor=32768,32768,32768 balance=0
        hdlr 57 component=dhlr subtype=alis manufacturer=appl name="Apple Alias Data Handler"
        dinf 36
          dref 28 entries=1
            alis 12 flags=1 data=0
        stbl 151
          stsd 75 entries=1
            text 59 dataref=1
          stts 16 entries=
          stsc 16 entries=
          stsz 20 size=0 count=0 sizes=
          stco 16 offsets=
  udta 20
    ctyp 12
)");
}

// Tracks without samples (as a new track is before anything is added to it) are written with a
// description of their media type, so that standard tools open the file; they read back with
// their type, no samples and no duration.
TEST_F(WriterTest, TracksWithoutSamplesOpenEverywhere) {
  short ref = 0;
  Movie movie = Create("empty.mov", &ref);
  ASSERT_NE(movie, nullptr);
  const OSType types[] = {VideoMediaType, SoundMediaType, TextMediaType, TimeCodeMediaType, 'sprt'};
  for (OSType type : types) {
    Track track = NewMovieTrack(movie, type == VideoMediaType ? 64 << 16 : 0, type == VideoMediaType ? 48 << 16 : 0,
                                type == SoundMediaType ? kFullVolume : 0);
    ASSERT_NE(NewTrackMedia(track, type, 600, nullptr, 0), nullptr) << Type(type);
  }
  ASSERT_EQ(AddMovieResource(movie, ref, nullptr, nullptr), noErr);
  ASSERT_EQ(CloseMovieFile(ref), noErr);
  Movie flat = Flatten(movie, flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData, "flat.mov");
  ASSERT_NE(flat, nullptr) << GetMoviesError();
  for (const char* name : {"empty.mov", "flat.mov"}) {
    SCOPED_TRACE(name);
    const Bytes bytes = ReadBytes(Path(name));
    EXPECT_EQ(AtomsOfType(bytes, "stsd").size(), 5u);
    for (const std::string& line : AtomsOfType(bytes, "stsd")) EXPECT_NE(line.find(" entries=1"), std::string::npos);
    Movie back = OpenFile(name);
    ASSERT_EQ(GetMovieTrackCount(back), 5);
    for (long i = 1; i <= 5; i++) {
      Media media = GetTrackMedia(GetMovieIndTrack(back, i));
      OSType type = 0;
      GetMediaHandlerDescription(media, &type, nullptr, nullptr);
      EXPECT_EQ(type, types[i - 1]);
      EXPECT_EQ(GetMediaSampleCount(media), 0);
      EXPECT_EQ(GetTrackDuration(GetMovieIndTrack(back, i)), 0);
    }
    if (HaveFFprobe()) {
      const std::string probe = Shell("ffprobe -v error -show_entries stream=index,codec_type -of csv '" + Path(name) +
                                      "' 2>&1; echo status=$?");
      EXPECT_NE(probe.find("status=0"), std::string::npos) << probe;
      EXPECT_EQ(std::count(probe.begin(), probe.end(), '\n'), 6) << probe;  // five streams and the status
      EXPECT_EQ(probe.find("rror"), std::string::npos) << probe;
    }
  }
}

// A track reference names only tracks that are written: one to a track deleted, or left out
// by flattening the active tracks only, becomes an empty slot (dropped at the end of its kind,
// and the kind dropped when nothing is left).
TEST_F(WriterTest, ReferencesFollowTheTracksWritten) {
  struct Case {
    const char* what;
    int disposed;      // track 2 or 3 disposed of (0: none)
    int disabled;      // track 2 or 3 disabled, flattened with the active tracks only (0: all tracks)
    const char* chap;  // the 'chap' line of track 1 ("" for none)
  } cases[] = {
      {"all written", 0, 0, "chap 16 ids=2,3"},         {"the first one deleted", 2, 0, "chap 16 ids=0,3"},
      {"the last one deleted", 3, 0, "chap 12 ids=2"},  {"the first one left out", 0, 2, "chap 16 ids=0,3"},
      {"the last one left out", 0, 3, "chap 12 ids=2"},
  };
  int written = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Movie movie = NewMovie(0);
    fOpened.push_back(movie);
    Track tracks[3];
    for (Track& t : tracks) {
      t = NewMovieTrack(movie, 0, 0, 0);
      ASSERT_NE(NewTrackMedia(t, TextMediaType, 600, nullptr, 0), nullptr);
    }
    long index = 0;
    ASSERT_EQ(AddTrackReference(tracks[0], tracks[1], 'chap', &index), noErr);
    ASSERT_EQ(AddTrackReference(tracks[0], tracks[2], 'chap', &index), noErr);
    ASSERT_EQ(AddTrackReference(tracks[1], tracks[2], 'sync', &index), noErr);  // from a track not always written
    long flags = flattenAddMovieToDataFork;
    if (c.disposed) DisposeMovieTrack(tracks[c.disposed - 1]);
    if (c.disabled) {
      SetTrackEnabled(tracks[c.disabled - 1], false);
      flags |= flattenActiveTracksOnly;
    }
    // Each case writes its own file: the movie flattened by the case before still reads its file.
    const std::string name = "refs-" + std::to_string(++written) + ".mov";
    Movie flat = Flatten(movie, flags, name);
    ASSERT_NE(flat, nullptr) << GetMoviesError();
    const Bytes bytes = ReadBytes(Path(name));
    const std::vector<std::string> chap = AtomsOfType(bytes, "chap");
    EXPECT_EQ(chap.empty() ? std::string() : chap[0], c.chap);
    const bool syncWritten = c.disposed == 0 && c.disabled == 0;
    EXPECT_EQ(AtomsOfType(bytes, "sync").size(), syncWritten ? 1u : 0u);
    EXPECT_EQ(AtomsOfType(bytes, "tref").size(), syncWritten ? 2u : 1u);
    if (HaveFFprobe()) {
      const std::string probe = Shell("ffprobe -v warning -show_entries stream=index -of csv '" + Path(name) +
                                      "' 2>&1; echo status=$?");
      EXPECT_NE(probe.find("status=0"), std::string::npos) << probe;
      EXPECT_EQ(probe.find("rror"), std::string::npos) << probe;
    }
    EXPECT_EQ(GetTrackReferenceCount(GetMovieIndTrack(flat, 1), 'chap'),
              std::string(c.chap).find(",") != std::string::npos ? 2 : 1);
    DisposeMovie(flat);  // it reads the file, which the next case replaces
    Forget(flat);
  }
}

// Every fixture flattened with the movie atom last, first, compressed, and with active tracks
// only: the copy reads back as the same movie, ffprobe reads the same packets from it as from
// the fixture, the atoms are in the order asked.
TEST_F(WriterTest, FlattenEveryFixture) {
  const bool probe = HaveFFprobe();
  const long first = flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData;
  struct Variant {
    long flags;
    const char* order;  // of the top-level atoms, 'free' left out
  } variants[] = {{flattenAddMovieToDataFork, "mdat moov "},
                  {first, "moov mdat "},
                  {first | flattenActiveTracksOnly, "moov mdat "},
                  {first | flattenCompressMovieResource, "moov mdat "},
                  {first | flattenCompressMovieResource | flattenActiveTracksOnly, "moov mdat "},
                  {flattenAddMovieToDataFork | flattenCompressMovieResource, "mdat moov "}};
  for (const std::string& name : FixtureNames())
    for (const Variant& v : variants) {
      SCOPED_TRACE(name + " flags " + std::to_string(v.flags));
      Movie m = OpenFixture(name);
      const bool dropOne = (v.flags & flattenActiveTracksOnly) && GetMovieTrackCount(m) > 1;
      if (dropOne) SetTrackEnabled(GetMovieIndTrack(m, 2), false);
      CProgressLog log;
      SetMovieProgressProc(m, LogProgress, long(&log));
      Movie flat = Flatten(m, v.flags, "flat.mov");
      ASSERT_NE(flat, nullptr) << GetMoviesError();
      const Bytes bytes = ReadBytes(Path("flat.mov"));
      std::string order = TopLevel(bytes);
      for (size_t at; (at = order.find("free ")) != std::string::npos;) order.erase(at, 5);
      EXPECT_EQ(order, v.order);
      EXPECT_EQ(AtomsOfType(bytes, "cmov").size(), (v.flags & flattenCompressMovieResource) ? 1u : 0u);
      if (dropOne) {
        ASSERT_EQ(GetMovieTrackCount(flat), GetMovieTrackCount(m) - 1);
        EXPECT_EQ(GetTrackID(GetMovieIndTrack(flat, 1)), GetTrackID(GetMovieIndTrack(m, 1)));
      } else {
        EXPECT_EQ(Same(flat), Same(m));
      }
      // Read back, then closed: the next variant replaces the file, which no movie may read then.
      Movie again = OpenFile("flat.mov");
      EXPECT_EQ(Describe(again), Describe(flat));
      DisposeMovie(again);
      Forget(again);
      // Progress: open, updates of the flatten rising to 1.0, close.
      ASSERT_GE(log.calls.size(), 3u);
      EXPECT_EQ(std::get<0>(log.calls.front()), movieProgressOpen);
      EXPECT_EQ(std::get<0>(log.calls.back()), movieProgressClose);
      Fixed last = 0;
      for (size_t i = 1; i + 1 < log.calls.size(); i++) {
        EXPECT_EQ(std::get<0>(log.calls[i]), movieProgressUpdatePercent);
        EXPECT_EQ(std::get<1>(log.calls[i]), progressOpFlatten);
        EXPECT_GE(std::get<2>(log.calls[i]), last);
        last = std::get<2>(log.calls[i]);
      }
      EXPECT_EQ(last, fixed1);
      if (probe) {
        EXPECT_EQ(Packets(Path("flat.mov")), Packets(FixturePath(name), dropOne ? 0 : -1));
      }
      DisposeMovie(flat);
      Forget(flat);
    }
  EXPECT_EQ(Listing(), std::vector<std::string>{"flat.mov"});
}

// A movie whose tracks lie one after the other in its file (three seconds of raw video, then
// three seconds of sound stored as single frames) is flattened with its tracks interleaved in
// chunks of at most half a second, in the order of their time; ffprobe reads the same packets.
TEST_F(WriterTest, FlattenInterleavesTracksByTime) {
  short ref = 0;
  Movie movie = Create("apart.mov", &ref);
  ASSERT_NE(movie, nullptr);
  Track video = NewMovieTrack(movie, 32 << 16, 16 << 16, 0);
  Media frames = NewTrackMedia(video, VideoMediaType, 600, nullptr, 0);
  ASSERT_EQ(BeginMediaEdits(frames), noErr);
  ImageDescriptionHandle image = reinterpret_cast<ImageDescriptionHandle>(ImageDescriptionOf('raw ', 32, 16));
  (**image).depth = 24;
  for (int i = 0; i < 90; i++)
    ASSERT_EQ(AddMediaSample(frames, HandleOf(std::string(32 * 16 * 3, char(i))), 0, 32 * 16 * 3, 20,
                             reinterpret_cast<SampleDescriptionHandle>(image), 1, 0, nullptr),
              noErr);
  ASSERT_EQ(EndMediaEdits(frames), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(video, 0, 0, GetMediaDuration(frames), fixed1), noErr);
  Track sound = NewMovieTrack(movie, 0, 0, kFullVolume);
  Media tone = NewTrackMedia(sound, SoundMediaType, 8000, nullptr, 0);
  Handle description = Keep(NewHandleClear(sizeof(SoundDescription)));
  auto* d = reinterpret_cast<SoundDescription*>(*description);
  d->descSize = sizeof(SoundDescription);
  d->dataFormat = 'raw ';
  d->numChannels = 1;
  d->sampleSize = 8;
  d->sampleRate = UnsignedFixed(8000) << 16;
  ASSERT_EQ(BeginMediaEdits(tone), noErr);
  ASSERT_EQ(AddMediaSample(tone, HandleOf(std::string(24000, 'a')), 0, 24000, 1,
                           reinterpret_cast<SampleDescriptionHandle>(description), 24000, 0, nullptr),
            noErr);
  ASSERT_EQ(EndMediaEdits(tone), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(sound, 0, 0, GetMediaDuration(tone), fixed1), noErr);
  ASSERT_EQ(AddMovieResource(movie, ref, nullptr, nullptr), noErr);
  ASSERT_EQ(CloseMovieFile(ref), noErr);
  ASSERT_EQ(Chunks(ReadBytes(Path("apart.mov"))).size(), 2u);  // one chunk a track

  Movie flat = Flatten(movie, flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData, "flat.mov");
  ASSERT_NE(flat, nullptr) << GetMoviesError();
  EXPECT_EQ(Same(flat), Same(movie));
  const std::vector<CChunkSeen> chunks = Chunks(ReadBytes(Path("flat.mov")));
  ASSERT_GE(chunks.size(), 12u);
  size_t changes = 0;
  for (size_t i = 0; i < chunks.size(); i++) {
    EXPECT_LE(chunks[i].length, 0.5) << i;
    if (i == 0) continue;
    EXPECT_LE(chunks[i - 1].start, chunks[i].start) << i;  // the file follows time
    changes += chunks[i - 1].track != chunks[i].track;
  }
  EXPECT_GE(changes, 10u);
  if (HaveFFprobe()) {
    EXPECT_EQ(Packets(Path("flat.mov")), Packets(Path("apart.mov")));
  }
}

// The progress procedure sees an update at most every 256 MB of work (bytes copied, and 4 KB for
// each sample written), however many chunks the copy has, and the last update is 1.0.
TEST_F(WriterTest, FlattenProgressComesByWork) {
  Movie movie = NewMovie(0);
  fOpened.push_back(movie);
  ASSERT_EQ(SetMovieDefaultDataRef(movie, HandleRef(Keep(NewHandle(0))), 'hndl'), noErr);
  Media tone = NewTrackMedia(NewMovieTrack(movie, 0, 0, kFullVolume), SoundMediaType, 8000, nullptr, 0);
  Handle description = Keep(NewHandleClear(sizeof(SoundDescription)));
  reinterpret_cast<SoundDescription*>(*description)->descSize = sizeof(SoundDescription);
  ASSERT_EQ(BeginMediaEdits(tone), noErr);
  const long samples = 70000;  // 70 000 bytes and 70 000 samples: 287 MB of work
  ASSERT_EQ(AddMediaSample(tone, HandleOf(std::string(size_t(samples), 'a')), 0, samples, 1,
                           reinterpret_cast<SampleDescriptionHandle>(description), samples, 0, nullptr),
            noErr);
  ASSERT_EQ(EndMediaEdits(tone), noErr);
  CProgressLog log;
  SetMovieProgressProc(movie, LogProgress, long(&log));
  ASSERT_NE(Flatten(movie, flattenAddMovieToDataFork, "flat.mov"), nullptr) << GetMoviesError();
  ASSERT_EQ(log.calls.size(), 4u);  // open, one update on the way, the last update, close
  EXPECT_EQ(std::get<0>(log.calls[1]), movieProgressUpdatePercent);
  const double work = samples + samples * 4096.0;
  EXPECT_NEAR(std::get<2>(log.calls[1]) / 65536.0, 0.95, 0.05);  // the first 256 MB and a chunk
  EXPECT_LT(std::get<2>(log.calls[1]), fixed1);
  EXPECT_GE(std::get<2>(log.calls[1]) / 65536.0, (256 << 20) / work);
  EXPECT_EQ(std::get<2>(log.calls[2]), fixed1);
}

// Saving a movie again writes its movie atom where the last one was when it fits there (with
// the free space around it), the room left over marked 'free'; a movie atom that has grown past
// that room goes to the end, the old one marked 'free'. The file never holds two movie atoms,
// and does not grow when nothing grew.
TEST_F(WriterTest, SavingAgainRewritesTheMovieAtomInPlace) {
  WriteBytes(Path("saved.mov"), FixtureBytes("sound.mov"));
  Movie m = OpenFile("saved.mov");
  ASSERT_NE(m, nullptr);
  FSSpec theSpec = SpecAt("saved.mov");
  short ref = 0;
  ASSERT_EQ(OpenMovieFile(&theSpec, &ref, fsRdWrPerm), noErr);
  std::vector<std::string> tops;
  std::vector<size_t> sizes;
  auto save = [&] {
    EXPECT_EQ(UpdateMovieResource(m, ref, movieInDataForkResID, nullptr), noErr);
    const Bytes bytes = ReadBytes(Path("saved.mov"));
    tops.push_back(TopLevel(bytes));
    sizes.push_back(bytes.size());
    EXPECT_EQ(AtomsOfType(bytes, "moov").size(), 1u) << tops.back();
    EXPECT_EQ(Describe(OpenFile("saved.mov")), Describe(m));
  };
  save();
  save();
  UserData ud = GetMovieUserData(m);
  ASSERT_EQ(AddUserData(ud, HandleOf(std::string(1000, 'x')), 'xtra'), noErr);
  save();  // grown: at the end
  save();
  ASSERT_EQ(RemoveUserData(ud, 'xtra', 1), noErr);
  save();  // smaller: in place, the rest free
  ASSERT_EQ(AddUserData(ud, HandleOf(std::string(100, 'y')), 'xtra'), noErr);
  save();  // a little larger: into the free space after it
  ASSERT_EQ(CloseMovieFile(ref), noErr);

  EXPECT_EQ(tops[0], "ftyp wide mdat free moov ");  // larger than the one ffmpeg wrote
  EXPECT_EQ(sizes[1], sizes[0]);
  EXPECT_EQ(tops[1], tops[0]);
  EXPECT_EQ(tops[2], "ftyp wide mdat free moov ");  // the two old places one 'free' atom
  EXPECT_GT(sizes[2], sizes[1]);
  EXPECT_EQ(sizes[3], sizes[2]);
  EXPECT_EQ(tops[3], tops[2]);
  EXPECT_EQ(tops[4], "ftyp wide mdat free moov free ");
  EXPECT_EQ(sizes[4], sizes[2]);
  EXPECT_EQ(tops[5], tops[4]);
  EXPECT_EQ(sizes[5], sizes[2]);
}

// A compressed movie atom reads back as the movie; one that is damaged, or names another
// compressor, or holds a compressed movie atom again, answers an error.
TEST_F(WriterTest, CompressedMovieAtomsReadBackAndDamagedOnesAreRefused) {
  Movie m = OpenFixture("both.mov");
  Movie flat =
      Flatten(m, flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData | flattenCompressMovieResource,
              "flat.mov");
  ASSERT_NE(flat, nullptr) << GetMoviesError();
  const Bytes file = ReadBytes(Path("flat.mov"));
  Movie back = nullptr;
  ASSERT_EQ(OpenBytes(file, &back), noErr);
  EXPECT_EQ(Describe(back), Describe(flat));
  const auto find = [&](const Bytes& b, const char* type) {
    const auto it = std::search(b.begin(), b.end(), type, type + 4);
    EXPECT_NE(it, b.end()) << type;
    return size_t(it - b.begin());
  };
  const size_t dcom = find(file, "dcom"), cmvd = find(file, "cmvd");
  const UInt32 moovSize = Get32(&file[cmvd + 4]);
  const struct {
    const char* what;
    size_t at;
    UInt32 value;
    OSErr open;
  } cases[] = {
      {"another compressor", dcom + 4, 'none', featureUnsupported},
      {"a movie atom one byte longer", cmvd + 4, moovSize + 1, badPublicMovieAtom},
      {"a movie atom one byte shorter", cmvd + 4, moovSize - 1, badPublicMovieAtom},
      {"a movie atom larger than its bytes can make", cmvd + 4, 0x7FFFFFFF, badPublicMovieAtom},
      {"compressed bytes changed", cmvd + 20, 0x12345678, badPublicMovieAtom},
      {"no compressor", dcom, 'free', badPublicMovieAtom},
  };
  for (const auto& c : cases) {
    Bytes bytes = file;
    Put32(&bytes[c.at], c.value);
    Movie none = nullptr;
    EXPECT_EQ(OpenBytes(bytes, &none), c.open) << c.what;
  }
  // Cut anywhere in the movie atom.
  for (size_t length = 0; length < Get32(&file[0]); length++) {
    Movie none = nullptr;
    const OSErr err = OpenBytes(Bytes(file.begin(), file.begin() + long(length)), &none);
    EXPECT_TRUE(err <= -2000 && err > -2200) << "cut at " << length << " answers " << err;
  }
  // A compressed movie atom holding one again is refused; the same made of a plain one opens.
  for (bool again : {false, true}) {
    const long flags = flattenAddMovieToDataFork | (again ? flattenCompressMovieResource : 0);
    // The movie atom after the data; each pass its own file, the first flattened movie reads its own.
    const std::string name = again ? "last-again.mov" : "last.mov";
    Movie last = Flatten(m, flags, name);
    ASSERT_NE(last, nullptr);
    const Bytes bytes = ReadBytes(Path(name));
    const size_t moovAt = Get32(&bytes[0]);  // after the 'mdat'
    Bytes made(bytes.begin(), bytes.begin() + long(moovAt));
    const Bytes packed = CompressedMovieAtom(Bytes(bytes.begin() + long(moovAt), bytes.end()));
    made.insert(made.end(), packed.begin(), packed.end());
    Movie opened = nullptr;
    EXPECT_EQ(OpenBytes(made, &opened), again ? OSErr(badPublicMovieAtom) : OSErr(noErr)) << again;
    DisposeMovie(last);  // it reads the file, which the next round replaces
    Forget(last);
  }
}

// A cancelled or failed flatten answers its error and leaves the file that was there as it was,
// with no half-written file beside it.
TEST_F(WriterTest, FailedFlattenKeepsTheOldFile) {
  Movie m = OpenFixture("both.mov");
  const Bytes old = {'o', 'l', 'd', '!'};
  WriteBytes(Path("out.mov"), old);
  for (int cancelAt : {0, 1}) {  // open, and the update
    CProgressLog log;
    log.cancelAt = cancelAt;
    SetMovieProgressProc(m, LogProgress, long(&log));
    EXPECT_EQ(Flatten(m, flattenAddMovieToDataFork, "out.mov"), nullptr) << cancelAt;
    EXPECT_EQ(GetMoviesError(), progressProcAborted) << cancelAt;
    EXPECT_EQ(std::get<0>(log.calls.back()), movieProgressClose) << cancelAt;
    EXPECT_EQ(ReadBytes(Path("out.mov")), old);
    EXPECT_EQ(Listing(), std::vector<std::string>{"out.mov"});
  }
  SetMovieProgressProc(m, nullptr, 0);

  struct Case {
    const char* what;
    long flags;
    long createFlags;
    OSErr expected;
  } cases[] = {
      {"no leave to replace", flattenAddMovieToDataFork, 0, dupFNErr},
  };
  for (const Case& c : cases) {
    FSSpec theSpec = SpecAt("out.mov");
    EXPECT_EQ(FlattenMovieData(m, c.flags, &theSpec, 'TVOD', -1, c.createFlags), nullptr) << c.what;
    EXPECT_EQ(GetMoviesError(), c.expected) << c.what;
    EXPECT_EQ(ReadBytes(Path("out.mov")), old) << c.what;
  }

  // A folder nothing can be written in: an error, and the file there is untouched.
  FSSpec locked;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath("/proc/version", &locked), noErr);
  const Bytes version = ReadBytes("/proc/version");
  EXPECT_EQ(FlattenMovieData(m, flattenAddMovieToDataFork, &locked, 'TVOD', -1, createMovieFileDeleteCurFile), nullptr);
  EXPECT_NE(GetMoviesError(), noErr);
  EXPECT_EQ(ReadBytes("/proc/version"), version);
  short ref = 0;
  Movie none = nullptr;
  EXPECT_NE(CreateMovieFile(&locked, 'TVOD', -1, createMovieFileDeleteCurFile, &ref, &none), noErr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(ReadBytes("/proc/version"), version);
}

// Every allocation that can fail, one after another, while a movie file is written as the
// plug-in writes them (flattened; made new with its movie atom added, then closed): an error
// leaves the file that was there byte for byte, or no file where there was none, and nothing
// beside it. The file used to be replaced before the new one was read back (flatten), or before
// the movie atom was written (new movie file), so an error could leave an empty file instead.
TEST_F(WriterTest, FailedWritesLeaveTheOldFile_MendedFault) {
  Movie m = OpenFixture("both.mov");
  const Bytes old = {'o', 'l', 'd', '!'};
  const auto flatten = [&](const FSSpec& theSpec) {
    Movie made = FlattenMovieData(m, flattenAddMovieToDataFork, &theSpec, 'TVOD', -1, createMovieFileDeleteCurFile);
    const OSErr err = made ? OSErr(noErr) : GetMoviesError();
    if (made) DisposeMovie(made);
    return err;
  };
  const auto newMovieFile = [&](const FSSpec& theSpec) {
    short ref = 0;
    Movie movie = nullptr;
    OSErr err = CreateMovieFile(&theSpec, 'TVOD', -1, createMovieFileDeleteCurFile | createMovieFileDontCreateResFile,
                                &ref, &movie);
    if (movie) {
      // A track whose data reference names the file itself, to be written as a self reference.
      Track track = NewMovieTrack(movie, 0, 0, 0);
      if (track) NewTrackMedia(track, TextMediaType, 600, nullptr, 0);
      short resId = movieInDataForkResID;
      err = AddMovieResource(movie, ref, &resId, nullptr);
      CloseMovieFile(ref);
      DisposeMovie(movie);
    }
    return err;
  };
  const struct {
    const char* what;
    std::function<OSErr(const FSSpec&)> write;
    bool existing;
  } cases[] = {{"flatten over a file", flatten, true},
               {"flatten to a new file", flatten, false},
               {"new movie file over a file", newMovieFile, true},
               {"new movie file", newMovieFile, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    long failures = 0, successes = 0;
    for (long n = 1; n <= 150; n++) {
      if (c.existing)
        WriteBytes(Path("out.mov"), old);
      else
        std::remove(Path("out.mov").c_str());
      const std::vector<std::string> before = Listing();
      TLMem_FailAllocation(n);
      const OSErr err = c.write(SpecAt("out.mov"));
      TLMem_FailAllocation(0);
      if (err == noErr) {
        successes++;
        Movie back = OpenFile("out.mov");
        ASSERT_NE(back, nullptr) << n;
        DisposeMovie(back);
        Forget(back);
        continue;
      }
      failures++;
      EXPECT_EQ(Listing(), before) << n << " answered " << err;
      if (c.existing) {
        EXPECT_EQ(ReadBytes(Path("out.mov")), old) << n << " answered " << err;
      }
    }
    EXPECT_GE(failures, 2);
    EXPECT_GT(successes, 0);
  }
}

// Flattening onto the file a movie reads its samples from would pull its data away: refused.
TEST_F(WriterTest, FlattenOntoItsOwnSourceIsRefused) {
  WriteBytes(Path("own.mov"), FixtureBytes("sound.mov"));
  Movie m = OpenFile("own.mov");
  EXPECT_EQ(Flatten(m, flattenAddMovieToDataFork, "own.mov"), nullptr);
  EXPECT_EQ(GetMoviesError(), fBsyErr);
  EXPECT_EQ(ReadBytes(Path("own.mov")), FixtureBytes("sound.mov"));
}

TEST_F(WriterTest, CreateAndDeleteMovieFiles) {
  WriteBytes(Path("old.mov"), Bytes{1, 2, 3});
  FSSpec theSpec = SpecAt("old.mov");
  short ref = 0;
  Movie movie = nullptr;
  EXPECT_EQ(CreateMovieFile(&theSpec, 'TVOD', -1, createMovieFileDontCreateResFile, &ref, &movie), dupFNErr);
  EXPECT_EQ(movie, nullptr);
  EXPECT_EQ(ReadBytes(Path("old.mov")), (Bytes{1, 2, 3}));
  ASSERT_EQ(CreateMovieFile(&theSpec, 'TVOD', -1, createMovieFileDeleteCurFile | createMovieFileDontCreateResFile, &ref,
                            &movie),
            noErr);
  fOpened.push_back(movie);
  EXPECT_TRUE(ReadBytes(Path("old.mov")).empty());
  OSType type = 0;
  Handle dataRef = nullptr;
  ASSERT_EQ(GetMovieDefaultDataRef(movie, &dataRef, &type), noErr);
  EXPECT_EQ(type, OSType('alis'));
  DisposeHandle(dataRef);
  // Saving an empty movie gives a file our reader opens.
  short resId = 0;
  ASSERT_EQ(AddMovieResource(movie, ref, &resId, nullptr), noErr);
  ASSERT_EQ(CloseMovieFile(ref), noErr);
  Movie readBack = OpenFile("old.mov");
  EXPECT_EQ(GetMovieTrackCount(readBack), 0);
  // A read-only reference cannot take the movie atom.
  ASSERT_EQ(OpenMovieFile(&theSpec, &ref, fsRdPerm), noErr);
  EXPECT_NE(UpdateMovieResource(movie, ref, movieInDataForkResID, nullptr), noErr);
  EXPECT_EQ(UpdateMovieResource(movie, ref, 128, nullptr), resNotFound);
  CloseMovieFile(ref);
  // The movie read from the file keeps it open: it is busy until that movie is gone.
  EXPECT_EQ(DeleteMovieFile(&theSpec), fBsyErr);
  EXPECT_EQ(ReadBytes(Path("old.mov")).empty(), false);
  DisposeMovie(readBack);
  Forget(readBack);
  EXPECT_EQ(DeleteMovieFile(&theSpec), noErr);
  EXPECT_EQ(DeleteMovieFile(&theSpec), fnfErr);
  EXPECT_EQ(AddMovieResource(nullptr, ref, &resId, nullptr), invalidMovie);
}

}  // namespace
