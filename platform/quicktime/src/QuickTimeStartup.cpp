// QuickTime start-up: the Gestalt selectors that announce QuickTime, EnterMovies and
// ExitMovies, and the Movie Toolbox's last error with its error procedure.
#include "Gestalt.h"
#include "Movies.h"
#include "PlaybackTesting.h"
#include "QuickTimeTesting.h"

namespace {

constexpr long kDefaultVersion = 0x07658000;    // 7.6.5 final
constexpr long kDefaultVRVersion = 0x07608000;  // 7.6 final

OSErr gStartupError = noErr;
OSErr gMoviesError = noErr;
ErrorUPP gErrorProc = nullptr;  // called with every non-zero error recorded
long gErrorRefcon = 0;
long gEnterCount = 0;
long gExitCount = 0;
long gStarted = 0;  // successful EnterMovies not yet matched by ExitMovies

void Announce(OSType selector, long value) {
  if (value)
    SetGestaltValue(selector, value);
  else
    DeleteGestaltValue(selector);
}

// Runs when the library loads: QuickTime is installed.
__attribute__((constructor)) void RegisterQuickTime() {
  Announce(gestaltQuickTimeVersion, kDefaultVersion);
  Announce(gestaltQTVRMgrVers, kDefaultVRVersion);
}

}  // namespace

OSErr EnterMovies(void) {
  ++gEnterCount;
  gMoviesError = gStartupError;
  if (gStartupError == noErr) ++gStarted;
  return gStartupError;
}

void ExitMovies(void) {
  ++gExitCount;
  if (gStarted > 0) --gStarted;
  gMoviesError = noErr;
}

OSErr GetMoviesError(void) { return gMoviesError; }

void TLQT_SetVersion(long qtim) { Announce(gestaltQuickTimeVersion, qtim); }

void TLQT_SetVRVersion(long qtvv) { Announce(gestaltQTVRMgrVers, qtvv); }

void TLQT_SetStartupError(OSErr err) { gStartupError = err; }

long TLQT_EnterCount(void) { return gEnterCount; }

long TLQT_ExitCount(void) { return gExitCount; }

Boolean TLQT_IsStarted(void) { return gStarted > 0 ? 1 : 0; }

void TLQT_Reset(void) {
  RegisterQuickTime();
  gStartupError = noErr;
  gMoviesError = noErr;
  gEnterCount = 0;
  gExitCount = 0;
  gStarted = 0;
  gErrorProc = nullptr;
  gErrorRefcon = 0;
  TLQT_ResetAccessKeys();
  TLQT_ResetEffectDialogs();
  TLQT_ResetPlayback();
}

void TLQT_SetMoviesError(OSErr err) {
  gMoviesError = err;
  if (err != noErr && gErrorProc) gErrorProc(err, gErrorRefcon);
}

void SetMoviesErrorProc(ErrorUPP errProc, long refcon) {
  gErrorProc = errProc;
  gErrorRefcon = errProc ? refcon : 0;
  gMoviesError = noErr;
}

void TLQT_GetMoviesErrorProc(ErrorUPP* proc, long* refcon) {
  if (proc) *proc = gErrorProc;
  if (refcon) *refcon = gErrorRefcon;
}

ErrorUPP NewErrorUPP(ErrorProcPtr userRoutine) { return userRoutine; }

void DisposeErrorUPP(ErrorUPP) {}
