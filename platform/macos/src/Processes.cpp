// Process Manager: the current application process and a front process, both settable.
#include "MacOSTesting.h"
#include "Processes.h"

#include <cstring>

namespace {

ProcessSerialNumber gCurrent = {0, 0x1234};
ProcessSerialNumber gFront = {0, 0};  // {0, 0}: the current process is in front
// A Pascal string: the length byte, then up to 31 characters.
unsigned char gName[32] = {2, '4', 'D'};
OSType gSignature = '4D06';

bool Same(const ProcessSerialNumber& a, const ProcessSerialNumber& b) {
  return a.highLongOfPSN == b.highLongOfPSN && a.lowLongOfPSN == b.lowLongOfPSN;
}

// The serial number a caller's number stands for: {0, kCurrentProcess} is the current process.
ProcessSerialNumber Resolve(const ProcessSerialNumber& psn) {
  if (psn.highLongOfPSN == 0 && psn.lowLongOfPSN == kCurrentProcess) return gCurrent;
  return psn;
}

// Worked out at each call, so while gFront is {0, 0} the front process follows later changes of
// gCurrent.
ProcessSerialNumber Front() { return gFront.highLongOfPSN == 0 && gFront.lowLongOfPSN == 0 ? gCurrent : gFront; }

}  // namespace

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  *psn = gCurrent;
  return noErr;
}

OSErr GetFrontProcess(ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  *psn = Front();
  return noErr;
}

OSErr SameProcess(const ProcessSerialNumber* psn1, const ProcessSerialNumber* psn2, Boolean* result) {
  // Both numbers are resolved first, so {0, kCurrentProcess} equals the current process's real
  // number.
  if (!psn1 || !psn2 || !result) return paramErr;
  *result = Same(Resolve(*psn1), Resolve(*psn2)) ? 1 : 0;
  return noErr;
}

OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info) {
  // The caller must set processInfoLength before the call; another size is refused and nothing is
  // written.
  if (!psn || !info || info->processInfoLength != sizeof(ProcessInfoRec)) return paramErr;
  ProcessSerialNumber wanted = Resolve(*psn);
  bool current = Same(wanted, gCurrent);
  // Only two processes are known, the current one and the one in front; they may be the same.
  if (!current && !Same(wanted, Front())) return procNotFound;
  if (info->processName) {
    // Only the current process has a name here; another one in front gets an empty string. The
    // caller's buffer may need all 32 bytes.
    if (current)
      std::memcpy(info->processName, gName, static_cast<size_t>(gName[0]) + 1);
    else
      info->processName[0] = 0;
  }
  // Returns the real number even when the caller passed {0, kCurrentProcess}.
  info->processNumber = wanted;
  info->processType = 'APPL';
  info->processSignature = current ? gSignature : OSType(0x3F3F3F3F);
  info->processMode = 0;
  info->processLocation = nullptr;
  info->processSize = 0;
  info->processFreeMem = 0;
  info->processLauncher = {0, kSystemProcess};
  info->processLaunchDate = 0;
  info->processActiveTime = 0;
  if (info->processAppSpec) std::memset(info->processAppSpec, 0, sizeof(FSSpec));
  return noErr;
}

void TLProc_SetCurrentProcess(UInt32 high, UInt32 low) { gCurrent = {high, low}; }

void TLProc_SetFrontProcess(UInt32 high, UInt32 low) { gFront = {high, low}; }

void TLProc_SetProcessName(const char* name) {
  size_t n = name ? std::strlen(name) : 0;
  // gName has 32 bytes and one holds the length, so a name of 40 characters is cut to 31. Null
  // gives an empty name.
  if (n > 31) n = 31;
  gName[0] = static_cast<unsigned char>(n);
  if (n) std::memcpy(gName + 1, name, n);
}

void TLProc_SetProcessSignature(OSType signature) { gSignature = signature; }
