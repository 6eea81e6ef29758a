// Process Manager: the one application process the plug-in runs in. Its serial number is
// {0, 0x1234} until a test sets another; the front process is the current one unless a test
// names another. The process name and signature are settable too.
#pragma once
#include "MacTypes.h"

enum {
  kNoProcess = 0,
  kSystemProcess = 1,
  kCurrentProcess = 2,
};

#pragma pack(push, 2)
struct ProcessInfoRec {
  UInt32 processInfoLength;             // must be sizeof(ProcessInfoRec)
  StringPtr processName;                // Str31 buffer, or null
  ProcessSerialNumber processNumber;
  UInt32 processType;
  OSType processSignature;
  UInt32 processMode;
  Ptr processLocation;
  UInt32 processSize;
  UInt32 processFreeMem;
  ProcessSerialNumber processLauncher;
  UInt32 processLaunchDate;
  UInt32 processActiveTime;
  FSSpecPtr processAppSpec;             // null when not wanted
};
typedef struct ProcessInfoRec ProcessInfoRec;
typedef ProcessInfoRec* ProcessInfoRecPtr;
#pragma pack(pop)
static_assert(sizeof(ProcessInfoRec) == 60, "ProcessInfoRec");

TL_API OSErr GetCurrentProcess(ProcessSerialNumber* psn);
TL_API OSErr GetFrontProcess(ProcessSerialNumber* psn);
TL_API OSErr SameProcess(const ProcessSerialNumber* psn1, const ProcessSerialNumber* psn2, Boolean* result);
// Fills the record for the current process (its own number or {0, kCurrentProcess}) or the
// front process; procNotFound for any other; paramErr when the record's length is wrong.
TL_API OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info);
