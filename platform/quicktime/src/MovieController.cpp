// The movie controller: its state, its geometry, the actions and their defaults, the clock that
// plays its movies, and what a person's clicks and keys become.
#include "MovieController.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Events.h"
#include "MovieModel.h"

using namespace tlqt;

namespace {

constexpr short kBarHeight = 16;
constexpr short kSpeakerWidth = 22;
constexpr short kPlayWidth = 22;
constexpr short kCustomWidth = 16;
constexpr short kStepWidth = 14;
constexpr short kBadgeSize = 16;
constexpr short kVolumeStep = 0x20;
constexpr SInt64 kTicksPerSecond = 60;
constexpr SInt64 kUnitDivisor = kTicksPerSecond * 65536;  // ticks x Fixed rate x scale / this = time
constexpr long kMaxTicksPerStep = 1L << 20;               // keeps the products inside 64 bits
constexpr long kMaxFrames = 1L << 22;

// Characters of the keys a person uses on a controller.
enum { kSpaceChar = 0x20, kLeftArrow = 0x1C, kRightArrow = 0x1D, kUpArrow = 0x1E, kDownArrow = 0x1F };

class CController {
 public:
  ~CController() {
    if (fClip) DisposeRgn(fClip);
    if (fMovieClip) DisposeRgn(fMovieClip);
  }

