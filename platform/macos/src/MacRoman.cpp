// MacRoman tables and Unicode conversions.
#include "MacRoman.h"

namespace macroman {
namespace {

// Unicode of MacRoman 0x80 to 0xFF.
const UniChar kHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Lower-case letter -> upper-case letter pairs above 0x7F.
const unsigned char kCasePairs[][2] = {
    {0x87, 0xE7}, {0x88, 0xCB}, {0x89, 0xE5}, {0x8A, 0x80}, {0x8B, 0xCC}, {0x8C, 0x81}, {0x8D, 0x82},
    {0x8E, 0x83}, {0x8F, 0xE9}, {0x90, 0xE6}, {0x91, 0xE8}, {0x92, 0xEA}, {0x93, 0xED}, {0x94, 0xEB},
    {0x95, 0xEC}, {0x96, 0x84}, {0x97, 0xEE}, {0x98, 0xF1}, {0x99, 0xEF}, {0x9A, 0x85}, {0x9B, 0xCD},
    {0x9C, 0xF2}, {0x9D, 0xF4}, {0x9E, 0xF3}, {0x9F, 0x86}, {0xBE, 0xAE}, {0xBF, 0xAF}, {0xCF, 0xCE},
    {0xD8, 0xD9},
};

// Accented letter -> base letter.
const unsigned char kBasePairs[][2] = {
    {0x80, 'A'}, {0x81, 'A'}, {0x82, 'C'}, {0x83, 'E'}, {0x84, 'N'}, {0x85, 'O'}, {0x86, 'U'}, {0x87, 'a'},
    {0x88, 'a'}, {0x89, 'a'}, {0x8A, 'a'}, {0x8B, 'a'}, {0x8C, 'a'}, {0x8D, 'c'}, {0x8E, 'e'}, {0x8F, 'e'},
    {0x90, 'e'}, {0x91, 'e'}, {0x92, 'i'}, {0x93, 'i'}, {0x94, 'i'}, {0x95, 'i'}, {0x96, 'n'}, {0x97, 'o'},
    {0x98, 'o'}, {0x99, 'o'}, {0x9A, 'o'}, {0x9B, 'o'}, {0x9C, 'u'}, {0x9D, 'u'}, {0x9E, 'u'}, {0x9F, 'u'},
    {0xAF, 'O'}, {0xBF, 'o'}, {0xCB, 'A'}, {0xCC, 'A'}, {0xCD, 'O'}, {0xD8, 'y'}, {0xD9, 'Y'}, {0xE5, 'A'},
    {0xE6, 'E'}, {0xE7, 'A'}, {0xE8, 'E'}, {0xE9, 'E'}, {0xEA, 'I'}, {0xEB, 'I'}, {0xEC, 'I'}, {0xED, 'I'},
    {0xEE, 'O'}, {0xEF, 'O'}, {0xF1, 'O'}, {0xF2, 'U'}, {0xF3, 'U'}, {0xF4, 'U'},
};

// Three byte-to-byte maps with an entry for each of the 256 codes, so folding a character is a
// single array read. A byte that no rule below touches maps to itself.
struct CTables {
  unsigned char upper[256];
  unsigned char lower[256];
  unsigned char base[256];
  CTables() {
    // The identity fill must come first, because the steps below overwrite only the letters they
    // know.
    for (int i = 0; i < 256; ++i) upper[i] = lower[i] = base[i] = static_cast<unsigned char>(i);
    // ASCII cases lie 32 apart: 'a' (0x61) gets upper 0x41, and 0x41 gets lower 0x61.
    for (int c = 'a'; c <= 'z'; ++c) {
      upper[c] = static_cast<unsigned char>(c - 32);
      lower[c - 32] = static_cast<unsigned char>(c);
    }
    // Each pair serves both directions: {0x8A, 0x80} makes upper[0x8A] 0x80 and lower[0x80] 0x8A.
    for (const auto& p : kCasePairs) {
      upper[p[0]] = p[1];
      lower[p[1]] = p[0];
    }
    // The base letter keeps its case (0x8E gives 'e', 0x83 gives 'E'), so dropping case as well
    // takes a separate ToUpper.
    for (const auto& p : kBasePairs) base[p[0]] = p[1];
  }
};

// The tables are built on the first call and shared, read-only, by the three folding functions
// below.
const CTables& Tables() {
  static const CTables tables;
  return tables;
}

}  // namespace

UniChar ToUnicode(unsigned char c) { return c < 0x80 ? c : kHigh[c - 0x80]; }

// On false *out is left unwritten, so callers must test the result before using it.
bool FromUnicode(UniChar u, unsigned char* out) {
  if (u < 0x80) {
    *out = static_cast<unsigned char>(u);
    return true;
  }
  // The table is ordered by MacRoman code, not by Unicode value, hence the linear search. 0x20AC
  // is found at index 91 and gives byte 0x80 + 91 = 0xDB.
  for (int i = 0; i < 128; ++i) {
    if (kHigh[i] == u) {
      *out = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

unsigned char ToUpper(unsigned char c) { return Tables().upper[c]; }
unsigned char ToLower(unsigned char c) { return Tables().lower[c]; }
unsigned char StripDiacritic(unsigned char c) { return Tables().base[c]; }

// Works through n bytes one sequence at a time; a zero byte is an ordinary character, not an end.
// On failure *out keeps whatever was decoded before the bad sequence, so it is meaningful only
// when the result is true.
bool DecodeUTF8(const char* s, size_t n, std::u16string* out) {
  out->clear();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    char32_t cp;
    size_t extra;
    // The high bits of the lead byte tell how many continuation bytes follow; the remaining low
    // bits start the code point.
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
      return false;
    }
    // i + extra is the index of the last byte needed, so a sequence cut off by the end of the
    // input is refused before it is read.
    if (extra > 0 && i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char cc = p[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    // kMinimum, indexed by extra, rejects overlong forms: C0 80 decodes to 0, below the 0x80 that
    // two bytes require. Surrogate values and anything above 0x10FFFF are refused too.
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      // Above 0xFFFF a surrogate pair is needed: 0x1F600 leaves 0xF600, which splits into 0xD83D
      // and 0xDE00.
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return true;
}

void EncodeUTF8(const std::u16string& s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // The size test must precede the reads of s[i + 1]; a high surrogate at the very end falls
    // through to the replacement below.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // The low surrogate has been used up with its partner and must not be visited again.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
}

}  // namespace macroman
