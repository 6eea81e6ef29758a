// Pascal strings, C strings, four-character codes, file-name extensions, formatting, line
// endings, comma-separated lists and hex text.
#include "PStrings.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "BigEndian.h"
#include "MacMemory.h"

namespace {

// Converts, joins, compares and formats text held as Pascal strings (a length byte followed by at
// most 255 characters) and as C strings. Appends and formatted results that would pass 255
// characters in a Pascal string are cut there. The formatters share one static buffer, the list
// functions share one scanner that skips empty items, and the wider hex functions are built from
// the narrower ones. Copies mostly use memmove and write the length byte last, so several
// conversions also work in place. C string destinations mostly carry no size, so the caller must
// provide the room.
const int kMaxPStrLength = 255;

// Takes longs so that length bytes, shorts and longs can be mixed. The narrowing to int loses
// nothing, because each call here passes at least one small bound, such as 255 or 511.
inline int Min(long a, long b) { return static_cast<int>(a < b ? a : b); }

// Shared by the three Pascal formatters (the host runs its processes cooperatively).
char sFormatBuffer[512];

// The text is built in the shared buffer before dst is touched, so dst may itself be one of the
// arguments. A null format or a formatting error gives an empty string.
short FormatIntoPStr(StringPtr dst, const char* format, va_list args) {
  if (dst == nullptr) return 0;
  int length = 0;
  if (format != nullptr) {
    int written = vsnprintf(sFormatBuffer, sizeof(sFormatBuffer), format, args);
    // vsnprintf returns the length the whole text would have had, not what it stored. A
    // 600-character result is first limited to the 511 characters really in the buffer, then to
    // 255 for the length byte.
    if (written > 0) length = Min(written, static_cast<long>(sizeof(sFormatBuffer)) - 1);
  }
  length = Min(length, kMaxPStrLength);
  memcpy(dst + 1, sFormatBuffer, length);
  dst[0] = static_cast<unsigned char>(length);
  return static_cast<short>(length);
}

// Index (1-based) of the last '.' of a Pascal string, 0 when there is none.
int LastDotInPStr(ConstStr255Param name) {
  // Scanning from the end finds the last dot first: "a.tar.gz" gives 6, not 2.
  for (int i = name[0]; i >= 1; --i) {
    if (name[i] == '.') return i;
  }
  return 0;
}

// Walks the non-empty items of a comma-separated list.
class CListItems {
 public:
  // Keeps only the pointer, so the list must stay alive and unchanged while its items are being
  // walked. fPos starts at 1 because byte 0 is the length.
  explicit CListItems(ConstStr255Param list) : fList(list), fPos(1) {}

  // The next non-empty item's start and length; false when there is none.
  bool Next(const unsigned char** start, int* length) {
    // Items are returned as pointers into the list, without a copy or a terminator. For "a,,b" the
    // first call returns "a"; the second finds a zero count between the commas, goes round again
    // and returns "b".
    const int end = fList[0];
    while (fPos <= end) {
      int first = fPos;
      while (fPos <= end && fList[fPos] != ',') ++fPos;
      int count = fPos - first;
      ++fPos;  // past the comma
      if (count > 0) {
        *start = fList + first;
        *length = count;
        return true;
      }
    }
    return false;
  }

