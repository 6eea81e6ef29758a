// QuickTime 7 stand-in: playing movies outside a controller (src/MoviePlayback.cpp): movies held
// in handles, the end of a movie, the output and clock a movie plays on, track load settings and
// media play hints, time-base callbacks, and the full-screen mode of a screen.
//
// Playing time. A movie plays while its rate is not 0 (StartMovie). The controllers' clock moves
// the movies of controllers (TLQT_AdvanceClock, MovieController.h); a movie that plays outside a
// controller moves on at each MoviesTask by the ticks TLQT_SetMoviesTaskTicks (PlaybackTesting.h) set (0 at first: a
// MoviesTask moves no time), on its master clock when it has one (a video output's clock moves
// it by the ticks its output was registered with, VideoOutput.h). It stops at the end of its
// active segment (or at its start, playing backwards), where its time base's extremes callbacks
// fire.
//
// Tests see the outputs, clocks and full-screen calls in a log (PlaybackTesting.h).
#pragma once
#include "Movies.h"
#include "Windows.h"

// ---- movies in handles ----
// The movie's atom, with every data reference written as it is (memory by handle): the handle
// (resized) holds it. NewMovieFromHandle reads such a handle, or a movie file's bytes, into a
// new movie (newMovieActive as for NewMovieFromDataRef); its 'hndl' references reach the memory
// of the movies this library put into handles while that memory lives.
TL_API OSErr PutMovieIntoHandle(Movie theMovie, Handle publicMovie);
TL_API OSErr NewMovieFromHandle(Movie* theMovie, Handle h, short newMovieFlags, Boolean* dataRefWasChanged);

// ---- the end of a movie ----
// The start of the active segment (0 for the whole movie).
TL_API void GoToBeginningOfMovie(Movie theMovie);
// True when the movie's time is at the end of its active segment (at its start when the rate is
// negative); true for a movie that is not live.
TL_API Boolean IsMovieDone(Movie theMovie);

// ---- outputs and clocks ----
// The video output the movie plays on (0: the screen).
TL_API OSErr SetMovieVideoOutput(Movie theMovie, ComponentInstance vout);
// The clock component that times the movie (0: its own); the zero time is not used.
TL_API void SetMovieMasterClock(Movie theMovie, Component clockMeister, const TimeRecord* slaveZero);
// Back to the movie's own clock.
TL_API void ChooseMovieClock(Movie theMovie, long flags);

// ---- load settings and hints ----
// A track's load settings: preload time and duration, preload flags and default play hints
// (all 0 for a new track). invalidTrack (GetMoviesError) for a track that is not live.
TL_API void GetTrackLoadSettings(Track theTrack, TimeValue* preloadTime, TimeValue* preloadDuration, long* preloadFlags,
                                 long* defaultHints);
TL_API void SetTrackLoadSettings(Track theTrack, TimeValue preloadTime, TimeValue preloadDuration, long preloadFlags,
                                 long defaultHints);
// The play hints of a media (the bits of the mask take the flags' values).
TL_API void SetMediaPlayHints(Media theMedia, long flags, long flagsMask);
TL_API void GetMediaPlayHints(Media theMedia, long* flags);

// ---- time bases and their callbacks ----
// A movie's time base is its own, as long as the movie lives. A callback of a time base fires
// once for each CallMeWhen: callBackAtExtremes with triggerAtStart / triggerAtStop when the
// movie, playing, stops at the start / end of what it plays (the procedure gets the callback and
// its reference constant). A callback goes with its time base's movie (it is then no longer
// live: DisposeCallBack of it does nothing).
typedef struct CallBackRecord* QTCallBack;
typedef void (*QTCallBackProcPtr)(QTCallBack cb, long refCon);
typedef QTCallBackProcPtr QTCallBackUPP;
enum {
  callBackAtTime = 1,
  callBackAtRate = 2,
  callBackAtTimeJump = 3,
  callBackAtExtremes = 4,
  callBackAtInterrupt = 0x8000,
};
enum { triggerAtStart = 1 << 0, triggerAtStop = 1 << 1 };

TL_API QTCallBackUPP NewQTCallBackUPP(QTCallBackProcPtr userRoutine);
TL_API void DisposeQTCallBackUPP(QTCallBackUPP userUPP);
// Null (invalidMovie) for a movie that is not live.
TL_API TimeBase GetMovieTimeBase(Movie theMovie);
// Null (paramErr in GetMoviesError) for a time base that is not live or a type other than
// callBackAtExtremes.
TL_API QTCallBack NewCallBack(TimeBase tb, short cbType);
// Arms the callback: param1 holds the trigger flags of callBackAtExtremes. paramErr for a
// callback that is not live or no procedure.
TL_API OSErr CallMeWhen(QTCallBack cb, QTCallBackUPP callBackProc, long refCon, long param1, long param2,
                        long param3);
TL_API void DisposeCallBack(QTCallBack cb);

// ---- full screen ----
// BeginFullScreen takes a screen (null: the main one) for the movie: with fullScreenPreflightSize
// it only answers the screen's size in *desiredWidth / *desiredHeight (any size asked for gives
// the screen's: the stand-in changes no resolution) and changes nothing; otherwise it also makes
// a window covering the screen (*newWindow, shown, erased in the erase colour, black when none)
// and a restore state (*restoreState) that EndFullScreen takes back (the window goes with it).
// The screen holds one full-screen window at a time (paramErr while one is open).
enum {
  fullScreenHideCursor = 1L << 0,
  fullScreenAllowEvents = 1L << 1,
  fullScreenDontChangeMenuBar = 1L << 2,
  fullScreenPreflightSize = 1L << 3,
};
TL_API OSErr BeginFullScreen(Ptr* restoreState, GDHandle whichGD, short* desiredWidth, short* desiredHeight,
                             WindowRef* newWindow, RGBColor* eraseColor, long flags);
// paramErr for a state BeginFullScreen did not give (or one given back already).
TL_API OSErr EndFullScreen(Ptr fullState, long flags);
