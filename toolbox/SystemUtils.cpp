// Cached system-version tests, the Rosetta test and QuickTime start-up.
#include "SystemUtils.h"

#include <stddef.h>

#include "Gestalt.h"
#include "Movies.h"
#include "Sysctl.h"

// Answers questions about the running system and starts QuickTime. The version tests share one
// helper, which asks Gestalt on first use and keeps 0 or 1 in a static of each test's own. The
// Rosetta test adds a kernel query through is_pid_native. Both version globals stay 0 until
// QTML_Init stores them.
UInt32 gQuickTimeVersion = 0;
UInt32 gQuickTimeVRVersion = 0;

namespace {

// A cached answer above 65534 means "not computed yet".
const UInt32 kNotComputed = 0xFFFF;

UInt32 sIsMacOSX = kNotComputed;
UInt32 sIsJaguarOrLater = kNotComputed;
UInt32 sIsPantherOrLater = kNotComputed;
UInt32 sIsTigerOrLater = kNotComputed;
UInt32 sIsLeopardOrLater = kNotComputed;
UInt32 sIsRunningUnderRosetta = kNotComputed;

// A Gestalt failure is cached as 0 too, so it is not retried. Version 0x1049 passes the minimum
// 0x1040 and fails 0x1050.
Boolean SystemIsAtLeast(UInt32* cache, long minimum) {
  if (*cache > 65534) {
    long version = 0;
    *cache = (Gestalt(gestaltSystemVersion, &version) == noErr && version >= minimum) ? 1 : 0;
  }
  return *cache != 0;
}

}  // namespace

Boolean IsMacOSX(void) { return SystemIsAtLeast(&sIsMacOSX, 0x1000); }
Boolean IsJaguarOrLater(void) { return SystemIsAtLeast(&sIsJaguarOrLater, 0x1020); }
Boolean IsPantherOrLater(void) { return SystemIsAtLeast(&sIsPantherOrLater, 0x1030); }
Boolean IsTigerOrLater(void) { return SystemIsAtLeast(&sIsTigerOrLater, 0x1040); }
Boolean IsLeopardOrLater(void) { return SystemIsAtLeast(&sIsLeopardOrLater, 0x1050); }

Boolean IsRunningUnderRosetta(void) {
  if (sIsRunningUnderRosetta > 65534) {
    long version = 0;
    // Returns without filling the cache, so an older system asks Gestalt on every call.
    if (Gestalt(gestaltSystemVersion, &version) != noErr || version < 0x1045) return false;
    sIsRunningUnderRosetta = is_pid_native(0) ? 0 : 1;
  }
  return sIsRunningUnderRosetta != 0;
}

Boolean is_pid_native(pid_t pid) {
  int value = 0;
  size_t length = sizeof(value);
  if (pid == 0) {
    if (sysctlbyname("sysctl.proc_native", &value, &length, nullptr, 0) != 0) return true;
    return value == 1;
  }
  const size_t kMaxLevels = 12;
  // The extra slot holds the pid: a name of 2 levels puts it in mib[2], and sysctl gets 3 levels.
  int mib[kMaxLevels + 1];
  size_t levels = kMaxLevels;
  if (sysctlnametomib("sysctl.proc_native", mib, &levels) != 0 || levels > kMaxLevels) return true;
  mib[levels] = static_cast<int>(pid);
  if (sysctl(mib, static_cast<unsigned int>(levels + 1), &value, &length, nullptr, 0) != 0) return true;
  return value == 1;
}

#ifndef _WIN32
// The Windows bodies bind QuickTime through its glue library (windows/QuickTimeStartup.cpp).
long QTML_Init(void) {
  long version = 0;
  OSErr err = Gestalt(gestaltQuickTimeVersion, &version);
  gQuickTimeVersion = static_cast<UInt32>(version);
  // EnterMovies runs only once Gestalt has found QuickTime; its error does not stop the VR version
  // from being stored.
  if (err == noErr) err = EnterMovies();
  long vrVersion = 0;
  (void)Gestalt(gestaltQTVRMgrVers, &vrVersion);  // a missing QuickTime VR leaves 0
  gQuickTimeVRVersion = static_cast<UInt32>(vrVersion);
  return err;
}

void QTML_Deinit(void) {}
#endif
