// The plug-in class of plug-ins that need QuickTime: QuickTime starts with the lazy big start-up,
// and when it cannot start (or is older than 4.0) every command that needs it answers the start-up
// error instead of running.
#pragma once

#include "FourDPlug.h"

enum { kTLQuickTimeTooOldErr = 0x10005 };  // QuickTime older than 4.0

class TLPlug : public FourDPlug {
 public:
  explicit TLPlug(PlugInfo* info);
  ~TLPlug() override;

  void BigInit() override;
  void Deinit() override;
  bool CommandNeedsBigInit(long command, CXParam* params, CXResult* result) override;
  bool CanCallCommand(long command, CXParam* params, CXResult* result) override;
  // Slot 16: whether the command needs QuickTime (true here).
  virtual bool CommandNeedsQuickTime(long command, CXParam* params, CXResult* result);

  // An empty resource file under a free name in the per-process temporary folder; out receives
  // its QuickTime-side FSSpec (cleared on failure).
  short CreateTempQTMLResFile(FSSpec* out, const char* prefix, const char* suffix);

  long GetQuickTimeStartupError() const { return fQuickTimeError; }

  long fQuickTimeError;  // 0 until the big start-up; then kept until unloaded
};