  MovieController fRef = nullptr;
  Movie fMovie = nullptr;
  bool fVR = false;
  bool fAttached = true;
  bool fVisible = true;
  bool fBadge = false;
  bool fFrame = false;
  bool fKeys = false;
  bool fDrag = false;
  bool fLooping = false;
  bool fPalindrome = false;
  bool fPlaySelection = false;
  bool fEveryFrame = false;
  bool fEditing = false;
  bool fActive = true;
  bool fDisposed = false;
  long fFlags = 0;     // control flags
  long fExplicit = 0;  // flags the application set explicitly (without the marker bit)
  Rect fBar = {0, 0, 0, 0};  // the bar's place (attached: kept under the movie box)
  MCActionFilterWithRefConUPP fFilter = nullptr;
  long fRefCon = 0;
  CGrafPtr fPort = nullptr;
  RgnHandle fClip = nullptr;
  RgnHandle fMovieClip = nullptr;
  long fDraws = 0;
  SInt64 fRemainder = 0;  // of the clock, in 1/kUnitDivisor of the movie's time unit
};
typedef std::shared_ptr<CController> CControllerRef;

// The live controllers, in the order they were made. A running call keeps its controller alive
// through its own reference, so a filter may dispose of the controller that called it.
std::vector<CControllerRef>& Controllers() {
  static std::vector<CControllerRef> controllers;
  return controllers;
}

void Forget(const CControllerRef& c) {
  auto& all = Controllers();
  all.erase(std::remove(all.begin(), all.end(), c), all.end());
  c->fDisposed = true;
}

// The controller of a reference, or null when it is not a live controller (a controller whose
// component instance was closed behind its back is forgotten here).
CControllerRef Find(MovieController mc) {
  if (mc == nullptr) return nullptr;
  for (const CControllerRef& c : Controllers()) {
    if (c->fRef != mc) continue;
    ComponentDescription cd{};
    if (GetComponentInfo(reinterpret_cast<Component>(mc), &cd, nullptr, nullptr, nullptr) != noErr) {
      CControllerRef gone = c;
      Forget(gone);
      return nullptr;
    }
    return c;
  }
  return nullptr;
}

CQTMovie* MovieOf(const CController& c) { return c.fMovie ? AsMovie(c.fMovie) : nullptr; }

bool IsEmpty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

Rect MakeRect(short top, short left, short bottom, short right) {
  Rect r;
  r.top = top;
  r.left = left;
  r.bottom = bottom;
  r.right = right;
  return r;
}

short Clip16(long v) { return short(std::clamp<long>(v, -32768, 32767)); }

Rect MovieBox(const CController& c) {
  Rect box = {0, 0, 0, 0};
  if (MovieOf(c)) GetMovieBox(c.fMovie, &box);
  return box;
}

Rect NaturalSize(const CController& c) {
  Rect natural = {0, 0, 0, 0};
  if (MovieOf(c)) GetMovieNaturalBoundsRect(c.fMovie, &natural);
  return natural;
}

// An attached bar follows the movie box (a movie without a visual size keeps its bar's place).
void SyncBar(CController& c) {
  if (!c.fAttached) return;
  const Rect box = MovieBox(c);
  if (IsEmpty(box)) return;
  c.fBar = MakeRect(box.bottom, box.left, Clip16(long(box.bottom) + kBarHeight), box.right);
}

Rect BarRect(CController& c) {
  SyncBar(c);
  if (!c.fVisible) return MakeRect(c.fBar.top, c.fBar.left, c.fBar.top, c.fBar.left);
  return c.fBar;
}

Rect Bounds(CController& c) {
  const Rect bar = BarRect(c);
  if (!c.fAttached) return bar;
  Rect box = MovieBox(c);
  if (!c.fVisible) return box;
  if (IsEmpty(box)) return bar;
  Rect both;
  UnionRect(&box, &bar, &both);
  return both;
}

bool HasSound(const CController& c) {
  CQTMovie* movie = MovieOf(c);
  if (!movie) return false;
  for (const auto& track : movie->fTracks)
    if (track->fEnabled && track->fMedia && track->fMedia->HasCharacteristic(AudioMediaCharacteristic)) return true;
  return false;
}

// Where each part is now (empty when the controller does not show it).
Rect PartRect(CController& c, short part) {
  const Rect none = {0, 0, 0, 0};
  const Rect box = MovieBox(c);
  switch (part) {
    case kTLMCPartMovie:
      return box;
    case kTLMCPartBadge: {
      if (!c.fBadge || c.fVisible || IsEmpty(box)) return none;
      Rect badge = MakeRect(Clip16(long(box.bottom) - kBadgeSize), box.left, box.bottom,
                            Clip16(long(box.left) + kBadgeSize));
      Rect inside;
      SectRect(&badge, &box, &inside);
      return inside;
    }
    default:
      break;
  }
  if (!c.fVisible) return none;
  const Rect bar = BarRect(c);
  const bool speaker = !(c.fFlags & mcFlagSuppressSpeakerButton) &&
                       (HasSound(c) || (c.fExplicit & mcFlagSuppressSpeakerButton));
  const bool linear = !c.fVR;
  const bool steps = linear && !(c.fFlags & mcFlagSuppressStepButtons);
  const bool custom = (c.fFlags & mcFlagsUseCustomButton) != 0;
  // From the left: speaker, play; from the right: step forward, step back, custom; the slider
  // takes what lies between.
  long left = bar.left;
  long right = bar.right;
  auto take_left = [&](bool shown, short width) {
    if (!shown) return none;
    const long from = left;
    left = std::min<long>(left + width, right);
    return MakeRect(bar.top, Clip16(from), bar.bottom, Clip16(left));
  };
  auto take_right = [&](bool shown, short width) {
    if (!shown) return none;
    const long to = right;
    right = std::max<long>(right - width, left);
    return MakeRect(bar.top, Clip16(right), bar.bottom, Clip16(to));
  };
  const Rect speakerRect = take_left(speaker, kSpeakerWidth);
  const Rect playRect = take_left(linear, kPlayWidth);
  const Rect forwardRect = take_right(steps, kStepWidth);
  const Rect backRect = take_right(steps, kStepWidth);
  const Rect customRect = take_right(custom, kCustomWidth);
  const Rect sliderRect = linear ? MakeRect(bar.top, Clip16(left), bar.bottom, Clip16(right)) : none;
  switch (part) {
    case kTLMCPartSpeaker:
      return speakerRect;
    case kTLMCPartPlay:
      return playRect;
    case kTLMCPartSlider:
      return sliderRect;
    case kTLMCPartCustom:
      return customRect;
    case kTLMCPartStepBack:
      return backRect;
    case kTLMCPartStepForward:
      return forwardRect;
    default:
      return none;
  }
}

short PartAt(CController& c, Point where) {
  static const short kOrder[] = {kTLMCPartBadge,  kTLMCPartMovie,    kTLMCPartSpeaker,    kTLMCPartPlay,
                                 kTLMCPartCustom, kTLMCPartStepBack, kTLMCPartStepForward, kTLMCPartSlider};
  for (short part : kOrder) {
    const Rect r = PartRect(c, part);
    if (!IsEmpty(r) && PtInRect(where, &r)) return part;
  }
  return kTLMCPartNone;
}

// ---- time ----
SInt64 RecordValue(const TimeRecord& r) { return SInt64((UInt64(UInt32(r.value.hi)) << 32) | r.value.lo); }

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
  const TimeScale scale = r.scale > 0 ? r.scale : movie.fTimeScale;
  return ConvertTime(RecordValue(r), scale, movie.fTimeScale);
}

