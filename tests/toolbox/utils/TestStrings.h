// Pascal-string helpers for the toolbox tests.
#pragma once

#include <string.h>

#include <string>

#include "MacTypes.h"

struct PStr {
  Str255 bytes;
  explicit PStr(const std::string& text = "") {
    // Text past 255 bytes is cut, since one length byte counts no further: 300 bytes keep their
    // first 255. Bytes after the text stay unset.
    bytes[0] = static_cast<unsigned char>(text.size() > 255 ? 255 : text.size());
    memcpy(bytes + 1, text.data(), bytes[0]);
  }
  operator StringPtr() { return bytes; }
};

inline std::string Text(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }
