// Movie importers and exporters: files of the Debian tools imported, movies exported and read
// back by sox and ffprobe, and the user's files left whole by every failed or cancelled write.
#include <dirent.h>

#include "Files.h"
#include "ImageImport.h"
#include "MacOSTesting.h"
#include "MovieImportExport.h"
#include "MovieTestSupport.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"

using namespace qttest;

namespace {

// The tests import fixture files into movies and export movies to files in a scratch folder, then
// judge the results by reading them back and, where the tools are installed, by sox, ffprobe and
// identify. Movies and component instances got through the fixture's helpers belong to the
// fixture, which releases them in TearDown and then checks that no file fork was left open.
// Fixture files are sources only; a test that aims a write at its own source works on a copy in
// the scratch folder. Failures are judged by the error code, the bytes of the target file and the
// names left in the folder.
std::string SoundFixture(const std::string& name) { return std::string(TLQT_SOUND_FIXTURES) + "/" + name; }
std::string ImageFixture(const std::string& name) { return std::string(TLQT_IMAGE_FIXTURES) + "/" + name; }

// The shell's own lookup gives status 0 when the program is found. Without sox its checks are
// skipped and the rest of the test still counts.
bool HaveSox() { return system("command -v sox >/dev/null 2>&1") == 0; }

// What `sox --i` says about one property of a file (the flag: -r rate, -c channels, -s samples).
std::string SoxInfo(const std::string& flag, const std::string& path) {
  // Errors of sox are thrown away, so a file it cannot read gives an empty text, which fails the
  // comparison. The line end is cut off below to let the result be compared with std::to_string.
  std::string out = tltest::Shell("sox --i " + flag + " '" + path + "' 2>/dev/null");
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Gives one key=value line for each entry, without section wrappers. Line ends are kept, unlike in
// SoxInfo, so the expected texts end in a newline.
std::string Probe(const std::string& entries, const std::string& path) {
  return tltest::Shell("ffprobe -v error -show_entries " + entries + " -of default=nw=1 '" + path + "' 2>/dev/null");
}

// Shared by a test and LogProgress, which gets its address as the refcon. The default of -1
// matches no update, since they are counted from 0, so such a log just records.
struct CProgressLog {
  std::vector<short> messages;
  int cancelAtUpdate = -1;  // the update (0-based) answered with a cancel
  int updates = 0;
};

// The message is recorded before the answer is chosen, so a cancelled update is in the log too.
// Messages other than percent updates are not counted and cannot be cancelled.
OSErr LogProgress(Movie, short message, short, Fixed, long refcon) {
  CProgressLog* log = reinterpret_cast<CProgressLog*>(refcon);
  log->messages.push_back(message);
  if (message != movieProgressUpdatePercent) return noErr;
  // The count before the increment is compared: with cancelAtUpdate = 1 the first update (0)
  // passes and the second (1) is cancelled.
  return log->updates++ == log->cancelAtUpdate ? OSErr(userCanceledErr) : OSErr(noErr);
}

// Keeps what a test opens, so that a test left early by an ASSERT still releases it. A test that
// disposes of a movie itself must also take it out of fOpened.
class ImportExportTest : public CMovieTest {
 protected:
  void SetUp() override {
    CMovieTest::SetUp();
    // Taken after the base class has started up, so that forks it may have opened are not held
    // against the test.
    fForks = TLFS_OpenForkCount();
  }
  void TearDown() override {
    // Components and movies go before the count, as either may still hold a file open. The base
    // class comes last.
    for (ComponentInstance ci : fInstances) CloseComponent(ci);
    for (Movie m : fOpened) DisposeMovie(m);
    fOpened.clear();
    EXPECT_EQ(TLFS_OpenForkCount(), fForks) << "forks left open";
    CMovieTest::TearDown();
  }
  FSSpec SpecAt(const std::string& path) {
    FSSpec theSpec;
    // A missing file is accepted, because specs are also made for files yet to be written.
    const OSErr err = TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec);
    EXPECT_TRUE(err == noErr || err == fnfErr) << path;
    return theSpec;
  }
  std::string Path(const std::string& name) { return fFolder + "/" + name; }
  // A copy of a fixture in the scratch folder.
  std::string Copy(const std::string& from, const std::string& name) {
    WriteBytes(Path(name), ReadBytes(from));
    return Path(name);
  }
  // The instance belongs to the fixture and is closed in TearDown, so callers must not close it.
  ComponentInstance Open(OSType type, OSType subtype) {
    ComponentInstance ci = OpenDefaultComponent(type, subtype);
    EXPECT_NE(ci, nullptr);
    if (ci) fInstances.push_back(ci);
    return ci;
  }
  Movie Made() {
    Movie m = NewMovie(0);
    fOpened.push_back(m);
    return m;
  }
  // The file is closed as soon as the movie is read from it, and the movie goes on living in
  // fOpened. When opening fails, the failure is recorded and the result may be null, so the
  // caller's next checks fail too.
  Movie OpenFile(const std::string& path) {
    FSSpec theSpec = SpecAt(path);
    short ref = 0;
    Movie m = nullptr;
    EXPECT_EQ(OpenMovieFile(&theSpec, &ref, fsRdPerm), noErr) << path;
    EXPECT_EQ(NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr), noErr) << path;
    CloseMovieFile(ref);
    if (m) fOpened.push_back(m);
    return m;
  }
  // The movie with the file imported into new tracks.
  Movie Imported(OSType subtype, const std::string& path, TimeValue* added = nullptr) {
    Movie m = Made();
    FSSpec theSpec = SpecAt(path);
    Track used = nullptr;
    TimeValue length = 0;
    // The import starts at time 0 and must make a new track. The length is in the movie's time
    // units and is handed on when the caller asks for it.
    EXPECT_EQ(MovieImportFile(Open(MovieImportType, subtype), &theSpec, m, nullptr, &used, 0, &length,
                              movieImportCreateTrack, nullptr),
              noErr)
        << path;
    EXPECT_NE(used, nullptr);
    if (added) *added = length;
    return m;
  }
  // The names in the scratch folder, the hidden leftovers of writes included (not the File
  // Manager's Finder information).
  std::vector<std::string> Listing() {
    // Of the names that begin with a dot, just those beginning with .tlqt are kept, so a temporary
    // file left by a write shows up in a comparison.
    std::vector<std::string> names;
    if (DIR* d = opendir(fFolder.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' || std::strncmp(e->d_name, ".tlqt", 5) == 0) names.push_back(e->d_name);
      closedir(d);
    }
    // readdir gives no fixed order, and the tests compare with sorted lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  tltest::CScratchFolder fScratch;
  // Must be declared after fScratch: members are initialised in order of declaration, and this one
  // reads the other.
  const std::string fFolder = fScratch.Path();
  std::vector<ComponentInstance> fInstances;
  long fForks = 0;
};

// A sound file and what the import should find in it. A frame holds one sample for each channel,
// so a stereo pair counts once.
struct CSoundCase {
  const char* file;
  OSType importer;
  OSType format;
  long rate;
  short channels;
  short bits;
  long frames;
};

// Sound files become a sound track reading the file in place; exported as WAVE and AIFF, sox
// reads the same rate, channels and length, and the samples are those of the source.
TEST_F(ImportExportTest, SoundFilesImportInPlaceAndExportAsWaveAndAiff) {
  // The cases cover both byte orders of 16-bit sound ('sowt' little-endian, 'twos' big-endian) and
  // unsigned bytes ('raw ').
  const CSoundCase cases[] = {
      {"tone.wav", kQTFileTypeWave, 'sowt', 8000, 1, 16, 4000},
      {"stereo.aiff", kQTFileTypeAIFF, 'twos', 11025, 2, 16, 2756},
      {"byte.wav", kQTFileTypeWave, 'raw ', 8000, 1, 8, 800},
  };
  for (const CSoundCase& c : cases) {
    SCOPED_TRACE(c.file);
    TimeValue added = 0;
    Movie m = Imported(c.importer, SoundFixture(c.file), &added);
    ASSERT_EQ(GetMovieTrackCount(m), 1);
    // Rounded to the nearest of 600 units a second: 2756 frames at 11025 are 149.99 units and give
    // 150, where plain division would give 149. The tone gives 4000 * 600 / 8000 = 300.
    EXPECT_EQ(added, (c.frames * 600 + c.rate / 2) / c.rate);
    EXPECT_EQ(GetMovieDuration(m), added);
    Media media = GetTrackMedia(GetMovieIndTrack(m, 1));
    // One media unit is one frame, so the sound keeps its exact length whatever the movie's time
    // scale rounds off.
    EXPECT_EQ(GetMediaTimeScale(media), c.rate);
    EXPECT_EQ(GetMediaSampleCount(media), c.frames);
    SoundDescriptionHandle desc = reinterpret_cast<SoundDescriptionHandle>(Keep(NewHandle(0)));
    GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(desc));
    EXPECT_EQ((**desc).dataFormat, c.format);
    EXPECT_EQ((**desc).numChannels, c.channels);
    EXPECT_EQ((**desc).sampleSize, c.bits);
    Handle dataRef = nullptr;
    OSType refType = 0;
    ASSERT_EQ(GetMediaDataRef(media, 1, &dataRef, &refType, nullptr), noErr);
    Keep(dataRef);
    EXPECT_EQ(refType, AliasDataHandlerSubType) << "the samples stay in the sound file";

    // Each source goes to both formats, so the export has to swap byte order for 16-bit sound and,
    // for 8-bit sound in AIFF, turn unsigned samples into signed ones.
    for (OSType fileType : {OSType(kQTFileTypeWave), OSType(kQTFileTypeAIFF)}) {
      // The suffix is added to the full name (tone.wav.aiff), which keeps the outputs of the
      // different cases apart.
      const std::string out = Path(std::string(c.file) + (fileType == kQTFileTypeWave ? ".wav" : ".aiff"));
      FSSpec outSpec = SpecAt(out);
      ASSERT_EQ(ConvertMovieToFile(m, nullptr, &outSpec, fileType, 'TVOD', -1, nullptr, 0, nullptr), noErr);
      FInfo info;
      ASSERT_EQ(FSpGetFInfo(&outSpec, &info), noErr);
      EXPECT_EQ(info.fdType, fileType);
      if (HaveSox()) {
        EXPECT_EQ(SoxInfo("-r", out), std::to_string(c.rate));
        EXPECT_EQ(SoxInfo("-c", out), std::to_string(c.channels));
        EXPECT_EQ(SoxInfo("-s", out), std::to_string(c.frames));
        EXPECT_EQ(SoxInfo("-b", out), std::to_string(c.bits));
        // The same samples: sox finds no difference between source and export.
        const std::string diff = tltest::Shell("sox -m -v 1 '" + SoundFixture(c.file) + "' -v -1 '" + out +
                                               "' -n stat 2>&1 | grep 'Maximum amplitude'");
        // The export is mixed in with its sign turned (-v -1), so equal samples cancel and the
        // peak is 0.000000. If sox fails there is no such text, and the check fails as well.
        EXPECT_NE(diff.find("0.000000"), std::string::npos) << diff;
      }
      // Exported again through the import of the export: the same samples count.
      Movie back = Imported(fileType, out);
      EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(GetMovieIndTrack(back, 1))), c.frames);
    }
  }
}

