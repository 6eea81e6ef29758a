// The scope guards that need offscreen graphics worlds: pixels state and the window-manager
// port. They build once the Toolbox offers graphics worlds (QDOffscreen.h).
#include "ScopeGuards.h"

#if __has_include("QDOffscreen.h")
#include "QDOffscreen.h"
#include "ToolboxGlue.h"

SQTMLPixelsState::SQTMLPixelsState(GWorldPtr world) : fPixMap(nullptr), fSavedState(0) {
  if (world == nullptr) return;
  fPixMap = GetGWorldPixMap(world);
  if (fPixMap != nullptr) fSavedState = GetPixelsState(fPixMap);
}

SQTMLPixelsState::~SQTMLPixelsState() {
  if (fPixMap != nullptr) SetPixelsState(fPixMap, fSavedState);
}

SQTMLWMgrPortSetter::SQTMLWMgrPortSetter() : fSavedPort(nullptr) {
  CGrafPtr wmgrPort = nullptr;
  GlueGetCWMgrPort(&wmgrPort);
  GetPort(&fSavedPort);
  SetPort(wmgrPort);
}

SQTMLWMgrPortSetter::~SQTMLWMgrPortSetter() { SetPort(fSavedPort); }
#endif
