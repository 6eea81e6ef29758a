// Segment editing: edit lists cut and joined exactly, segments moved between movies of other
// time scales with references to the source's samples (a flattened copy checked with ffprobe),
// the selection calls, the movie clipboard, progress and cancelling, undo, settings.
#include <stdlib.h>

#include "Files.h"
#include "MovieTestSupport.h"
#include "QuickTimeTesting.h"
#include "Scrap.h"
#include "ScratchFiles.h"

using namespace qttest;

namespace {

struct Edit {
  TimeValue duration, mediaTime;
  Fixed rate;
  bool operator==(const Edit& o) const {
    return duration == o.duration && mediaTime == o.mediaTime && rate == o.rate;
  }
};
std::ostream& operator<<(std::ostream& out, const Edit& e) {
  return out << "{" << e.duration << ", " << e.mediaTime << ", " << e.rate << "}";
}

std::vector<Edit> EditsOf(Track t) {
  std::vector<Edit> edits;
  for (long i = 1; i <= TLQT_GetTrackEditCount(t); i++) {
    Edit e{};
    EXPECT_EQ(TLQT_GetTrackEdit(t, i, &e.duration, &e.mediaTime, &e.rate), noErr);
    edits.push_back(e);
  }
  return edits;
}

// The bytes of the sample a media shows at a time.
Bytes SampleAt(Media media, TimeValue time) {
  Handle h = NewHandle(0);
  long size = 0;
  const OSErr err = GetMediaSample(media, h, 0, &size, time, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
  Bytes b;
  if (err == noErr) b.assign(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + size);
  DisposeHandle(h);
  EXPECT_EQ(err, noErr);
  return b;
}

// What a progress procedure saw: message and operation, and what it answers.
struct CProgressLog {
  std::vector<std::pair<short, short>> seen;
  short stopAt = -1;  // the message that answers 1
};
OSErr Progress(Movie, short message, short operation, Fixed, long refcon) {
  auto* log = reinterpret_cast<CProgressLog*>(refcon);
  log->seen.emplace_back(message, operation);
  return message == log->stopAt ? 1 : 0;
}

class CEditingTest : public CMovieTest {
 protected:
  void SetUp() override {
    CMovieTest::SetUp();
    ClearCurrentScrap();
  }
  void TearDown() override {
    ClearCurrentScrap();
    CMovieTest::TearDown();
  }
  Movie Adopt(Movie m) {
    EXPECT_NE(m, nullptr);
    if (m) fOpened.push_back(m);
    return m;
  }
  Movie NewEmpty(TimeScale scale) {
    Movie m = Adopt(NewMovie(newMovieActive));
    SetMovieTimeScale(m, scale);
    return m;
  }
};

// An empty segment inserted and deleted again leaves the one edit the track had, at every
// point: the split edit goes on at the media time its point shows and the halves join again.
TEST_F(CEditingTest, SplitEditsJoinBackExactly) {
  Movie m = OpenFixture("video.mov");
  Track t = GetMovieIndTrack(m, 1);
  const std::vector<Edit> before = EditsOf(t);
  ASSERT_EQ(before.size(), 1u);
  for (TimeValue at : {1, 333, 500, 999}) {
    ASSERT_EQ(InsertEmptyTrackSegment(t, at, 77), noErr) << at;
    const std::vector<Edit> split = EditsOf(t);
    ASSERT_EQ(split.size(), 3u) << at;
    EXPECT_EQ(split[1], (Edit{77, -1, fixed1})) << at;
    EXPECT_EQ(split[2].mediaTime, TimeValue((at * 10240 + 500) / 1000)) << at;
    EXPECT_EQ(GetTrackDuration(t), 1077);
    ASSERT_EQ(DeleteTrackSegment(t, at, 77), noErr) << at;
    EXPECT_EQ(EditsOf(t), before) << at;
  }
  // A segment of the track put back where it was is one edit with its neighbours.
  ASSERT_EQ(DeleteTrackSegment(t, 400, 200), noErr);
  EXPECT_EQ(EditsOf(t).size(), 2u);
  EXPECT_EQ(InsertEmptyMovieSegment(m, 400, 200), noErr);
  EXPECT_EQ(GetMovieDuration(m), 1000);
  EXPECT_EQ(EditsOf(t)[1], (Edit{200, -1, fixed1}));
}

// A segment cut from the fixture (movie scale 1000) and pasted into a new movie of scale 600
// plays the same samples: they stay in the fixture's file, the new media references them, and
// a flattened copy holds the five frames for half a second, as ffprobe reads it.
TEST_F(CEditingTest, CutAndPasteBetweenMoviesKeepsTheSourceSamples) {
  Movie source = OpenFixture("video.mov");
  ASSERT_EQ(GetMovieTimeScale(source), 1000);
  Media sourceMedia = GetTrackMedia(GetMovieIndTrack(source, 1));
  const Bytes third = SampleAt(sourceMedia, 2 * 1024);
  SetMovieSelection(source, 200, 500);
  Movie clip = Adopt(CutMovieSelection(source));
  ASSERT_EQ(GetMoviesError(), noErr);
  EXPECT_EQ(GetMovieDuration(source), 500);
  TimeValue selTime = -1, selDuration = -1;
  GetMovieSelection(source, &selTime, &selDuration);
  EXPECT_EQ(selTime, 200);
  EXPECT_EQ(selDuration, 0);
  EXPECT_EQ(GetMovieDuration(clip), 500);
  EXPECT_EQ(GetMovieTimeScale(clip), 1000);

  Movie pasted = NewEmpty(600);
  PasteMovieSelection(pasted, clip);
  ASSERT_EQ(GetMoviesError(), noErr);
  EXPECT_EQ(GetMovieDuration(pasted), 300);
  GetMovieSelection(pasted, &selTime, &selDuration);
  EXPECT_EQ(selTime, 0);
  EXPECT_EQ(selDuration, 300);
  ASSERT_EQ(GetMovieTrackCount(pasted), 1);
  Track track = GetMovieIndTrack(pasted, 1);
  Media media = GetTrackMedia(track);
  EXPECT_EQ(GetMediaSampleCount(media), 5);
  EXPECT_EQ(GetMediaTimeScale(media), 10240);
  EXPECT_EQ(EditsOf(track), (std::vector<Edit>{{300, 0, fixed1}}));
  EXPECT_EQ(SampleAt(media, 0), third);
  Fixed w = 0, h = 0;
  GetTrackDimensions(track, &w, &h);
  EXPECT_EQ(w, Fixed(160 << 16));
  // The source file is the data.
  short refs = 0;
  ASSERT_EQ(GetMediaDataRefCount(media, &refs), noErr);
  EXPECT_EQ(refs, 1);

  tltest::CScratchFolder folder;
  FSSpec theSpec;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(folder.Path("pasted.mov").c_str(), &theSpec), fnfErr);
  Movie flat = FlattenMovieData(pasted, flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData,
                                &theSpec, 'TVOD', -1, createMovieFileDeleteCurFile);
  ASSERT_NE(flat, nullptr);
  DisposeMovie(flat);
  if (!HaveFFprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const std::string probe = Shell("ffprobe -v error -count_frames -show_entries stream=nb_read_frames:format=duration "
                                  "-of default=noprint_wrappers=1 '" + folder.Path("pasted.mov") + "'");
  EXPECT_NE(probe.find("nb_read_frames=5"), std::string::npos) << probe;
  EXPECT_NE(probe.find("duration=0.5"), std::string::npos) << probe;
  const std::string decoded = Shell("ffmpeg -v error -i '" + folder.Path("pasted.mov") + "' -f null - 2>&1");
  EXPECT_EQ(decoded, "");
}

// A movie file saved after a paste names the source's file for the pasted samples: opened again,
// it plays them from there (its own samples from itself).
TEST_F(CEditingTest, ASavedPasteReferencesTheSourceFile) {
  tltest::CScratchFolder folder;
  FSSpec theSpec;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(folder.Path("saved.mov").c_str(), &theSpec), fnfErr);
  short file = 0;
  Movie made = nullptr;
  ASSERT_EQ(CreateMovieFile(&theSpec, 'TVOD', -1, createMovieFileDeleteCurFile | createMovieFileDontCreateResFile,
                            &file, &made),
            noErr);
  Movie source = OpenFixture("video.mov");
  const Bytes fifth = SampleAt(GetTrackMedia(GetMovieIndTrack(source, 1)), 4 * 1024);
  ASSERT_EQ(InsertMovieSegment(source, made, 400, 300, 0), noErr);
  short id = 0;
  ASSERT_EQ(AddMovieResource(made, file, &id, nullptr), noErr);
  ASSERT_EQ(CloseMovieFile(file), noErr);
  DisposeMovie(made);

  ASSERT_EQ(OpenMovieFile(&theSpec, &file, fsRdPerm), noErr);
  Movie back = nullptr;
  ASSERT_EQ(NewMovieFromFile(&back, file, nullptr, nullptr, 0, nullptr), noErr);
  Adopt(back);
  CloseMovieFile(file);
  EXPECT_EQ(GetMovieDuration(back), 180);  // 300 ms in the new movie's scale of 600
  Media media = GetTrackMedia(GetMovieIndTrack(back, 1));
  EXPECT_EQ(GetMediaSampleCount(media), 3);
  EXPECT_EQ(SampleAt(media, 0), fifth);
  EXPECT_LT(ReadBytes(folder.Path("saved.mov")).size(), size_t(4096)) << "no sample is copied";
}

// The clipboard holds the movie atom: a movie made from it plays the same samples; an empty
// scrap gives no movie, a damaged flavour the reader's error.
TEST_F(CEditingTest, MovieOnTheScrapComesBack) {
  Movie source = OpenFixture("both.mov");
  SetMovieSelection(source, 0, 400);
  Movie copy = Adopt(CopyMovieSelection(source));
  EXPECT_EQ(GetMovieDuration(source), 1000);
  ASSERT_EQ(PutMovieOnScrap(copy, 0), noErr);
  Movie back = Adopt(NewMovieFromScrap(newMovieActive));
  ASSERT_EQ(GetMoviesError(), noErr);
  EXPECT_EQ(GetMovieDuration(back), 400);
  ASSERT_EQ(GetMovieTrackCount(back), 2);
  for (long i = 1; i <= 2; i++) {
    EXPECT_EQ(EditsOf(GetMovieIndTrack(back, i)), EditsOf(GetMovieIndTrack(copy, i))) << i;
    Media a = GetTrackMedia(GetMovieIndTrack(back, i)), b = GetTrackMedia(GetMovieIndTrack(copy, i));
    EXPECT_EQ(GetMediaSampleCount(a), GetMediaSampleCount(b));
    EXPECT_EQ(SampleAt(a, 0), SampleAt(b, 0)) << i;
  }
  // A memory movie's samples come back through their handle.
  Movie fresh = NewEmpty(600);
  Handle data = Keep(NewHandle(0));
  ASSERT_EQ(SetMovieDefaultDataRef(fresh, HandleRef(data), 'hndl'), noErr);
  Track t = NewMovieTrack(fresh, 0, 0, 0);
  Media m = NewTrackMedia(t, TextMediaType, 600, nullptr, 0);
  ASSERT_EQ(BeginMediaEdits(m), noErr);
  Handle sample = HandleOf(std::string("\x00\x02hi", 4));
  Handle desc = Keep(NewHandleClear(sizeof(SampleDescription)));
  (*reinterpret_cast<SampleDescriptionHandle>(desc))->descSize = sizeof(SampleDescription);
  ASSERT_EQ(AddMediaSample(m, sample, 0, 4, 600, reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr), noErr);
  ASSERT_EQ(EndMediaEdits(m), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(t, 0, 0, 600, fixed1), noErr);
  ASSERT_EQ(PutMovieOnScrap(fresh, 0), noErr);
  Movie fromMemory = Adopt(NewMovieFromScrap(0));
  EXPECT_EQ(SampleAt(GetTrackMedia(GetMovieIndTrack(fromMemory, 1)), 0), Bytes({0, 2, 'h', 'i'}));

  ClearCurrentScrap();
  EXPECT_EQ(NewMovieFromScrap(0), nullptr);
  EXPECT_EQ(GetMoviesError(), noTypeErr);
  ScrapRef scrap = nullptr;
  ASSERT_EQ(GetCurrentScrap(&scrap), noErr);
  const UInt8 damaged[] = {0, 0, 0, 40, 'm', 'o', 'o', 'v', 0, 0, 0, 99, 'm', 'v', 'h', 'd'};
  ASSERT_EQ(PutScrapFlavor(scrap, kScrapFlavorTypeMovie, 0, sizeof damaged, damaged), noErr);
  EXPECT_EQ(NewMovieFromScrap(0), nullptr);
  EXPECT_NE(GetMoviesError(), noErr);
}

// A segment inserted into a movie moves every track along: a track of the segment's type takes
// its content, the others get empty time; a type the movie lacks gets a track of its own.
TEST_F(CEditingTest, InsertedSegmentMovesEveryTrack) {
  Movie both = OpenFixture("both.mov");
  Movie video = OpenFixture("video.mov");
  ASSERT_EQ(InsertMovieSegment(video, both, 0, 300, 250), noErr);
  EXPECT_EQ(GetMovieDuration(both), 1300);
  Track picture = GetMovieIndTrack(both, 1), sound = GetMovieIndTrack(both, 2);
  EXPECT_EQ(GetTrackDuration(picture), 1300);
  EXPECT_EQ(GetTrackDuration(sound), 1300);
  const std::vector<Edit> soundEdits = EditsOf(sound);
  ASSERT_EQ(soundEdits.size(), 3u);
  EXPECT_EQ(soundEdits[1], (Edit{300, -1, fixed1}));
  EXPECT_EQ(soundEdits[2].mediaTime, 2000);  // 250 ms at 8000 Hz
  const std::vector<Edit> pictureEdits = EditsOf(picture);
  ASSERT_EQ(pictureEdits.size(), 3u);
  EXPECT_EQ(pictureEdits[1].duration, 300);
  EXPECT_EQ(pictureEdits[1].mediaTime, 10240);  // the new samples follow the movie's own
  EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(picture)), 5 + 3);

  Movie sounds = OpenFixture("sound.mov");
  ASSERT_EQ(InsertMovieSegment(sounds, video, 0, 500, 100), noErr);
  ASSERT_EQ(GetMovieTrackCount(video), 2);
  Track added = GetMovieIndTrack(video, 2);
  EXPECT_EQ(GetTrackID(added), 2);
  EXPECT_EQ(EditsOf(added), (std::vector<Edit>{{100, -1, fixed1}, {500, 0, fixed1}}));
  EXPECT_EQ(GetTrackDuration(GetMovieIndTrack(video, 1)), 1500);
  OSType type = 0;
  GetMediaHandlerDescription(GetTrackMedia(added), &type, nullptr, nullptr);
  EXPECT_EQ(type, OSType(SoundMediaType));
}