// Sound the importers do not read, and files that are not what the importer reads, change
// nothing in the movie.
TEST_F(ImportExportTest, UnreadableFilesAreRefusedAndTheMovieIsUntouched) {
  WriteBytes(Path("text.wav"), Bytes{'h', 'e', 'l', 'l', 'o'});
  const Bytes aiff = ReadBytes(SoundFixture("stereo.aiff"));
  // After the 12-byte FORM header 18 bytes are left, fewer than the 26 a COMM chunk takes, so the
  // sound's format cannot be read whole.
  WriteBytes(Path("cut.aiff"), Bytes(aiff.begin(), aiff.begin() + 30));
  // The importer is opened by the type in the case and not chosen from the file, so a good WAVE
  // file can be put before the AIFF and JPEG importers. They must go by the contents.
  const struct {
    std::string path;
    OSType importer;
    OSErr expected;
  } cases[] = {
      {SoundFixture("deep.wav"), kQTFileTypeWave, featureUnsupported},
      {Path("text.wav"), kQTFileTypeWave, invalidMovie},
      {Path("cut.aiff"), kQTFileTypeAIFF, invalidMovie},
      {SoundFixture("tone.wav"), kQTFileTypeAIFF, invalidMovie},
      {Path("missing.wav"), kQTFileTypeWave, fnfErr},
      {SoundFixture("tone.wav"), kQTFileTypeJPEG, invalidMovie},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Movie m = Made();
    FSSpec theSpec = SpecAt(c.path);
    // Not 0, so the check below proves that a failed import writes the length.
    TimeValue added = 7;
    EXPECT_EQ(MovieImportFile(Open(MovieImportType, c.importer), &theSpec, m, nullptr, nullptr, 0, &added,
                              movieImportCreateTrack, nullptr),
              c.expected);
    EXPECT_EQ(GetMovieTrackCount(m), 0);
    EXPECT_EQ(added, 0);
  }
  Movie m = Made();
  FSSpec text = SpecAt(Path("text.wav"));
  // The text importer can be opened but does not answer this call, so the error is the one for an
  // unknown selector and not one about the file.
  EXPECT_EQ(MovieImportFile(Open(MovieImportType, kQTFileTypeText), &text, m, nullptr, nullptr, 0, nullptr, 0, nullptr),
            badComponentSelector);
}

