// The scope guards that need offscreen graphics worlds: pixels state and the window-manager
// port.
#include "ScopeGuards.h"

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
