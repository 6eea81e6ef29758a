// Core Foundation strings: immutable Unicode strings. The system encoding is MacRoman; the file
// system representation is UTF-8.
#pragma once
#include "CFBase.h"

enum {
  kCFStringEncodingMacRoman = 0,
  kCFStringEncodingISOLatin1 = 0x0201,
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingUnicode = 0x0100,
  kCFStringEncodingUTF16 = 0x0100,
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingUTF16BE = 0x10000100,
  kCFStringEncodingUTF16LE = 0x14000100,
};
enum { kCFStringEncodingInvalidId = 0xFFFFFFFFu };

enum { kCFCompareCaseInsensitive = 1 };

// CFSTR("text"): a constant string that lives as long as the process (ASCII or UTF-8 text).
#define CFSTR(cStr) TLCF_ConstantString("" cStr "")
TL_API CFStringRef TLCF_ConstantString(const char* cStr);

TL_API CFStringEncoding CFStringGetSystemEncoding(void);
TL_API CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
TL_API CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                           CFStringEncoding encoding, Boolean isExternalRepresentation);
TL_API CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
TL_API CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr,
                                                  CFStringEncoding encoding);
TL_API CFStringRef CFStringCreateWithFileSystemRepresentation(CFAllocatorRef alloc, const char* buffer);
TL_API CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef theString);

TL_API CFIndex CFStringGetLength(CFStringRef theString);
TL_API UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx);
TL_API void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer);
// False when a character has no form in the encoding or the result (and its NUL) does not fit.
TL_API Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
TL_API Boolean CFStringGetPascalString(CFStringRef theString, StringPtr buffer, CFIndex bufferSize,
                                       CFStringEncoding encoding);
// Always null here: callers fall back to CFStringGetCString.
TL_API const char* CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding);
// Converts characters of range into buffer (null: only counts); a character without a form in the
// encoding becomes lossByte, or stops the conversion when lossByte is 0. Answers the number of
// characters converted; usedBufLen receives the bytes written.
TL_API CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                                Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                                CFIndex* usedBufLen);
TL_API CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
TL_API Boolean CFStringGetFileSystemRepresentation(CFStringRef string, char* buffer, CFIndex maxBufLen);
TL_API CFIndex CFStringGetMaximumSizeOfFileSystemRepresentation(CFStringRef string);
TL_API CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2,
                                          CFOptionFlags compareOptions);
TL_API CFTypeID CFStringGetTypeID(void);
