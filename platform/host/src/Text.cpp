// The host's text encodings: MacRoman (its strings), Windows ANSI (code page 1252) and UTF-16 (its
// Unicode strings), and the comparisons of names that ignore case and diacritical marks.
#include <string>

#include "HostInternal.h"
#include "TextUtils.h"

namespace tlhost {

namespace {

// Code page 1252, 0x80 to 0x9F (0 where the page has no character); 0xA0 to 0xFF are Latin-1.
const char16_t kAnsi80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                              0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// MacRoman through the Toolbox's own table.
char16_t MacToUnicode(unsigned char c) { return TLText_MacRomanCharToUnicode(c); }
// A negative result means that MacRoman has no such character, so callers must test the int before
// they narrow it to a char.
int UnicodeToMac(char16_t u) { return TLText_UnicodeToMacRomanChar(u); }

// Answers 0 for the five bytes the page leaves empty, which AnsiToMac reads as "no character".
char16_t AnsiToUnicode(unsigned char c) {
  if (c < 0x80 || c >= 0xA0) return c;
  return kAnsi80[c - 0x80];
}

int UnicodeToAnsi(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
  // The position in the table gives the byte: 0x20AC is entry 0 and answers 0x80, 0x0178 is entry
  // 31 and answers 0x9F.
  for (int i = 0; i < 32; ++i)
    if (kAnsi80[i] == u && u) return 0x80 + i;
  return -1;
}

// The letter without its marks, upper case (for Latin letters); other characters unchanged.
char16_t Fold(char16_t u, bool marks) {
  if (u >= 'a' && u <= 'z') return (char16_t)(u - 32);
  if (u < 0x80) return u;
  if (marks) {
    static const char kBase[] =
        // 0xC0 - 0xFF
        "AAAAAAACEEEEIIII" "DNOOOOO*OUUUUYTS" "AAAAAAACEEEEIIII" "DNOOOOO/OUUUUYTY";
    // 0xE9 (e acute) takes entry 0x29, an E. The excluded codes are the two arithmetic signs and
    // the letters without a single base letter (the ae ligatures and sharp s).
    if (u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7 && u != 0xC6 && u != 0xE6 && u != 0xDF) return (char16_t)kBase[u - 0xC0];
    if (u == 0x0178) return 'Y';
  }
  // Small Latin-1 letters lie 32 above their capitals, so 0xE9 becomes 0xC9 with its mark kept.
  // The ae ligature also comes here when marks are ignored; 0xF7 is the division sign and has no
  // capital.
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return (char16_t)(u - 32);
  if (u == 0x0153) return 0x0152;
  return u;
}

bool EqualFolded(const std::string& a, const std::string& b, bool marks) {
  // MacRoman has one byte per character and folding maps one character to one, so strings of
  // different lengths cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(MacToUnicode((unsigned char)a[i]), marks) != Fold(MacToUnicode((unsigned char)b[i]), marks)) return false;
  return true;
}

}  // namespace

std::u16string MacRomanToUTF16(const std::string& s) {
  std::u16string r;
  for (unsigned char c : s) r += MacToUnicode(c);
  return r;
}

// Gives one byte for each UTF-16 unit, with '?' for a unit MacRoman lacks.
std::string UTF16ToMacRoman(const std::u16string& s) {
  std::string r;
  for (char16_t u : s) {
    int c = UnicodeToMac(u);
    r += c < 0 ? '?' : (char)c;
  }
  return r;
}

std::string MacToAnsi(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    int a = UnicodeToAnsi(MacToUnicode(c));
    r += a < 0 ? '?' : (char)a;
  }
  return r;
}

std::string AnsiToMac(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    char16_t u = AnsiToUnicode(c);
    int m = u ? UnicodeToMac(u) : -1;
    r += m < 0 ? '?' : (char)m;
  }
  return r;
}

bool EqualIgnoringCaseAndMarks(const std::string& a, const std::string& b) { return EqualFolded(a, b, true); }
bool EqualIgnoringCase(const std::string& a, const std::string& b) { return EqualFolded(a, b, false); }

// Folds as EqualIgnoringCase does, to capitals and with marks kept: 'a' (0x61) gives 'A' (0x41).
std::string LowerKey(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    char16_t f = Fold(MacToUnicode(c), false);
    int m = UnicodeToMac(f);
    // When MacRoman lacks the capital the original byte stays, so the key is as long as the
    // string.
    r += (char)(m < 0 ? c : m);
  }
  return r;
}

std::string MacRomanToUTF8(const std::string& text) {
  std::string r;
  for (char16_t u : MacRomanToUTF16(text)) {
    if (u < 0x80) {
      r += (char)u;
    } else if (u < 0x800) {
      // Two bytes: 0xE9 gives 0xC3 0xA9.
      r += (char)(0xC0 | (u >> 6));
      r += (char)(0x80 | (u & 0x3F));
    } else {
      // Three bytes: the bullet 0x2022 gives 0xE2 0x80 0xA2.
      r += (char)(0xE0 | (u >> 12));
      r += (char)(0x80 | ((u >> 6) & 0x3F));
      r += (char)(0x80 | (u & 0x3F));
    }
  }
  return r;
}

std::string UTF8ToMacRoman(const std::string& text) {
  std::u16string wide;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    // The default for a stray or cut-off lead byte: one '?' for that byte, and decoding goes on at
    // the next one.
    uint32_t cp = '?';
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
      cp = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3F);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
      cp = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3F);
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < text.size()) {
      // Only the length is set, so a whole four-byte sequence becomes a single '?'.
      len = 4;
    }
    wide += cp > 0xFFFF ? u'?' : (char16_t)cp;
    i += len;
  }
  return UTF16ToMacRoman(wide);
}

}  // namespace tlhost