// What the movie plays: the selection with play-selection on, else the active segment, else the
// whole movie.
void PlayRange(const CController& c, const CQTMovie& movie, SInt64* start, SInt64* end) {
  const SInt64 duration = movie.Duration();
  SInt64 s = 0;
  SInt64 e = duration;
  if (c.fPlaySelection && movie.fSelectionDuration > 0) {
    s = movie.fSelectionTime;
    e = s + movie.fSelectionDuration;
  } else if (movie.fActiveStart >= 0) {
    s = movie.fActiveStart;
    e = s + movie.fActiveDuration;
  }
  s = std::clamp<SInt64>(s, 0, duration);
  e = std::clamp<SInt64>(e, s, duration);
  *start = s;
  *end = e;
}

SInt64 FloorMod(SInt64 a, SInt64 m) {
  const SInt64 r = a % m;
  return r < 0 ? r + m : r;
}

// Moves a playing movie on by ticks: within its range, looping or back and forth, or pinned at
// the end it runs into (the controller's idle stops it there).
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
    const SInt64 product = SInt64(rate) * movie.fTimeScale;  // below 2^62
    const SInt64 whole = product / kUnitDivisor;
    const SInt64 part = product % kUnitDivisor;
    SInt64 units = c.fRemainder + part * step;
    SInt64 delta = whole * step + units / kUnitDivisor;
    c.fRemainder = units % kUnitDivisor;
    SInt64 u = t + delta;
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
      t = (u >= e || u < s) ? s + FloorMod(u - s, length) : u;
      continue;
    }
    // Back and forth: the unfolded position on a triangle of period twice the range.
    const SInt64 m = FloorMod(u - s, 2 * length);
    t = m <= length ? s + m : s + 2 * length - m;
    bool forward;
    if (rate > 0)
      forward = m < length;
    else
      forward = m == 0 || m > length;
    const Fixed speed = Fixed(std::min<SInt64>(rate < 0 ? -SInt64(rate) : SInt64(rate), 0x7FFFFFFF));
    rate = forward ? speed : -speed;
  }
  movie.fCurrentTime = TimeValue(t);
  movie.fRate = rate;
}

// The times a step lands on: the movie's start and the frames of its first enabled visual track,
// in movie time (empty when there is no such track).
std::vector<SInt64> FrameTimes(const CQTMovie& movie) {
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
    if (edit.fMediaTime < 0) {
      times.push_back(editStart);
    } else {
      const SInt64 mediaEnd = edit.fMediaTime + ConvertTime(edit.fDuration, movie.fTimeScale, media.fTimeScale);
      for (const CSampleRun& run : media.fRuns) {
        if (run.fDuration <= 0) continue;
        for (long k = 0; k < run.fCount && times.size() <= size_t(kMaxFrames); k++) {
          const SInt64 st = SInt64(run.fTime) + SInt64(k) * run.fDuration;
          if (st + run.fDuration <= edit.fMediaTime || st >= mediaEnd) continue;
          const SInt64 from = std::max<SInt64>(st, edit.fMediaTime);
          times.push_back(editStart + ConvertTime(from - edit.fMediaTime, media.fTimeScale, movie.fTimeScale));
        }
      }
    }
    editStart += edit.fDuration;
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  const SInt64 duration = movie.Duration();
  while (times.size() > 1 && times.back() >= duration && duration > 0) times.pop_back();
  return times;
}