// Where the import goes: new tracks that move the others or play beside them, a track given, the
// end for a time below 0.
TEST_F(ImportExportTest, ImportPlacesTracksAsTheFlagsSay) {
  FSSpec tone = SpecAt(SoundFixture("tone.wav")), stereo = SpecAt(SoundFixture("stereo.aiff"));
  ComponentInstance wav = Open(MovieImportType, kQTFileTypeWave), aiff = Open(MovieImportType, kQTFileTypeAIFF);
  for (long flags : {long(movieImportCreateTrack), long(movieImportCreateTrack | movieImportInParallel)}) {
    SCOPED_TRACE(flags);
    Movie m = Imported(kQTFileTypeWave, SoundFixture("tone.wav"));  // 300 units
    TimeValue added = 0;
    ASSERT_EQ(MovieImportFile(aiff, &stereo, m, nullptr, nullptr, 0, &added, flags, nullptr), noErr);
    EXPECT_EQ(added, 150);
    ASSERT_EQ(GetMovieTrackCount(m), 2);
    // The second sound is put in at time 0. Without the parallel flag it pushes the first one back
    // by its own length, 150 + 300 = 450; with it the first track keeps its 300.
    EXPECT_EQ(GetTrackDuration(GetMovieIndTrack(m, 1)), (flags & movieImportInParallel) ? 300 : 450);
    EXPECT_EQ(GetTrackDuration(GetMovieIndTrack(m, 2)), 150);
  }
  Movie m = Imported(kQTFileTypeWave, SoundFixture("tone.wav"));
  Track first = GetMovieIndTrack(m, 1);
  Track used = nullptr;
  // The time of -1 puts the second copy after the first, in the same track: 300 + 300 = 600.
  ASSERT_EQ(MovieImportFile(wav, &tone, m, first, &used, -1, nullptr, movieImportMustUseTrack, nullptr), noErr);
  EXPECT_EQ(used, first);
  EXPECT_EQ(GetMovieTrackCount(m), 1);
  EXPECT_EQ(GetTrackDuration(first), 600) << "the end of the track";
  // A track must be used but none is given, and the importer must not make one instead.
  EXPECT_EQ(MovieImportFile(wav, &tone, m, nullptr, nullptr, 0, nullptr, movieImportMustUseTrack, nullptr), paramErr);
}

