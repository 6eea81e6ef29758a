// Full-screen playback: a copy of a movie shown alone on a screen, in a display size mode
// (0 natural, 1 double, 2 half, 3 fit the screen, 4 its current box), with its own controller and
// event loop until the person types Escape or Command-period, or the movie stops (when asked).
// Also the plain begin and end of the full-screen mode for 4D code.
#pragma once

#include "MacTypes.h"
#include "MovieController.h"
#include "MoviePlayback.h"
#include "Movies.h"
#include "Windows.h"

// TL_PlayFullScreen's flags.
enum { kFullScreenDontStart = 1, kFullScreenHideCursor = 2, kFullScreenEndAtStop = 4 };
// TL_BeginFullScreen's flags.
enum { kBeginFullScreenHideCursor = 2, kBeginFullScreenAskSize = 8, kBeginFullScreenKeepMenuBar = 0x10 };

// The state of one full-screen playback.
struct FullScreenContext {
  Boolean doNotStart;
  Boolean endAtStop;
  Boolean hideCursor;
  RGBColor backColor;
  short screenWidth;
  short screenHeight;
  long mode;
  Movie movie;  // the copy
  WindowRef window;
  MovieController controller;
  MCActionFilterWithRefConUPP filter;
  QTCallBack callBack;
  QTCallBackUPP callBackProc;
  Boolean done;
};

// -50 for a mode outside 0 to 4 or a reference that is no live movie.
long TL_PlayFullScreen(long movie, long mode, long flags, long backColor, long screenIndex);
long TL_BeginFullScreen(long* restoreState, long* width, long* height, long flags, long unused);
long TL_EndFullScreen(long* restoreState);

// 0 the main screen; n the n-th screen of the device list; null when there are fewer.
GDHandle GetIndScreen(long index);
OSErr GetScreenRes(GDHandle screen, long* width, long* height);
void CalcFullScreenMovieSize(FullScreenContext* context, long* width, long* height);
void CalcFullScreenMovieBounds(FullScreenContext* context, Rect* bounds);
Boolean FullScreenActionFilter(MovieController controller, short action, void* params, long refCon);
void FullScreenHandleEvent(FullScreenContext* context, EventRecord* event);
void EndFullScreenMovieCallback(QTCallBack callBack, long refCon);
