// Rectangles for tests, in QuickDraw's order: top, left, bottom, right.
#pragma once

#include "MacTypes.h"

namespace tltest {

inline Rect R(short top, short left, short bottom, short right) {
  Rect r;
  r.top = top;
  r.left = left;
  r.bottom = bottom;
  r.right = right;
  return r;
}

}  // namespace tltest