// ---- actions ----
ComponentResult DoAction(const CControllerRef& c, short action, void* params);

bool Filtered(const CControllerRef& c, short action, void* params) {
  if (!c->fFilter) return false;
  return c->fFilter(c->fRef, action, params, c->fRefCon) != 0;
}

ComponentResult SetVisible(const CControllerRef& c, bool visible) {
  if (c->fVisible == visible) return noErr;
  SyncBar(*c);
  c->fVisible = visible;
  return DoAction(c, mcActionControllerSizeChanged, nullptr);
}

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
    movie->fSelectionDuration = TimeValue(std::clamp<SInt64>(movie->fSelectionDuration, 0, duration - start));
  } else {
    movie->fSelectionDuration = TimeValue(std::clamp<SInt64>(value, 0, duration - movie->fSelectionTime));
  }
  return noErr;
}

ComponentResult TogglePlay(const CControllerRef& c, CQTMovie* movie) {
  if (!movie) return invalidMovie;
  const Fixed rate = movie->fRate != 0 ? 0 : (movie->fPreferredRate != 0 ? movie->fPreferredRate : fixed1);
  return DoAction(c, mcActionPlay, reinterpret_cast<void*>(long(rate)));
}

// The slider's time under a horizontal position (its left edge the start, its right edge the end).
SInt64 SliderTime(const Rect& slider, const CQTMovie& movie, short h) {
  const long width = long(slider.right) - slider.left;
  const SInt64 duration = movie.Duration();
  if (width <= 1) return 0;
  const SInt64 x = std::clamp<SInt64>(long(h) - slider.left, 0, width - 1);
  return std::clamp<SInt64>((x * duration + (width - 1) / 2) / (width - 1), 0, duration);
}

ComponentResult MouseDownDefault(const CControllerRef& c, const EventRecord* event) {
  if (!event) return paramErr;
  CQTMovie* movie = MovieOf(*c);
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
      const short muted = short(-movie->fVolume);
      return DoAction(c, mcActionSetVolume, reinterpret_cast<void*>(long(muted)));
    }
    case kTLMCPartCustom:
      return DoAction(c, mcActionCustomButtonClick, &e);
    case kTLMCPartSlider: {
      if (!movie) return invalidMovie;
      const SInt64 t = SliderTime(PartRect(*c, kTLMCPartSlider), *movie, event->where.h);
      if ((event->modifiers & shiftKey) && c->fEditing) {
        const SInt64 now = movie->fCurrentTime;
        TimeRecord begin = MovieRecord(*movie, std::min(now, t));
        TimeRecord length = MovieRecord(*movie, now > t ? now - t : t - now);
        ComponentResult err = DoAction(c, mcActionSetSelectionBegin, &begin);
        if (err != noErr || c->fDisposed) return err;
        return DoAction(c, mcActionSetSelectionDuration, &length);
      }
      TimeRecord to = MovieRecord(*movie, t);
      return DoAction(c, mcActionGoToTime, &to);
    }
    default:
      return noErr;
  }
}

// 1 when the key was used.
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

template <typename T>
ComponentResult Out(void* params, T value) {
  if (!params) return paramErr;
  *static_cast<T*>(params) = value;
  return noErr;
}

bool Flag(void* params) { return (reinterpret_cast<uintptr_t>(params) & 0xFF) != 0; }

