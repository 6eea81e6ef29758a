// The movie controller's actions: each one through the application's filter, then its default;
// the clock that plays the movies; what a click and a key do.
#include <algorithm>

#include "ControllerState.h"
#include "Events.h"
#include "QuickTimeTesting.h"
#include "QTVRState.h"

namespace tlqt {
namespace mc {

namespace {

// Runs a movie controller's behaviour as numbered actions that pass through DoAction, which offers
// each one to the application's filter before Default carries it out. Clicks, keys and slider
// drags are turned into further actions that go back through DoAction, so the filter sees the
// resulting play, step or volume change as well as the event. Advance is the clock: it turns
// elapsed ticks into movie time within the range PlayRange picks. The movie's fCurrentTime and
// fRate and the controller's fRemainder, the fraction of a time unit still owed, are the state
// they share, so code that moves or stops the movie here clears fRemainder.
constexpr short kVolumeStep = 0x20;
constexpr SInt64 kTicksPerSecond = 60;
constexpr SInt64 kUnitDivisor = kTicksPerSecond * 65536;  // ticks x Fixed rate x scale / this = time
constexpr long kMaxTicksPerStep = 1L << 20;               // keeps the products inside 64 bits
constexpr long kMaxFrames = 1L << 22;

// Characters of the keys a person uses on a controller.
enum { kSpaceChar = 0x20, kLeftArrow = 0x1C, kRightArrow = 0x1D, kUpArrow = 0x1E, kDownArrow = 0x1F };

// ---- time ----
SInt64 RecordValue(const TimeRecord& r) { return SInt64((UInt64(UInt32(r.value.hi)) << 32) | r.value.lo); }

// Splits a signed 64-bit value into the record's two halves; the shift keeps the sign in hi, so -1
// becomes lo 0xFFFFFFFF and hi -1, and RecordValue puts the same number together again.
TimeRecord MovieRecord(const CQTMovie& movie, SInt64 value) {
  TimeRecord r;
  r.value.lo = UInt32(UInt64(value) & 0xFFFFFFFFu);
  r.value.hi = SInt32(value >> 32);
  r.scale = movie.fTimeScale;
  r.base = nullptr;
  return r;
}

// A record's time in the movie's scale (its scale 0 meaning the movie's).
SInt64 InMovieScale(const CQTMovie& movie, const TimeRecord& r) {
  // A value of 1500 at scale 1000 becomes 900 in a movie of scale 600. A negative scale is treated
  // like 0, so ConvertTime is not handed a bad source scale.
  const TimeScale scale = r.scale > 0 ? r.scale : movie.fTimeScale;
  return ConvertTime(RecordValue(r), scale, movie.fTimeScale);
}

// What the movie plays: the selection with play-selection on, else the active segment, else the
// whole movie.
void PlayRange(const CController& c, const CQTMovie& movie, SInt64* start, SInt64* end) {
  const SInt64 duration = movie.Duration();
  SInt64 s = 0;
  SInt64 e = duration;
  // A selection of zero length doesn't count, so play falls back to the active segment; a negative
  // fActiveStart means there is none.
  if (c.fPlaySelection && movie.fSelectionDuration > 0) {
    s = movie.fSelectionTime;
    e = s + movie.fSelectionDuration;
  } else if (movie.fActiveStart >= 0) {
    s = movie.fActiveStart;
    e = s + movie.fActiveDuration;
  }
  // The start has to be clamped first because it is the lower bound for the end. A selection at
  // 500 lasting 300 in a movie of 600 gives 500 to 600.
  s = std::clamp<SInt64>(s, 0, duration);
  e = std::clamp<SInt64>(e, s, duration);
  *start = s;
  *end = e;
}

// In C++ the remainder takes the sign of the dividend, which would put a backward wrap outside the
// range: -5 % 300 is -5, and this returns 295. The modulus must be positive.
SInt64 FloorMod(SInt64 a, SInt64 m) {
  const SInt64 r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

// Moves the movie on by the given ticks at its rate, keeping the time inside the play range. Long
// gaps are cut into steps, and the rate is read afresh for each step because a palindrome may turn
// round in between.
void Advance(CController& c, CQTMovie& movie, long ticks) {
  SInt64 s = 0;
  SInt64 e = 0;
  PlayRange(c, movie, &s, &e);
  SInt64 t = std::clamp<SInt64>(movie.fCurrentTime, s, e);
  Fixed rate = movie.fRate;
  const SInt64 length = e - s;
  while (ticks > 0 && rate != 0) {
    const long step = std::min(ticks, kMaxTicksPerStep);
    ticks -= step;
    // Dividing before multiplying by the ticks keeps the numbers small, and the division's
    // remainder is carried on. At scale 1000 and rate 1.0 a tick is 16 units and 2621440/3932160
    // of another, so three ticks move 16, 17 and 17, exactly the 50 units of a twentieth of a
    // second.
    const SInt64 product = SInt64(rate) * movie.fTimeScale;  // below 2^62
    const SInt64 whole = product / kUnitDivisor;
    const SInt64 part = product % kUnitDivisor;
    SInt64 units = c.fRemainder + part * step;
    SInt64 delta = whole * step + units / kUnitDivisor;
    c.fRemainder = units % kUnitDivisor;
    SInt64 u = t + delta;
    // An empty range has nowhere to move, and a length of 0 would be a zero divisor in FloorMod
    // below.
    if (length <= 0) {
      t = s;
      break;
    }
    if (!c.fLooping) {
      t = std::clamp<SInt64>(u, s, e);
      if (t == s || t == e) c.fRemainder = 0;
      continue;
    }
    if (!c.fPalindrome) {
      // The end itself counts as outside, so it wraps to the start. In a range of 100 to 400,
      // reaching 410 going forward lands on 110, and reaching 95 going backward lands on 395.
      t = (u >= e || u < s) ? s + FloorMod(u - s, length) : u;
      continue;
    }
    // Back and forth: the unfolded position on a triangle of period twice the range.
    const SInt64 m = FloorMod(u - s, 2 * length);
    // The first half of the period runs up the range and the second half runs back down. With a
    // range of 0 to 100, going from 95 to 105 gives m = 105, so the time is 95 again and the rate
    // turns negative.
    t = m <= length ? s + m : s + 2 * length - m;
    bool forward;
    if (rate > 0)
      forward = m < length;
    else
      forward = m == 0 || m > length;
    // The magnitude is taken in 64 bits and capped, since the most negative Fixed has no positive
    // counterpart.
    const Fixed speed = Fixed(std::min<SInt64>(rate < 0 ? -SInt64(rate) : SInt64(rate), 0x7FFFFFFF));
    rate = forward ? speed : -speed;
  }
  // Time and rate are stored before MovieReachedExtreme is called, so the movie is already at its
  // end by then.
  movie.fCurrentTime = TimeValue(t);
  movie.fRate = rate;
  // A movie that runs into an end of its range stops there: the time base's extremes.
  if (!c.fLooping && rate != 0 && length > 0 && ((rate > 0 && t == e) || (rate < 0 && t == s)))
    MovieReachedExtreme(&movie, rate > 0);
}

namespace {

// The times a step lands on: the movie's start and the frames of its first enabled visual track,
// in movie time (empty when there is no such track).
std::vector<SInt64> FrameTimes(const CQTMovie& movie) {
  // Steps through the edits in movie time, listing each sample that an edit shows. Step relies on
  // the result being sorted, free of duplicates and, when not empty, starting from the 0 pushed
  // below.
  std::vector<SInt64> times;
  const CQTTrack* visual = nullptr;
  for (const auto& track : movie.fTracks)
    if (track->fEnabled && track->fMedia && track->fMedia->HasCharacteristic(VisualMediaCharacteristic)) {
      visual = track.get();
      break;
    }
  if (!visual) return times;
  const CQTMedia& media = *visual->fMedia;
  if (media.fTimeScale <= 0) return times;
  times.push_back(0);
  SInt64 editStart = 0;
  for (const CEdit& edit : visual->fEdits) {
    if (times.size() > size_t(kMaxFrames)) break;
    // A negative media time marks an empty edit: it shows no samples, but its start is still a
    // place to step to.
    if (edit.fMediaTime < 0) {
      times.push_back(editStart);
    } else {
      const SInt64 mediaEnd = edit.fMediaTime + ConvertTime(edit.fDuration, movie.fTimeScale, media.fTimeScale);
      for (const CSampleRun& run : media.fSamples.Runs()) {
        if (run.fDuration <= 0) continue;
        for (long k = 0; k < run.fCount && times.size() <= size_t(kMaxFrames); k++) {
          const SInt64 st = SInt64(run.fTime) + SInt64(k) * run.fDuration;
          // Samples wholly outside the edit's part of the media are skipped; one that is cut by
          // its start counts from the cut. With both scales at 600, an edit at movie time 1000
          // that starts at media time 50 meets samples of 40 units: the one at 40 gives 1000 and
          // the next, at 80, gives 1030.
          if (st + run.fDuration <= edit.fMediaTime || st >= mediaEnd) continue;
          const SInt64 from = std::max<SInt64>(st, edit.fMediaTime);
          times.push_back(editStart + ConvertTime(from - edit.fMediaTime, media.fTimeScale, movie.fTimeScale));
        }
      }
    }
    editStart += edit.fDuration;
  }
  // std::unique drops equal neighbours only, so the sort has to come first. Duplicates are normal:
  // a first frame at 0 repeats the 0 pushed at the top.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  // Times at or past the movie's end are not places to step to, though one entry is kept whatever
  // happens.
  const SInt64 duration = movie.Duration();
  while (times.size() > 1 && times.back() >= duration && duration > 0) times.pop_back();
  return times;
}

}  // namespace

// ---- actions ----
bool Filtered(const CControllerRef& c, short action, void* params) {
  // Without a filter nothing is intercepted; a nonzero answer means the application handled the
  // action and the default is skipped.
  if (!c->fFilter) return false;
  return c->fFilter(c->fRef, action, params, c->fRefCon) != 0;
}

ComponentResult SetVisible(const CControllerRef& c, bool visible) {
  if (c->fVisible == visible) return noErr;
  // The bar is brought up to the movie box before the state changes and the size change is
  // announced, so a filter that looks at it then finds its present place.
  SyncBar(*c);
  c->fVisible = visible;
  return DoAction(c, mcActionControllerSizeChanged, nullptr);
}

namespace {

// Starts or stops the movie. Before a start, a time outside the range moves to the end that play
// sets out from, and a movie resting at its finish goes back: stopped at 400 in a range of 100 to
// 400, forward play begins at 100. With looping on it stays at 400, and Advance wraps it.
ComponentResult Play(const CControllerRef& c, CQTMovie* movie, Fixed rate) {
  if (!movie) return invalidMovie;
  if (rate != 0) {
    SInt64 s = 0;
    SInt64 e = 0;
    PlayRange(*c, *movie, &s, &e);
    SInt64 t = movie->fCurrentTime;
    if (t < s || t > e)
      t = rate > 0 ? s : e;
    else if (!c->fLooping && rate > 0 && t >= e)
      t = s;
    else if (!c->fLooping && rate < 0 && t <= s)
      t = e;
    movie->fCurrentTime = TimeValue(t);
  }
  movie->fRate = rate;
  c->fRemainder = 0;
  return noErr;
}

// Stops the movie and moves by whole frames, counted from the last frame starting at or before the
// current time. With frames at 0, 20 and 40 and the time at 30, a step of 1 goes to 40 and a step
// of -1 to 0. Steps past either end stay on the first or last frame.
ComponentResult Step(const CControllerRef& c, CQTMovie* movie, short steps) {
  if (!movie) return invalidMovie;
  movie->fRate = 0;
  c->fRemainder = 0;
  const SInt64 t = movie->fCurrentTime;
  const std::vector<SInt64> frames = FrameTimes(*movie);
  if (frames.empty()) {
    // No visual frames: a step is a tenth of a second.
    const SInt64 target = t + SInt64(steps) * std::max<SInt64>(1, movie->fTimeScale / 10);
    movie->fCurrentTime = TimeValue(std::clamp<SInt64>(target, 0, movie->Duration()));
    return noErr;
  }
  const long index = long(std::upper_bound(frames.begin(), frames.end(), t) - frames.begin()) - 1;
  const long target = std::clamp<long>(index + steps, 0, long(frames.size()) - 1);
  movie->fCurrentTime = TimeValue(frames[size_t(target)]);
  return noErr;
}

ComponentResult SetSelection(CQTMovie* movie, const TimeRecord* r, bool begin) {
  if (!movie) return invalidMovie;
  if (!r) return paramErr;
  const SInt64 duration = movie->Duration();
  const SInt64 value = InMovieScale(*movie, *r);
  if (begin) {
    const SInt64 start = std::clamp<SInt64>(value, 0, duration);
    movie->fSelectionTime = TimeValue(start);
    // The length is kept where it fits and cut where it would run past the movie: with a duration
    // of 600, a selection of 300 whose start moves to 500 is left with 100. The duration's own
    // limit depends on the start, so callers set the start first.
    movie->fSelectionDuration = TimeValue(std::clamp<SInt64>(movie->fSelectionDuration, 0, duration - start));
  } else {
    movie->fSelectionDuration = TimeValue(std::clamp<SInt64>(value, 0, duration - movie->fSelectionTime));
  }
  return noErr;
}

ComponentResult TogglePlay(const CControllerRef& c, CQTMovie* movie) {
  if (!movie) return invalidMovie;
  // A preferred rate of 0 would leave the movie standing still, so normal speed takes its place.
  // The rate travels in the pointer argument itself, and Default reads it back as a number.
  const Fixed rate = movie->fRate != 0 ? 0 : (movie->fPreferredRate != 0 ? movie->fPreferredRate : fixed1);
  return DoAction(c, mcActionPlay, reinterpret_cast<void*>(long(rate)));
}

// The slider's time under a horizontal position (its left edge the start, its right edge the end).
SInt64 SliderTime(const Rect& slider, const CQTMovie& movie, short h) {
  const long width = long(slider.right) - slider.left;
  const SInt64 duration = movie.Duration();
  if (width <= 1) return 0;
  const SInt64 x = std::clamp<SInt64>(long(h) - slider.left, 0, width - 1);
  // Half the divisor is added to round to the nearest unit. A slider from 10 to 111 over a
  // duration of 600 has 100 intervals, so position 60 gives (50 * 600 + 50) / 100 = 300.
  return std::clamp<SInt64>((x * duration + (width - 1) / 2) / (width - 1), 0, duration);
}

// The slider follows the mouse while the button is held: each new position goes to its time (with
// shift on an editable controller: the selection from the time of the press to it). The mouse
// is read in the current port's coordinates, the controller's port while it handles the click.
// The loop ends when the button comes up; a button that never does ends it after that many
// readings, since nothing else moves the mouse here.
constexpr long kMaxTrackingReadings = 1L << 16;

ComponentResult TrackSlider(const CControllerRef& c, CQTMovie* movie, const EventRecord& event) {
  if (!movie) return invalidMovie;
  const Rect slider = PartRect(*c, kTLMCPartSlider);
  const bool selecting = (event.modifiers & shiftKey) && c->fEditing;
  const SInt64 anchor = movie->fCurrentTime;
  auto moveTo = [&](SInt64 t) -> ComponentResult {
    if (selecting) {
      // Both records are filled in before the first action, since its filter may change the movie.
      // Dragging left from 400 to 250 selects from 250 for 150, so the start is the smaller of the
      // two times.
      TimeRecord begin = MovieRecord(*movie, std::min(anchor, t));
      TimeRecord length = MovieRecord(*movie, anchor > t ? anchor - t : t - anchor);
      ComponentResult err = DoAction(c, mcActionSetSelectionBegin, &begin);
      if (err != noErr || c->fDisposed) return err;
      return DoAction(c, mcActionSetSelectionDuration, &length);
    }
    TimeRecord to = MovieRecord(*movie, t);
    return DoAction(c, mcActionGoToTime, &to);
  };
  SInt64 last = SliderTime(slider, *movie, event.where.h);
  ComponentResult err = moveTo(last);
  for (long n = 0; err == noErr && !c->fDisposed && n < kMaxTrackingReadings && StillDown(); ++n) {
    // The movie is looked up again on each pass because the filter ran during the last action;
    // moveTo holds this variable by reference and so uses the new one.
    movie = MovieOf(*c);
    if (!movie) return invalidMovie;
    Point mouse;
    GetMouse(&mouse);
    const SInt64 t = SliderTime(slider, *movie, mouse.h);
    if (t != last) err = moveTo(last = t);
  }
  return err;
}

ComponentResult MouseDownDefault(const CControllerRef& c, const EventRecord* event) {
  if (!event) return paramErr;
  CQTMovie* movie = MovieOf(*c);
  // The caller's event is const but an action's parameter is not, so a filter is given this copy.
  EventRecord e = *event;
  switch (PartAt(*c, event->where)) {
    case kTLMCPartMovie:
      return DoAction(c, mcActionMovieClick, &e);
    case kTLMCPartBadge:
      return DoAction(c, mcActionBadgeClick, nullptr);
    case kTLMCPartPlay:
      return TogglePlay(c, movie);
    case kTLMCPartStepBack:
      return DoAction(c, mcActionStep, reinterpret_cast<void*>(long(-1)));
    case kTLMCPartStepForward:
      return DoAction(c, mcActionStep, reinterpret_cast<void*>(long(1)));
    case kTLMCPartSpeaker: {
      if (!movie) return invalidMovie;
      // The sign carries the mute and the magnitude keeps the level: 255 becomes -255, and the
      // next click restores 255.
      const short muted = short(-movie->fVolume);
      return DoAction(c, mcActionSetVolume, reinterpret_cast<void*>(long(muted)));
    }
    case kTLMCPartCustom:
      return DoAction(c, mcActionCustomButtonClick, &e);
    case kTLMCPartSlider:
      return TrackSlider(c, movie, *event);
    default:
      return noErr;
  }
}

}  // namespace

// Returns 1 for a key it used and 0 for one it leaves to the caller; the results of the actions
// themselves are dropped. A null event is the one case that gives an error code.
ComponentResult KeyDefault(const CControllerRef& c, const EventRecord* event) {
  if (!event) return paramErr;
  if (!c->fKeys) return 0;
  CQTMovie* movie = MovieOf(*c);
  if (!movie) return 0;
  switch (event->message & 0xFF) {
    case kSpaceChar:
      TogglePlay(c, movie);
      return 1;
    case kLeftArrow:
      DoAction(c, mcActionStep, reinterpret_cast<void*>(long(-1)));
      return 1;
    case kRightArrow:
      DoAction(c, mcActionStep, reinterpret_cast<void*>(long(1)));
      return 1;
    case kUpArrow:
    case kDownArrow: {
      // Changes start from the magnitude, so a volume key also ends a mute: from -128, the up
      // arrow gives 160.
      const long now = movie->fVolume < 0 ? -long(movie->fVolume) : movie->fVolume;
      const long change = (event->message & 0xFF) == kUpArrow ? kVolumeStep : -kVolumeStep;
      const short volume = short(std::clamp<long>(now + change, kNoVolume, kFullVolume));
      DoAction(c, mcActionSetVolume, reinterpret_cast<void*>(long(volume)));
      return 1;
    }
    default:
      return 0;
  }
}

namespace {

// T must be the type the caller's pointer really points to, as nothing here can check it.
template <typename T>
ComponentResult Out(void* params, T value) {
  if (!params) return paramErr;
  *static_cast<T*>(params) = value;
  return noErr;
}

// A Boolean passed in the pointer argument fills the low byte alone, so the higher bits are
// ignored.
bool Flag(void* params) { return (reinterpret_cast<uintptr_t>(params) & 0xFF) != 0; }

ComponentResult Default(const CControllerRef& c, short action, void* params) {
  CQTMovie* movie = MovieOf(*c);
  // Depending on the action, params is either an address or the value itself; this is the second
  // reading, used for rates, steps, volumes and flags.
  const long value = long(reinterpret_cast<intptr_t>(params));
  switch (action) {
    case mcActionIdle:
      if (c->fVR) vr::ControllerIdle(c->fRef);
      // This also stops a movie whose play range is empty: Advance leaves it at the start with its
      // rate still set, and there the start is the end too.
      if (movie && movie->fRate != 0 && !c->fLooping) {
        SInt64 s = 0;
        SInt64 e = 0;
        PlayRange(*c, *movie, &s, &e);
        if ((movie->fRate > 0 && movie->fCurrentTime >= e) || (movie->fRate < 0 && movie->fCurrentTime <= s)) {
          movie->fRate = 0;
          c->fRemainder = 0;
        }
      }
      return noErr;
    case mcActionDraw:
      c->fDraws++;
      DrawController(*c);
      return noErr;
    case mcActionActivate:
    case mcActionDeactivate:
      c->fActive = action == mcActionActivate;
      return noErr;
    case mcActionMouseDown:
      return MouseDownDefault(c, static_cast<const EventRecord*>(params));
    case mcActionKey:
      return KeyDefault(c, static_cast<const EventRecord*>(params));
    case mcActionPlay:
    case mcActionPrerollAndPlay:
      return Play(c, movie, Fixed(value));
    case mcActionGoToTime: {
      if (!movie) return invalidMovie;
      if (!params) return paramErr;
      const SInt64 t = InMovieScale(*movie, *static_cast<const TimeRecord*>(params));
      movie->fCurrentTime = TimeValue(std::clamp<SInt64>(t, 0, movie->Duration()));
      c->fRemainder = 0;
      return noErr;
    }
    case mcActionSetVolume:
      if (!movie) return invalidMovie;
      movie->fVolume = short(value);
      return noErr;
    case mcActionGetVolume:
      if (!movie) return invalidMovie;
      return Out<short>(params, movie->fVolume);
    case mcActionStep:
      return Step(c, movie, short(value));
    case mcActionSetLooping:
    case mcActionSetLoopIsPalindrome: {
      bool& state = action == mcActionSetLooping ? c->fLooping : c->fPalindrome;
      state = Flag(params);
      const long hint = action == mcActionSetLooping ? hintsLoop : hintsPalindrome;
      // The movie's play hints are kept in step with the controller's setting; with no movie, the
      // controller's own state still changes.
      if (movie) movie->fPlayHints = state ? (movie->fPlayHints | hint) : (movie->fPlayHints & ~hint);
      return noErr;
    }
    case mcActionGetLooping:
      return Out<Boolean>(params, c->fLooping);
    case mcActionGetLoopIsPalindrome:
      return Out<Boolean>(params, c->fPalindrome);
    case mcActionSetSelectionBegin:
    case mcActionSetSelectionDuration:
      return SetSelection(movie, static_cast<const TimeRecord*>(params), action == mcActionSetSelectionBegin);
    case mcActionGetSelectionBegin:
    case mcActionGetSelectionDuration:
      if (!movie) return invalidMovie;
      return Out<TimeRecord>(params, MovieRecord(*movie, action == mcActionGetSelectionBegin
                                                             ? movie->fSelectionTime
                                                             : movie->fSelectionDuration));
    case mcActionSetKeysEnabled:
      c->fKeys = Flag(params);
      return noErr;
    case mcActionGetKeysEnabled:
      return Out<Boolean>(params, c->fKeys);
    case mcActionSetPlaySelection:
      c->fPlaySelection = Flag(params);
      return noErr;
    case mcActionGetPlaySelection:
      return Out<Boolean>(params, c->fPlaySelection);
    case mcActionSetUseBadge:
      c->fBadge = Flag(params);
      return noErr;
    case mcActionGetUseBadge:
      return Out<Boolean>(params, c->fBadge);
    case mcActionSetDragEnabled:
      c->fDrag = Flag(params);
      return noErr;
    case mcActionGetDragEnabled:
      return Out<Boolean>(params, c->fDrag);
    case mcActionSetPlayEveryFrame:
      c->fEveryFrame = Flag(params);
      return noErr;
    case mcActionGetPlayEveryFrame:
      return Out<Boolean>(params, c->fEveryFrame);
    case mcActionSetFlags:
      // One bit of the value chooses which of two flag words is replaced, and that bit is not
      // stored.
      if (value & mcFlagQTVRExplicitFlagSet)
        c->fExplicit = value & ~mcFlagQTVRExplicitFlagSet;
      else
        c->fFlags = value;
      return noErr;
    // The caller's long is read before it is written: its explicit bit selects the word to return,
    // so it must be set up beforehand.
    case mcActionGetFlags: {
      if (!params) return paramErr;
      long* flags = static_cast<long*>(params);
      *flags = (*flags & mcFlagQTVRExplicitFlagSet) ? (c->fExplicit | mcFlagQTVRExplicitFlagSet) : c->fFlags;
      return noErr;
    }
    case mcActionGetPlayRate:
      if (!movie) return invalidMovie;
      return Out<Fixed>(params, movie->fRate);
    case mcActionShowBalloon:
      return Out<Boolean>(params, false);
    case mcActionBadgeClick:
      return SetVisible(c, true);
    case mcActionMovieClick:
      // A click that the VR side takes ends here; any other click on the movie starts or stops it.
      if (c->fVR && params && vr::ControllerClick(c->fRef, static_cast<const EventRecord*>(params)->where))
        return noErr;
      return TogglePlay(c, movie);
    case mcActionSetGrowBoxBounds:
    case mcActionControllerSizeChanged:
    case mcActionSuspend:
    case mcActionResume:
    case mcActionMovieEdited:
    case mcActionLinkToURL:  // no browser to hand the URL to
    case mcActionCustomButtonClick:
      return noErr;
    default:
      return badComponentSelector;
  }
}

}  // namespace

// The one entry for actions, including those sent from inside other actions. The disposed check is
// repeated after the filter because the filter is application code and may have disposed of the
// controller, whose state Default would otherwise go on to use.
ComponentResult DoAction(const CControllerRef& c, short action, void* params) {
  if (c->fDisposed) return badComponentInstance;
  if (Filtered(c, action, params)) return noErr;
  if (c->fDisposed) return noErr;  // the filter disposed of the controller
  return Default(c, action, params);
}

}  // namespace mc
}  // namespace tlqt
