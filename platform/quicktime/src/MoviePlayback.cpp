// Playing movies outside a controller: movies held in handles, the end of a movie, the output and
// clock it plays on, load settings and play hints, time-base callbacks, and full screen.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ControllerState.h"
#include "Events.h"
#include "MoviePlayback.h"
#include "MovieWriting.h"
#include "PlaybackTesting.h"

using namespace tlqt;

namespace {

// MoveBy divides tick counts by this to get seconds, so 30 ticks are half a second.
constexpr SInt64 kTicksPerSecond = 60;

// Ticks that one MoviesTaskTime call gives a movie without a master clock. At 0, the starting
// value, such a movie stands still however often it is tasked.
long gMoviesTaskTicks = 0;

// The calls a test looks for, in order.
std::vector<std::string>& PlaybackLog() {
  static std::vector<std::string> log;
  return log;
}
// Adds "name detail", or the bare name with no trailing space when detail is null or empty.
void Log(const char* name, const char* detail) {
  std::string entry = name;
  if (detail != nullptr && *detail) entry += std::string(" ") + detail;
  PlaybackLog().push_back(entry);
}
bool gFollowTicks = false;

// Records noErr or invalidMovie as well as looking the movie up, so calls that return nothing
// still leave an error behind.
CQTMovie* Live(Movie m) {
  CQTMovie* movie = AsMovie(m);
  Result(movie ? OSErr(noErr) : OSErr(invalidMovie));
  return movie;
}

CQTTrack* LiveTrack(Track t) {
  CQTTrack* track = AsTrack(t);
  Result(track ? OSErr(noErr) : OSErr(invalidTrack));
  return track;
}

// ---- memory the movies put into handles read their samples from ----
// Each 'hndl' reference's bytes and its data, while the data lives.
std::vector<std::pair<CBytes, std::weak_ptr<CDataSource>>>& HandleMemory() {
  // Weak references: the table must not keep sample data alive after the movies using it are gone.
  static std::vector<std::pair<CBytes, std::weak_ptr<CDataSource>>> memory;
  return memory;
}

// Run once a movie is in a handle, because the atom there names its memory data without holding
// it. Expired entries go first: a dead entry with equal bytes would otherwise count as known and
// keep the new source out.
void RememberMemory(const CQTMovie& movie) {
  auto& memory = HandleMemory();
  memory.erase(std::remove_if(memory.begin(), memory.end(), [](const auto& e) { return e.second.expired(); }),
               memory.end());
  for (const auto& track : movie.fTracks) {
    if (!track->fMedia) continue;
    for (const CMediaDataRef& ref : track->fMedia->fDataRefs) {
      if (ref.fType != HandleDataHandlerSubType || !ref.fSource) continue;
      const bool known = std::any_of(memory.begin(), memory.end(), [&](const auto& e) { return e.first == ref.fRef; });
      if (!known) memory.emplace_back(ref.fRef, ref.fSource);
    }
  }
}

// The way back from RememberMemory: gives references that were read without a source the live one
// remembered under the same bytes.
void ResolveMemory(CQTMovie* movie) {
  for (const auto& track : movie->fTracks) {
    if (!track->fMedia) continue;
    for (CMediaDataRef& ref : track->fMedia->fDataRefs) {
      if (ref.fType != HandleDataHandlerSubType || ref.fSource) continue;
      for (const auto& [bytes, weak] : HandleMemory()) {
        // The lock holds the data from the test to the assignment, so it cannot expire in between.
        CDataSourceRef source = weak.lock();
        if (source && bytes == ref.fRef) {
          ref.fSource = source;
          ref.fAttributes &= ~long(dataRefWasNotResolved);
          break;
        }
      }
    }
  }
}

// ---- time ----
// The span the movie plays: its active segment, else the whole movie.
void ActiveRange(const CQTMovie& movie, SInt64* start, SInt64* end) {
  // A negative fActiveStart means no segment is set. The clamps keep 0 <= start <= end <=
  // duration: in a movie of 600, a segment at 500 lasting 300 gives 500 to 600, and one starting
  // at 700 gives the empty span 600 to 600.
  const SInt64 duration = movie.Duration();
  SInt64 s = 0, e = duration;
  if (movie.fActiveStart >= 0) {
    s = movie.fActiveStart;
    e = s + movie.fActiveDuration;
  }
  *start = std::clamp<SInt64>(s, 0, duration);
  *end = std::clamp<SInt64>(e, *start, duration);
}

// Moves a playing movie by ticks at its rate, stopping at the end it reaches.
void MoveBy(CQTMovie& movie, long ticks) {
  if (ticks <= 0 || movie.fRate == 0) return;
  SInt64 s = 0, e = 0;
  ActiveRange(movie, &s, &e);
  // Rates are 16.16 fixed point, 65536 being normal speed. At that rate, with a time scale of 600,
  // 30 ticks give 600 * 30 / 60 = 300 units. The SInt64 cast comes first so that the product does
  // not overflow 32 bits.
  const SInt64 delta = SInt64(movie.fRate) * movie.fTimeScale / 65536 * ticks / kTicksPerSecond;
  const SInt64 t = std::clamp<SInt64>(SInt64(movie.fCurrentTime) + delta, s, e);
  movie.fCurrentTime = TimeValue(t);
  // Forwards the end is the extreme, backwards the start; arriving exactly on it counts.
  if ((movie.fRate > 0 && t == e) || (movie.fRate < 0 && t == s)) {
    const bool atStop = movie.fRate > 0;
    // Stopped before the callbacks run, so that a procedure can start the movie again without its
    // rate being overwritten. The movie is not touched after the call, since a procedure may
    // dispose of it.
    movie.fRate = 0;
    MovieReachedExtreme(&movie, atStop);
  }
}

// ---- callbacks ----
struct CCallBack {
  // The value handed out as the QTCallBack: a number to look up, not an address to follow.
  uintptr_t token;
  Movie movie;
  short type;
  QTCallBackUPP proc = nullptr;
  long refCon = 0;
  long flags = 0;  // the triggers armed (0: not armed)
};

std::vector<CCallBack>& CallBacks() {
  static std::vector<CCallBack> all;
  return all;
}

// Raised by 4 before each use, so the first token is 0x00700004. Disposing of a callback does not
// give its number back, which keeps an old reference from finding a newer callback.
uintptr_t gNextCallBack = 0x00700000;

// Callbacks of movies that are gone go with them.
void ForgetStaleCallBacks() {
  auto& all = CallBacks();
  all.erase(std::remove_if(all.begin(), all.end(), [](const CCallBack& c) { return AsMovie(c.movie) == nullptr; }),
            all.end());
}

// The pointer leads into the vector, so it holds only until a callback is added or removed. Copy
// what is needed before running a procedure.
CCallBack* FindCallBack(QTCallBack cb) {
  ForgetStaleCallBacks();
  for (CCallBack& c : CallBacks())
    if (c.token == reinterpret_cast<uintptr_t>(cb)) return &c;
  return nullptr;
}

// A time base is its movie's token with the low bit set.
Movie MovieOfTimeBase(TimeBase tb) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(tb);
  // Needs movie tokens to be multiples of four. A token 0x1000 becomes time base 0x1001, whose low
  // two bits are 1; null or a plain movie reference fails the test.
  if ((value & 3) != 1) return nullptr;
  Movie movie = reinterpret_cast<Movie>(value - 1);
  return AsMovie(movie) ? movie : nullptr;
}

