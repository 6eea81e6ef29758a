/*
 * Captures the current Win32 cursor on construction and restores it on destruction, falling back
 * to the reset callback when none was captured.
 */
#include "CursorKeeper.h"

#include <windows.h>

namespace tlwin {

SCursorKeeper::SCursorKeeper(void (*resetCursor)()) : fSaved(GetCursor()), fReset(resetCursor) {}

SCursorKeeper::~SCursorKeeper() {
  if (fSaved)
    SetCursor(static_cast<HCURSOR>(fSaved));
  else if (fReset)
    fReset();
}

void* CurrentCursor() { return GetCursor(); }

void ShowStandardCursor(int id) { SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(id))); }

}  // namespace tlwin
