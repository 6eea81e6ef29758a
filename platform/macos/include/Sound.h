// Sound Manager stand-in: the system beep, recorded in the call log ("SysBeep 50").
#pragma once
#include "MacTypes.h"

TL_API void SysBeep(short duration);