// ---- full screen ----
struct CFullScreen {
  // Non-null while full screen is on. Its address is what EndFullScreen checks against.
  Ptr state = nullptr;
  WindowRef window = nullptr;
  long flags = 0;
};
CFullScreen gFullScreen;

GDHandle MainIfNull(GDHandle gd) { return gd ? gd : GetMainDevice(); }

// A Pascal string of length 0.
const unsigned char kNoTitle[1] = {0};

}  // namespace

// ---- movies in handles ----

Movie tlqt::AdoptReadMovie(std::unique_ptr<CQTMovie> movie, short newMovieFlags) {
  movie->fActive = (newMovieFlags & newMovieActive) != 0;
  GrafPtr port = nullptr;
  GetPort(&port);
  movie->fPort = port;
  movie->fDevice = GetGDevice();
  // Ownership passes to the reference here; DisposeMovie deletes the movie.
  return ToRef(movie.release());
}

OSErr PutMovieIntoHandle(Movie theMovie, Handle publicMovie) {
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) return Result(invalidMovie);
  if (publicMovie == nullptr) return Result(nilHandleErr);
  // A step runs only if those before it succeeded, so the caller's handle is not written until the
  // whole atom has been built.
  return Result(Guarded([&]() -> OSErr {
    CMoviePlan plan;
    OSErr err = PlanAsItIs(*movie, std::string(), &plan);  // no file is "self": every reference outright
    CBytes moov;
    if (err == noErr) err = BuildMovieAtom(*movie, plan, &moov);
    if (err == noErr) err = BytesToHandle(moov.data(), moov.size(), publicMovie);
    if (err == noErr) RememberMemory(*movie);
    return err;
  }));
}

