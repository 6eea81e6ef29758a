// Pascal strings, C strings, four-character codes, file-name extensions, formatting, line
// endings, comma-separated lists and hex text.
//
// Pascal strings: byte 0 is the length (0 to 255), then the characters. Every Pascal destination
// has room for 256 bytes (Str255), and every join or conversion into one is cut at 255 characters.
// Copy and join functions take the source first and the destination second.
#pragma once

#include "MacTypes.h"

#define TL_PRINTF_FORMAT(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))

// ---- Pascal and C string copies ----
void CopyPStr(ConstStr255Param src, StringPtr dst);            // overlap allowed
short CatPStr(ConstStr255Param src, StringPtr dst);            // answers the count appended
short CopyC2PStr(const char* src, StringPtr dst);              // answers the count copied
short CopyC2PStrN(const char* src, StringPtr dst, short n);    // at most n characters
short CatC2PStr(const char* src, StringPtr dst);               // answers the count appended
void CopyP2CStr(ConstStr255Param src, char* dst);              // dst holds 256 bytes
void CatP2CStr(ConstStr255Param src, char* dst);
void CopyCStr(const char* src, char* dst);                     // overlap allowed
void CopyCStrN(const char* src, char* dst, long n);            // dst holds n + 1 bytes
void CatCStr(const char* src, char* dst);
// Makes the string's characters usable as a C string in place: a NUL follows the last character
// and the address of the first character is answered. The buffer is a Str255: a full
// 255-character string has no byte left for the NUL, so it is first cut to 254 characters.
char* _p2c(StringPtr s);

// ---- comparison and case ----
short ComparePStrings(ConstStr255Param a, ConstStr255Param b);   // -1, 0, 1 (unsigned bytes)
Boolean PStringsEqual(ConstStr255Param a, ConstStr255Param b);   // case-sensitive
Boolean CaseInsensitiveStrMatch(const char* a, const char* b);
void UpperCStr(char* s);
void LowerCStr(char* s);
void UpperPStr(StringPtr s);
void LowerPStr(StringPtr s);

// ---- four-character codes (most significant byte first; 0 is the empty text) ----
void OSTypeToString(OSType code, StringPtr dst);
OSType StringToOSType(ConstStr255Param s);          // 0 when fewer than 4 characters
OSType CStringToOSType(const char* s);
void OSTypeToCString(OSType code, char* dst);       // dst holds 5 bytes
OSErr OSType2CStr(OSType code, char* dst);          // -50 for a null dst; 0 gives 4 NULs
// Display forms: bytes outside 0x20-0x7E are written as \xHH (dst: 17 bytes for the C form).
void OSTypeToDisplayString(OSType code, StringPtr dst);
void OSTypeToDisplayCString(OSType code, char* dst);
// Extension forms: trailing spaces removed ('jpg ' gives jpg).
void GetOSTypeExtention(OSType code, char* dst);    // dst holds 5 bytes; null does nothing
void OSTypeExtentionToPStr(OSType code, StringPtr dst);
// The code's characters without any NUL or space; caseFlag > 0 upper-cases, < 0 lower-cases.
// -50 for a zero code or a null dst.
OSErr GetExtentionCStringFromOSType(OSType code, char* dst, short caseFlag);

// ---- file-name extensions (the text after the last ".") ----
void GetFileNameExtension(ConstStr255Param name, char* dst, long dstSize);
void GetFileNameExtensionPStr(ConstStr255Param name, StringPtr dst);
char* GetFileNameExtPtr(const char* name);
char* StripFileNameExtension(char* name);
void GetBaseFileNamePStr(ConstStr255Param name, StringPtr dst);

// ---- formatting ----
// The three Pascal formatters share one static 512-byte work buffer and keep at most 255
// characters; they answer the length given to the destination.
short FormatPWithCStr(StringPtr dst, const char* format, ...) TL_PRINTF_FORMAT(2, 3);
short FormatPWithPStr(StringPtr dst, ConstStr255Param format, ...);
short _psprintf(StringPtr dst, const char* format, ...) TL_PRINTF_FORMAT(2, 3);
// Formats after the buffer's existing text, never past bufferSize bytes.
long AppendFormatedText(char* buffer, long bufferSize, const char* format, ...) TL_PRINTF_FORMAT(3, 4);
// "N B", "x.y KB" or "x.y MB" (trimmed); dst holds at least 32 bytes. Answers the length.
long GetByteSizeString(char* dst, UInt32 byteCount);
void TrimDoubleString(char* numberText);

// ---- line endings ----
enum {
  kLineEndingCR = 1,    // CR alone
  kLineEndingCRLF = 2,  // CR followed by LF
  kLineEndingLF = 4     // LF alone
};
// Mask of the kinds present; *lineCount (optional) receives the number of line ends.
long GetHandleLineEndings(Handle text, long* lineCount);
// Converts every line end to the wanted kind (another kind drops line ends).
// -50 for a null handle, else 0 or the Memory Manager's error (the text is then unchanged).
OSErr SetHandleLineEndings(Handle text, long wantedKind);

// ---- comma-separated lists in Pascal strings (empty items do not count; 0-based) ----
void AppendToCommaSeparatedListIfNotAlreadyIn(StringPtr list, ConstStr255Param items);
short CountItemsInCommaSeparatedList(ConstStr255Param list);
void GetCommaSeparatedListItem(ConstStr255Param list, short index, StringPtr dst);
void GetCommaSeparatedListCItem(ConstStr255Param list, short index, char* dst);  // dst: 256 bytes

// ---- resources ----
// The string of that 1-based index in the 'STR#' of that id in the current resource chain.
void GetIndCString(char* dst, short strListID, short index);  // dst: 256 bytes

// ---- hex text (upper-case output) ----
void CharToHex(UInt8 value, char* dst);     // 3 bytes
void ShortToHex(UInt16 value, char* dst);   // 5 bytes
void LongToHex(UInt32 value, char* dst);    // 9 bytes
UInt8 HexToNibble(const char* digit);       // a non-digit counts as 0
UInt8 HexToChar(const char* digits);
UInt16 HexToShort(const char* digits);
UInt32 HexToLong(const char* digits);
