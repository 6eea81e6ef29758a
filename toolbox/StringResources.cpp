// Strings of the plug-in's 'STR#' lists as C strings.
#include "PStrings.h"
#include "Resources.h"

void GetIndCString(char* dst, short strListID, short index) {
  if (dst == nullptr) return;
  Str255 text;
  text[0] = 0;
  GetIndString(text, strListID, index);
  CopyP2CStr(text, dst);
}