// A still image becomes a movie of one frame lasting a second; ffprobe reads the movie file.
TEST_F(ImportExportTest, StillImagesConvertToOneFrameMovies) {
  for (const char* image : {"colour.png", "colour.jpg", "palette.png"}) {
    SCOPED_TRACE(image);
    FSSpec in = SpecAt(ImageFixture(image)), out = SpecAt(Path("still.mov"));
    short resID = 0;
    ASSERT_EQ(ConvertFileToMovieFile(&in, &out, 'TVOD', -1, &resID, 0, nullptr, nullptr, 0), noErr);
    // The movie is stored in the file's data fork, not as a resource with a number of its own.
    EXPECT_EQ(resID, movieInDataForkResID);
    Movie m = OpenFile(Path("still.mov"));
    ASSERT_EQ(GetMovieTrackCount(m), 1);
    Track t = GetMovieIndTrack(m, 1);
    EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(t)), 1);
    // In milliseconds, so the check does not depend on the movie's time scale.
    EXPECT_EQ(GetMovieDuration(m) * 1000 / GetMovieTimeScale(m), 1000);
    ComponentInstance gi = nullptr;
    ASSERT_EQ(GetGraphicsImporterForFile(&in, &gi), noErr);
    Rect bounds = {};
    // The graphics importer's own reading of the image is the measure for the track's size.
    GraphicsImportGetNaturalBounds(gi, &bounds);
    CloseComponent(gi);
    Fixed w = 0, h = 0;
    GetTrackDimensions(t, &w, &h);
    // Track dimensions are 16.16 fixed point; the shift leaves whole pixels.
    EXPECT_EQ(w >> 16, bounds.right - bounds.left);
    EXPECT_EQ(h >> 16, bounds.bottom - bounds.top);
    if (tltest::HaveFFprobe()) {
      // The codec is png for the JPEG source too: the image is stored again without loss, not
      // copied as it came.
      EXPECT_EQ(Probe("stream=codec_name,nb_frames", Path("still.mov")), "codec_name=png\nnb_frames=1\n");
    }
    // The next image is written to the same still.mov, so the movie reading it has to go now and
    // not in TearDown.
    DisposeMovie(m);
    // OpenFile put this movie last in the list. Left there, it would be disposed of twice.
    fOpened.pop_back();
  }
}