OSErr NewMovieFromHandle(Movie* theMovie, Handle h, short newMovieFlags, Boolean* dataRefWasChanged) {
  if (theMovie == nullptr) return Result(paramErr);
  *theMovie = nullptr;
  if (dataRefWasChanged) *dataRefWasChanged = false;
  // A handle can be non-null yet have no block behind it, hence both tests.
  if (h == nullptr || *h == nullptr) return Result(nilHandleErr);
  return Result(Guarded([&]() -> OSErr {
    std::unique_ptr<CQTMovie> movie;
    OSErr err = ReadMovie(NewMemorySource(HandleBytes(h)), &movie);
    if (err != noErr) return err;
    // Before the movie is handed out, so that its first user already finds the sample data
    // connected.
    ResolveMemory(movie.get());
    *theMovie = AdoptReadMovie(std::move(movie), newMovieFlags);
    return noErr;
  }));
}

// ---- the end of a movie ----

void GoToBeginningOfMovie(Movie theMovie) {
  // Goes to the start of the active segment, which need not be 0, and leaves the rate alone.
  if (CQTMovie* movie = Live(theMovie)) {
    SInt64 s = 0, e = 0;
    ActiveRange(*movie, &s, &e);
    movie->fCurrentTime = TimeValue(s);
  }
}

Boolean IsMovieDone(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  // An invalid movie counts as done, so a loop that waits for the end finishes.
  if (!movie) return true;
  SInt64 s = 0, e = 0;
  ActiveRange(*movie, &s, &e);
  // Backwards, the start of the range is the end of play. A rate of 0 is judged like forward play.
  return movie->fRate < 0 ? movie->fCurrentTime <= s : movie->fCurrentTime >= e;
}

// Moves the given movie, or all live ones for null, by one step of time. The list is a copy
// because callbacks run by MoveBy may make or dispose of movies.
void tlqt::MoviesTaskTime(Movie theMovie) {
  std::vector<Movie> movies;
  if (theMovie)
    movies.push_back(theMovie);
  else
    movies = LiveMovies();
  for (Movie m : movies) {
    // Looked up at its turn: a callback of an earlier movie may have disposed of this one.
    CQTMovie* movie = AsMovie(m);
    if (!movie || movie->fRate == 0) continue;
    const long ticks = movie->fMasterClock ? ClockTicks(movie->fMasterClock) : gMoviesTaskTicks;
    MoveBy(*movie, ticks);
  }
}

