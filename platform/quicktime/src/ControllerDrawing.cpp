// What the movie controller draws into its port: the movie's frame (through the Movie Toolbox's
// drawing into the port as the movie's graphics world) and the bar with its parts. A port with
// no pixels takes nothing.
#include <initializer_list>

#include "ControllerState.h"
#include "QDOffscreen.h"
#include "QuickTimeTesting.h"

namespace tlqt {
namespace mc {

namespace {

const RGBColor kBarColor = {0xC8C8, 0xC8C8, 0xC8C8};
const RGBColor kEdgeColor = {0x4040, 0x4040, 0x4040};
const RGBColor kMarkColor = {0x1010, 0x1010, 0x1010};
const RGBColor kTrackColor = {0x8080, 0x8080, 0x8080};

void Paint(const Rect& r, const RGBColor& color) {
  if (IsEmpty(r)) return;
  RGBForeColor(&color);
  PaintRect(&r);
}

void Frame(const Rect& r, const RGBColor& color) {
  if (IsEmpty(r)) return;
  RGBForeColor(&color);
  FrameRect(&r);
}

// The play button: a right-pointing triangle while stopped, two bars while playing.
void DrawPlay(const Rect& r, bool playing) {
  const short cx = short((r.left + r.right) / 2), cy = short((r.top + r.bottom) / 2);
  if (playing) {
    Paint(MakeRect(short(cy - 4), short(cx - 4), short(cy + 4), short(cx - 1)), kMarkColor);
    Paint(MakeRect(short(cy - 4), short(cx + 1), short(cy + 4), short(cx + 4)), kMarkColor);
    return;
  }
  for (short i = 0; i < 8; ++i) {
    const short half = short(5 - (i + 1) / 2);
    Paint(MakeRect(short(cy - half), short(cx - 3 + i), short(cy + half), short(cx - 2 + i)), kMarkColor);
  }
}

// The slider: a track across, and the thumb at the current time within the duration.
void DrawSlider(const Rect& r, const CQTMovie* movie) {
  const short cy = short((r.top + r.bottom) / 2);
  Paint(MakeRect(short(cy - 1), short(r.left + 4), short(cy + 1), short(r.right - 4)), kTrackColor);
  long position = r.left + 4;
  if (movie && movie->Duration() > 0) {
    const long width = long(r.right) - r.left - 8 - 6;
    position += long(double(width) * double(movie->fCurrentTime) / double(movie->Duration()));
  }
  Paint(MakeRect(short(cy - 5), Clip16(position), short(cy + 5), Clip16(position + 6)), kMarkColor);
}

}  // namespace

void DrawController(CController& c) {
  GrafPtr port = c.fPort;
  if (!port || port->fKind != kTLPortGWorld) return;
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(port, nullptr);
  RGBColor savedFore;
  GetForeColor(&savedFore);
  if (MovieOf(c)) {
    CGrafPtr moviePort = nullptr;
    GDHandle device = nullptr;
    GetMovieGWorld(c.fMovie, &moviePort, &device);
    if (moviePort != port) SetMovieGWorld(c.fMovie, port, nullptr);
    UpdateMovie(c.fMovie);
    MoviesTask(c.fMovie, 0);
    SetGWorld(port, nullptr);
  }
  const Rect bar = BarRect(c);
  if (c.fVisible && !IsEmpty(bar)) {
    Paint(bar, kBarColor);
    Frame(bar, kEdgeColor);
    CQTMovie* movie = MovieOf(c);
    for (short part : {kTLMCPartSpeaker, kTLMCPartPlay, kTLMCPartSlider, kTLMCPartCustom, kTLMCPartStepBack,
                       kTLMCPartStepForward}) {
      const Rect r = PartRect(c, part);
      if (IsEmpty(r)) continue;
      switch (part) {
        case kTLMCPartPlay:
          DrawPlay(r, movie && movie->fRate != 0);
          break;
        case kTLMCPartSlider:
          DrawSlider(r, movie);
          break;
        default: {
          Rect mark = r;
          InsetRect(&mark, 4, 4);
          Frame(mark, kMarkColor);
          break;
        }
      }
    }
  }
  RGBForeColor(&savedFore);
  SetGWorld(savedPort, savedDevice);
}

}  // namespace mc
}  // namespace tlqt