ComponentResult Default(const CControllerRef& c, short action, void* params) {
  CQTMovie* movie = MovieOf(*c);
  const long value = long(reinterpret_cast<intptr_t>(params));
  switch (action) {
    case mcActionIdle:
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
      if (value & mcFlagQTVRExplicitFlagSet)
        c->fExplicit = value & ~mcFlagQTVRExplicitFlagSet;
      else
        c->fFlags = value;
      return noErr;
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

ComponentResult DoAction(const CControllerRef& c, short action, void* params) {
  if (c->fDisposed) return badComponentInstance;
  if (Filtered(c, action, params)) return noErr;
  if (c->fDisposed) return noErr;  // the filter disposed of the controller
  return Default(c, action, params);
}

// ---- placing the movie ----
void PlaceMovie(CController& c, const Rect& rect, long flags, bool reserveBar) {
  const Rect natural = NaturalSize(c);
  const long w = long(natural.right) - natural.left;
  const long h = long(natural.bottom) - natural.top;
  Rect available = rect;
  if (reserveBar) available.bottom = Clip16(std::max<long>(long(rect.bottom) - kBarHeight, rect.top));
  if (MovieOf(c) && w > 0 && h > 0) {
    Rect box;
    if (flags & mcScaleMovieToFit) {
      box = available;
    } else {
      long left = available.left;
      long top = available.top;
      if (!(flags & mcTopLeftMovie)) {
        left += (long(available.right) - available.left - w) / 2;
        top += (long(available.bottom) - available.top - h) / 2;
      }
      box = MakeRect(Clip16(top), Clip16(left), Clip16(top + h), Clip16(left + w));
    }
    SetMovieBox(c.fMovie, &box);
    c.fBar = MakeRect(box.bottom, box.left, Clip16(long(box.bottom) + kBarHeight), box.right);
  } else {
    long top = rect.top;
    if (!(flags & mcTopLeftMovie)) top += (long(rect.bottom) - rect.top - kBarHeight) / 2;
    c.fBar = MakeRect(Clip16(top), rect.left, Clip16(top + kBarHeight), rect.right);
  }
}

// The controller component for a movie: the one its 'ctyp' user data names, else the standard one.
Component ControllerComponent(const CQTMovie& movie) {
  OSType type = kTLQTStandardControllerSubType;
  for (const CUserDataItem& item : movie.fUserData.fItems) {
    if (item.fType != 'ctyp' || item.fData.size() < 4) continue;
    type = (OSType(item.fData[0]) << 24) | (OSType(item.fData[1]) << 16) | (OSType(item.fData[2]) << 8) |
           item.fData[3];
    break;
  }
  if (type == 'STpn' || type == 'stna') type = kQTVRControllerSubType;
  ComponentDescription cd = {MovieControllerComponentType, type, 0, 0, 0};
  Component found = FindNextComponent(nullptr, &cd);
  if (!found) {
    cd.componentSubType = kTLQTStandardControllerSubType;
    found = FindNextComponent(nullptr, &cd);
  }
  return found;
}

RgnHandle RectRegion(const Rect& r) {
  RgnHandle rgn = NewRgn();
  if (rgn) RectRgn(rgn, &r);
  return rgn;
}

RgnHandle CopyOf(RgnHandle from) {
  if (!from) return nullptr;
  RgnHandle rgn = NewRgn();
  if (rgn) CopyRgn(from, rgn);
  return rgn;
}

}  // namespace

// ---- procedures ----
MCActionFilterWithRefConUPP NewMCActionFilterWithRefConUPP(MCActionFilterWithRefConProcPtr userRoutine) {
  return userRoutine;
}

void DisposeMCActionFilterWithRefConUPP(MCActionFilterWithRefConUPP) {}

// ---- making and disposing ----
namespace {

// What the last controller made was given (for tests).
Rect& LastNewControllerRect() {
  static Rect rect = {0, 0, 0, 0};
  return rect;
}

}  // namespace

MovieController NewMovieController(Movie theMovie, const Rect* movieRect, long someFlags) {
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) {
    Result(invalidMovie);
    return nullptr;
  }
  if (!movieRect) {
    Result(paramErr);
    return nullptr;
  }
  Component component = ControllerComponent(*movie);
  if (!component) {
    Result(cantFindHandler);
    return nullptr;
  }
  ComponentInstance ci = nullptr;
  OSErr err = Guarded([&] {
    OSErr openErr = OpenAComponent(component, &ci);
    if (openErr != noErr) return openErr;
    auto c = std::make_shared<CController>();
    c->fRef = ci;
    c->fMovie = theMovie;
    ComponentDescription cd{};
    GetComponentInfo(component, &cd, nullptr, nullptr, nullptr);
    c->fVR = cd.componentSubType == kQTVRControllerSubType;
    c->fVisible = !(someFlags & mcNotVisible);
    c->fBadge = (someFlags & mcWithBadge) != 0;
    c->fFrame = (someFlags & mcWithFrame) != 0;
    c->fPort = movie->fPort;
    if (!c->fPort) {
      GrafPtr port = nullptr;
      GetPort(&port);
      c->fPort = port;
    }
    PlaceMovie(*c, *movieRect, someFlags, c->fVisible);
    Controllers().push_back(c);
    LastNewControllerRect() = *movieRect;
    return OSErr(noErr);
  });
  if (err != noErr) {
    if (ci) CloseComponent(ci);
    Result(err);
    return nullptr;
  }
  Result(noErr);
  return ci;
}

