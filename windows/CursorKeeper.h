// The cursor shown when a mouse loop starts, put back when it ends (QuickTime VR shows its own
// cursors while it tracks a drag). Plain types only (see WinState.h).
#pragma once

namespace tlwin {

// Remembers the Win32 cursor at its making and shows it again at its end, also while an
// exception unwinds; when there was none, `resetCursor` (the host's InitCursor) sets the arrow.
class SCursorKeeper {
 public:
  explicit SCursorKeeper(void (*resetCursor)());
  ~SCursorKeeper();
  SCursorKeeper(const SCursorKeeper&) = delete;
  SCursorKeeper& operator=(const SCursorKeeper&) = delete;

 private:
  void* fSaved;
  void (*fReset)();
};

// The cursor now (HCURSOR), and a standard one shown by its resource number (32512 arrow, 32514
// busy...), for tests.
void* CurrentCursor();
void ShowStandardCursor(int id);

}  // namespace tlwin
