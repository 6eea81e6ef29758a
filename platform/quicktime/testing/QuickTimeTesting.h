// Test controls of the QuickTime stand-in: what only tests call, to set QuickTime up (versions,
// start-up errors, components, the creation clock), script a person (controller clicks, the
// compression dialog's answers), move the playback clock and read the model back (edit lists,
// sample tables, live movies, controllers and instances, a movie file's atom tree). Not part of QuickTime: only tests
// put this folder on their include path; the stand-in itself includes it to define them.
#pragma once

#include "MacTypes.h"
#include "Components.h"
#include "ImageCompression.h"
#include "MovieController.h"
#include "Movies.h"
#include "SequenceGrabber.h"
#include "StandardCompression.h"

// ---- Component Manager (Components.h) ----
// Registers a component of that description (its flags mask ignored) with a name and information
// string (null: none) and a MIME type list (null: none; copied). Its behaviour is that of its
// type's built-in components. global as RegisterComponentResource's.
TL_API Component TLQT_RegisterTestComponent(const ComponentDescription* cd, ConstStr255Param name,
                                            ConstStr255Param info, QTAtomContainer mimeList, short global);
// The component's target (ComponentSetTarget), 0 when none.
TL_API ComponentInstance TLQT_GetComponentTarget(Component aComponent);
// Who captured the component, 0 when nobody.
TL_API Component TLQT_GetComponentCapturer(Component aComponent);
// Open instances of every component.
TL_API long TLQT_LiveComponentInstances(void);
// Back to the built-in registry: every instance closed, registrations, captures, targets and
// defaults undone. Components and instances given before stay invalid.
TL_API void TLQT_ResetComponents(void);

// ---- movie controller: a person's clicks and the playback clock (MovieController.h) ----
// The parts of a controller a person can click.
enum {
  kTLMCPartNone = 0,
  kTLMCPartMovie = 1,
  kTLMCPartBadge = 2,
  kTLMCPartSpeaker = 3,
  kTLMCPartPlay = 4,
  kTLMCPartSlider = 5,
  kTLMCPartCustom = 6,
  kTLMCPartStepBack = 7,
  kTLMCPartStepForward = 8,
};
// The clock of playback: every playing movie of a controller moves by ticks (1/60 s; at most
// 0x7FFFFFFF), then every live controller idles (MCIdle).
TL_API void TLQT_AdvanceClock(long ticks);
// Where a part is now; paramErr when the controller does not show it.
TL_API OSErr TLQT_GetControllerPartRect(MovieController mc, short part, Rect* r);
// The part under a point (kTLMCPartNone when none).
TL_API short TLQT_ControllerPartAt(MovieController mc, Point where);
// A person's click at the centre of a part (MCClick with the controller's port's window).
TL_API ComponentResult TLQT_ClickControllerPart(MovieController mc, short part, long modifiers);
// How often the controller drew (the default of mcActionDraw).
TL_API long TLQT_GetControllerDrawCount(MovieController mc);
// Live controllers (for leak tests).
TL_API long TLQT_LiveControllerCount(void);
// The rectangle given to the last NewMovieController that made a controller (all zero before).
TL_API void TLQT_GetLastNewControllerRect(Rect* r);
// The last controller NewMovieController made (null before), and whether a controller was last
// activated (1) or deactivated (0) by MCActivate; -1 for no controller.
TL_API MovieController TLQT_GetLastNewController(void);
TL_API short TLQT_GetControllerActive(MovieController mc);

// The QuickTime VR mouse tracking calls made since the last reset (any instance), one letter a
// call in order: 'x' own tracking switched off, 'o' on, 'd' down, 's' still down, 'u' up. At most
// size - 1 letters are copied, ended by a zero; answers the number of calls.
TL_API long TLQT_GetVRTrackingCalls(char* out, long size);
TL_API void TLQT_ResetVRTrackingCalls(void);

