// Text Utilities over MacRoman.
#include "TextUtils.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "MacMemory.h"
#include "MacRoman.h"

namespace {

short Sign(int v) { return static_cast<short>(v < 0 ? -1 : v > 0 ? 1 : 0); }

// Compares byte by byte after folding and returns -1, 0 or 1. A null string counts as empty. When
// one string is the start of the other the shorter sorts first: "Mac" against "Mace" matches for
// three characters and gives -1.
int CompareFolded(ConstStr255Param a, ConstStr255Param b, bool caseSens, bool diacSens) {
  int na = a ? a[0] : 0;
  int nb = b ? b[0] : 0;
  int n = na < nb ? na : nb;
  for (int i = 1; i <= n; ++i) {
    int ca = macroman::Fold(a[i], caseSens, diacSens);
    int cb = macroman::Fold(b[i], caseSens, diacSens);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return na < nb ? -1 : na > nb ? 1 : 0;
}

// Maps in place, one byte to one byte, so the length can't change; a zero or negative len does
// nothing. The cast to unsigned char keeps MacRoman bytes from 0x80 up from reaching map as
// negative values.
void MapText(Ptr text, short len, unsigned char (*map)(unsigned char)) {
  if (!text) return;
  for (short i = 0; i < len; ++i) text[i] = static_cast<char>(map(static_cast<unsigned char>(text[i])));
}

unsigned char UpperStripped(unsigned char c) { return macroman::ToUpper(macroman::StripDiacritic(c)); }

}  // namespace

void NumToString(long theNum, Str255 theString) {
  if (!theString) return;
  char buffer[16];
  int n = std::snprintf(buffer, sizeof buffer, "%ld", theNum);
  theString[0] = static_cast<unsigned char>(n);
  std::memcpy(theString + 1, buffer, static_cast<size_t>(n));
}

// Reads an optional sign and then digits up to the first other character, so "-12a" gives -12, and
// a lone "+" or a null string gives 0.
void StringToNum(ConstStr255Param theString, long* theNum) {
  if (!theNum) return;
  *theNum = 0;
  if (!theString) return;
  int n = theString[0];
  int i = 1;
  bool negative = false;
  if (i <= n && (theString[i] == '-' || theString[i] == '+')) negative = theString[i++] == '-';
  // Unsigned arithmetic makes the wrap defined, also for the negation at the end; signed overflow
  // would not be.
  unsigned long value = 0;  // wraps on overflow, as the Toolbox's does
  for (; i <= n && theString[i] >= '0' && theString[i] <= '9'; ++i) value = value * 10 + (theString[i] - '0');
  *theNum = static_cast<long>(negative ? 0ul - value : value);
}

Boolean EqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSens, Boolean diacSens) {
  return CompareFolded(str1, str2, caseSens != 0, diacSens != 0) == 0 ? 1 : 0;
}

short RelString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSens, Boolean diacSens) {
  return Sign(CompareFolded(str1, str2, caseSens != 0, diacSens != 0));
}

// Returns 0 for identical strings and 1 otherwise, the reverse of EqualString. The handle is
// ignored.
short IdenticalString(ConstStr255Param aStr, ConstStr255Param bStr, Handle) {
  return CompareFolded(aStr, bStr, true, true) == 0 ? 0 : 1;
}

// Compares in up to three passes, each run only when the one before ties: letters alone, then
// diacritics, then case. "Able" against "acre" is settled by b and c in the first pass, so the
// capital has no say.
short CompareString(ConstStr255Param aStr, ConstStr255Param bStr, Handle) {
  int r = CompareFolded(aStr, bStr, false, false);
  if (r == 0) r = CompareFolded(aStr, bStr, false, true);
  if (r == 0) r = CompareFolded(aStr, bStr, true, true);
  return Sign(r);
}

short IUEqualString(ConstStr255Param aStr, ConstStr255Param bStr) { return IdenticalString(aStr, bStr, nullptr); }

short IUCompString(ConstStr255Param aStr, ConstStr255Param bStr) { return CompareString(aStr, bStr, nullptr); }

// Starts behind the length byte, which stays as it is. Without diacSens the marks are stripped as
// well.
void UpperString(Str255 theString, Boolean diacSens) {
  if (!theString) return;
  MapText(reinterpret_cast<Ptr>(theString + 1), theString[0], diacSens ? macroman::ToUpper : UpperStripped);
}

void UppercaseText(Ptr textPtr, short len, ScriptCode) { MapText(textPtr, len, macroman::ToUpper); }

void LowercaseText(Ptr textPtr, short len, ScriptCode) { MapText(textPtr, len, macroman::ToLower); }

void StripDiacritics(Ptr textPtr, short len, ScriptCode) { MapText(textPtr, len, macroman::StripDiacritic); }

void UppercaseStripDiacritics(Ptr textPtr, short len, ScriptCode) { MapText(textPtr, len, UpperStripped); }

