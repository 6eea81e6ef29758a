// The QuickTime plug-in base: QuickTime starts with the big start-up and its error gates every
// command that needs it.
#include "TLPlug.h"

#include "Files.h"
#include "Resources.h"
#include "SystemUtils.h"
#include "FileLocations.h"
#include "TextUtils.h"
#include "ValueBlock.h"

namespace {
enum { kTempResFileCreator = 'TVOD' };
}

TLPlug::TLPlug(PlugInfo* info) : FourDPlug(info), fQuickTimeError(0) {}

TLPlug::~TLPlug() {}

void TLPlug::BigInit() {
  FourDPlug::BigInit();
  fQuickTimeError = QTML_Init();
  if (fQuickTimeError == noErr && (gQuickTimeVersion >> 16) < 0x0400) fQuickTimeError = kTLQuickTimeTooOldErr;
}

void TLPlug::Deinit() {
  if (fBigInitDone) QTML_Deinit();
  FourDPlug::Deinit();
}

bool TLPlug::CommandNeedsBigInit(long command, CXParam* params, CXResult* result) {
  return FourDPlug::CommandNeedsBigInit(command, params, result) ||
         CommandNeedsQuickTime(command, params, result);
}

bool TLPlug::CanCallCommand(long command, CXParam* params, CXResult* result) {
  if (!FourDPlug::CanCallCommand(command, params, result)) return false;
  if (!CommandNeedsQuickTime(command, params, result) || fQuickTimeError == noErr) return true;
  // Refused: a command with a longint result answers the start-up error.
  const PlugInfo* info = fPlugInfo;
  if (result && info && info->commandTable && command >= 1 && command <= info->commandCount &&
      (info->commandTable[command - 1].resultCode & kGlueParamKindMask) == kValueLongint)
    result->SetLong(fQuickTimeError);
  return false;
}

bool TLPlug::CommandNeedsQuickTime(long, CXParam*, CXResult*) { return true; }

short TLPlug::CreateTempQTMLResFile(FSSpec* out, const char* prefix, const char* suffix) {
  if (!out) return paramErr;
  *out = FSSpec{};
  FSSpec temp;
  short err = FourDPlug::GetTempFileSpec(&temp, prefix, suffix);
  if (err != noErr && err != fnfErr) return err;
  FSSpec qtml;
  err = FileSpecToQTMLFileSpec(&temp, &qtml);
  if (err != noErr && err != fnfErr) return err;
  FSpDelete(&qtml);
  FSpCreateResFile(&qtml, kTempResFileCreator, 'RSRC', smRoman);
  OSErr resErr = ResError();
  if (resErr != noErr) {
    FSpDelete(&qtml);
    return resErr;  // a failure is reported, not only shown by the cleared FSSpec
  }
  *out = qtml;
  return err;
}