// ---- Movie Toolbox (Movies.h) ----
// The value Gestalt 'qtim' answers; 0 removes the selector (no QuickTime: Gestalt answers
// gestaltUndefSelectorErr).
TL_API void TLQT_SetVersion(long qtim);
// The same for 'qtvv'.
TL_API void TLQT_SetVRVersion(long qtvv);
// The error EnterMovies answers from now on (0: it starts normally).
TL_API void TLQT_SetStartupError(OSErr err);
TL_API long TLQT_EnterCount(void);
TL_API long TLQT_ExitCount(void);
// True between a successful EnterMovies and the matching ExitMovies.
TL_API Boolean TLQT_IsStarted(void);
// Back to the state at load: default versions, no start-up error, counts 0, not started, no
// error procedure.
TL_API void TLQT_Reset(void);

// The seconds since 1904 that new movies, tracks and media take as their creation time; 0 (the
// default) uses the real clock.
TL_API void TLQT_SetClockSeconds(unsigned long secondsSince1904);
// Live movies (for leak tests).
TL_API long TLQT_LiveMovieCount(void);
TL_API void TLQT_GetMovieProgressProc(Movie theMovie, MovieProgressUPP* proc, long* refcon);
TL_API long TLQT_GetMoviePlayHints(Movie theMovie);
TL_API void TLQT_GetMoviesErrorProc(ErrorUPP* proc, long* refcon);
TL_API long TLQT_GetMovieNextTrackID(Movie theMovie);
// The edit list of a track: count, then edit index (1-based) -> duration (movie scale), media
// time (-1 empty) and rate; paramErr outside.
TL_API long TLQT_GetTrackEditCount(Track theTrack);
TL_API OSErr TLQT_GetTrackEdit(Track theTrack, long index, TimeValue* trackDuration, TimeValue* mediaTime,
                               Fixed* rate);
// The sample table of a media: count of runs, then run index (1-based) -> media time, duration
// of each sample, count, description index, data reference index, offset, size of each sample
// and sync; paramErr outside.
TL_API long TLQT_GetMediaRunCount(Media theMedia);
TL_API OSErr TLQT_GetMediaRun(Media theMedia, long index, TimeValue* mediaTime, TimeValue* durationPerSample,
                              long* count, long* descriptionIndex, long* dataRefIndex, SInt64* offset,
                              long* sizePerSample, Boolean* sync);

// ---- Image Compression Manager (ImageCompression.h) ----
// Sequences not ended yet (for leak tests).
TL_API long TLQT_LiveImageSequences(void);

// ---- standard compression dialog (StandardCompression.h) ----
// What the person does in the next dialog: cancel, or click OK with these settings (null: the
// settings the dialog showed). The temporal settings are used by the sequence dialog only.
TL_API void TLQT_QueueCompressionAnswer(Boolean cancel, const SCSpatialSettings* spatial,
                                        const SCTemporalSettings* temporal);
// What the last dialog showed: its spatial settings, the number of codec types it offered
// (-1: every codec), whether it showed a test picture (and the picture's byte count). False when
// no dialog ran since the last reset.
struct TLQT_CompressionDialogShown {
  SCSpatialSettings spatial;
  long codecTypeCount;
  OSType codecTypes[8];  // the first ones
  Boolean hadTestPicture;
  long testPictureSize;
  short testFlags;
};
TL_API Boolean TLQT_LastCompressionDialog(TLQT_CompressionDialogShown* shown);
// Empties the queue and forgets the last dialog.
TL_API void TLQT_ResetCompressionDialogs();

// ---- exporters' settings dialogs (GraphicsExportRequestSettings, MovieExportDoUserDialog) ----
// What the person does in the next settings dialog: cancel, or click OK with these settings (an
// atom container the exporter takes; null: the settings the dialog showed). Copied.
TL_API void TLQT_QueueExportSettingsAnswer(Boolean cancel, QTAtomContainer settings);
// The settings dialogs that ran since the last reset, and the subtype of the last one's exporter.
TL_API long TLQT_ExportSettingsDialogCount(void);
TL_API OSType TLQT_LastExportSettingsDialogSubType(void);
// Empties the queue and forgets the dialogs.
TL_API void TLQT_ResetExportSettingsDialogs(void);

