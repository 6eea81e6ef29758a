// What the plug-in runs on and its binding to QuickTime: cached system-version tests, the
// Rosetta test, the plug-in's own bundle, QuickTime start-up with its versions, keys and
// modifiers, bit arrays and the busy cursor.
#pragma once

#include <sys/types.h>

#include "MacTypes.h"
#include "CFBundle.h"
#include "Controls.h"
#include "Windows.h"

// ---- system tests (each computed once from Gestalt 'sysv') ----
Boolean IsMacOSX(void);           // 0x1000 or later
Boolean IsJaguarOrLater(void);    // 0x1020
Boolean IsPantherOrLater(void);   // 0x1030
Boolean IsTigerOrLater(void);     // 0x1040
Boolean IsLeopardOrLater(void);   // 0x1050
// From 0x1045 on: true when the process is not native (cached then); older systems: false.
Boolean IsRunningUnderRosetta(void);
// Process 0 is this process. True also when the system cannot tell.
Boolean is_pid_native(pid_t pid);

// ---- the plug-in's bundle ----
const char* _GetMyPath(void);     // path of the loaded image holding this code, or null
CFBundleRef GetMyBundle(void);    // the caller releases it; null when it cannot be made
// -1 for a null out argument; the folder error unchanged; -4960 when a later step fails.
OSStatus LoadFrameworkBundle(CFStringRef frameworkName, CFBundleRef* bundle);
void xDebugPrintControl(ControlRef control);
void xDebugPrintControlHierarchy(WindowRef window);
void InitXUtils(void);
void DeinitXUtils(void);

extern CFBundleRef gCarbonBundle;

// ---- QuickTime start-up ----
// Gestalt 'qtim' into gQuickTimeVersion; when that succeeds, EnterMovies; then 'qtvv' into
// gQuickTimeVRVersion. Answers the 'qtim' error, else the EnterMovies error.
long QTML_Init(void);
void QTML_Deinit(void);

extern UInt32 gQuickTimeVersion;     // high word in NumVersion form (0x0766 for 7.6.6)
extern UInt32 gQuickTimeVRVersion;

// ---- keys, mouse and bits ----
enum {
  kTLCommandKeyCode = 55,
  kTLShiftKeyCode = 56,
  kTLCapsLockKeyCode = 57,
  kTLOptionKeyCode = 58,
  kTLControlKeyCode = 59
};
Boolean KeyPressed(UInt16 keyCode);
UInt16 GetModifiers(void);           // cmdKey 0x0100, shift 0x0200, caps 0x0400, option 0x0800, control 0x1000
void WaitUntilButtonIsPressedAndReleased(void);
// Bit n is in word n / 32 at position 31 - (n mod 32): bit 0 is the top bit of the first word.
Boolean LongBitTst(const UInt32* bits, long bitNumber);
void LongBitSet(UInt32* bits, long bitNumber);
void LongBitClear(UInt32* bits, long bitNumber);
void LongBitChange(UInt32* bits, long bitNumber);

// ---- busy cursor ----
// Shows the watch cursor for its scope and restores the arrow. On Mac OS X no instance takes
// the animated cursor, so fCurrentTask stays null and every instance shows the watch once.
class CBusyCursor {
 public:
  CBusyCursor(short unused, short delayTicks, short stepTicks);
  ~CBusyCursor();
  CBusyCursor(const CBusyCursor&) = delete;
  CBusyCursor& operator=(const CBusyCursor&) = delete;

  static CBusyCursor* fCurrentTask;

 private:
  [[maybe_unused]] short fReserved;
  long fStep;
  UInt32 fNextTick;
  Handle fCursorList;
};