void DisposeMovieController(MovieController mc) {
  CControllerRef c = Find(mc);
  if (!c) return;
  Forget(c);
  CloseComponent(mc);
}

// ---- movie and port ----
ComponentResult MCSetMovie(MovieController mc, Movie theMovie, WindowRef movieWindow, Point where) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (theMovie && !AsMovie(theMovie)) return invalidMovie;
  c->fMovie = theMovie;
  c->fRemainder = 0;
  if (movieWindow) c->fPort = GetWindowPort(movieWindow);
  if (!theMovie) return noErr;
  Rect box = MovieBox(*c);
  if (IsEmpty(box)) box = NaturalSize(*c);
  const long w = long(box.right) - box.left;
  const long h = long(box.bottom) - box.top;
  if (w > 0 && h > 0) {
    Rect placed = MakeRect(where.v, where.h, Clip16(long(where.v) + h), Clip16(long(where.h) + w));
    SetMovieBox(theMovie, &placed);
  } else {
    const long width = long(c->fBar.right) - c->fBar.left;
    c->fBar = MakeRect(where.v, where.h, Clip16(long(where.v) + kBarHeight), Clip16(long(where.h) + width));
  }
  SyncBar(*c);
  return noErr;
}

Movie MCGetIndMovie(MovieController mc, short index) {
  CControllerRef c = Find(mc);
  return c && index == 0 ? c->fMovie : nullptr;
}

Movie MCGetMovie(MovieController mc) { return MCGetIndMovie(mc, 0); }

ComponentResult MCSetControllerPort(MovieController mc, CGrafPtr gp) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  c->fPort = gp;
  return noErr;
}

CGrafPtr MCGetControllerPort(MovieController mc) {
  CControllerRef c = Find(mc);
  return c ? c->fPort : nullptr;
}

ComponentResult MCMovieChanged(MovieController mc, Movie m) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (m != c->fMovie) return paramErr;
  if (!MovieOf(*c)) return invalidMovie;
  SyncBar(*c);
  return noErr;
}

// ---- actions ----
ComponentResult MCSetActionFilterWithRefCon(MovieController mc, MCActionFilterWithRefConUPP blob, long refCon) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  c->fFilter = blob;
  c->fRefCon = refCon;
  return noErr;
}

ComponentResult MCDoAction(MovieController mc, short action, void* params) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  return DoAction(c, action, params);
}

// ---- geometry ----
ComponentResult MCSetControllerAttached(MovieController mc, Boolean attach) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  SyncBar(*c);
  c->fAttached = attach != 0;
  SyncBar(*c);
  return noErr;
}

ComponentResult MCIsControllerAttached(MovieController mc) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  return c->fAttached ? 1 : 0;
}

ComponentResult MCGetControllerBoundsRect(MovieController mc, Rect* bounds) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (!bounds) return paramErr;
  *bounds = Bounds(*c);
  return noErr;
}

ComponentResult MCSetControllerBoundsRect(MovieController mc, const Rect* bounds) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (!bounds) return paramErr;
  const Rect r = *bounds;
  const Rect bar = MakeRect(r.top, r.left, Clip16(long(r.top) + kBarHeight), r.right);
  if (!c->fAttached) {
    c->fBar = bar;
    return noErr;
  }
  const Rect natural = NaturalSize(*c);
  if (MovieOf(*c) && !IsEmpty(natural)) {
    Rect box = r;
    if (c->fVisible) box.bottom = Clip16(std::max<long>(long(r.bottom) - kBarHeight, r.top));
    SetMovieBox(c->fMovie, &box);
    SyncBar(*c);
  } else {
    c->fBar = bar;
  }
  return noErr;
}

