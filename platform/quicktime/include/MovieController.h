// QuickTime 7 stand-in: the movie controller.
//
// A movie controller is an open instance of a 'play' component: the standard controller
// ('play' 'std '), or the one the movie's 'ctyp' user data item names (a 4-byte big-endian
// OSType; 'qtvr', 'STpn' and 'stna' give the QuickTime VR controller 'play' 'qtvr'). So
// GetComponentInfo on a controller tells its subtype, and a closed or disposed controller is
// refused with badComponentInstance, never followed.
//
// State: the movie and its box, the controller bar (16 pixels high), attached (the bar lies
// under the movie box; the bounds are the box plus the bar) or detached (the bar is a rectangle
// of its own; the bounds are the bar), visible, the badge, the frame, the control flags and the
// explicit flags, keys, drag, play-selection, play-every-frame, looping and palindrome states,
// editing, the clips, the port and the active state.
//
// Actions: every action, whether it comes from MCDoAction, from a person's use (MCIdle, MCClick,
// MCKey), from a change of visibility or from an edit, goes to the installed action filter
// first (with its reference constant); a true answer suppresses the action's default.
//   MCClick: mcActionMouseDown, then by what is under the point: the movie (mcActionMovieClick,
//     which plays or stops), the play button (mcActionPlay), the time slider
//     (mcActionGoToTime; with the shift key and editing on, mcActionSetSelectionBegin and
//     mcActionSetSelectionDuration from the current time to that point), the step buttons
//     (mcActionStep -1 / +1), the speaker (mcActionSetVolume, muting or unmuting), the custom
//     button (mcActionCustomButtonClick) or the badge (mcActionBadgeClick, which shows the bar).
//   MCKey: mcActionKey, then, when keys are enabled: space plays or stops, the left and right
//     arrows step, the up and down arrows change the volume.
//   MCIdle: mcActionIdle; its default stops a movie that reached the end of what it plays.
//
// Playback runs on a clock that only TLQT_AdvanceClock moves (no real time): a playing movie
// (rate not 0) moves by ticks/60 seconds times its rate within what it plays (the selection
// with play-selection on and a selection, else the active segment, else the whole movie),
// looping or going back and forth (palindrome) when the controller loops; the movie's rate
// turns negative on the way back.
//
// Editing (only while editing is enabled; else editingNotAllowed): MCCut and MCCopy give the
// selection as a new movie (the caller puts it on the scrap), MCPaste pastes a movie (null: the
// scrap's) over the selection, MCClear takes the selection out; after each edit of the movie
// the filter sees mcActionMovieEdited, and MCUndo puts the movie back as it was before the last
// edit (undoing again redoes it; invalidEditState when there is nothing to undo).
// MCGetControllerInfo reports cut, copy and clear with a selection, paste when the scrap holds
// a movie, undo after an edit.
#pragma once
#include "Components.h"
#include "MacTypes.h"
#include "Movies.h"
#include "QuickDraw.h"
#include "Windows.h"

typedef ComponentInstance MovieController;
typedef short mcAction;

// The standard controller's component subtype.
enum { kTLQTStandardControllerSubType = 'std ' };

