// MacRoman, the system text encoding: its Unicode table, case and diacritic folding, and
// UTF-8/UTF-16 conversions shared by the Text Utilities and Core Foundation strings.
#pragma once
#include <string>

#include "MacTypes.h"

namespace macroman {

// The Unicode character of a MacRoman byte.
UniChar ToUnicode(unsigned char c);
// The MacRoman byte of a Unicode character; false when MacRoman has none.
bool FromUnicode(UniChar u, unsigned char* out);

unsigned char ToUpper(unsigned char c);
unsigned char ToLower(unsigned char c);
// The base letter of an accented letter (É gives E); other bytes unchanged.
unsigned char StripDiacritic(unsigned char c);
// The byte as compared with the given sensitivity.
inline unsigned char Fold(unsigned char c, bool caseSens, bool diacSens) {
  if (!diacSens) c = StripDiacritic(c);
  if (!caseSens) c = ToUpper(c);
  return c;
}

// UTF-16 <-> UTF-8. DecodeUTF8 fails on malformed input.
bool DecodeUTF8(const char* s, size_t n, std::u16string* out);
void EncodeUTF8(const std::u16string& s, std::string* out);

}  // namespace macroman