 private:
  ConstStr255Param fList;
  int fPos;
};

// The index counts from 0 over non-empty items only, so index 1 of "a,,b" is "b". On false, start
// and length may be unset or hold an earlier item, and callers must not use them.
bool FindListItem(ConstStr255Param list, short index, const unsigned char** start, int* length) {
  if (list == nullptr || index < 0) return false;
  CListItems items(list);
  for (short i = 0; items.Next(start, length); ++i) {
    if (i == index) return true;
  }
  return false;
}

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// ---- Pascal and C string copies ----

void CopyPStr(ConstStr255Param src, StringPtr dst) {
  if (src == nullptr || dst == nullptr) return;
  // The count includes the length byte, so an empty string still copies one byte.
  memmove(dst, src, src[0] + 1);
}

// Returns the number of characters added, not the new length. With 250 characters in dst and 10 in
// src, 5 are copied and 5 is returned.
short CatPStr(ConstStr255Param src, StringPtr dst) {
  if (src == nullptr || dst == nullptr) return 0;
  int count = Min(src[0], kMaxPStrLength - dst[0]);
  memmove(dst + 1 + dst[0], src + 1, count);
  dst[0] = static_cast<unsigned char>(dst[0] + count);
  return static_cast<short>(count);
}

short CopyC2PStr(const char* src, StringPtr dst) {
  return CopyC2PStrN(src, dst, kMaxPStrLength);
}

short CopyC2PStrN(const char* src, StringPtr dst, short n) {
  if (dst == nullptr) return 0;
  int count = 0;
  // strnlen stops at the limit, so src needs no terminator within the first n characters. A null
  // src or an n below 1 leaves dst a valid empty string.
  if (src != nullptr && n > 0) count = static_cast<int>(strnlen(src, Min(n, kMaxPStrLength)));
  // The characters move up by one before the length byte is written. In the other order,
  // converting a string in its own buffer would overwrite its first character.
  if (count > 0) memmove(dst + 1, src, count);
  dst[0] = static_cast<unsigned char>(count);
  return static_cast<short>(count);
}

short CatC2PStr(const char* src, StringPtr dst) {
  if (src == nullptr || dst == nullptr) return 0;
  int room = kMaxPStrLength - dst[0];
  int count = static_cast<int>(strnlen(src, room));
  memmove(dst + 1 + dst[0], src, count);
  dst[0] = static_cast<unsigned char>(dst[0] + count);
  return static_cast<short>(count);
}

void CopyP2CStr(ConstStr255Param src, char* dst) {
  if (dst == nullptr) return;
  // The length is read before the move, because in an in-place conversion the first character
  // lands on the length byte. dst needs length + 1 bytes.
  int length = src != nullptr ? src[0] : 0;
  if (length > 0) memmove(dst, src + 1, length);
  dst[length] = 0;
}

void CatP2CStr(ConstStr255Param src, char* dst) {
  if (dst == nullptr) return;
  CopyP2CStr(src, dst + strlen(dst));
}

void CopyCStr(const char* src, char* dst) {
  // A null src leaves dst as it was, whereas CopyCStrN turns dst into an empty string.
  if (src == nullptr || dst == nullptr) return;
  memmove(dst, src, strlen(src) + 1);
}

void CopyCStrN(const char* src, char* dst, long n) {
  if (dst == nullptr) return;
  // The terminator comes on top of the n characters, so dst needs n + 1 bytes when src is that
  // long. Unlike strncpy, the rest of dst is not padded.
  size_t count = (src != nullptr && n > 0) ? strnlen(src, n) : 0;
  if (count > 0) memmove(dst, src, count);
  dst[count] = 0;
}

void CatCStr(const char* src, char* dst) {
  if (src == nullptr || dst == nullptr) return;
  CopyCStr(src, dst + strlen(dst));
}

char* _p2c(StringPtr s) {
  // The result points into s, one byte after the length, and is valid only as long as s is. The
  // length byte stays in place.
  if (s == nullptr) return nullptr;
  // A Str255 holds the length byte and 255 characters: the NUL of a full string would land in
  // the 257th byte, so a full string gives up its last character.
  if (s[0] == kMaxPStrLength) s[0] = kMaxPStrLength - 1;
  s[s[0] + 1] = 0;
  return reinterpret_cast<char*>(s + 1);
}

// ---- comparison and case ----

short ComparePStrings(ConstStr255Param a, ConstStr255Param b) {
  // Bytes are compared as unsigned values, without regard to case rules or language. When one
  // string begins with the other, the shorter sorts first: "ab" against "abc" gives -1.
  int common = Min(a[0], b[0]);
  for (int i = 1; i <= common; ++i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  if (a[0] == b[0]) return 0;
  return a[0] > b[0] ? 1 : -1;
}

Boolean PStringsEqual(ConstStr255Param a, ConstStr255Param b) {
  // The lengths are compared first, so memcmp never reads past the end of the shorter string.
  return a[0] == b[0] && memcmp(a + 1, b + 1, a[0]) == 0;
}

Boolean CaseInsensitiveStrMatch(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (;; ++a, ++b) {
    // This test must precede the end test: once it passes, a NUL in a means b ends here too. The
    // casts matter because toupper is undefined for negative char values other than EOF.
    if (toupper(static_cast<unsigned char>(*a)) != toupper(static_cast<unsigned char>(*b))) return false;
    if (*a == 0) return true;
  }
}

void UpperCStr(char* s) {
  if (s == nullptr) return;
  for (; *s; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (islower(c)) *s = static_cast<char>(toupper(c));
  }
}

void LowerCStr(char* s) {
  if (s == nullptr) return;
  for (; *s; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (isupper(c)) *s = static_cast<char>(tolower(c));
  }
}

void UpperPStr(StringPtr s) {
  if (s == nullptr) return;
  for (int i = 1; i <= s[0]; ++i) {
    if (islower(s[i])) s[i] = static_cast<unsigned char>(toupper(s[i]));
  }
}

void LowerPStr(StringPtr s) {
  if (s == nullptr) return;
  for (int i = 1; i <= s[0]; ++i) {
    if (isupper(s[i])) s[i] = static_cast<unsigned char>(tolower(s[i]));
  }
}

// ---- four-character codes ----

void OSTypeToString(OSType code, StringPtr dst) {
  if (dst == nullptr) return;
  if (code == 0) {
    dst[0] = 0;
    return;
  }
  dst[0] = 4;
  OSTypeToChars(code, dst + 1);
}

OSType StringToOSType(ConstStr255Param s) {
  // Shorter strings give 0, the same value OSTypeToString writes as an empty string. Of longer
  // strings only the first four characters count.
  if (s == nullptr || s[0] < 4) return 0;
  return CharsToOSType(s + 1);
}

OSType CStringToOSType(const char* s) {
  Str255 text;
  // The limit of 4 keeps the copy short whatever the length of s. A null or shorter s ends up as 0
  // through StringToOSType.
  CopyC2PStrN(s, text, 4);
  return StringToOSType(text);
}

void OSTypeToCString(OSType code, char* dst) {
  if (dst == nullptr) return;
  if (code == 0) {
    dst[0] = 0;
    return;
  }
  OSTypeToChars(code, reinterpret_cast<unsigned char*>(dst));
  dst[4] = 0;
}

OSErr OSType2CStr(OSType code, char* dst) {
  // Unlike OSTypeToCString, this reports a null dst and gives code 0 no special treatment.
  if (dst == nullptr) return paramErr;
  OSTypeToChars(code, reinterpret_cast<unsigned char*>(dst));
  dst[4] = 0;
  return noErr;
}

void OSTypeToDisplayCString(OSType code, char* dst) {
  if (dst == nullptr) return;
  char* out = dst;
  // Each byte outside printable ASCII becomes four characters, so a carriage return is shown as
  // \x0D. The longest result is 16 characters and a terminator, which is the size of the buffer in
  // OSTypeToDisplayString.
  if (code != 0) {
    unsigned char bytes[4];
    OSTypeToChars(code, bytes);
    for (unsigned char c : bytes) {
      if (c >= 0x20 && c <= 0x7E) {
        *out++ = static_cast<char>(c);
      } else {
        *out++ = '\\';
        *out++ = 'x';
        *out++ = kHexDigits[c >> 4];
        *out++ = kHexDigits[c & 0x0F];
      }
    }
  }
  *out = 0;
}

void OSTypeToDisplayString(OSType code, StringPtr dst) {
  char text[17];
  OSTypeToDisplayCString(code, text);
  CopyC2PStr(text, dst);
}

void GetOSTypeExtention(OSType code, char* dst) {
  if (dst == nullptr) return;
  OSTypeToChars(code, reinterpret_cast<unsigned char*>(dst));
  dst[4] = 0;
  // Only padding at the end is removed, working backwards: 'ai  ' becomes "ai", while a space
  // between other characters stays.
  for (int i = 3; i >= 0 && (dst[i] == ' ' || dst[i] == 0); --i) dst[i] = 0;
}

void OSTypeExtentionToPStr(OSType code, StringPtr dst) {
  char text[5];
  GetOSTypeExtention(code, text);
  CopyC2PStr(text, dst);
}

OSErr GetExtentionCStringFromOSType(OSType code, char* dst, short caseFlag) {
  // On paramErr dst is left untouched.
  if (code == 0 || dst == nullptr) return paramErr;
  unsigned char bytes[4];
  OSTypeToChars(code, bytes);
  char* out = dst;
  for (unsigned char c : bytes) {
    // Padding is dropped wherever it stands, not just at the end as in GetOSTypeExtention. A
    // positive caseFlag gives upper case, a negative one lower case, and 0 keeps the case.
    if (c == 0 || c == ' ') continue;
    if (caseFlag > 0) c = static_cast<unsigned char>(toupper(c));
    else if (caseFlag < 0) c = static_cast<unsigned char>(tolower(c));
    *out++ = static_cast<char>(c);
  }
  *out = 0;
  return noErr;
}

// ---- file-name extensions ----

void GetFileNameExtension(ConstStr255Param name, char* dst, long dstSize) {
  if (dst == nullptr || dstSize < 1) return;
  dst[0] = 0;
  if (name == nullptr) return;
  int dot = LastDotInPStr(name);
  if (dot == 0) return;
  // dstSize includes the terminator, so "a.jpeg" with a size of 4 gives "jpe". A leading dot
  // counts here: ".rc" gives "rc".
  int count = Min(name[0] - dot, dstSize - 1);
  memcpy(dst, name + dot + 1, count);
  dst[count] = 0;
}

void GetFileNameExtensionPStr(ConstStr255Param name, StringPtr dst) {
  if (dst == nullptr) return;
  // dst is emptied before name is read, so the two must be different buffers.
  dst[0] = 0;
  if (name == nullptr) return;
  int dot = LastDotInPStr(name);
  // A dot in first place marks a hidden-style name and one in last place has nothing after it;
  // both give an empty extension.
  if (dot <= 1 || dot == name[0]) return;
  int count = name[0] - dot;
  memmove(dst + 1, name + dot + 1, count);
  dst[0] = static_cast<unsigned char>(count);
}

char* GetFileNameExtPtr(const char* name) {
  if (name == nullptr) return nullptr;
  long length = static_cast<long>(strlen(name));
  // Only a '.' from the second to the second-to-last character marks an extension.
  for (long i = length - 2; i >= 1; --i) {
    if (name[i] == '.') return const_cast<char*>(name + i + 1);
  }
  return nullptr;
}

char* StripFileNameExtension(char* name) {
  char* extension = GetFileNameExtPtr(name);
  // The terminator replaces the dot, one byte before the extension. The extension's own bytes
  // survive, so for "a.jpg" the name becomes "a" and the returned pointer still reads "jpg".
  if (extension != nullptr) extension[-1] = 0;
  return extension;
}

void GetBaseFileNamePStr(ConstStr255Param name, StringPtr dst) {
  if (name == nullptr || dst == nullptr) return;
  int dot = LastDotInPStr(name);
  // With no dot, or only a leading one, the whole name is the base name, so the result is not
  // emptied. A trailing dot is removed: "name." gives "name".
  if (dot <= 1) {
    CopyPStr(name, dst);
    return;
  }
  memmove(dst + 1, name + 1, dot - 1);
  dst[0] = static_cast<unsigned char>(dot - 1);
}

// ---- formatting ----

short FormatPWithCStr(StringPtr dst, const char* format, ...) {
  va_list args;
  va_start(args, format);
  short length = FormatIntoPStr(dst, format, args);
  va_end(args);
  return length;
}

short FormatPWithPStr(StringPtr dst, ConstStr255Param format, ...) {
  // Holds the longest Pascal string, 255 characters, and its terminator.
  char cFormat[256];
  CopyP2CStr(format, cFormat);
  va_list args;
  va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  short length = FormatIntoPStr(dst, format != nullptr ? cFormat : nullptr, args);
#pragma GCC diagnostic pop
  va_end(args);
  return length;
}

short _psprintf(StringPtr dst, const char* format, ...) {
  va_list args;
  va_start(args, format);
  short length = FormatIntoPStr(dst, format, args);
  va_end(args);
  return length;
}

long AppendFormatedText(char* buffer, long bufferSize, const char* format, ...) {
  if (buffer == nullptr || format == nullptr || bufferSize < 1) return 0;
  // bufferSize is the size of the whole buffer, not of the free part. If no terminator lies within
  // it, used equals bufferSize, the room is 0 and nothing is written.
  long used = static_cast<long>(strnlen(buffer, bufferSize));
  long room = bufferSize - used;
  if (room < 1) return 0;
  va_list args;
  va_start(args, format);
  int written = vsnprintf(buffer + used, room, format, args);
  va_end(args);
  return written > 0 ? written : 0;
}

long GetByteSizeString(char* dst, UInt32 byteCount) {
  // dst must have at least this many bytes, since the function takes no size from the caller.
  const size_t kSize = 32;
  if (dst == nullptr) return 0;
  dst[0] = 0;
  char number[16];
  if (byteCount >= 0x100000) {
    // One decimal is kept and then trimmed if it is zero: 1572864 bytes give "1.5 MB" and 1048576
    // give "1 MB". The division is in floating point, as an integer one would lose the fraction.
    snprintf(number, sizeof(number), "%.1f", byteCount / 1048576.0);
    TrimDoubleString(number);
    snprintf(dst, kSize, "%s MB", number);
  } else if (byteCount >= 1024) {
    snprintf(number, sizeof(number), "%.1f", byteCount / 1024.0);
    TrimDoubleString(number);
    snprintf(dst, kSize, "%s KB", number);
  } else {
    snprintf(dst, kSize, "%u B", static_cast<unsigned>(byteCount));
  }
  return static_cast<long>(strlen(dst));
}

void TrimDoubleString(char* numberText) {
  // Only digits after a decimal point are trailing zeros of the fraction.
  if (numberText == nullptr || strchr(numberText, '.') == nullptr) return;
  // The zeros go first and the point after them: "2.50" becomes "2.5", and "3.00" becomes "3." and
  // then "3". The point stops the first loop, so "10.0" keeps the zero of its 10.
  size_t length = strlen(numberText);
  while (length > 0 && numberText[length - 1] == '0') numberText[--length] = 0;
  while (length > 0 && numberText[length - 1] == '.') numberText[--length] = 0;
}

// ---- line endings ----

long GetHandleLineEndings(Handle text, long* lineCount) {
  if (lineCount != nullptr) *lineCount = 0;
  if (text == nullptr || *text == nullptr) return 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(*text);
  const long size = GetHandleSize(text);
  // The mask collects each kind found, so it equals a single kind only when all breaks are alike.
  // The count is of breaks, so text after the last one is not counted as a line.
  long mask = 0;
  long count = 0;
  for (long i = 0; i < size; ++i) {
    if (bytes[i] == '\r') {
      // Looking ahead keeps a CR LF pair from being counted as two breaks of different kinds;
      // skipping the LF completes the pair.
      if (i + 1 < size && bytes[i + 1] == '\n') {
        mask |= kLineEndingCRLF;
        ++i;
      } else {
        mask |= kLineEndingCR;
      }
      ++count;
    } else if (bytes[i] == '\n') {
      mask |= kLineEndingLF;
      ++count;
    }
  }
  if (lineCount != nullptr) *lineCount = count;
  return mask;
}

OSErr SetHandleLineEndings(Handle text, long wantedKind) {
  if (text == nullptr) return paramErr;
  long count = 0;
  long mask = GetHandleLineEndings(text, &count);
  // Text without breaks, or with breaks of the wanted kind only, needs no work. Mixed text never
  // matches a single wanted kind, so it is converted.
  if (mask == 0 || mask == wantedKind) return noErr;

  const long oldSize = GetHandleSize(text);
  const bool singleByteKinds = (mask == kLineEndingCR || mask == kLineEndingLF) &&
                               (wantedKind == kLineEndingCR || wantedKind == kLineEndingLF);
  // Replacing one byte by one byte keeps the size, so this case needs no second handle and cannot
  // run out of memory.
  if (singleByteKinds) {
    const char wanted = wantedKind == kLineEndingCR ? '\r' : '\n';
    char* bytes = *text;
    for (long i = 0; i < oldSize; ++i) {
      if (bytes[i] == '\r' || bytes[i] == '\n') bytes[i] = wanted;
    }
    return noErr;
  }

  // This is an upper bound, not the final size. A lone CR or LF grows by one byte when it becomes
  // CR LF, so two extra bytes per break are more than enough.
  long workSize = oldSize;
  if (wantedKind == kLineEndingCRLF) workSize += count * 2;
  else if (wantedKind == kLineEndingCR || wantedKind == kLineEndingLF) workSize += count;
  Handle work = NewHandle(workSize);
  if (work == nullptr) {
    // The text stays as it was; the caller learns that it was not converted.
    OSErr err = MemError();
    return err != noErr ? err : static_cast<OSErr>(memFullErr);
  }

  // The handles are dereferenced only after NewHandle, since an allocation may move the text's
  // block. Nothing in the loop allocates memory, so both pointers hold until it ends.
  const char* in = *text;
  char* out = *work;
  long length = 0;
  for (long i = 0; i < oldSize; ++i) {
    char c = in[i];
    if (c != '\r' && c != '\n') {
      out[length++] = c;
      continue;
    }
    // The LF of a pair is skipped here, so the pair yields one new break.
    if (c == '\r' && i + 1 < oldSize && in[i + 1] == '\n') ++i;
    if (wantedKind == kLineEndingCR) {
      out[length++] = '\r';
    } else if (wantedKind == kLineEndingLF) {
      out[length++] = '\n';
    } else if (wantedKind == kLineEndingCRLF) {
      out[length++] = '\r';
      out[length++] = '\n';
    }
  }

  // The text is overwritten only once its new size is granted, so a failed resize leaves its
  // contents alone. *text is read afresh for the copy because resizing may move the block.
  SetHandleSize(text, length);
  // Read before DisposeHandle, which sets the memory error itself. The work handle is freed on
  // both outcomes.
  OSErr err = MemError();
  if (err == noErr) memcpy(*text, *work, length);
  DisposeHandle(work);
  return err;
}

// ---- comma-separated lists ----

void AppendToCommaSeparatedListIfNotAlreadyIn(StringPtr list, ConstStr255Param items) {
  if (list == nullptr || items == nullptr) return;
  // At most 63 items and a terminating empty entry per table.
  const int kMaxItems = 63;
  struct Item {
    const unsigned char* start;
    int length;
  };
  // The tables point into copies, so that the list can be rebuilt in place (items may be list).
  Str255 oldList;
  Str255 newItems;
  CopyPStr(list, oldList);
  CopyPStr(items, newItems);
  Item table[kMaxItems + 1];
  int count = 0;

  const unsigned char* start;
  int length;
  CListItems existing(oldList);
  while (existing.Next(&start, &length)) {
    // A list longer than the table would lose items on the rebuild: leave it as it is.
    if (count == kMaxItems) return;
    table[count++] = {start, length};
  }
  CListItems added(newItems);
  while (count < kMaxItems && added.Next(&start, &length)) {
    // Matches are exact, including case. The table already holds the items added so far, so a name
    // repeated within the new items goes in once; repeats already in the old list are kept.
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
      found = table[i].length == length && memcmp(table[i].start, start, length) == 0;
    }
    if (!found) table[count++] = {start, length};
  }
  table[count] = {nullptr, 0};

  Str255 piece;
  // Rebuilding from the table also tidies the separators: list "a,,b" with items "b,c" becomes
  // "a,b,c".
  list[0] = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) CatC2PStr(",", list);
    piece[0] = static_cast<unsigned char>(table[i].length);
    memcpy(piece + 1, table[i].start, table[i].length);
    CatPStr(piece, list);
  }
}

