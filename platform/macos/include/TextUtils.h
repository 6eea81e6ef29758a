// Text Utilities over MacRoman, the system text encoding: number conversions, comparisons with
// or without case and diacritical marks, case conversion, ReplaceText, and Pascal/C string
// conversions. Comparisons fold letters with the MacRoman tables (é sorts with e, É with E).
#pragma once
#include "MacTypes.h"

enum { smSystemScript = -1, smCurrentScript = -2, smRoman = 0 };

// Numbers <-> Pascal strings. StringToNum reads an optional sign and decimal digits, stopping at
// the first other character.
TL_API void NumToString(long theNum, Str255 theString);
TL_API void StringToNum(ConstStr255Param theString, long* theNum);

// True when the strings are equal with the given sensitivities.
TL_API Boolean EqualString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSens, Boolean diacSens);
// -1, 0 or 1: the order of str1 against str2 with the given sensitivities.
TL_API short RelString(ConstStr255Param str1, ConstStr255Param str2, Boolean caseSens, Boolean diacSens);
// 0 when the strings are identical (case and diacritical marks count), else 1.
TL_API short IdenticalString(ConstStr255Param aStr, ConstStr255Param bStr, Handle itl2Handle);
// -1, 0 or 1 in sort order: letters first without case and marks, then marks, then case.
TL_API short CompareString(ConstStr255Param aStr, ConstStr255Param bStr, Handle itl2Handle);
TL_API short IUEqualString(ConstStr255Param aStr, ConstStr255Param bStr);
TL_API short IUCompString(ConstStr255Param aStr, ConstStr255Param bStr);

// Case and diacritical marks, in place.
TL_API void UpperString(Str255 theString, Boolean diacSens);
TL_API void UppercaseText(Ptr textPtr, short len, ScriptCode script);
TL_API void LowercaseText(Ptr textPtr, short len, ScriptCode script);
TL_API void StripDiacritics(Ptr textPtr, short len, ScriptCode script);
TL_API void UppercaseStripDiacritics(Ptr textPtr, short len, ScriptCode script);

// Replaces every occurrence of key in baseText by the bytes of substitutionText; text that was
// put in is not searched again. Answers the number of replacements, or a negative error (the
// Memory Manager's, nilHandleErr for a missing handle). An empty key replaces nothing.
TL_API short ReplaceText(Handle baseText, Handle substitutionText, ConstStr255Param key);

// Pascal <-> C strings. The copies cut C strings at 255 characters.
TL_API void CopyCStringToPascal(const char* src, Str255 dst);
TL_API void CopyPascalStringToC(ConstStr255Param src, char* dst);
TL_API void c2pstrcpy(Str255 dst, const char* src);
TL_API void p2cstrcpy(char* dst, ConstStr255Param src);
// In place: the buffer of c2pstr must hold strlen + 1 bytes (at most 255 characters are kept).
TL_API StringPtr c2pstr(char* aStr);
TL_API char* p2cstr(StringPtr aStr);

// Stand-in helpers (not Toolbox calls): MacRoman <-> UTF-8. They answer the number of bytes
// written (a NUL follows when there is room) or -1 when the text does not convert or does not
// fit in dstSize bytes (the NUL included).
TL_API long TLText_MacRomanToUTF8(const char* src, long len, char* dst, long dstSize);
TL_API long TLText_UTF8ToMacRoman(const char* src, long len, char* dst, long dstSize);
// One character: the Unicode character of a MacRoman byte, and the MacRoman byte of a Unicode
// character (-1 when MacRoman has none).
TL_API UniChar TLText_MacRomanCharToUnicode(unsigned char c);
TL_API int TLText_UnicodeToMacRomanChar(UniChar u);