// A sound file converted to a movie file plays in ffprobe with its rate, channels and length;
// a movie exported as a movie is self-contained.
TEST_F(ImportExportTest, ConvertedAndExportedMoviesAreReadByFFprobe) {
  FSSpec in = SpecAt(SoundFixture("stereo.aiff")), out = SpecAt(Path("sound.mov"));
  ASSERT_EQ(ConvertFileToMovieFile(&in, &out, 'TVOD', -1, nullptr, 0, nullptr, nullptr, 0), noErr);
  if (tltest::HaveFFprobe()) {
    // duration_ts counts in units of the sample rate here, so it is the number of frames, 2756,
    // with nothing lost to rounding.
    EXPECT_EQ(Probe("stream=codec_name,sample_rate,channels,duration_ts", Path("sound.mov")),
              "codec_name=pcm_s16be\nsample_rate=11025\nchannels=2\nduration_ts=2756\n");
  }
  Movie both = OpenFile(FixturePath("both.mov"));
  FSSpec copy = SpecAt(Path("copy.mov"));
  ASSERT_EQ(ConvertMovieToFile(both, nullptr, &copy, kQTFileTypeMovie, 'TVOD', -1, nullptr, 0, nullptr), noErr);
  Movie back = OpenFile(Path("copy.mov"));
  EXPECT_EQ(GetMovieTrackCount(back), 2);
  // Compared in milliseconds, as the copy may have another time scale.
  EXPECT_EQ(GetMovieDuration(back) * 1000 / GetMovieTimeScale(back),
            GetMovieDuration(both) * 1000 / GetMovieTimeScale(both));
  Handle ref = nullptr;
  long attributes = 0;
  ASSERT_EQ(GetMediaDataRef(GetTrackMedia(GetMovieIndTrack(back, 1)), 1, &ref, nullptr, &attributes), noErr);
  Keep(ref);
  // The flag means that the media's data lie in the movie file itself, so copy.mov does not need
  // both.mov to play.
  EXPECT_NE(attributes & dataRefSelfReference, 0) << "the samples were copied in";
  if (tltest::HaveFFprobe()) {
    EXPECT_EQ(Probe("stream=codec_type", Path("copy.mov")), "codec_type=video\ncodec_type=audio\n");
  }
  // One track only.
  FSSpec video = SpecAt(Path("video.mov"));
  // Track 1 is the video, as the order of the streams above shows.
  ASSERT_EQ(ConvertMovieToFile(both, GetMovieIndTrack(both, 1), &video, kQTFileTypeMovie, 'TVOD', -1, nullptr, 0,
                               nullptr),
            noErr);
  if (tltest::HaveFFprobe()) {
    EXPECT_EQ(Probe("stream=codec_type", Path("video.mov")), "codec_type=video\n");
  }
}

