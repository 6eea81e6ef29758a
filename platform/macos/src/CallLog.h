// Internal side of the call log (TLCalls.h) for the stand-ins of this library.
#pragma once
#include <cstdio>
#include <string>

#include "MacTypes.h"

namespace tlcalls {

void Record(const char* name, const std::string& detail = std::string());

// "'STR#'" for a four-character code.
inline std::string TypeText(UInt32 type) {
  std::string s = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((type >> shift) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s + "'";
}

inline std::string RectText(const Rect& r) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d %d %d %d", r.top, r.left, r.bottom, r.right);
  return buffer;
}

}  // namespace tlcalls