// Actions (MCDoAction) and what their params are.
enum {
  mcActionIdle = 1,                   // null
  mcActionDraw = 2,                   // WindowRef
  mcActionActivate = 3,               // null
  mcActionDeactivate = 4,             // null
  mcActionMouseDown = 5,              // EventRecord*
  mcActionKey = 6,                    // EventRecord*
  mcActionPlay = 8,                   // Fixed rate (0 stops)
  mcActionGoToTime = 12,              // TimeRecord*
  mcActionSetVolume = 14,             // short volume (8.8; negative: muted)
  mcActionGetVolume = 15,             // short*
  mcActionStep = 18,                  // short steps (negative: backwards)
  mcActionSetLooping = 21,            // Boolean
  mcActionGetLooping = 22,            // Boolean*
  mcActionSetLoopIsPalindrome = 23,   // Boolean
  mcActionGetLoopIsPalindrome = 24,   // Boolean*
  mcActionSetGrowBoxBounds = 25,      // Rect*
  mcActionControllerSizeChanged = 26, // null (a notification)
  mcActionSetSelectionBegin = 29,     // TimeRecord*
  mcActionSetSelectionDuration = 30,  // TimeRecord*
  mcActionSetKeysEnabled = 32,        // Boolean
  mcActionGetKeysEnabled = 33,        // Boolean*
  mcActionSetPlaySelection = 34,      // Boolean
  mcActionGetPlaySelection = 35,      // Boolean*
  mcActionSetUseBadge = 36,           // Boolean
  mcActionGetUseBadge = 37,           // Boolean*
  mcActionSetFlags = 38,              // long flags (mcFlagQTVRExplicitFlagSet: the explicit ones)
  mcActionGetFlags = 39,              // long* (preset mcFlagQTVRExplicitFlagSet: the explicit ones)
  mcActionSetPlayEveryFrame = 40,     // Boolean
  mcActionGetPlayEveryFrame = 41,     // Boolean*
  mcActionGetPlayRate = 42,           // Fixed*
  mcActionShowBalloon = 43,           // Boolean*
  mcActionBadgeClick = 44,            // null
  mcActionMovieClick = 45,            // EventRecord*
  mcActionSuspend = 46,               // null
  mcActionResume = 47,                // null
  mcActionMovieEdited = 50,           // null (a notification)
  mcActionGetDragEnabled = 51,        // Boolean*
  mcActionSetDragEnabled = 52,        // Boolean
  mcActionGetSelectionBegin = 53,     // TimeRecord* (the movie's scale)
  mcActionGetSelectionDuration = 54,  // TimeRecord*
  mcActionPrerollAndPlay = 55,        // Fixed rate
  mcActionLinkToURL = 59,             // Handle of the URL's characters
  mcActionCustomButtonClick = 60,     // EventRecord*
};

// NewMovieController flags (and MCPositionController's).
enum {
  mcTopLeftMovie = 1 << 0,     // the movie at its natural size at the rectangle's top left
  mcScaleMovieToFit = 1 << 1,  // the movie scaled to fill the rectangle above the bar
  mcWithBadge = 1 << 2,
  mcNotVisible = 1 << 3,
  mcWithFrame = 1 << 4,
  mcPositionDontInvalidate = 1 << 5,
};

// Control flags (mcActionSetFlags / mcActionGetFlags).
enum {
  mcFlagSuppressMovieFrame = 1 << 0,
  mcFlagSuppressStepButtons = 1 << 1,
  mcFlagSuppressSpeakerButton = 1 << 2,
  mcFlagsUseWindowPalette = 1 << 3,
  mcFlagsDontInvalidate = 1 << 4,
  mcFlagsUseCustomButton = 1 << 5,
  mcFlagQTVRSuppressBackBtn = 1 << 16,
  mcFlagQTVRSuppressZoomBtns = 1 << 17,
  mcFlagQTVRSuppressHotSpotBtn = 1 << 18,
  mcFlagQTVRSuppressTranslateBtn = 1 << 19,
  mcFlagQTVRSuppressHelpText = 1 << 20,
  mcFlagQTVRSuppressHotSpotNames = 1 << 21,
  mcFlagQTVRExplicitFlagSet = (long)(1UL << 31),
};

// MCGetControllerInfo flags.
enum {
  mcInfoUndoAvailable = 1 << 0,
  mcInfoCutAvailable = 1 << 1,
  mcInfoCopyAvailable = 1 << 2,
  mcInfoPasteAvailable = 1 << 3,
  mcInfoClearAvailable = 1 << 4,
  mcInfoHasSound = 1 << 5,
  mcInfoIsPlaying = 1 << 6,
  mcInfoIsLooping = 1 << 7,
  mcInfoIsInPalindrome = 1 << 8,
  mcInfoEditingEnabled = 1 << 9,
  mcInfoMovieIsInteractive = 1 << 10,
};

typedef Boolean (*MCActionFilterWithRefConProcPtr)(MovieController mc, short action, void* params, long refCon);
typedef MCActionFilterWithRefConProcPtr MCActionFilterWithRefConUPP;

TL_API MCActionFilterWithRefConUPP NewMCActionFilterWithRefConUPP(MCActionFilterWithRefConProcPtr userRoutine);
TL_API void DisposeMCActionFilterWithRefConUPP(MCActionFilterWithRefConUPP userUPP);

// ---- making and disposing ----
// A controller of the movie, attached, placed in movieRect: the movie centred at its natural size
// above the bar (mcTopLeftMovie: at the top left; mcScaleMovieToFit: filling the space above the
// bar); a movie without a visual size gets only the bar, as wide as the rectangle. Visible unless
// mcNotVisible; badge with mcWithBadge. Null, with GetMoviesError set, for a movie that is not
// live (invalidMovie), a null rectangle (paramErr) or no controller component.
TL_API MovieController NewMovieController(Movie theMovie, const Rect* movieRect, long someFlags);
// The controller goes; its movie stays. Disposing of a controller from inside its own action
// filter is allowed: the running call stops when the filter returns.
TL_API void DisposeMovieController(MovieController mc);