// ---- outputs and clocks ----

OSErr SetMovieVideoOutput(Movie theMovie, ComponentInstance vout) {
  CQTMovie* movie = Live(theMovie);
  if (!movie) return invalidMovie;
  movie->fVideoOutput = vout;
  Log("SetMovieVideoOutput", vout ? "1" : "0");
  return noErr;
}

void SetMovieMasterClock(Movie theMovie, Component clockMeister, const TimeRecord*) {
  if (CQTMovie* movie = Live(theMovie)) {
    // From now on MoviesTaskTime asks this clock for its ticks; null goes back to
    // gMoviesTaskTicks.
    movie->fMasterClock = clockMeister;
    Log("SetMovieMasterClock", clockMeister ? "1" : "0");
  }
}

void ChooseMovieClock(Movie theMovie, long) {
  if (CQTMovie* movie = Live(theMovie)) {
    movie->fMasterClock = nullptr;
    Log("ChooseMovieClock", nullptr);
  }
}

ComponentInstance TLQT_GetMovieVideoOutput(Movie theMovie) {
  // Uses AsMovie rather than Live, so a test can look without recording a result of its own.
  CQTMovie* movie = AsMovie(theMovie);
  return movie ? movie->fVideoOutput : nullptr;
}

Component TLQT_GetMovieMasterClock(Movie theMovie) {
  CQTMovie* movie = AsMovie(theMovie);
  return movie ? movie->fMasterClock : nullptr;
}

// ---- load settings and hints ----

void GetTrackLoadSettings(Track theTrack, TimeValue* preloadTime, TimeValue* preloadDuration, long* preloadFlags,
                          long* defaultHints) {
  // Any of the four pointers may be null. For an invalid track the others get 0.
  CQTTrack* track = LiveTrack(theTrack);
  if (preloadTime) *preloadTime = track ? track->fPreloadTime : 0;
  if (preloadDuration) *preloadDuration = track ? track->fPreloadDuration : 0;
  if (preloadFlags) *preloadFlags = track ? track->fPreloadFlags : 0;
  if (defaultHints) *defaultHints = track ? track->fDefaultHints : 0;
}

void SetTrackLoadSettings(Track theTrack, TimeValue preloadTime, TimeValue preloadDuration, long preloadFlags,
                          long defaultHints) {
  if (CQTTrack* track = LiveTrack(theTrack)) {
    track->fPreloadTime = preloadTime;
    track->fPreloadDuration = preloadDuration;
    track->fPreloadFlags = preloadFlags;
    track->fDefaultHints = defaultHints;
  }
}

void SetMediaPlayHints(Media theMedia, long flags, long flagsMask) {
  CQTMedia* media = AsMedia(theMedia);
  Result(media ? OSErr(noErr) : OSErr(invalidMedia));
  // Changes only the bits in the mask: hints 5 with flags 2 and mask 3 become (5 & ~3) | 2 = 6.
  if (media) media->fPlayHints = (media->fPlayHints & ~flagsMask) | (flags & flagsMask);
}

void GetMediaPlayHints(Media theMedia, long* flags) {
  CQTMedia* media = AsMedia(theMedia);
  Result(media ? OSErr(noErr) : OSErr(invalidMedia));
  if (flags) *flags = media ? media->fPlayHints : 0;
}

// ---- time bases and callbacks ----

QTCallBackUPP NewQTCallBackUPP(QTCallBackProcPtr userRoutine) { return userRoutine; }
// The UPP is the procedure pointer itself, so there is nothing to free.
void DisposeQTCallBackUPP(QTCallBackUPP) {}

TimeBase GetMovieTimeBase(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  // The added low bit is what MovieOfTimeBase checks for and takes off again.
  return movie ? reinterpret_cast<TimeBase>(movie->fToken + 1) : nullptr;
}