short CountItemsInCommaSeparatedList(ConstStr255Param list) {
  if (list == nullptr) return 0;
  CListItems items(list);
  const unsigned char* start;
  int length;
  short count = 0;
  while (items.Next(&start, &length)) ++count;
  return count;
}

void GetCommaSeparatedListItem(ConstStr255Param list, short index, StringPtr dst) {
  if (dst == nullptr) return;
  const unsigned char* start;
  int length;
  // An index that is negative or past the last item gives an empty string, as does a null list.
  if (!FindListItem(list, index, &start, &length)) {
    dst[0] = 0;
    return;
  }
  // memmove and the late length byte let dst be the list itself.
  memmove(dst + 1, start, length);
  dst[0] = static_cast<unsigned char>(length);
}

void GetCommaSeparatedListCItem(ConstStr255Param list, short index, char* dst) {
  if (dst == nullptr) return;
  const unsigned char* start;
  int length;
  if (!FindListItem(list, index, &start, &length)) length = 0;
  else memmove(dst, start, length);
  dst[length] = 0;
}

// ---- hex text ----

void CharToHex(UInt8 value, char* dst) {
  if (dst == nullptr) return;
  dst[0] = kHexDigits[value >> 4];
  dst[1] = kHexDigits[value & 0x0F];
  dst[2] = 0;
}

