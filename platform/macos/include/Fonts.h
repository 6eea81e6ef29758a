// Font Manager stand-in: a small fixed table of font families.
#pragma once
#include "MacTypes.h"

enum { kFontIDGeneva = 3, kFontIDMonaco = 4, kFontIDHelvetica = 21, kFontIDTimes = 20, systemFont = 0, applFont = 1 };

// Family number of a font name (case-insensitive); 0 (the system font) for an unknown name.
TL_API void GetFNum(ConstStr255Param name, short* familyID);
// Name of a family number; the empty string for an unknown number.
TL_API void GetFontName(short familyID, Str255 name);
