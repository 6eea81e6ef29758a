// The plug-in's per-process temporary folder in the Mac OS X build: "<product>_<process>" in the
// system's chewable-items folder (else its temporary-items folder). The Windows build leaves this
// file out and takes its body from windows/WinPlugFiles.cpp.
#include "Files.h"
#include "Folders.h"
#include "FourDPlug.h"
#include "PStrings.h"
#include "Processes.h"
#include "TextUtils.h"

short FourDPlug::GetTempFolderSpec(FSSpec* out, bool create) {
  if (!out) return paramErr;
  *out = FSSpec{};
  const PlugInfo* info = gFourDPlug ? gFourDPlug->fPlugInfo : nullptr;
  const char* product = info ? info->productName : nullptr;
  if (!product) return paramErr;
  short vRefNum = 0;
  long dirID = 0;
  OSErr err = FindFolder(kOnSystemDisk, kChewableItemsFolderType, create, &vRefNum, &dirID);
  if (err != noErr) err = FindFolder(kOnSystemDisk, kTemporaryFolderType, create, &vRefNum, &dirID);
  if (err != noErr) return err;
  ProcessSerialNumber psn = {};
  GetCurrentProcess(&psn);
  Str255 name;
  if (psn.highLongOfPSN != 0)
    FormatPWithCStr(name, "%s_%08X%08X", product, (unsigned)psn.highLongOfPSN, (unsigned)psn.lowLongOfPSN);
  else
    FormatPWithCStr(name, "%s_%08X", product, (unsigned)psn.lowLongOfPSN);
  err = FSMakeFSSpec(vRefNum, dirID, name, out);
  if (err == fnfErr && create) {
    long newDirID = 0;
    return FSpDirCreate(out, smSystemScript, &newDirID);
  }
  if (err != noErr && err != fnfErr) *out = FSSpec{};
  return err;
}
