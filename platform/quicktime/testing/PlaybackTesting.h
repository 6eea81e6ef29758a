// Test controls of playback outside a controller and of video outputs (MoviePlayback.h,
// VideoOutput.h).
#pragma once
#include "MoviePlayback.h"
#include "VideoOutput.h"

// ---- playback ----
// The ticks each MoviesTask moves a playing movie that has no master clock (0: none, the
// default).
TL_API void TLQT_SetMoviesTaskTicks(long ticks);
// When on, each MCIdle first moves its controller's playing movie by the ticks (TickCount) passed
// since that controller's last idle (its first idle moves nothing), as TLQT_AdvanceClock would.
TL_API void TLQT_SetPlaybackFollowsTicks(Boolean on);
// The video output and master clock a movie has now (null when none).
TL_API ComponentInstance TLQT_GetMovieVideoOutput(Movie theMovie);
TL_API Component TLQT_GetMovieMasterClock(Movie theMovie);
// The sound output component of a media's handler (0: the default one).
TL_API Component TLQT_GetMediaSoundOutput(Media theMedia);
// Callbacks alive (leak tests).
TL_API long TLQT_LiveCallBacks(void);
// The calls of playback outside a controller, in order: "SetMovieVideoOutput <0 or 1>",
// "SetMovieMasterClock <0 or 1>", "ChooseMovieClock", "BeginFullScreen <width> <height> <flags>"
// (not for a preflight), "EndFullScreen". Entry `index` (0 = the oldest) into out (NUL-ended).
TL_API long TLQT_PlaybackLogCount(void);
TL_API Boolean TLQT_GetPlaybackLogEntry(long index, char* out, long size);
TL_API void TLQT_ResetPlaybackLog(void);
// Whether a full-screen window is open, and the flags it was begun with.
TL_API Boolean TLQT_InFullScreen(long* flags);

// Back to the state at load (TLQT_Reset calls it): no ticks for MoviesTask, playback not following
// the ticks, the log and the queued configuration answers emptied, an open full screen ended.
TL_API void TLQT_ResetPlayback(void);

// ---- video outputs ----
struct TLQTVideoMode {
  long id;
  const char* name;
  long width, height;
  Fixed hRes, vRes, refresh;
};
// What a video output offers: its modes; which of the optional calls it implements
// (kTLQTVOConfigure, kTLQTVOSound, kTLQTVOClock); its sound device's rates; the ticks its clock
// moves a movie at each MoviesTask.
enum { kTLQTVOConfigure = 1 << 0, kTLQTVOSound = 1 << 1, kTLQTVOClock = 1 << 2 };
struct TLQTVideoOutputSetup {
  OSType subType;
  const char* name;
  const TLQTVideoMode* modes;
  long modeCount;
  long implemented;
  const UnsignedFixed* rates;
  long rateCount;
  long clockTicks;
};
// Registers a video output ('vout', the subtype, manufacturer 'appl', flags 0) with its sound
// device ('sdev') and clock; 0 when the setup is not usable.
TL_API Component TLQT_RegisterVideoOutput(const TLQTVideoOutputSetup* setup);
// The output's sound device.
TL_API Component TLQT_GetVideoOutputSoundDevice(Component vout);
// What happened to an output since it was registered, over all its instances (and the component
// itself).
struct TLQTVideoOutputRecord {
  long begins, ends;          // QTVideoOutputBegin and End that succeeded
  long configureDialogs;      // QTVideoOutputCustomConfigureDisplay
  long restores;              // QTVideoOutputRestoreState that succeeded
  long lastModeSet;           // the last mode QTVideoOutputSetDisplayMode set (0: none)
  Str255 lastClientName;
  UnsignedFixed soundRate;    // the rate its sound device is set to (0: not set)
  long soundRateSets;         // 'srat' sets
};
TL_API Boolean TLQT_GetVideoOutputRecord(Component vout, struct TLQTVideoOutputRecord* record);
// The answer of the next configuration dialog: the mode the person chooses there (0: none; the
// dialog then changes nothing).
TL_API void TLQT_QueueVideoOutputConfiguration(long modeID);
