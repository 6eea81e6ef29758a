// The movie controller's layout: the movie box, the bar under it or apart from it, and where
// each of its parts lies.
#include <algorithm>

#include "ControllerState.h"
#include "QuickTimeTesting.h"

namespace tlqt {
namespace mc {

namespace {

// Works out where the movie, the bar and the bar's parts lie, from the movie's box and the
// controller's flags. The bar's rectangle, fBar, is the one piece of layout that is stored;
// SyncBar renews it from the movie box while the bar is attached, and PartRect divides it afresh
// on each call. PartAt tests a point against those same rectangles, so clicks follow changes in
// flags, sound or position. PlaceMovie goes the other way, fitting the movie and the bar into a
// given rectangle.
constexpr short kSpeakerWidth = 22;
constexpr short kPlayWidth = 22;
constexpr short kCustomWidth = 16;
constexpr short kStepWidth = 14;
constexpr short kBadgeSize = 16;

}  // namespace

// Rectangles with crossed edges count as empty too.
bool IsEmpty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

Rect MakeRect(short top, short left, short bottom, short right) {
  Rect r;
  r.top = top;
  r.left = left;
  r.bottom = bottom;
  r.right = right;
  return r;
}

// Pins a sum worked out in long to the range of a short, so 40000 becomes 32767 where a plain cast
// would wrap to a negative coordinate.
short Clip16(long v) { return short(std::clamp<long>(v, -32768, 32767)); }

// With no movie the result is all zero, which callers detect with IsEmpty.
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
  // A hidden bar has no size but keeps its top left corner, so its place is still known.
  if (!c.fVisible) return MakeRect(c.fBar.top, c.fBar.left, c.fBar.top, c.fBar.left);
  return c.fBar;
}

Rect Bounds(CController& c) {
  const Rect bar = BarRect(c);
  if (!c.fAttached) return bar;
  Rect box = MovieBox(c);
  if (!c.fVisible) return box;
  // An empty box must stay out of the union, or its zero corner could stretch the bounds.
  if (IsEmpty(box)) return bar;
  Rect both;
  UnionRect(&box, &bar, &both);
  return both;
}

// Volume plays no part here, so a muted movie still counts as having sound.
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
      // The badge stands in for a hidden bar, so the two are not shown together.
      if (!c.fBadge || c.fVisible || IsEmpty(box)) return none;
      Rect badge = MakeRect(Clip16(long(box.bottom) - kBadgeSize), box.left, box.bottom,
                            Clip16(long(box.left) + kBadgeSize));
      // In a movie smaller than the badge, the badge is cut to the box.
      Rect inside;
      SectRect(&badge, &box, &inside);
      return inside;
    }
    default:
      break;
  }
  if (!c.fVisible) return none;
  const Rect bar = BarRect(c);
  // The suppress flag hides the speaker outright. When it is clear, a movie without sound still
  // gets the button if the same bit is set in fExplicit.
  const bool speaker = !(c.fFlags & mcFlagSuppressSpeakerButton) &&
                       (HasSound(c) || (c.fExplicit & mcFlagSuppressSpeakerButton));
  const bool linear = !c.fVR;
  const bool steps = linear && !(c.fFlags & mcFlagSuppressStepButtons);
  const bool custom = (c.fFlags & mcFlagsUseCustomButton) != 0;
  // From the left: speaker, play; from the right: step forward, step back, custom; the slider
  // takes what lies between.
  long left = bar.left;
  long right = bar.right;
  // Each call takes its width from what remains and moves the shared edge inward. The edges can't
  // cross, so in a narrow bar later parts shrink, down to nothing, without overlapping earlier
  // ones.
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
  // The order of these calls is the layout. With every part shown in a bar from 0 to 200, the
  // speaker gets 0 to 22, play 22 to 44, step forward 186 to 200, step back 172 to 186, custom 156
  // to 172, and the slider the 44 to 156 left over.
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
  // The badge lies inside the movie box, so it has to be tested first or the movie would take its
  // clicks.
  static const short kOrder[] = {kTLMCPartBadge,  kTLMCPartMovie,    kTLMCPartSpeaker,    kTLMCPartPlay,
                                 kTLMCPartCustom, kTLMCPartStepBack, kTLMCPartStepForward, kTLMCPartSlider};
  for (short part : kOrder) {
    const Rect r = PartRect(c, part);
    if (!IsEmpty(r) && PtInRect(where, &r)) return part;
  }
  return kTLMCPartNone;
}

void PlaceMovie(CController& c, const Rect& rect, long flags, bool reserveBar) {
  const Rect natural = NaturalSize(c);
  const long w = long(natural.right) - natural.left;
  const long h = long(natural.bottom) - natural.top;
  Rect available = rect;
  // The bottom edge is not allowed above the top when the rectangle is shorter than the bar.
  if (reserveBar) available.bottom = Clip16(std::max<long>(long(rect.bottom) - kBarHeight, rect.top));
  if (MovieOf(c) && w > 0 && h > 0) {
    Rect box;
    if (flags & mcScaleMovieToFit) {
      box = available;
    } else {
      long left = available.left;
      long top = available.top;
      if (!(flags & mcTopLeftMovie)) {
        // Centres the movie at its natural size: 160 wide in 320 available moves it 80 to the
        // right. A larger movie gets a negative offset and sticks out equally on both sides.
        left += (long(available.right) - available.left - w) / 2;
        top += (long(available.bottom) - available.top - h) / 2;
      }
      box = MakeRect(Clip16(top), Clip16(left), Clip16(top + h), Clip16(left + w));
    }
    SetMovieBox(c.fMovie, &box);
    c.fBar = MakeRect(box.bottom, box.left, Clip16(long(box.bottom) + kBarHeight), box.right);
  } else {
    // With nothing visual to place, the bar gets the rectangle's full width and is centred in its
    // height, or put at the top with mcTopLeftMovie.
    long top = rect.top;
    if (!(flags & mcTopLeftMovie)) top += (long(rect.bottom) - rect.top - kBarHeight) / 2;
    c.fBar = MakeRect(Clip16(top), rect.left, Clip16(top + kBarHeight), rect.right);
  }
}

}  // namespace mc
}  // namespace tlqt