void ShortToHex(UInt16 value, char* dst) {
  if (dst == nullptr) return;
  // The high byte is written first, and the second call overwrites its terminator: 0x1A2B passes
  // through "1A" to "1A2B". dst needs 5 bytes here, 3 in CharToHex and 9 in LongToHex.
  CharToHex(static_cast<UInt8>(value >> 8), dst);
  CharToHex(static_cast<UInt8>(value), dst + 2);
}

void LongToHex(UInt32 value, char* dst) {
  if (dst == nullptr) return;
  ShortToHex(static_cast<UInt16>(value >> 16), dst);
  ShortToHex(static_cast<UInt16>(value), dst + 4);
}

// Both cases are accepted. Any other character, the terminator included, counts as 0, so a result
// of 0 does not prove that a digit was there.
UInt8 HexToNibble(const char* digit) {
  if (digit == nullptr) return 0;
  char c = *digit;
  if (c >= '0' && c <= '9') return static_cast<UInt8>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<UInt8>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<UInt8>(c - 'A' + 10);
  return 0;
}

UInt8 HexToChar(const char* digits) {
  if (digits == nullptr) return 0;
  // Two characters are read whatever the first one is: "7" followed by its terminator gives 0x70,
  // not 0x07. HexToShort needs four readable characters in the same way, and HexToLong eight.
  return static_cast<UInt8>((HexToNibble(digits) << 4) | HexToNibble(digits + 1));
}

UInt16 HexToShort(const char* digits) {
  if (digits == nullptr) return 0;
  return static_cast<UInt16>((HexToChar(digits) << 8) | HexToChar(digits + 2));
}

UInt32 HexToLong(const char* digits) {
  if (digits == nullptr) return 0;
  // The cast comes before the shift because a UInt16 would otherwise be promoted to int, and a
  // first digit of 8 or more would reach its sign bit.
  return (static_cast<UInt32>(HexToShort(digits)) << 16) | HexToShort(digits + 4);
}