// ---- movie files: the atom tree ----
// The atom tree of a movie file's bytes as text, one atom a line, depth first: two spaces per
// level of depth, the type (bytes outside printable ASCII as \xNN), the whole size (head
// included), then for the atoms of a fixed layout their fields as name=value (the flags of a
// full atom when they are not 0), for example
//   moov 1234
//     mvhd 108 v=0 flags=0 created=0 modified=0 scale=600 duration=1000 ...
// The entries of 'dref' and 'stsd' and the kinds of 'tref' are lines one level deeper; a 'cmov'
// shows its 'dcom' and 'cmvd', then the movie atom it holds, inflated, at their level. An atom
// whose layout does not hold ends its line with " damaged"; a list of children that does not
// fit ends with a line "damaged". Answers noErr, paramErr (no bytes or no handle) or the
// Memory Manager's error.
TL_API OSErr TLQT_DescribeMovieAtoms(const void* bytes, long size, Handle text);

// ---- access keys (AccessKeys.h) ----
// Forgets every registered key (TLQT_Reset does too).
TL_API void TLQT_ResetAccessKeys(void);
// The next QTRegisterAccessKey or QTUnregisterAccessKey that passes its checks answers err and
// changes nothing.
TL_API void TLQT_FailNextAccessKeyCall(OSErr err);
// The keys registered under a key type in a scope (kAccessKeySystemFlag or 0).
TL_API long TLQT_CountAccessKeys(ConstStr255Param accessKeyType, long flags);

// ---- sequence grabber (SequenceGrabber.h) ----
// The video source: its size and frame rate (640 x 480 at 15 frames a second at first).
TL_API void TLQT_SetGrabberVideoSource(short width, short height, Fixed frameRate);
// The errors opening the sequence grabber and SGInitialize answer from now on (0: they work).
TL_API void TLQT_SetGrabberFailures(OSErr openError, OSErr initializeError);
// The n-th SGIdle from now (1: the next one) answers err; 0: none fails.
TL_API void TLQT_FailGrabberIdle(long n, OSErr err);
// The bytes recordings may still write on the disk (a full disk past them); -1: no limit.
TL_API void TLQT_SetGrabberDiskSpace(SInt64 bytes);
// The maximum offset the last SGSetOutputMaximumOffset gave an output; false when none did since
// the last reset.
TL_API Boolean TLQT_GetLastGrabberMaximumOffset(SInt64* offset);
// What the person does in the next SGSettingsDialog: cancel, or OK with these settings (copied;
// null: the settings shown).
TL_API void TLQT_QueueGrabberSettingsAnswer(Boolean cancel, UserData settings);
// Back to the defaults: the source, no failures, no disk limit, no answers, no maximum offset.
TL_API void TLQT_ResetGrabber(void);

// ---- effects and the standard parameter dialog (Effects.h) ----
// Registers an effect of that type taking that many sources (a decompressor, manufacturer 'appl').
TL_API Component TLQT_RegisterTestEffect(OSType effectType, ConstStr255Param name, long sources);
// What the person does in the next standard parameter dialog: after `turns` events (at least 1)
// the dialog ends, confirmed with the chosen'th effect of its list (1-based), or cancelled for 0
// or a number beyond the list. Without a queued answer a dialog is cancelled at its first event.
TL_API void TLQT_QueueEffectDialogAnswer(long turns, long chosen);
// A dialog that has not ended after this many events is cancelled and counted (1000 at first).
TL_API void TLQT_SetEffectDialogTurnCap(long turns);
// Dialogs ended by the cap since the last reset: a test that sees one has an event loop that
// its script did not end.
TL_API long TLQT_EffectDialogCapsReached(void);
// Dialogs opened since the last reset, and whether one is open.
TL_API long TLQT_EffectDialogCount(void);
TL_API Boolean TLQT_EffectDialogIsOpen(void);
// The open or last dialog: the effects its list held, the events it was given, the preview
// pictures it was given (index 1...: source number and picture size; 0 for a null picture).
TL_API long TLQT_LastEffectDialogEffectCount(void);
TL_API long TLQT_LastEffectDialogTurns(void);
TL_API long TLQT_LastEffectDialogPreviewCount(void);
TL_API OSErr TLQT_LastEffectDialogPreview(long index, long* sourceID, long* pictureSize);
// No answers, no dialog, the cap back to 1000 (TLQT_Reset does this too).
TL_API void TLQT_ResetEffectDialogs(void);