// The frame at the start time as a PICT file (its 512-byte header) and a BMP file.
TEST_F(ImportExportTest, FramesExportAsPictureFiles) {
  Movie m = OpenFile(FixturePath("video.mov"));
  FSSpec pict = SpecAt(Path("frame.pct")), bmp = SpecAt(Path("frame.bmp"));
  ASSERT_EQ(ConvertMovieToFile(m, nullptr, &pict, kQTFileTypePicture, 'TVOD', -1, nullptr, 0, nullptr), noErr);
  ASSERT_EQ(ConvertMovieToFile(m, nullptr, &bmp, kQTFileTypeBMP, 'TVOD', -1, nullptr, 0, nullptr), noErr);
  const Bytes p = ReadBytes(Path("frame.pct")), b = ReadBytes(Path("frame.bmp"));
  // A picture begins with a 2-byte size and an 8-byte frame, so after the 512-byte header there
  // must be more than 522 bytes for it to hold anything.
  ASSERT_GT(p.size(), 522u);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 512), Bytes(512, 0));
  ASSERT_GT(b.size(), 2u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  if (system("command -v identify >/dev/null 2>&1") == 0) {
    EXPECT_EQ(tltest::Shell("identify -format '%wx%h' '" + Path("frame.bmp") + "'"), "160x120");
  }
  // Sound has no frame.
  Movie sound = OpenFile(FixturePath("sound.mov"));
  // The track is given by name and has nothing to show, so the parameter is at fault.
  EXPECT_EQ(ConvertMovieToFile(sound, GetMovieIndTrack(sound, 1), &bmp, kQTFileTypeBMP, 'TVOD', -1, nullptr, 0,
                               nullptr),
            paramErr);
  // No sound to export.
  FSSpec wav = SpecAt(Path("none.wav"));
  // Three different refusals: the WAVE exporter finds no sound track, the mu-law one does not
  // answer the call, and for 'none' there is no exporter at all.
  EXPECT_EQ(ConvertMovieToFile(m, nullptr, &wav, kQTFileTypeWave, 'TVOD', -1, nullptr, 0, nullptr), invalidTrack);
  // ConvertMovieToFile returns a 16-bit OSErr, so the long constant is cut to the same width
  // before they are compared.
  EXPECT_EQ(ConvertMovieToFile(m, nullptr, &wav, kQTFileTypeMuLaw, 'TVOD', -1, nullptr, 0, nullptr),
            OSErr(badComponentSelector));
  EXPECT_EQ(ConvertMovieToFile(m, nullptr, &wav, 'none', 'TVOD', -1, nullptr, 0, nullptr), cantFindHandler);
  // The names show that none.wav was not created, not even as an empty or temporary file.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"frame.bmp", "frame.pct"})) << "nothing made by a failure";
}

