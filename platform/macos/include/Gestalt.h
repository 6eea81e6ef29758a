// Gestalt: a table of selectors and their values. 'sysv' answers 0x1049 (Mac OS X 10.4.9) until a
// test changes it; the QuickTime stand-in registers 'qtim' and 'qtvv' when it loads.
// A test sets or removes a selector with SetGestaltValue / DeleteGestaltValue.
#pragma once
#include "MacTypes.h"

enum {
  gestaltSystemVersion = 'sysv',
  gestaltQuickTimeVersion = 'qtim',
  gestaltQTVRMgrVers = 'qtvv',
};

enum {
  gestaltDupSelectorErr = -5552,
};

TL_API OSErr Gestalt(OSType selector, long* response);
// Adds a selector that must not exist yet (gestaltDupSelectorErr otherwise).
TL_API OSErr NewGestaltValue(OSType selector, long newValue);
// Changes a selector that must exist (gestaltUndefSelectorErr otherwise).
TL_API OSErr ReplaceGestaltValue(OSType selector, long replacementValue);
// Adds or changes a selector.
TL_API OSErr SetGestaltValue(OSType selector, long newValue);
TL_API OSErr DeleteGestaltValue(OSType selector);
