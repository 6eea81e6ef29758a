/*
 * Answers the version commands from the plug-in object and two version globals, put into
 * host-style strings, and binds the commands to the host with TL_GLUE.
 */
#include "VersionCommands.h"

#include "Commands.h"
#include "GlueBinding.h"
#include "HandleUtils.h"
#include "SystemUtils.h"
#include "TavlinPlug.h"

long TLObs_Register(unsigned char*, unsigned char*) { return 0; }

long TL_GetVersion(unsigned char* version, unsigned char* fullName) {
  gTavlinPlug.Get4DStyleVersion(version);
  gTavlinPlug.GetProductFullName(fullName);
  return 0;
}

// The version string is filled before the start-up error is answered, so the caller gets both.
long TL_GetQuickTimeVersion(unsigned char* version) {
  VersToVesr4D(gQuickTimeVersion, version);
  return gTavlinPlug.GetQuickTimeStartupError();
}

long TL_GetQuickTimeVRVersion(unsigned char* version) {
  VersToVesr4D(gQuickTimeVRVersion, version);
  return 0;
}

TL_GLUE(TLObs_Register)
TL_GLUE(TL_GetVersion)
TL_GLUE(TL_GetQuickTimeVersion)
TL_GLUE(TL_GetQuickTimeVRVersion)
