// Text drawing: ports keep no glyphs, so a drawn string is recorded in the call log with the pen
// position it was drawn at ("DrawString 14 2 name"), and the pen moves on by its width.
#include <string>

#include "CallLog.h"
#include "QuickDraw.h"

namespace {

const short kCharWidth = 6;  // every character is 6 pixels wide in the stand-in's one font

}  // namespace

short StringWidth(ConstStr255Param s) { return s ? (short)(s[0] * kCharWidth) : 0; }

void DrawString(ConstStr255Param s) {
  if (!s) return;
  Point pen;
  GetPen(&pen);
  tlcalls::Record("DrawString", std::to_string(pen.v) + " " + std::to_string(pen.h) + " " +
                                    std::string((const char*)s + 1, s[0]));
  Move(StringWidth(s), 0);
}
