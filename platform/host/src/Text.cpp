// The host's text encodings: MacRoman (its strings), Windows ANSI (code page 1252) and UTF-16 (its
// Unicode strings), and the comparisons of names that ignore case and diacritical marks.
#include <string>

#include "HostInternal.h"

namespace tlhost {

namespace {

// MacRoman 0x80 to 0xFF as UTF-16.
const char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Code page 1252, 0x80 to 0x9F (0 where the page has no character); 0xA0 to 0xFF are Latin-1.
const char16_t kAnsi80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                              0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t MacToUnicode(unsigned char c) { return c < 0x80 ? c : kMacRomanHigh[c - 0x80]; }

int UnicodeToMac(char16_t u) {
  if (u < 0x80) return u;
  for (int i = 0; i < 128; ++i)
    if (kMacRomanHigh[i] == u) return 0x80 + i;
  return -1;
}

char16_t AnsiToUnicode(unsigned char c) {
  if (c < 0x80 || c >= 0xA0) return c;
  return kAnsi80[c - 0x80];
}

int UnicodeToAnsi(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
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
    if (u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7 && u != 0xC6 && u != 0xE6 && u != 0xDF) return (char16_t)kBase[u - 0xC0];
    if (u == 0x0178) return 'Y';
  }
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return (char16_t)(u - 32);
  if (u == 0x0153) return 0x0152;
  return u;
}

bool EqualFolded(const std::string& a, const std::string& b, bool marks) {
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

std::string LowerKey(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    char16_t f = Fold(MacToUnicode(c), false);
    int m = UnicodeToMac(f);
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
      r += (char)(0xC0 | (u >> 6));
      r += (char)(0x80 | (u & 0x3F));
    } else {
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
      len = 4;
    }
    wide += cp > 0xFFFF ? u'?' : (char16_t)cp;
    i += len;
  }
  return UTF16ToMacRoman(wide);
}

}  // namespace tlhost