// ---- movie and port ----
// A new movie (null: none) at the point, in the window's port (null: the current port).
TL_API ComponentResult MCSetMovie(MovieController mc, Movie theMovie, WindowRef movieWindow, Point where);
TL_API Movie MCGetIndMovie(MovieController mc, short index);  // index 0: the movie
TL_API Movie MCGetMovie(MovieController mc);
TL_API ComponentResult MCSetControllerPort(MovieController mc, CGrafPtr gp);
TL_API CGrafPtr MCGetControllerPort(MovieController mc);
// Reads the movie's box and duration again after a change of the movie.
TL_API ComponentResult MCMovieChanged(MovieController mc, Movie m);

// ---- actions ----
TL_API ComponentResult MCSetActionFilterWithRefCon(MovieController mc, MCActionFilterWithRefConUPP blob, long refCon);
// Sends the action through the filter, then runs its default unless the filter answered true.
// An action the controller does not know answers badComponentSelector after the filter saw it;
// a get action with a null params answers paramErr.
TL_API ComponentResult MCDoAction(MovieController mc, short action, void* params);

// ---- geometry ----
TL_API ComponentResult MCSetControllerAttached(MovieController mc, Boolean attach);
TL_API ComponentResult MCIsControllerAttached(MovieController mc);  // 1 attached, 0 detached
// Attached: the movie box plus the bar when visible. Detached: the bar (its height is always the
// bar's), an empty rectangle at its top left when hidden.
TL_API ComponentResult MCGetControllerBoundsRect(MovieController mc, Rect* bounds);
// Attached: the movie box becomes the rectangle less the bar. Detached: the bar moves there, as
// wide as the rectangle and as high as the bar.
TL_API ComponentResult MCSetControllerBoundsRect(MovieController mc, const Rect* bounds);
// New regions the caller disposes of: the bounds, and what the controller covers in the window
// (movie box and bar, with the frame when there is one).
TL_API RgnHandle MCGetControllerBoundsRgn(MovieController mc);
TL_API RgnHandle MCGetWindowRgn(MovieController mc, WindowRef w);
// The movie box becomes movieRect (mcTopLeftMovie / mcScaleMovieToFit as for
// NewMovieController); a detached bar moves to controllerRect when it is given.
TL_API ComponentResult MCPositionController(MovieController mc, const Rect* movieRect, const Rect* controllerRect,
                                            long someFlags);
// Copies of the regions are kept (null leaves that clip as it is).
TL_API ComponentResult MCSetClip(MovieController mc, RgnHandle theClip, RgnHandle movieClip);
// New copies (null when none was set); each output may be null.
TL_API ComponentResult MCGetClip(MovieController mc, RgnHandle* theClip, RgnHandle* movieClip);
TL_API ComponentResult MCPtInController(MovieController mc, Point thePt, Boolean* inController);

// ---- visibility and drawing ----
// A change of visibility sends mcActionControllerSizeChanged.
TL_API ComponentResult MCSetVisible(MovieController mc, Boolean visible);
TL_API ComponentResult MCGetVisible(MovieController mc);  // 1 visible, 0 hidden
TL_API ComponentResult MCDraw(MovieController mc, WindowRef w);
TL_API ComponentResult MCActivate(MovieController mc, WindowRef w, Boolean activate);

// ---- a person's use ----
TL_API ComponentResult MCIdle(MovieController mc);
// 1 when the controller used the key, else 0.
TL_API ComponentResult MCKey(MovieController mc, SInt8 key, long modifiers);
TL_API ComponentResult MCClick(MovieController mc, WindowRef w, Point where, long when, long modifiers);

// ---- time, state and editing ----
TL_API TimeValue MCGetCurrentTime(MovieController mc, TimeScale* scale);
TL_API ComponentResult MCGetControllerInfo(MovieController mc, long* someFlags);
TL_API ComponentResult MCEnableEditing(MovieController mc, Boolean enabled);
TL_API long MCIsEditingEnabled(MovieController mc);
TL_API Movie MCCut(MovieController mc);
TL_API Movie MCCopy(MovieController mc);
TL_API ComponentResult MCPaste(MovieController mc, Movie srcMovie);  // null: the scrap's movie
TL_API ComponentResult MCClear(MovieController mc);
TL_API ComponentResult MCUndo(MovieController mc);