// Scaling a segment changes how long its edits last and their rates, not what media they show.
TEST_F(CEditingTest, ScaledSegmentShowsTheSameMedia) {
  Movie m = OpenFixture("video.mov");
  Track t = GetMovieIndTrack(m, 1);
  ASSERT_EQ(ScaleTrackSegment(t, 500, 500, 1000), noErr);
  EXPECT_EQ(EditsOf(t), (std::vector<Edit>{{500, 0, fixed1}, {1000, 5120, fixed1 / 2}}));
  EXPECT_EQ(TrackTimeToMediaTime(1400, t), 5120 + 4608);
  ASSERT_EQ(ScaleMovieSegment(m, 0, 1500, 750), noErr);
  EXPECT_EQ(GetMovieDuration(m), 750);
  EXPECT_EQ(EditsOf(t), (std::vector<Edit>{{250, 0, 2 * fixed1}, {500, 5120, fixed1}}));
}

// A progress procedure sees open, 0, 1 and close with the operation; stopping it leaves both
// movies as they were and answers progressProcAborted.
TEST_F(CEditingTest, ProgressCanStopAnEditBeforeAnythingChanges) {
  Movie source = OpenFixture("video.mov");
  Movie destination = OpenFixture("both.mov");
  CProgressLog log;
  SetMovieProgressProc(destination, Progress, long(&log));
  ASSERT_EQ(InsertMovieSegment(source, destination, 0, 100, 0), noErr);
  EXPECT_EQ(log.seen, (std::vector<std::pair<short, short>>{{movieProgressOpen, progressOpInsertMovieSegment},
                                                            {movieProgressUpdatePercent, progressOpInsertMovieSegment},
                                                            {movieProgressUpdatePercent, progressOpInsertMovieSegment},
                                                            {movieProgressClose, progressOpInsertMovieSegment}}));
  for (short stop : {short(movieProgressOpen), short(movieProgressUpdatePercent)}) {
    log = CProgressLog{};
    log.stopAt = stop;
    const std::vector<Edit> before = EditsOf(GetMovieIndTrack(destination, 1));
    const long samples = GetMediaSampleCount(GetTrackMedia(GetMovieIndTrack(destination, 1)));
    EXPECT_EQ(InsertMovieSegment(source, destination, 0, 100, 0), progressProcAborted);
    EXPECT_EQ(GetMoviesError(), progressProcAborted);
    EXPECT_EQ(log.seen.back().first, movieProgressClose);
    EXPECT_EQ(EditsOf(GetMovieIndTrack(destination, 1)), before);
    EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(GetMovieIndTrack(destination, 1))), samples);
    SetMovieSelection(destination, 0, 100);
    log.seen.clear();
    PasteMovieSelection(destination, source);
    EXPECT_EQ(GetMoviesError(), progressProcAborted);
    EXPECT_EQ(log.seen.front().second, progressOpPaste);
    EXPECT_EQ(EditsOf(GetMovieIndTrack(destination, 1)), before);
  }
  CProgressLog cut;
  cut.stopAt = movieProgressOpen;
  SetMovieProgressProc(source, Progress, long(&cut));
  SetMovieSelection(source, 0, 100);
  EXPECT_EQ(CutMovieSelection(source), nullptr);
  EXPECT_EQ(GetMoviesError(), progressProcAborted);
  EXPECT_EQ(cut.seen.front().second, progressOpCut);
  EXPECT_EQ(GetMovieDuration(source), 1000);
}