RgnHandle MCGetControllerBoundsRgn(MovieController mc) {
  CControllerRef c = Find(mc);
  return c ? RectRegion(Bounds(*c)) : nullptr;
}

RgnHandle MCGetWindowRgn(MovieController mc, WindowRef) {
  CControllerRef c = Find(mc);
  if (!c) return nullptr;
  Rect box = MovieBox(*c);
  const Rect bar = BarRect(*c);
  if (c->fFrame && !(c->fFlags & mcFlagSuppressMovieFrame) && !IsEmpty(box)) InsetRect(&box, -1, -1);
  Rect covered = box;
  if (IsEmpty(box))
    covered = bar;
  else if (!IsEmpty(bar))
    UnionRect(&box, &bar, &covered);
  return RectRegion(covered);
}

ComponentResult MCPositionController(MovieController mc, const Rect* movieRect, const Rect* controllerRect,
                                     long someFlags) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (movieRect) {
    const Rect natural = NaturalSize(*c);
    if (MovieOf(*c) && !IsEmpty(natural)) {
      if (someFlags & (mcTopLeftMovie | mcScaleMovieToFit)) {
        PlaceMovie(*c, *movieRect, someFlags, false);
      } else {
        Rect box = *movieRect;
        SetMovieBox(c->fMovie, &box);
      }
    }
  }
  if (controllerRect && !c->fAttached)
    c->fBar = MakeRect(controllerRect->top, controllerRect->left, Clip16(long(controllerRect->top) + kBarHeight),
                       controllerRect->right);
  SyncBar(*c);
  return noErr;
}

ComponentResult MCSetClip(MovieController mc, RgnHandle theClip, RgnHandle movieClip) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (theClip) {
    if (c->fClip) DisposeRgn(c->fClip);
    c->fClip = CopyOf(theClip);
  }
  if (movieClip) {
    if (c->fMovieClip) DisposeRgn(c->fMovieClip);
    c->fMovieClip = CopyOf(movieClip);
  }
  return noErr;
}

ComponentResult MCGetClip(MovieController mc, RgnHandle* theClip, RgnHandle* movieClip) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (theClip) *theClip = CopyOf(c->fClip);
  if (movieClip) *movieClip = CopyOf(c->fMovieClip);
  return noErr;
}

ComponentResult MCPtInController(MovieController mc, Point thePt, Boolean* inController) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (!inController) return paramErr;
  *inController = PartAt(*c, thePt) != kTLMCPartNone;
  return noErr;
}

// ---- visibility and drawing ----
ComponentResult MCSetVisible(MovieController mc, Boolean visible) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  return SetVisible(c, visible != 0);
}

ComponentResult MCGetVisible(MovieController mc) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  return c->fVisible ? 1 : 0;
}

ComponentResult MCDraw(MovieController mc, WindowRef w) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  return DoAction(c, mcActionDraw, w);
}

ComponentResult MCActivate(MovieController mc, WindowRef, Boolean activate) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  return DoAction(c, activate ? mcActionActivate : mcActionDeactivate, nullptr);
}

// ---- a person's use ----
ComponentResult MCIdle(MovieController mc) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  return DoAction(c, mcActionIdle, nullptr);
}

ComponentResult MCKey(MovieController mc, SInt8 key, long modifiers) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  EventRecord event{};
  event.what = keyDown;
  event.message = UInt8(key);
  event.when = TickCount();
  event.modifiers = UInt16(modifiers);
  if (Filtered(c, mcActionKey, &event)) return 1;  // the filter took the key
  if (c->fDisposed) return 1;
  return KeyDefault(c, &event);
}

ComponentResult MCClick(MovieController mc, WindowRef, Point where, long when, long modifiers) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  EventRecord event{};
  event.what = mouseDown;
  event.when = UInt32(when);
  event.where = where;
  event.modifiers = UInt16(modifiers);
  return DoAction(c, mcActionMouseDown, &event);
}