QTCallBack NewCallBack(TimeBase tb, short cbType) {
  Movie movie = MovieOfTimeBase(tb);
  // Extremes callbacks are the one kind accepted, with or without the interrupt bit.
  if (!movie || (cbType & ~callBackAtInterrupt) != callBackAtExtremes) {
    Result(paramErr);
    return nullptr;
  }
  QTCallBack made = nullptr;
  Result(Guarded([&]() -> OSErr {
    ForgetStaleCallBacks();
    gNextCallBack += 4;
    // Starts with no triggers armed, so it cannot fire before CallMeWhen.
    CallBacks().push_back(CCallBack{gNextCallBack, movie, short(cbType & ~callBackAtInterrupt)});
    made = reinterpret_cast<QTCallBack>(gNextCallBack);
    return noErr;
  }));
  return made;
}

OSErr CallMeWhen(QTCallBack cb, QTCallBackUPP callBackProc, long refCon, long param1, long, long) {
  CCallBack* c = FindCallBack(cb);
  if (!c || !callBackProc) return Result(paramErr);
  c->proc = callBackProc;
  c->refCon = refCon;
  // Other bits are dropped. With neither trigger set the callback is left unarmed.
  c->flags = param1 & (triggerAtStart | triggerAtStop);
  return Result(noErr);
}

void DisposeCallBack(QTCallBack cb) {
  ForgetStaleCallBacks();
  auto& all = CallBacks();
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&](const CCallBack& c) { return c.token == reinterpret_cast<uintptr_t>(cb); }),
            all.end());
}

long TLQT_LiveCallBacks(void) {
  ForgetStaleCallBacks();
  return long(CallBacks().size());
}

void tlqt::MovieReachedExtreme(CQTMovie* movie, bool atStop) {
  const Movie ref = ToRef(movie);
  const long trigger = atStop ? triggerAtStop : triggerAtStart;
  // The procedures may dispose of callbacks: each is looked up again before it runs.
  std::vector<uintptr_t> due;
  // Collects tokens, not pointers, since the vector may change while the procedures run.
  for (const CCallBack& c : CallBacks())
    if (c.movie == ref && (c.flags & trigger)) due.push_back(c.token);
  for (uintptr_t token : due) {
    CCallBack* c = FindCallBack(reinterpret_cast<QTCallBack>(token));
    // An earlier procedure may have disposed of this callback or armed it for the other extreme.
    if (!c || !(c->flags & trigger)) continue;
    // Cleared before the call, so that the procedure can arm itself again through CallMeWhen.
    c->flags = 0;  // fires once for each CallMeWhen
    const QTCallBackUPP proc = c->proc;
    const long refCon = c->refCon;
    proc(reinterpret_cast<QTCallBack>(token), refCon);
  }
}

void TLQT_SetMoviesTaskTicks(long ticks) { gMoviesTaskTicks = ticks > 0 ? ticks : 0; }

void TLQT_SetPlaybackFollowsTicks(Boolean on) { gFollowTicks = on != 0; }

void tlqt::mc::FollowTicks(CController& c) {
  const UInt32 now = TickCount();
  const UInt32 last = c.fLastIdleTicks;
  const bool idled = c.fIdled;
  c.fIdled = true;
  // Noted even while following is off; otherwise turning it on would jump the movie by all the
  // time since the last noted idle.
  c.fLastIdleTicks = now;
  // The first idle has no earlier time to measure from, and a count that has not risen gives no
  // step.
  if (!gFollowTicks || !idled || now <= last) return;
  CQTMovie* movie = MovieOf(c);
  // From tick 1000 to 1030 the movie advances by 30. The cap keeps the unsigned difference
  // positive where long has 32 bits.
  if (movie && movie->fRate != 0) Advance(c, *movie, long(std::min<UInt32>(now - last, 0x7FFFFFFF)));
}

// ---- full screen ----

