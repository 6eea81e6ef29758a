/*
 * Translates between font family numbers and names by scanning one fixed table from the top. Names
 * compare without regard to case, and a round trip may change the number: applFont gives "Geneva",
 * which leads back to kFontIDGeneva.
 */
#include "Fonts.h"

#include <strings.h>

#include <cstring>

namespace {

struct CFontFamily {
  short id;
  const char* name;
};

const CFontFamily kFamilies[] = {
    {systemFont, "Lucida Grande"}, {applFont, "Geneva"}, {2, "New York"},   {kFontIDGeneva, "Geneva"},
    {kFontIDMonaco, "Monaco"},     {16, "Palatino"},     {kFontIDTimes, "Times"}, {kFontIDHelvetica, "Helvetica"},
    {22, "Courier"},               {23, "Symbol"},       {1024, "Arial"},   {1025, "MS Sans Serif"},
    {1026, "Verdana"},
};

}  // namespace

// An unknown or null name gives systemFont, so the result alone can't tell a miss from the system
// font.
void GetFNum(ConstStr255Param name, short* familyID) {
  if (!familyID) return;
  *familyID = systemFont;
  if (!name) return;
  // Holds the longest Pascal string, 255 bytes, and the terminator.
  char text[256];
  std::memcpy(text, name + 1, name[0]);
  text[name[0]] = 0;
  // The application font is named by its real family: look past entry 1.
  for (const CFontFamily& f : kFamilies)
    if (f.id != applFont && strcasecmp(f.name, text) == 0) {
      *familyID = f.id;
      return;
    }
}

void GetFontName(short familyID, Str255 name) {
  if (!name) return;
  name[0] = 0;
  for (const CFontFamily& f : kFamilies)
    if (f.id == familyID) {
      const size_t n = std::strlen(f.name);
      name[0] = (unsigned char)n;
      std::memcpy(name + 1, f.name, n);
      return;
    }
}