// Returns the number of replacements or a negative error code. A null or empty key replaces
// nothing and returns 0.
short ReplaceText(Handle baseText, Handle substitutionText, ConstStr255Param key) {
  if (!baseText || !substitutionText || !*baseText || !*substitutionText) return nilHandleErr;
  if (!key || key[0] == 0) return 0;
  Size baseSize = GetHandleSize(baseText);
  if (MemError()) return MemError();
  Size subSize = GetHandleSize(substitutionText);
  if (MemError()) return MemError();
  const size_t keyLen = key[0];
  std::string result;
  long count = 0;
  try {
    // Works on copies and builds the whole result aside, so running out of memory in here leaves
    // baseText unchanged.
    const std::string base(*baseText, static_cast<size_t>(baseSize));
    const std::string sub(*substitutionText, static_cast<size_t>(subSize));
    const std::string needle(reinterpret_cast<const char*>(key + 1), keyLen);
    size_t from = 0;
    for (;;) {
      size_t at = base.find(needle, from);
      if (at == std::string::npos) break;
      result.append(base, from, at - from);
      result.append(sub);
      // Goes on behind the match, so matches don't overlap and substituted text isn't searched
      // again. The key "aa" in "aaaaa" matches at 0 and 2, and the last "a" is copied after the
      // loop.
      from = at + keyLen;
      ++count;
    }
    if (count == 0) return 0;
    result.append(base, from, std::string::npos);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  if (result.size() > 0x7FFFFFFF) return memFullErr;
  SetHandleSize(baseText, static_cast<Size>(result.size()));
  if (MemError()) return MemError();
  // Dereferences the handle anew, because the resize may have moved its block.
  if (!result.empty()) std::memcpy(*baseText, result.data(), result.size());
  // The count is pinned to what a short holds: 40000 replacements are all made but reported as
  // 32767.
  return static_cast<short>(count > 32767 ? 32767 : count);
}

void CopyCStringToPascal(const char* src, Str255 dst) {
  if (!dst) return;
  size_t n = src ? std::strlen(src) : 0;
  if (n > 255) n = 255;
  // The bytes move before the length is stored, and by memmove, so dst may be the same buffer as
  // src; writing the length first would destroy the first character.
  std::memmove(dst + 1, src, n);
  dst[0] = static_cast<unsigned char>(n);
}

// Writes up to 256 bytes, the characters and a terminator; a null src gives an empty string.
void CopyPascalStringToC(ConstStr255Param src, char* dst) {
  if (!dst) return;
  size_t n = src ? src[0] : 0;
  if (n) std::memmove(dst, src + 1, n);
  dst[n] = 0;
}

void c2pstrcpy(Str255 dst, const char* src) { CopyCStringToPascal(src, dst); }

void p2cstrcpy(char* dst, ConstStr255Param src) { CopyPascalStringToC(src, dst); }

// Converts in place: the characters shift up by one and the last takes the terminator's byte, so
// no extra room is needed. Text beyond 255 characters is cut off.
StringPtr c2pstr(char* aStr) {
  if (!aStr) return nullptr;
  size_t n = std::strlen(aStr);
  if (n > 255) n = 255;
  std::memmove(aStr + 1, aStr, n);
  aStr[0] = static_cast<char>(n);
  return reinterpret_cast<StringPtr>(aStr);
}

char* p2cstr(StringPtr aStr) {
  if (!aStr) return nullptr;
  size_t n = aStr[0];
  // The length was read into n first, since this move overwrites the length byte.
  std::memmove(aStr, aStr + 1, n);
  aStr[n] = 0;
  return reinterpret_cast<char*>(aStr);
}

// Goes through UTF-16 and returns the UTF-8 length without the terminator, or -1 on failure. The
// terminator must fit too, so 5 bytes of output need a dstSize of at least 6.
long TLText_MacRomanToUTF8(const char* src, long len, char* dst, long dstSize) {
  if (!src || len < 0 || !dst || dstSize < 1) return -1;
  try {
    std::u16string wide;
    for (long i = 0; i < len; ++i) wide.push_back(macroman::ToUnicode(static_cast<unsigned char>(src[i])));
    std::string utf8;
    macroman::EncodeUTF8(wide, &utf8);
    if (static_cast<long>(utf8.size()) >= dstSize) return -1;
    std::memcpy(dst, utf8.data(), utf8.size());
    dst[utf8.size()] = 0;
    return static_cast<long>(utf8.size());
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

// Each UTF-16 unit becomes one MacRoman byte, so the size of wide is the output length. A
// character without a MacRoman equivalent fails the whole conversion; dst may then hold the
// characters before it, so use it only when the result isn't -1.
long TLText_UTF8ToMacRoman(const char* src, long len, char* dst, long dstSize) {
  if (!src || len < 0 || !dst || dstSize < 1) return -1;
  try {
    std::u16string wide;
    if (!macroman::DecodeUTF8(src, static_cast<size_t>(len), &wide)) return -1;
    if (static_cast<long>(wide.size()) >= dstSize) return -1;
    for (size_t i = 0; i < wide.size(); ++i) {
      unsigned char c;
      if (!macroman::FromUnicode(wide[i], &c)) return -1;
      dst[i] = static_cast<char>(c);
    }
    dst[wide.size()] = 0;
    return static_cast<long>(wide.size());
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

UniChar TLText_MacRomanCharToUnicode(unsigned char c) { return macroman::ToUnicode(c); }

// Returns int so that -1, for no equivalent, stays apart from the byte values 0 to 255.
int TLText_UnicodeToMacRomanChar(UniChar u) {
  unsigned char c = 0;
  return macroman::FromUnicode(u, &c) ? c : -1;
}