// An edit state puts the movie back: its tracks' edits, the samples their media had, the tracks
// it had and its selection.
TEST_F(CEditingTest, EditStateUndoesAPaste) {
  Movie video = OpenFixture("video.mov");
  Movie sound = OpenFixture("sound.mov");
  SetMovieSelection(video, 100, 200);
  MovieEditState state = NewMovieEditState(video);
  ASSERT_NE(state, nullptr);
  const std::vector<Edit> before = EditsOf(GetMovieIndTrack(video, 1));
  PasteMovieSelection(video, sound);
  ASSERT_EQ(GetMoviesError(), noErr);
  EXPECT_EQ(GetMovieTrackCount(video), 2);
  EXPECT_EQ(GetMovieDuration(video), 1300);
  ASSERT_EQ(UseMovieEditState(video, state), noErr);
  EXPECT_EQ(GetMovieTrackCount(video), 1);
  EXPECT_EQ(GetMovieDuration(video), 1000);
  EXPECT_EQ(EditsOf(GetMovieIndTrack(video, 1)), before);
  TimeValue selTime = 0, selDuration = 0;
  GetMovieSelection(video, &selTime, &selDuration);
  EXPECT_EQ(selTime, 100);
  EXPECT_EQ(selDuration, 200);
  EXPECT_EQ(UseMovieEditState(sound, state), nonMatchingEditState);
  EXPECT_EQ(DisposeMovieEditState(state), noErr);
  EXPECT_EQ(UseMovieEditState(video, state), invalidEditState);
  EXPECT_EQ(DisposeMovieEditState(state), invalidEditState);

  // A track's state, after its media took a finer time scale.
  Track t = GetMovieIndTrack(sound, 1);
  TrackEditState trackState = NewTrackEditState(t);
  const std::vector<Edit> soundBefore = EditsOf(t);
  SetMediaTimeScale(GetTrackMedia(t), 16000);
  ASSERT_EQ(InsertTrackSegment(t, t, 0, 100, 0), noErr);
  EXPECT_EQ(GetTrackDuration(t), 600);
  ASSERT_EQ(UseTrackEditState(t, trackState), noErr);
  EXPECT_EQ(EditsOf(t), soundBefore);
  EXPECT_EQ(GetMediaTimeScale(GetTrackMedia(t)), 8000);
  EXPECT_EQ(UseTrackEditState(GetMovieIndTrack(video, 1), trackState), nonMatchingEditState);
  EXPECT_EQ(DisposeTrackEditState(trackState), noErr);
}

