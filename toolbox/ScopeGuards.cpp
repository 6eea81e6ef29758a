// Scope guards over the Toolbox's global state.
#include "ScopeGuards.h"

#include "HandleUtils.h"
#include "MacMemory.h"

// Each constructor stores the current state before anything changes, and the matching destructor
// writes it back. The port, world and handle guards make the change themselves, while the colour
// and text guards only save and leave the changes to the guarded code. Colours and text settings
// belong to whichever port is current, so the same port must be current again when those guards
// end. Declaring the port guard first ensures this, as it is then destroyed last.
SQTMLPortSetter::SQTMLPortSetter(GrafPtr port) : fSavedPort(nullptr) {
  GetPort(&fSavedPort);
  SetPort(port);
}

SQTMLPortSetter::~SQTMLPortSetter() { SetPort(fSavedPort); }

SPortSetter::SPortSetter(GrafPtr port) : fSavedPort(nullptr) {
  GetPort(&fSavedPort);
  SetPort(port);
}

SPortSetter::~SPortSetter() { SetPort(fSavedPort); }

SQTMLGWorldSetter::SQTMLGWorldSetter(CGrafPtr world, GDHandle device)
    : fSavedPort(nullptr), fSavedDevice(nullptr) {
  GetGWorld(&fSavedPort, &fSavedDevice);
  SetGWorld(world, device);
}

SQTMLGWorldSetter::~SQTMLGWorldSetter() { SetGWorld(fSavedPort, fSavedDevice); }

SQTMLColorState::SQTMLColorState() : fSavedForeColor(), fSavedBackColor() {
  GetForeColor(&fSavedForeColor);
  GetBackColor(&fSavedBackColor);
}

SQTMLColorState::~SQTMLColorState() {
  RGBForeColor(&fSavedForeColor);
  RGBBackColor(&fSavedBackColor);
}

namespace {

// Restores a handle's lock state as it was when the locker was built.
void RestoreLock(Handle h, Boolean wasLocked, Boolean isLocked) {
  if (h == nullptr) return;
  // A handle that was locked at the start and unlocked by the guarded code gets its lock back.
  if (wasLocked && !isLocked) HLock(h);
  else if (!wasLocked && isLocked) HUnlock(h);
}

}  // namespace

SQTMLHandleLocker::SQTMLHandleLocker(Handle h) : fHandle(nullptr), fWasLocked(false) {
  if (h == nullptr) return;
  fHandle = h;
  // Read before HLock, or the destructor would take the guard's own lock for an earlier one and
  // keep it. An inner guard on a locked handle saves true and leaves unlocking to the outer guard.
  fWasLocked = IsQTMLHandleLocked(h);
  if (!fWasLocked) HLock(h);
}

SQTMLHandleLocker::~SQTMLHandleLocker() {
  if (fHandle != nullptr) RestoreLock(fHandle, fWasLocked, IsQTMLHandleLocked(fHandle));
}

SHandleLocker::SHandleLocker(Handle h) : fHandle(nullptr), fWasLocked(false) {
  if (h == nullptr) return;
  fHandle = h;
  fWasLocked = IsHandleLocked(h);
  if (!fWasLocked) HLock(h);
}

SHandleLocker::~SHandleLocker() {
  // The lock state is read afresh here, so the handle must outlive the guard.
  if (fHandle != nullptr) RestoreLock(fHandle, fWasLocked, IsHandleLocked(fHandle));
}

SResFileSetter::SResFileSetter(short resFile) : fSavedResFile(CurResFile()), fWantedResFile(resFile) {
  if (fWantedResFile != fSavedResFile) UseResFile(fWantedResFile);
}

// No file is wanted: the two differ, and the saved file comes back at the end.
SResFileSetter::SResFileSetter() : fSavedResFile(CurResFile()), fWantedResFile(kResFileNotOpened) {}

SResFileSetter::~SResFileSetter() {
  // Saved 3 and wanted 5 puts 3 back; saved 3 and wanted 3 makes no call at either end.
  if (fWantedResFile != fSavedResFile) UseResFile(fSavedResFile);
}

namespace {

void SaveTextState(short* font, short* size, short* face, short* mode) {
  GrafPtr port = nullptr;
  GetPort(&port);
  *font = GetPortTextFont(port);
  *size = GetPortTextSize(port);
  *face = static_cast<short>(GetPortTextFace(port) & 0xFF);
  *mode = GetPortTextMode(port);
}

void RestoreTextState(short font, short size, short face, short mode) {
  TextFont(font);
  TextSize(size);
  TextFace(face);
  TextMode(mode);
}

}  // namespace

SQTMLTextState::SQTMLTextState() : fFont(0), fSize(0), fFace(0), fMode(0) {
  SaveTextState(&fFont, &fSize, &fFace, &fMode);
}

SQTMLTextState::~SQTMLTextState() { RestoreTextState(fFont, fSize, fFace, fMode); }

STextState::STextState() : fFont(0), fSize(0), fFace(0), fMode(0) {
  SaveTextState(&fFont, &fSize, &fFace, &fMode);
}

STextState::~STextState() { RestoreTextState(fFont, fSize, fFace, fMode); }

