// New empty movies and the plain state of movies, tracks and media; track references; user
// data lists; references that are no longer alive.
#include "MovieTestSupport.h"
#include "QuickTimeTesting.h"

using namespace qttest;

namespace {

// Adds a maker of empty movies to the common fixture, whose SetUp has already started the toolbox.
// New() hands each movie to fOpened, so TearDown disposes of it and then compares the count of
// live movies with the one taken at the start. A test that disposes of such a movie itself must
// call Forget first, or TearDown would dispose of it a second time.
class NewMovies : public CMovieTest {
 protected:
  // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used in a
  // function that returns one. A failed call therefore still comes back as null.
  Movie New() {
    Movie m = NewMovie(newMovieActive);
    EXPECT_NE(m, nullptr);
    fOpened.push_back(m);
    return m;
  }
};

// A plain TEST and not TEST_F, since the fixture's SetUp would call EnterMovies before the first
// check. The reset at each end keeps the result independent of the tests run before and after.
TEST(MovieToolboxStart, NoMoviesBeforeEnterMovies) {
  TLQT_Reset();
  EXPECT_EQ(NewMovie(newMovieActive), nullptr);
  EXPECT_EQ(GetMoviesError(), movieToolboxUninitialized);
  // The pointer and the id start with values the call would not give, so null and 0 afterwards
  // show that the outputs are written even when the call is refused.
  Movie m = reinterpret_cast<Movie>(1);
  short id = 7;
  EXPECT_EQ(NewMovieFromDataRef(&m, 0, &id, nullptr, 'hndl'), movieToolboxUninitialized);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(id, 0);
  ASSERT_EQ(EnterMovies(), noErr);
  m = NewMovie(0);
  EXPECT_NE(m, nullptr);
  ExitMovies();
  EXPECT_EQ(GetMovieTimeScale(m), 600) << "a movie made before ExitMovies stays usable";
  DisposeMovie(m);
  EXPECT_EQ(GetMoviesError(), noErr);
  TLQT_Reset();
}

TEST_F(NewMovies, StartEmptyWithTheDefaults) {
  // 3000000000 is above 2147483647, so a creation time handled as a signed 32-bit number would
  // show up here. The clock goes back to 0 before the times are read, which proves they were
  // stamped when the movie was made.
  TLQT_SetClockSeconds(3000000000u);
  // The current port is noted before the movie is made, because a new movie takes it as its
  // graphics world; the check near the end compares the two.
  GrafPtr port = nullptr;
  GetPort(&port);
  Movie m = New();
  TLQT_SetClockSeconds(0);
  EXPECT_EQ(GetMovieTimeScale(m), kTLQTDefaultMovieTimeScale);
  EXPECT_EQ(GetMovieDuration(m), 0);
  EXPECT_EQ(GetMovieTrackCount(m), 0);
  EXPECT_EQ(GetMovieRate(m), 0);
  EXPECT_EQ(GetMoviePreferredRate(m), fixed1);
  EXPECT_EQ(GetMoviePreferredVolume(m), kFullVolume);
  EXPECT_EQ(GetMovieVolume(m), kFullVolume);
  EXPECT_EQ(GetMovieCreationTime(m), 3000000000u);
  EXPECT_EQ(GetMovieModificationTime(m), 3000000000u);
  EXPECT_EQ(GetMovieTime(m, nullptr), 0);
  EXPECT_TRUE(GetMovieActive(m));
  TimeValue start = 1, duration = 1;
  GetMovieActiveSegment(m, &start, &duration);
  EXPECT_EQ(start, -1) << "the whole movie";
  GetMovieSelection(m, &start, &duration);
  EXPECT_EQ(start + duration, 0);
  // Having no default data reference is not an error: the call returns noErr with a null handle
  // and type 0. The non-null start values show that both are written.
  Handle ref = reinterpret_cast<Handle>(1);
  OSType type = 1;
  EXPECT_EQ(GetMovieDefaultDataRef(m, &ref, &type), noErr);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(type, 0u);
  MatrixRecord matrix, identity;
  SetIdentityMatrix(&identity);
  GetMovieMatrix(m, &matrix);
  EXPECT_TRUE(EqualMatrix(&matrix, &identity));
  Rect box = {1, 1, 1, 1};
  GetMovieBox(m, &box);
  EXPECT_TRUE(box.left == 0 && box.top == 0 && box.right == 0 && box.bottom == 0);
  CGrafPtr gworld = nullptr;
  GetMovieGWorld(m, &gworld, nullptr);
  EXPECT_EQ(gworld, port);
  EXPECT_EQ(GetNextUserDataType(GetMovieUserData(m), 0), 0u);
  // Made directly because New() always passes newMovieActive. It never enters fOpened, so it has
  // to be disposed of here.
  Movie inactive = NewMovie(0);
  EXPECT_FALSE(GetMovieActive(inactive));
  DisposeMovie(inactive);
}

TEST_F(NewMovies, TrackIdsAreNeverGivenTwice) {
  Movie m = New();
  Track t1 = NewMovieTrack(m, Long2Fix(320), Long2Fix(240), 0);
  Track t2 = NewMovieTrack(m, 0, 0, kFullVolume);
  Track t3 = NewMovieTrack(m, 0, 0, 0);
  EXPECT_EQ(GetTrackID(t1), 1);
  EXPECT_EQ(GetTrackID(t2), 2);
  EXPECT_EQ(GetTrackID(t3), 3);
  EXPECT_EQ(GetTrackUsage(t1), trackUsageInMovie | trackUsageInPreview | trackUsageInPoster);
  EXPECT_TRUE(GetTrackEnabled(t1));
  EXPECT_EQ(GetTrackVolume(t2), kFullVolume);
  // With tracks 3 and 2 gone the highest id in use is 1, so numbering from the highest would give
  // 2 again. The next track gets 4, which shows that the movie keeps a counter that disposal does
  // not turn back.
  DisposeMovieTrack(t3);
  DisposeMovieTrack(t2);
  EXPECT_EQ(GetMoviesError(), noErr);
  Track t4 = NewMovieTrack(m, 0, 0, 0);
  EXPECT_EQ(GetTrackID(t4), 4);
  EXPECT_EQ(GetMovieTrackCount(m), 2);
  // Index and id differ from here on: the tracks left are t1 and t4, so index 2 finds the track
  // with id 4.
  EXPECT_EQ(GetMovieIndTrack(m, 2), t4);
  EXPECT_EQ(TLQT_GetMovieNextTrackID(m), 5);

  // Lookup goes by id, not by position: 4 is found although the movie has two tracks, and 2 is
  // refused although a second track exists.
  const struct {
    long id;
    Track track;
    OSErr error;
  } lookups[] = {{1, t1, noErr},
                 {4, t4, noErr},
                 {2, nullptr, invalidTrack},
                 {0, nullptr, invalidTrack},
                 {-1, nullptr, invalidTrack}};
  for (const auto& c : lookups) {
    EXPECT_EQ(GetMovieTrack(m, c.id), c.track) << c.id;
    // The error belongs to the latest toolbox call, so it has to be read before another one is
    // made. A lookup that succeeds reports noErr.
    EXPECT_EQ(GetMoviesError(), c.error) << c.id;
  }
  // Indexes run from 1 to the track count, here 2, so 0 and 3 lie just outside. A bad index has
  // its own error, distinct from that of an unknown id.
  EXPECT_EQ(GetMovieIndTrack(m, 0), nullptr);
  EXPECT_EQ(GetMoviesError(), badTrackIndex);
  EXPECT_EQ(GetMovieIndTrack(m, 3), nullptr);
  EXPECT_EQ(GetMoviesError(), badTrackIndex);

  // A disposed track, and a movie's tracks once the movie is gone, are refused, not followed.
  EXPECT_EQ(GetTrackID(t2), 0);
  EXPECT_EQ(GetMoviesError(), invalidTrack);
  Forget(m);
  DisposeMovie(m);
  // t1 was never disposed of by itself; disposing of its movie is what ended it.
  EXPECT_EQ(GetTrackMovie(t1), nullptr);
  EXPECT_EQ(GetMoviesError(), invalidTrack);
  EXPECT_EQ(GetMovieTrackCount(m), 0);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
  DisposeMovie(m);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
}

TEST_F(NewMovies, MediaTypesAndCharacteristics) {
  Movie m = New();
  Handle memory = Keep(NewHandle(0));
  // This must come before the media are made, since NewTrackMedia below is given no data reference
  // and falls back on the movie's. Keep holds the handle alive for as long as the reference names
  // it.
  ASSERT_EQ(SetMovieDefaultDataRef(m, HandleRef(memory), 'hndl'), noErr);
  // Tracks are made in table order in an empty movie, so the rows get ids 1 to 5. The lists of
  // expected ids further down rely on this order.
  const struct {
    OSType type;
    Fixed width, height;
  } tracks[] = {{'soun', 0, 0},
                {'vide', Long2Fix(320), Long2Fix(240)},
                {'text', Long2Fix(320), Long2Fix(40)},
                {'tmcd', 0, 0},
                {'vide', Long2Fix(100), Long2Fix(100)}};
  for (const auto& t : tracks) {
    Track track = NewMovieTrack(m, t.width, t.height, 0);
    Media media = NewTrackMedia(track, t.type, 0, nullptr, 0);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(GetTrackMedia(track), media);
    EXPECT_EQ(GetMediaTimeScale(media), 600) << "no scale given: the movie's";
    EXPECT_EQ(GetMediaDuration(media), 0);
    EXPECT_EQ(GetMediaSampleCount(media), 0);
    // The media's data go where the movie's default data reference says.
    Handle ref = nullptr;
    OSType refType = 0;
    ASSERT_EQ(GetMediaDataRef(media, 1, &ref, &refType, nullptr), noErr);
    EXPECT_EQ(refType, OSType('hndl'));
    // A 'hndl' reference is a handle whose bytes are themselves a handle, hence the double step.
    // The content is compared because the reference returned is a separate handle, which the
    // caller disposes of.
    EXPECT_EQ(*reinterpret_cast<Handle*>(*ref), memory);
    DisposeHandle(ref);
  }
  Track video = GetMovieIndTrack(m, 2);
  EXPECT_EQ(NewTrackMedia(video, 'vide', 600, nullptr, 0), nullptr) << "a track has one media";
  EXPECT_EQ(GetMoviesError(), paramErr);
  Str255 name;
  OSType type = 0, maker = 0;
  GetMediaHandlerDescription(GetTrackMedia(video), &type, name, &maker);
  // The name is a Pascal string: byte 0 holds the length and the text starts at byte 1, with no
  // terminator to rely on.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Apple Video Media Handler");
  EXPECT_EQ(maker, OSType('appl'));

  GetTrackMedia(GetMovieIndTrack(m, 5));
  // With track 5 disabled, the enabled-only searches differ from the others: 'vide' gives 2 and 5
  // without the flag, but 2 alone with it.
  SetTrackEnabled(GetMovieIndTrack(m, 5), false);
  // The same code can be searched as a characteristic or as a media type, as the flags say. The
  // text track 3 counts as 'eyes' but not as 'vfrr', which finds just the two video tracks.
  const struct {
    OSType what;
    long flags;
    std::vector<long> ids;
  } cases[] = {
      {'eyes', movieTrackCharacteristic, {2, 3, 5}},
      {'eyes', movieTrackCharacteristic | movieTrackEnabledOnly, {2, 3}},
      {'vfrr', movieTrackCharacteristic, {2, 5}},
      {'ears', movieTrackCharacteristic, {1}},
      {'vide', movieTrackMediaType, {2, 5}},
      {'vide', movieTrackMediaType | movieTrackEnabledOnly, {2}},
      {'tmcd', movieTrackMediaType, {4}},
      {'moov', movieTrackMediaType, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Type(c.what) + " " + std::to_string(c.flags));
    std::vector<long> ids;
    // The index counts matches, not tracks, and the search ends at the first null. That last call
    // always fails, so badTrackIndex is expected below even for a search that found tracks.
    for (long i = 1; Track t = GetMovieIndTrackType(m, i, c.what, c.flags); i++) ids.push_back(GetTrackID(t));
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(GetMoviesError(), badTrackIndex);
  }

  // The box follows the enabled visual tracks.
  Rect box;
  GetMovieBox(m, &box);
  // Tracks 2 and 3 both start at the origin, so uniting 320x240 with 320x40 leaves 320x240.
  EXPECT_TRUE(box.top == 0 && box.left == 0 && box.bottom == 240 && box.right == 320);
  SetTrackEnabled(GetMovieIndTrack(m, 5), true);
  MatrixRecord moved;
  SetIdentityMatrix(&moved);
  // Track 5 is 100x100, so the move puts it at 300 to 400 across and 200 to 300 down. United with
  // the 320x240 track this gives a box of 400x300.
  TranslateMatrix(&moved, Long2Fix(300), Long2Fix(200));
  SetTrackMatrix(GetMovieIndTrack(m, 5), &moved);
  GetMovieBox(m, &box);
  EXPECT_TRUE(box.top == 0 && box.left == 0 && box.bottom == 300 && box.right == 400);
  // With tracks 2 and 3 off, track 5 alone sets the box. Its left and top become 300 and 200, so
  // the origin is not part of the box by default.
  SetTrackEnabled(video, false);
  SetTrackEnabled(GetMovieIndTrack(m, 3), false);
  GetMovieBox(m, &box);
  EXPECT_TRUE(box.top == 200 && box.left == 300 && box.bottom == 300 && box.right == 400);
  // SetMovieBox maps the natural bounds onto the box through the movie matrix.
  const Rect wanted = {10, 20, 210, 220};
  // A Rect lists top, left, bottom, right, so the wanted box is 200x200 at (20, 10), twice the
  // natural 100x100. The natural bounds checked afterwards are unchanged, because the scaling is
  // held in the movie matrix and not in the track.
  SetMovieBox(m, &wanted);
  GetMovieBox(m, &box);
  EXPECT_TRUE(box.top == 10 && box.left == 20 && box.bottom == 210 && box.right == 220);
  Rect natural;
  GetMovieNaturalBoundsRect(m, &natural);
  EXPECT_TRUE(natural.top == 200 && natural.left == 300 && natural.bottom == 300 && natural.right == 400);
  // A track without a media no longer counts as visual, even when enabled. Tracks 2 and 3 are
  // still off and 1 and 4 are not visual, so the bounds become empty.
  DisposeTrackMedia(GetTrackMedia(GetMovieIndTrack(m, 5)));
  EXPECT_EQ(GetTrackMedia(GetMovieIndTrack(m, 5)), nullptr);
  GetMovieNaturalBoundsRect(m, &natural);
  EXPECT_TRUE(natural.top == 0 && natural.left == 0 && natural.bottom == 0 && natural.right == 0);
}

TEST_F(NewMovies, PlainStateIsKept) {
  Movie m = OpenFixture("late.mov");  // 2 s at 1000 units per second
  Track t = GetMovieIndTrack(m, 1);
  // The rows run in order on one movie and leave their state behind. The row that restores the
  // whole active segment needs the one before it, and the time of 500 is read again after the
  // loop.
  const struct {
    const char* what;
    std::function<void()> set;
    std::function<long()> get;
    // What is kept is not always what was set: a time of 5000 is held to the end at 2000, -3
    // becomes 0, a usage of 0xFF keeps just the bits 2, 4 and 8, which make 14, and an enabled
    // value of 2 reads back as 1.
    long want;
  } cases[] = {
      {"rate", [&] { SetMovieRate(m, fixed1 / 2); }, [&] { return GetMovieRate(m); }, fixed1 / 2},
      {"preferred rate", [&] { SetMoviePreferredRate(m, 2 * fixed1); }, [&] { return GetMoviePreferredRate(m); },
       2 * fixed1},
      {"preferred volume", [&] { SetMoviePreferredVolume(m, -256); }, [&] { return GetMoviePreferredVolume(m); }, -256},
      {"volume", [&] { SetMovieVolume(m, 128); }, [&] { return GetMovieVolume(m); }, 128},
      {"time", [&] { SetMovieTimeValue(m, 1500); }, [&] { return GetMovieTime(m, nullptr); }, 1500},
      {"time past the end", [&] { SetMovieTimeValue(m, 5000); }, [&] { return GetMovieTime(m, nullptr); }, 2000},
      {"time before the start", [&] { SetMovieTimeValue(m, -3); }, [&] { return GetMovieTime(m, nullptr); }, 0},
      {"time in another scale",
       [&] {
         // 300 units at 600 per second are half a second, which is 500 in the movie's own scale of
         // 1000.
         TimeRecord r = {{300, 0}, 600, nullptr};
         SetMovieTime(m, &r);
       },
       [&] { return GetMovieTime(m, nullptr); }, 500},
      {"selection", [&] { SetMovieSelection(m, 100, 250); },
       [&] {
         TimeValue s, d;
         GetMovieSelection(m, &s, &d);
         // Both values are packed into one long so that the table can compare them at once: 100 *
         // 10000 + 250 = 1000250. The rows below do the same with other factors.
         return s * 10000 + d;
       },
       1000250},
      {"active segment", [&] { SetMovieActiveSegment(m, 10, 20); },
       [&] {
         TimeValue s, d;
         GetMovieActiveSegment(m, &s, &d);
         return s * 100 + d;
       },
       1020},
      {"active segment: the whole movie again", [&] { SetMovieActiveSegment(m, -1, 20); },
       [&] {
         TimeValue s, d;
         GetMovieActiveSegment(m, &s, &d);
         // A start of -1 stands for the whole movie and the duration given with it is dropped: -1
         // * 100 + 0 = -100, not -80.
         return s * 100 + d;
       },
       -100},
      {"preview", [&] { SetMoviePreviewTime(m, 300, 400); },
       [&] {
         TimeValue s, d;
         GetMoviePreviewTime(m, &s, &d);
         return s * 1000 + d;
       },
       300400},
      {"poster", [&] { SetMoviePosterTime(m, 700); }, [&] { return GetMoviePosterTime(m); }, 700},
      {"play hints",
       [&] {
         SetMoviePlayHints(m, hintsLoop | hintsHighQuality, hintsLoop | hintsHighQuality);
         // The last argument is the mask of the hints to change. Looping is in the mask but not in
         // the values, so it is cleared; high quality is outside the mask and stays set.
         SetMoviePlayHints(m, hintsAllowDynamicResize, hintsAllowDynamicResize | hintsLoop);
       },
       [&] { return TLQT_GetMoviePlayHints(m); }, hintsHighQuality | hintsAllowDynamicResize},
      {"active", [&] { SetMovieActive(m, false); }, [&] { return long(GetMovieActive(m)); }, 0},
      {"track layer", [&] { SetTrackLayer(t, -2); }, [&] { return long(GetTrackLayer(t)); }, -2},
      {"track volume", [&] { SetTrackVolume(t, 64); }, [&] { return long(GetTrackVolume(t)); }, 64},
      {"track usage", [&] { SetTrackUsage(t, 0xFF); }, [&] { return GetTrackUsage(t); }, 14},
      {"track enabled", [&] { SetTrackEnabled(t, 2); }, [&] { return long(GetTrackEnabled(t)); }, 1},
      {"track dimensions", [&] { SetTrackDimensions(t, Long2Fix(64), fixed1 / 2); },
       [&] {
         Fixed w, h;
         GetTrackDimensions(t, &w, &h);
         // The height stays in Fixed form, where one half is 32768, so a lost fraction would be
         // seen.
         return Fix2Long(w) * 1000000 + h;
       },
       64000000 + fixed1 / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    // Checked before get() runs, since the getter is a toolbox call too and would replace the
    // error of the setter.
    EXPECT_EQ(GetMoviesError(), noErr);
    EXPECT_EQ(c.get(), c.want);
  }
  TimeRecord now;
  EXPECT_EQ(GetMovieTime(m, &now), 500);
  EXPECT_EQ(now.value.lo, 500u);
  EXPECT_EQ(now.scale, 1000);
  // 500 units at 1000 per second become 500 * 600 / 1000 = 300.
  ConvertTimeScale(&now, 600);
  EXPECT_EQ(now.value.lo, 300u);

  // Progress procedure and error procedure.
  auto progress = [](Movie, short, short, Fixed, long) -> OSErr { return noErr; };
  SetMovieProgressProc(m, NewMovieProgressUPP(progress), 77);
  MovieProgressUPP proc = nullptr;
  long refcon = 0;
  TLQT_GetMovieProgressProc(m, &proc, &refcon);
  EXPECT_EQ(proc, MovieProgressUPP(progress));
  EXPECT_EQ(refcon, 77);
  // The callback becomes a plain function pointer, so its lambda cannot capture a local; a static
  // needs no capture. It outlives the test, hence the clear for repeated runs.
  static std::vector<OSErr> errors;
  errors.clear();
  // Adding the refcon of 1 to the error shows in a single number that both arguments arrive. Of
  // the calls below, the first fails and is recorded, the second succeeds and adds nothing, and
  // the last fails after the procedure was removed. One entry is left.
  SetMoviesErrorProc(NewErrorUPP([](OSErr err, long refcon) { errors.push_back(OSErr(err + refcon)); }), 1);
  GetMovieTrack(m, 99);
  GetTrackID(t);
  SetMoviesErrorProc(nullptr, 0);
  GetMovieTrack(m, 99);
  EXPECT_EQ(errors, std::vector<OSErr>{invalidTrack + 1});
}

TEST_F(NewMovies, TrackReferences) {
  Movie m = New();
  Track text = NewMovieTrack(m, 0, 0, 0);
  Track video = NewMovieTrack(m, 0, 0, 0);
  Track other = NewMovieTrack(m, 0, 0, 0);
  long index = 0;
  // Each reference type has its own list within the track, and the index handed back counts from 1
  // in that list.
  EXPECT_EQ(AddTrackReference(video, text, 'chap', &index), noErr);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(AddTrackReference(video, other, 'chap', &index), noErr);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(AddTrackReference(video, text, 'sync', &index), noErr);
  EXPECT_EQ(GetTrackReferenceCount(video, 'chap'), 2);
  EXPECT_EQ(GetTrackReference(video, 'chap', 1), text);
  // Types are walked by passing the previous one: 0 starts the walk, and a result of 0 ends it.
  EXPECT_EQ(GetNextTrackReferenceType(video, 0), OSType('chap'));
  EXPECT_EQ(GetNextTrackReferenceType(video, 'chap'), OSType('sync'));
  EXPECT_EQ(GetNextTrackReferenceType(video, 'sync'), 0u);

  // Deleting the first leaves its slot empty; deleting the last shortens the list.
  EXPECT_EQ(DeleteTrackReference(video, 'chap', 1), noErr);
  EXPECT_EQ(GetTrackReferenceCount(video, 'chap'), 2);
  EXPECT_EQ(GetTrackReference(video, 'chap', 1), nullptr);
  // The emptied slot keeps the later references at their indexes, so an index held by a caller
  // still finds the same track. SetTrackReference can then fill the slot again.
  EXPECT_EQ(GetTrackReference(video, 'chap', 2), other);
  EXPECT_EQ(SetTrackReference(video, text, 'chap', 1), noErr);
  EXPECT_EQ(GetTrackReference(video, 'chap', 1), text);
  EXPECT_EQ(DeleteTrackReference(video, 'chap', 2), noErr);
  EXPECT_EQ(GetTrackReferenceCount(video, 'chap'), 1);
  EXPECT_EQ(DeleteTrackReference(video, 'chap', 1), noErr);
  EXPECT_EQ(GetTrackReferenceCount(video, 'chap'), 0);
  // Once its list is empty the type itself is gone, so the walk now starts at 'sync'.
  EXPECT_EQ(GetNextTrackReferenceType(video, 0), OSType('sync'));
  EXPECT_EQ(DeleteTrackReference(video, 'chap', 1), badTrackIndex);

  // A reference to a track that was disposed of finds nothing; tracks of other movies are refused.
  DisposeMovieTrack(text);
  EXPECT_EQ(GetTrackReference(video, 'sync', 1), nullptr);
  Movie second = New();
  Track elsewhere = NewMovieTrack(second, 0, 0, 0);
  EXPECT_EQ(AddTrackReference(video, elsewhere, 'chap', &index), trackNotInMovie);
  // A refused add writes 0, which cannot be mistaken for a slot since those count from 1.
  EXPECT_EQ(index, 0);
}

TEST_F(NewMovies, UserDataLists) {
  UserData ud = nullptr;
  ASSERT_EQ(NewUserData(&ud), noErr);
  Handle h = Keep(NewHandle(0));
  // Reads the handle that the getters below fill and resize, so it must be called right after the
  // get it checks. The size is taken from the handle because items have no terminator.
  auto text = [&]() { return std::string(*h, size_t(GetHandleSize(h))); };
  const OSType kName = 0xA96E616D;  // (c)nam
  // Plain items keep their bytes as they are, in the order they came.
  EXPECT_EQ(AddUserData(ud, HandleOf(std::string("qtvr")), 'ctyp'), noErr);
  EXPECT_EQ(AddUserData(ud, HandleOf(std::string("Left")), 'name'), noErr);
  EXPECT_EQ(AddUserData(ud, HandleOf(std::string("")), 'name'), noErr);
  EXPECT_EQ(CountUserDataType(ud, 'name'), 2);
  EXPECT_EQ(GetNextUserDataType(ud, 0), OSType('ctyp'));
  EXPECT_EQ(GetNextUserDataType(ud, 'ctyp'), OSType('name'));
  EXPECT_EQ(GetNextUserDataType(ud, 'name'), 0u);
  // A type that is not in the list ends the walk, just as the last type does.
  EXPECT_EQ(GetNextUserDataType(ud, 'none'), 0u);
  ASSERT_EQ(GetUserData(ud, h, 'name', 1), noErr);
  EXPECT_EQ(text(), "Left");
  ASSERT_EQ(GetUserData(ud, h, 'name', 2), noErr);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(GetUserData(ud, h, 'name', 3), userDataItemNotFound);
  // Index 0 is the first item.
  char buffer[8] = {};
  EXPECT_EQ(GetUserDataItem(ud, buffer, 4, 'ctyp', 0), noErr);
  EXPECT_EQ(std::string(buffer, 4), "qtvr");
  // The item has 4 bytes and the buffer is said to have 3: the call fails and does not cut the
  // item short.
  EXPECT_EQ(GetUserDataItem(ud, buffer, 3, 'ctyp', 0), paramErr) << "the item does not fit";
  // Index 0 replaces the first item when there is one, so the count stays at 1. Further down the
  // same call makes the item once the type is empty, while index 3 makes nothing.
  EXPECT_EQ(SetUserDataItem(ud, (void*)"stna", 4, 'ctyp', 0), noErr);
  EXPECT_EQ(CountUserDataType(ud, 'ctyp'), 1);
  EXPECT_EQ(RemoveUserData(ud, 'ctyp', 0), noErr);
  EXPECT_EQ(RemoveUserData(ud, 'ctyp', 1), userDataItemNotFound);
  EXPECT_EQ(SetUserDataItem(ud, (void*)"STpn", 4, 'ctyp', 0), noErr) << "made when there is none";
  EXPECT_EQ(SetUserDataItem(ud, (void*)"STpn", 4, 'ctyp', 3), userDataItemNotFound);
  // A plain item is not a text item.
  EXPECT_EQ(GetUserDataText(ud, h, 'ctyp', 1, 0), userDataItemNotFound);
  EXPECT_EQ(GetUserDataText(ud, h, 'name', 2, 0), userDataItemNotFound);

  // Text items: one entry per language.
  EXPECT_EQ(AddUserDataText(ud, HandleOf(std::string("Tour")), kName, 1, 0), noErr);
  EXPECT_EQ(AddUserDataText(ud, HandleOf(std::string("Rundgang")), kName, 1, 2), noErr);
  EXPECT_EQ(AddUserDataText(ud, HandleOf(std::string("The tour")), kName, 1, 0), noErr) << "replaces English";
  EXPECT_EQ(AddUserDataText(ud, HandleOf(std::string("x")), kName, 3, 0), userDataItemNotFound);
  EXPECT_EQ(CountUserDataType(ud, kName), 1);
  ASSERT_EQ(GetUserDataText(ud, h, kName, 1, 2), noErr);
  EXPECT_EQ(text(), "Rundgang");
  ASSERT_EQ(GetUserDataText(ud, h, kName, 1, 0), noErr);
  EXPECT_EQ(text(), "The tour");
  ASSERT_EQ(GetUserDataText(ud, h, kName, 1, 5), noErr) << "another language: the first entry";
  EXPECT_EQ(text(), "The tour");
  ASSERT_EQ(GetUserData(ud, h, kName, 1), noErr);
  // Each entry is a 2-byte length, a 2-byte language and the text, so two 8-letter texts take 2 *
  // (4 + 8) = 24 bytes. The replaced English entry keeps its first place. The length is passed
  // because the literal contains zero bytes.
  EXPECT_EQ(text(), std::string("\0\x08\0\0The tour\0\x08\0\x02Rundgang", 24));
  EXPECT_EQ(AddUserDataText(ud, HandleOf(std::string("")), kName, 2, 0), noErr) << "an empty text";
  ASSERT_EQ(GetUserDataText(ud, h, kName, 2, 0), noErr);
  EXPECT_EQ(text(), "");
  // Removing entries until none is left removes the item (the way the plug-in replaces text).
  int removed = 0;
  while (RemoveUserDataText(ud, kName, 1, 0) == noErr) removed++;
  EXPECT_EQ(removed, 3);
  EXPECT_EQ(CountUserDataType(ud, kName), 0);
  EXPECT_EQ(AddUserDataText(ud, HandleOf(std::string("x")), 'name', 1, 0), paramErr) << "a plain item is there";

  // The list flattened and read back.
  Handle flat = Keep(NewHandle(0));
  ASSERT_EQ(PutUserDataIntoHandle(ud, flat), noErr);
  // Every item has an 8-byte header of size and type: 'STpn' and "Left" add 4 bytes each and the
  // empty name none, 32 in all.
  EXPECT_EQ(GetHandleSize(flat), 8 + 4 + 8 + 4 + 8 + 0);
  UserData copy = nullptr;
  ASSERT_EQ(NewUserDataFromHandle(flat, &copy), noErr);
  ASSERT_EQ(GetUserData(copy, h, 'name', 1), noErr);
  EXPECT_EQ(text(), "Left");
  EXPECT_EQ(CountUserDataType(copy, 'ctyp'), 1);
  // The header claims 0x40, or 64 bytes, where the handle holds 8. The hex escape ends before the
  // n, which is not a hex digit.
  Handle broken = HandleOf(std::string("\0\0\0\x40name", 8));
  UserData none = reinterpret_cast<UserData>(1);
  EXPECT_EQ(NewUserDataFromHandle(broken, &none), badPublicMovieAtom);
  EXPECT_EQ(none, nullptr);

  // Only the caller's own lists are disposed of; a disposed list is refused.
  Movie m = New();
  // This list belongs to the movie and goes with it, so the caller may not dispose of it.
  EXPECT_EQ(DisposeUserData(GetMovieUserData(m)), paramErr);
  EXPECT_EQ(DisposeUserData(copy), noErr);
  EXPECT_EQ(DisposeUserData(ud), noErr);
  // A count of 0 is also what a live list gives for a type it lacks; the error read next tells the
  // two apart.
  EXPECT_EQ(CountUserDataType(ud, 'name'), 0);
  EXPECT_EQ(GetMoviesError(), paramErr);
  EXPECT_EQ(DisposeUserData(ud), paramErr);
}

}  // namespace