// ---- time, state and editing ----
TimeValue MCGetCurrentTime(MovieController mc, TimeScale* scale) {
  CControllerRef c = Find(mc);
  CQTMovie* movie = c ? MovieOf(*c) : nullptr;
  if (scale) *scale = movie ? movie->fTimeScale : 0;
  return movie ? movie->fCurrentTime : 0;
}

ComponentResult MCGetControllerInfo(MovieController mc, long* someFlags) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (!someFlags) return paramErr;
  long flags = 0;
  CQTMovie* movie = MovieOf(*c);
  if (HasSound(*c)) flags |= mcInfoHasSound;
  if (movie && movie->fRate != 0) flags |= mcInfoIsPlaying;
  if (c->fLooping) flags |= mcInfoIsLooping;
  if (c->fLooping && c->fPalindrome) flags |= mcInfoIsInPalindrome;
  if (c->fEditing) flags |= mcInfoEditingEnabled;
  // No edit is available: the Movie Toolbox model cannot edit movies yet.
  *someFlags = flags;
  return noErr;
}

ComponentResult MCEnableEditing(MovieController mc, Boolean enabled) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  c->fEditing = enabled != 0;
  return noErr;
}

long MCIsEditingEnabled(MovieController mc) {
  CControllerRef c = Find(mc);
  return c && c->fEditing ? 1 : 0;
}

namespace {

// The answer of an edit: editingNotAllowed while editing is off, featureUnsupported otherwise
// (the model cannot cut, copy, paste, clear or undo yet); recorded for GetMoviesError.
ComponentResult EditResult(MovieController mc) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (!MovieOf(*c)) return Result(invalidMovie);
  return Result(c->fEditing ? OSErr(featureUnsupported) : OSErr(editingNotAllowed));
}

}  // namespace

Movie MCCut(MovieController mc) {
  EditResult(mc);
  return nullptr;
}

Movie MCCopy(MovieController mc) {
  EditResult(mc);
  return nullptr;
}

ComponentResult MCPaste(MovieController mc, Movie) { return EditResult(mc); }

ComponentResult MCClear(MovieController mc) { return EditResult(mc); }

ComponentResult MCUndo(MovieController mc) { return EditResult(mc); }

// ---- test controls ----
void TLQT_AdvanceClock(long ticks) {
  const std::vector<CControllerRef> all = Controllers();
  std::vector<CQTMovie*> moved;
  if (ticks > 0) {
    for (const CControllerRef& c : all) {
      CQTMovie* movie = MovieOf(*c);
      if (!movie || movie->fRate == 0 || c->fDisposed) continue;
      if (std::find(moved.begin(), moved.end(), movie) != moved.end()) continue;  // one clock per movie
      moved.push_back(movie);
      Advance(*c, *movie, ticks);
    }
  }
  for (const CControllerRef& c : all)
    if (!c->fDisposed) MCIdle(c->fRef);
}

OSErr TLQT_GetControllerPartRect(MovieController mc, short part, Rect* r) {
  CControllerRef c = Find(mc);
  if (!c || !r) return paramErr;
  const Rect where = PartRect(*c, part);
  if (IsEmpty(where)) return paramErr;
  *r = where;
  return noErr;
}

short TLQT_ControllerPartAt(MovieController mc, Point where) {
  CControllerRef c = Find(mc);
  return c ? PartAt(*c, where) : short(kTLMCPartNone);
}

ComponentResult TLQT_ClickControllerPart(MovieController mc, short part, long modifiers) {
  Rect r;
  if (TLQT_GetControllerPartRect(mc, part, &r) != noErr) return paramErr;
  Point centre;
  centre.h = short((long(r.left) + r.right) / 2);
  centre.v = short((long(r.top) + r.bottom) / 2);
  CGrafPtr port = MCGetControllerPort(mc);
  return MCClick(mc, port ? GetWindowFromPort(port) : nullptr, centre, long(TickCount()), modifiers);
}

long TLQT_GetControllerDrawCount(MovieController mc) {
  CControllerRef c = Find(mc);
  return c ? c->fDraws : 0;
}

long TLQT_LiveControllerCount(void) { return long(Controllers().size()); }

void TLQT_GetLastNewControllerRect(Rect* r) {
  if (r != nullptr) *r = LastNewControllerRect();
}