OSErr BeginFullScreen(Ptr* restoreState, GDHandle whichGD, short* desiredWidth, short* desiredHeight,
                      WindowRef* newWindow, RGBColor* eraseColor, long flags) {
  GDHandle gd = MainIfNull(whichGD);
  if (gd == nullptr || *gd == nullptr) return paramErr;
  const Rect screen = (*gd)->gdRect;
  const short width = short(screen.right - screen.left);
  const short height = short(screen.bottom - screen.top);
  if (desiredWidth) *desiredWidth = width;
  if (desiredHeight) *desiredHeight = height;
  // Preflighting ends here with the size filled in: no window is made and restoreState may be
  // null.
  if (flags & fullScreenPreflightSize) return noErr;
  if (restoreState == nullptr) return paramErr;
  *restoreState = nullptr;
  if (newWindow) *newWindow = nullptr;
  // One full screen at a time: a second would overwrite the state and window that EndFullScreen
  // must dispose of.
  if (gFullScreen.state != nullptr) return paramErr;
  Ptr state = NewPtrClear(16);
  if (state == nullptr) return memFullErr;
  WindowRef window = NewCWindow(nullptr, &screen, kNoTitle, true, plainDBox, (WindowRef)-1, false, 0);
  if (window == nullptr) {
    DisposePtr(state);
    return memFullErr;
  }
  // The caller's port is put back after the erase, so its drawing does not land in the new window.
  CGrafPtr saved = nullptr;
  GetPort(&saved);
  SetPortWindowPort(window);
  const RGBColor black = {0, 0, 0};
  RGBBackColor(eraseColor ? eraseColor : &black);
  // In the window's own coordinates, so it starts at 0, 0 even when the screen's rectangle does
  // not.
  Rect local = {0, 0, height, width};
  EraseRect(&local);
  SetPort(saved);
  // Recorded once nothing more can fail, so an early return leaves full screen off.
  gFullScreen = CFullScreen{state, window, flags};
  *restoreState = state;
  if (newWindow) *newWindow = window;
  char detail[64];
  std::snprintf(detail, sizeof detail, "%d %d %ld", width, height, flags);
  Log("BeginFullScreen", detail);
  return noErr;
}

OSErr EndFullScreen(Ptr fullState, long) {
  // The null test matters: with full screen off the stored state is null too, and the two would
  // match.
  if (fullState == nullptr || fullState != gFullScreen.state) return paramErr;
  DisposeWindow(gFullScreen.window);
  DisposePtr(gFullScreen.state);
  // Makes a second call with the same state fail with paramErr instead of disposing twice.
  gFullScreen = CFullScreen{};
  Log("EndFullScreen", nullptr);
  return noErr;
}

Boolean TLQT_InFullScreen(long* flags) {
  if (flags) *flags = gFullScreen.flags;
  return gFullScreen.state != nullptr;
}

long TLQT_PlaybackLogCount(void) { return long(PlaybackLog().size()); }

Boolean TLQT_GetPlaybackLogEntry(long index, char* out, long size) {
  // Entries count from 0. Text longer than the buffer is cut to size - 1 characters and still
  // terminated.
  if (index < 0 || index >= long(PlaybackLog().size()) || out == nullptr || size <= 0) return false;
  std::snprintf(out, size_t(size), "%s", PlaybackLog()[size_t(index)].c_str());
  return true;
}

void TLQT_ResetPlaybackLog(void) { PlaybackLog().clear(); }

void TLQT_ResetPlayback(void) {
  gMoviesTaskTicks = 0;
  gFollowTicks = false;
  PlaybackLog().clear();
  ResetVideoOutputConfigurations();
  if (gFullScreen.state != nullptr) {
    // The window may have gone with the Window Manager's own reset.
    if (IsValidWindowPtr(gFullScreen.window)) DisposeWindow(gFullScreen.window);
    // Freed whether or not the window was still there, as the state block belongs to this code.
    DisposePtr(gFullScreen.state);
    gFullScreen = CFullScreen{};
  }
}