// Settings copied from one movie and track to another.
TEST_F(CEditingTest, SettingsAreCopied) {
  Movie a = OpenFixture("tagged.mov");
  Movie b = OpenFixture("video.mov");
  SetMoviePreferredRate(a, 2 * fixed1);
  SetMoviePreferredVolume(a, 128);
  ASSERT_EQ(CopyMovieSettings(a, b), noErr);
  EXPECT_EQ(GetMoviePreferredRate(b), 2 * fixed1);
  EXPECT_EQ(GetMoviePreferredVolume(b), 128);
  EXPECT_EQ(CountUserDataType(GetMovieUserData(b), OSType(0xA96E616D)), 1);  // the title
  Track from = GetMovieIndTrack(a, 1), to = GetMovieIndTrack(b, 1);
  SetTrackLayer(from, -3);
  SetTrackVolume(from, 77);
  ASSERT_EQ(CopyTrackSettings(from, to), noErr);
  EXPECT_EQ(GetTrackLayer(to), -3);
  EXPECT_EQ(GetTrackVolume(to), 77);
  EXPECT_EQ(CountUserDataType(GetTrackUserData(to), 'name'), 1);
}

// What each call refuses, and the time scale of a coarser destination media.
TEST_F(CEditingTest, BadEditsAreRefused) {
  Movie video = OpenFixture("video.mov");
  Movie sound = OpenFixture("sound.mov");
  Track picture = GetMovieIndTrack(video, 1), tone = GetMovieIndTrack(sound, 1);
  SetMovieSelection(video, 300, 0);
  EXPECT_EQ(CopyMovieSelection(video), nullptr);
  EXPECT_EQ(GetMoviesError(), invalidDuration);
  SetMovieSelection(video, 1000, 10);  // after the end
  EXPECT_EQ(CutMovieSelection(video), nullptr);
  EXPECT_EQ(GetMoviesError(), invalidDuration);
  EXPECT_EQ(GetMovieDuration(video), 1000);
  EXPECT_EQ(InsertTrackSegment(tone, picture, 0, 100, 0), mediaTypesDontMatch);
  EXPECT_EQ(InsertMovieSegment(sound, video, 400, 200, 0), invalidTime);
  EXPECT_EQ(InsertMovieSegment(nullptr, video, 0, 10, 0), invalidMovie);
  EXPECT_EQ(InsertMovieSegment(sound, video, -1, 10, 0), paramErr);
  EXPECT_EQ(DeleteTrackSegment(nullptr, 0, 10), invalidTrack);
  EXPECT_EQ(ScaleMovieSegment(video, 0, 100, 0), paramErr);
  EXPECT_EQ(InsertEmptyMovieSegment(video, 0, 0x7FFFFFFF), invalidDuration);
  EXPECT_EQ(GetTrackDuration(picture), 1000);
  // A destination media of a coarser scale holds the samples at its scale (each at least 1).
  Movie coarse = NewEmpty(600);
  Track t = NewMovieTrack(coarse, 0, 0, 0);
  Media m = NewTrackMedia(t, VideoMediaType, 4, nullptr, 0);
  ASSERT_EQ(InsertTrackSegment(picture, t, 0, 500, 0), noErr);
  EXPECT_EQ(GetMediaSampleCount(m), 5);
  EXPECT_EQ(GetMediaDuration(m), 5);
  EXPECT_EQ(GetTrackDuration(t), 300);
}

}  // namespace
