/*
 * Makes no sound; SysBeep passes its name and duration to tlcalls::Record.
 */
#include "Sound.h"

#include <string>

#include "CallLog.h"

void SysBeep(short duration) { tlcalls::Record("SysBeep", std::to_string(duration)); }