// A conversion onto its own source, an export onto the file the movie reads, and every cancelled
// or failed write leave the user's file as it was, and no leftover beside it.
TEST_F(ImportExportTest, FailedAndCancelledWritesLeaveTheUsersFile_MendedFault) {
  const std::string source = Copy(SoundFixture("tone.wav"), "tone.wav");
  const Bytes original = ReadBytes(source);
  FSSpec sourceSpec = SpecAt(source);
  // Source and target are one file, which is refused before anything is written: writing would
  // destroy the samples still to be read.
  EXPECT_EQ(ConvertFileToMovieFile(&sourceSpec, &sourceSpec, 'TVOD', -1, nullptr, 0, nullptr, nullptr, 0), fBsyErr);
  EXPECT_EQ(ReadBytes(source), original);

  const std::string movieFile = Copy(FixturePath("sound.mov"), "sound.mov");
  const Bytes movieBytes = ReadBytes(movieFile);
  Movie m = OpenFile(movieFile);
  FSSpec movieSpec = SpecAt(movieFile);
  // The movie takes its samples from this very file, so exporting onto it is refused for movie and
  // sound files alike.
  for (OSType type : {OSType(kQTFileTypeMovie), OSType(kQTFileTypeWave), OSType(kQTFileTypeAIFF)}) {
    EXPECT_EQ(ConvertMovieToFile(m, nullptr, &movieSpec, type, 'TVOD', -1, nullptr, 0, nullptr), fBsyErr);
    EXPECT_EQ(ReadBytes(movieFile), movieBytes);
  }

  // Three bytes that are no movie stand for a user's file. Any write that got through would change
  // them.
  WriteBytes(Path("old.mov"), Bytes{'o', 'l', 'd'});
  FSSpec old = SpecAt(Path("old.mov"));
  for (OSType type : {OSType(kQTFileTypeMovie), OSType(kQTFileTypeWave), OSType(kQTFileTypeAIFF), OSType(kQTFileTypePicture)}) {
    SCOPED_TRACE(type);
    // A picture needs a movie with frames; the other exporters use the sound movie.
    Movie from = type == kQTFileTypePicture ? OpenFile(FixturePath("video.mov")) : m;
    CProgressLog log;
    // The first update is cancelled, so the export stops at its first chance.
    log.cancelAtUpdate = 0;
    ComponentInstance exporter = Open(MovieExportType, type);
    ASSERT_EQ(MovieExportSetProgressProc(exporter, NewMovieProgressUPP(LogProgress), long(&log)), noErr);
    // The progress procedure answers userCanceledErr, but the caller gets progressProcAborted.
    EXPECT_EQ(MovieExportToFile(exporter, &old, from, nullptr, 0, GetMovieDuration(from)), progressProcAborted);
    EXPECT_EQ(ReadBytes(Path("old.mov")), (Bytes{'o', 'l', 'd'}));
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages.front(), movieProgressOpen);
    // The close message comes after a cancel too, so a progress window opened for the first
    // message can be taken down.
    EXPECT_EQ(log.messages.back(), movieProgressClose);
  }
  CProgressLog log;
  // The first update passes and the second is cancelled, so the conversion is already under way
  // when it stops.
  log.cancelAtUpdate = 1;
  ComponentInstance importer = Open(MovieImportType, kQTFileTypeWave);
  EXPECT_EQ(ConvertFileToMovieFile(&sourceSpec, &old, 'TVOD', -1, nullptr, 0, importer,
                                   NewMovieProgressUPP(LogProgress), long(&log)),
            progressProcAborted);
  EXPECT_EQ(ReadBytes(Path("old.mov")), (Bytes{'o', 'l', 'd'}));
  FSSpec deep = SpecAt(SoundFixture("deep.wav"));
  // A failure with no progress procedure involved: the source itself cannot be imported.
  EXPECT_EQ(ConvertFileToMovieFile(&deep, &old, 'TVOD', -1, nullptr, 0, nullptr, nullptr, 0), featureUnsupported);
  EXPECT_EQ(ReadBytes(Path("old.mov")), (Bytes{'o', 'l', 'd'}));
  // Listing includes hidden temporary files of writes, so this also shows that the cancelled and
  // failed writes cleaned up.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"old.mov", "sound.mov", "tone.wav"}));

  // The same import let through changes the file.
  ASSERT_EQ(ConvertFileToMovieFile(&sourceSpec, &old, 'TVOD', -1, nullptr, 0, importer, nullptr, 0), noErr);
  Movie made = OpenFile(Path("old.mov"));
  // The tone's 4000 frames at 8000 a second, in 600 units a second.
  EXPECT_EQ(GetMovieDuration(made), 300);
}

TEST_F(ImportExportTest, ImporterSettingsAreKeptAsContainers) {
  ComponentInstance importer = Open(MovieImportType, kQTFileTypeWave);
  QTAtomContainer settings = nullptr;
  ASSERT_EQ(MovieImportGetSettingsAsAtomContainer(importer, &settings), noErr);
  QTAtom atom = 0;
  // A new importer has no settings, but still hands out a valid, empty container.
  EXPECT_EQ(QTCountChildrenOfType(settings, kParentAtomIsContainer, 0), 0);
  const UInt32 value = 7;
  // An atom type made up for the test: the importer has to keep settings it does not know.
  ASSERT_EQ(QTInsertChild(settings, kParentAtomIsContainer, 'test', 1, 0, sizeof value, (void*)&value, &atom), noErr);
  ASSERT_EQ(MovieImportSetSettingsFromAtomContainer(importer, settings), noErr);
  // Disposed of before the settings are asked for again, so the importer must have kept a copy.
  // What the Get call returns belongs to the caller as well.
  QTDisposeAtomContainer(settings);
  ASSERT_EQ(MovieImportGetSettingsAsAtomContainer(importer, &settings), noErr);
  EXPECT_EQ(QTCountChildrenOfType(settings, kParentAtomIsContainer, 'test'), 1);
  QTDisposeAtomContainer(settings);
  // Eight zero bytes are a real handle but no atom container. It is refused, just as a null one
  // is.
  Handle damaged = Keep(NewHandleClear(8));
  EXPECT_EQ(MovieImportSetSettingsFromAtomContainer(importer, damaged), paramErr);
  EXPECT_EQ(MovieImportSetSettingsFromAtomContainer(importer, nullptr), paramErr);
  Boolean canceled = false;
  // The importer has no settings dialog, and says so by not answering the call.
  EXPECT_EQ(MovieImportDoUserDialog(importer, nullptr, nullptr, &canceled), badComponentSelector);
}

}  // namespace
