// Host value records and their conversions: see ValueBlock.h.
#include "ValueBlock.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "FourD.h"
#include "MacMemory.h"
#include "TextUtils.h"

namespace {

// Returned when a pair of kinds has no conversion here. The functions that fill a preset record
// leave it untouched in that case.
const short kDoNotConvert = kValueKindsDoNotConvert;

// Truncation toward zero that stays inside a long (NaN gives 0).
long TruncateToLong(double d) {
  // NaN is the one value unequal to itself. It has to go first because every ordered comparison
  // below is false for it and the cast would be undefined.
  if (d != d) return 0;
  // The test is >= because a 64-bit LONG_MAX rounds up to 2^63 as a double, a value that no longer
  // fits the cast.
  if (d >= (double)LONG_MAX) return LONG_MAX;
  if (d <= (double)LONG_MIN) return LONG_MIN;
  return (long)d;
}

REAL_U MakeREAL(double d) {
  REAL_U r = {};
  r.fDouble = d;
  return r;
}

// Formats are Pascal strings; a null pointer and a length byte of 0 both mean that no format was
// given.
bool FormatGiven(const unsigned char* format) { return format != nullptr && format[0] > 0; }

const unsigned char kEmptyFormat[1] = {0};

// The first 255 characters of a text as a C string.
void TextToCString(const TextBlock& t, char* buffer /* 256 bytes */) {
  // A null handle or a length of 0 or less gives an empty string. The cut at 255 leaves the last
  // of the 256 bytes for the NUL.
  long n = t.fText != nullptr && t.fLength > 0 ? t.fLength : 0;
  if (n > 255) n = 255;
  if (n > 0) memcpy(buffer, *t.fText, (size_t)n);
  buffer[n] = 0;
}

// A length byte of 255 plus the NUL fills the buffer exactly.
void PascalToCString(const unsigned char* s, char* buffer /* 256 bytes */) {
  memcpy(buffer, s + 1, s[0]);
  buffer[s[0]] = 0;
}

// The string of a string record (its length byte is at most 255 by construction).
const unsigned char* StringOf(const ValueBlock* v) { return v->fString.fString; }

// Number text of a text or string record, as a C string.
void NumberText(const ValueBlock* v, char* buffer /* 256 bytes */) {
  // Any kind other than text is read as a string record, so callers must have checked the kind
  // first.
  if (v->fKind == kValueText)
    TextToCString(v->fText, buffer);
  else
    PascalToCString(StringOf(v), buffer);
}

// Room for characters in a string record: its maximum length, never more than a Pascal string.
long StringRoom(const ValueBlock* v) {
  long room = v->fString.fMaxLength;
  if (room < 0) room = 0;
  if (room > 255) room = 255;
  return room;
}

// Characters past the record's room are dropped without an error: 14 characters into a record with
// a maximum of 10 store 10 and a length byte of 10. memmove allows the source to overlap the
// record.
void PutString(ValueBlock* to, const char* chars, long n) {
  long room = StringRoom(to);
  if (n > room) n = room;
  if (n > 0) memmove(to->fString.fString + 1, chars, (size_t)n);
  to->fString.fString[0] = (unsigned char)(n > 0 ? n : 0);
}

// Style numbers of the host's date and time formats, by digit or by name (ignoring case and
// diacritical marks); any other format gives style 0.
short StyleNumber(const unsigned char* format, const char* const* names, short count) {
  if (!FormatGiven(format)) return 0;
  for (short i = 0; i < count; i++) {
    // One character is enough for the digit only while count is at most 9. With the date names,
    // both "3" and "long" give style 3.
    char digit[2] = {(char)('1' + i), 0};
    if (IUEqualStringPC(format, digit) == 0 || IUEqualStringPC(format, names[i]) == 0) return (short)(i + 1);
  }
  return 0;
}

// A name's position plus one is the style number passed to the host, so the order matters.
// Value2String passes the count 7 by hand, which must follow any change in length.
const char* const kDateStyles[] = {"Short",           "Abbreviated",           "Long",
                                   "mm/dd/yyyy",      "Month Date, Year",      "Abbr: Month Date, Year",
                                   "mm/dd/yyyy Forced"};
// Ordered like the date styles, with the count 5 passed by Value2String.
const char* const kTimeStyles[] = {"HH:MM:SS", "HH:MM", "Hour Min Sec", "Hour Min", "HH:MM AM/PM"};

// Days from 1 January 1904 to the given day; months and days outside their range carry over.
long long DaysSince1904(long year, long month, long day) {
  // C division truncates toward zero, so negative months need their own branch to round down.
  // Month 13 gives m0 = 12, the next year and m = 1; month 0 gives m0 = -1, the previous year and
  // m = 12.
  long m0 = month - 1;
  long long y = year + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
  long m = (long)(m0 - (y - year) * 12) + 1;  // 1 to 12
  // Days from 1 March of year 0 (proleptic Gregorian calendar).
  long long yy = m <= 2 ? y - 1 : y;
  // An era is 400 Gregorian years, or 146097 days. Rounding down keeps yoe between 0 and 399 for
  // negative years as well.
  long long era = (yy >= 0 ? yy : yy - 399) / 400;
  long long yoe = yy - era * 400;
  // Counting months from March puts the leap day at the end of the year, so one formula gives the
  // days before each month: March 0, April 31, May 61. The day of the month is added at the end,
  // which lets it run past the month.
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long long days = era * 146097 + doe - 719468;  // days since 1 January 1970
  // The 66 years from 1904 to 1970 have 17 leap days: 66 * 365 + 17 = 24107. For 1 January 1904,
  // days is -24107 and the result 0.
  return days + (day - 1) + 24107;                // 1904 to 1970
}

}  // namespace

// ---- release ----

void FreeValueBlock(ValueBlock* value) {
  if (value == nullptr) return;
  // Only the storage behind the record is released, not the record itself. The kind stays, and the
  // cleared fields make a second call release nothing.
  switch (value->fKind) {
    case kValueText:
      if (value->fText.fText != nullptr) DisposeHandle(value->fText.fText);
      value->fText.fText = nullptr;
      value->fText.fLength = 0;
      break;
    case kValuePicture:
      // The host version decides which field holds the picture: fPicture from 0x1100 on, a plain
      // handle in the BLOB fields before that. Reading the wrong one would pass a foreign value to
      // the dispose call.
      if (FourD::HostVersion() >= 0x1100) {
        if (value->fPicture != nullptr) FourD::DisposePictureV11(value->fPicture);
        value->fPicture = nullptr;
      } else {
        if (value->fBlob.fHandle != nullptr) DisposeHandle(value->fBlob.fHandle);
        value->fBlob.fHandle = nullptr;
        value->fBlob.fSize = 0;
      }
      break;
    case kValueBLOB:
      if (value->fBlob.fHandle != nullptr) DisposeHandle(value->fBlob.fHandle);
      value->fBlob.fHandle = nullptr;
      value->fBlob.fSize = 0;
      break;
    case kValueHostString:
      if (value->fHostString.fChars != nullptr) FourD::DisposeFDStringBlock(&value->fHostString);
      memset(&value->fHostString, 0, sizeof value->fHostString);
      break;
    default:
      break;
  }
}

// ---- plain conversions ----

long REALToLong(REAL_U r) { return TruncateToLong(r.fDouble); }

short REALToShort(REAL_U r) { return (short)REALToLong(r); }

REAL_U LongToREAL(long n) { return MakeREAL((double)n); }

REAL_U ShortToREAL(short n) { return MakeREAL((double)n); }

void Date4D2LongDateTime(const DateBlock* date, long long* seconds) {
  // The result is midnight of the day, so 2 January 1904 gives 86400. A null date gives 0, the
  // same value as 1 January 1904.
  if (seconds == nullptr) return;
  *seconds = 0;
  if (date == nullptr) return;
  *seconds = DaysSince1904(date->fYear, date->fMonth, date->fDay) * 86400;
}

void LongDateTime2Date4D(long long seconds, DateBlock* date) {
  if (date == nullptr) return;
  // Rounds down so that times before 1904 fall on the right day: -1 second gives day -1, 31
  // December 1903. The time of day is dropped.
  long long days = seconds >= 0 ? seconds / 86400 : -((86399 - seconds) / 86400);
  // From days since 1904 to a civil date.
  long long z = days - 24107 + 719468;
  // Runs the arithmetic of DaysSince1904 backwards, so the constants and the March-based year in
  // both must stay in step. Day 0 gives era 4 and doe 110973.
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  // Taking out the leap days before dividing by 365 keeps the last day of a leap year from
  // counting as the next year. The last day of an era, 146096, becomes 145999 and gives year 399,
  // not 400.
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March = 0. Day 0 has doy 306, which gives mp 10, day 1 and month 1.
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  date->fDay = (short)d;
  date->fMonth = (short)m;
  // January and February belong to the March-based year that began the year before, hence the
  // added year.
  date->fYear = (short)(m <= 2 ? y + 1 : y);
}

// Returns 0 for equal and 1 for different, in the manner of a comparison function, so callers test
// against 0. A null string counts as empty, and a C string is compared by its first 255
// characters.
short IUEqualStringPC(const unsigned char* pascalString, const char* cString) {
  Str255 a = {0};
  Str255 b = {0};
  if (pascalString != nullptr) memcpy(a, pascalString, (size_t)pascalString[0] + 1);
  if (cString != nullptr) {
    size_t n = strnlen(cString, 255);
    memcpy(b + 1, cString, n);
    b[0] = (unsigned char)n;
  }
  return EqualString(a, b, false, false) ? 0 : 1;
}

// ---- into a record whose kind the caller has preset ----

short NativeReal2ValueBlock(double value, ValueBlock* to) {
  if (to == nullptr) return paramErr;
  // The target's kind selects the conversion and is never changed, so it must be set before the
  // call. Text, string and date targets are refused.
  switch (to->fKind) {
    case kValueReal: to->fReal = MakeREAL(value); return noErr;
    // The fraction is cut before the test, so 0.5 gives false and 1.5 gives true.
    case kValueBoolean: to->fBoolean = TruncateToLong(value) != 0; return noErr;
    case kValueLongint: to->fLong = TruncateToLong(value); return noErr;
    case kValueTime: to->fTime = TruncateToLong(value); return noErr;
    default: return kDoNotConvert;
  }
}

short REAL2ValueBlock(REAL_U value, ValueBlock* to) {
  if (to == nullptr) return paramErr;
  // A real target takes the record as it is instead of having it rebuilt from the double.
  if (to->fKind == kValueReal) {
    to->fReal = value;
    return noErr;
  }
  return NativeReal2ValueBlock(value.fDouble, to);
}

short Long2ValueBlock(long value, ValueBlock* to) {
  if (to == nullptr) return paramErr;
  switch (to->fKind) {
    case kValueReal: to->fReal = MakeREAL((double)value); return noErr;
    case kValueBoolean: to->fBoolean = value != 0; return noErr;
    case kValueLongint: to->fLong = value; return noErr;
    case kValueTime: to->fTime = value; return noErr;
    default: return kDoNotConvert;
  }
}

// A time is a count of seconds held in a long, so it follows the same rules as a longint.
short Time2ValueBlock(long seconds, ValueBlock* to) { return Long2ValueBlock(seconds, to); }

short Boolean2ValueBlock(UInt8 value, ValueBlock* to) {
  if (to == nullptr) return paramErr;
  switch (to->fKind) {
    case kValueReal: to->fReal = MakeREAL((double)value); return noErr;
    // The byte is stored unchanged, not reduced to 0 or 1; the numeric targets likewise receive
    // its numeric value.
    case kValueBoolean: to->fBoolean = value; return noErr;
    case kValueLongint: to->fLong = value; return noErr;
    case kValueTime: to->fTime = value; return noErr;
    default: return kDoNotConvert;
  }
}

short Text2ValueBlock(const TextBlock* text, ValueBlock* to) {
  if (text == nullptr || to == nullptr) return paramErr;
  switch (to->fKind) {
    case kValueText:
      // Both casts view a plain TextBlock as a CTextBlock, which relies on the class having the
      // same layout. The target must already hold a valid text or an empty one, since SetTo
      // replaces its contents.
      return AsCTextBlock(&to->fText)->SetTo(reinterpret_cast<const CTextBlock*>(text));
    case kValueString: {
      long n = text->fText != nullptr && text->fLength > 0 ? text->fLength : 0;
      // The handle is dereferenced straight into the call; PutString allocates nothing, so the
      // characters stay put while they are copied.
      PutString(to, n > 0 ? *text->fText : "", n);
      return noErr;
    }
    default:
      return kDoNotConvert;
  }
}

short Date2ValueBlock(const DateBlock* date, ValueBlock* to) {
  if (date == nullptr || to == nullptr) return paramErr;
  // Dates convert to no other kind here; going to text takes Value2String or Value2Text.
  if (to->fKind != kValueDate) return kDoNotConvert;
  to->fDate = *date;
  return noErr;
}

short String2ValueBlock(const StringBlock* string, ValueBlock* to) {
  if (string == nullptr || to == nullptr) return paramErr;
  switch (to->fKind) {
    case kValueText:
      return AsCTextBlock(&to->fText)->SetTo(string->fString);
    case kValueString:
      PutString(to, (const char*)string->fString + 1, string->fString[0]);
      return noErr;
    default:
      return kDoNotConvert;
  }
}

// ---- out of a record of any kind ----

short Value2Long(const ValueBlock* value, long* out) {
  // The output is zeroed before the value is looked at, so it holds 0 after any error except a
  // null out. The other Value2 functions keep the same order.
  if (out == nullptr) return paramErr;
  *out = 0;
  if (value == nullptr) return paramErr;
  char buffer[256];
  switch (value->fKind) {
    case kValueReal: *out = TruncateToLong(value->fReal.fDouble); return noErr;
    case kValueText:
    case kValueString:
      // Only a leading number within the first 255 characters counts: "12abc" gives 12, "3.9"
      // gives 3 and "abc" gives 0, each with noErr.
      NumberText(value, buffer);
      *out = strtol(buffer, nullptr, 10);
      return noErr;
    // A date has no numeric value: the result is 0 and still counts as success.
    case kValueDate: return noErr;
    case kValueBoolean: *out = value->fBoolean != 0; return noErr;
    case kValueLongint: *out = value->fLong; return noErr;
    case kValueTime: *out = value->fTime; return noErr;
    default: return kDoNotConvert;
  }
}

short Value2NativeReal(const ValueBlock* value, double* out) {
  if (out == nullptr) return paramErr;
  *out = 0.0;
  if (value == nullptr) return paramErr;
  char buffer[256];
  switch (value->fKind) {
    case kValueReal: *out = value->fReal.fDouble; return noErr;
    case kValueText:
    case kValueString:
      // Unlike Value2Long, this keeps the fraction: "3.9" gives 3.9. Text without a leading number
      // gives 0.0 and noErr.
      NumberText(value, buffer);
      *out = strtod(buffer, nullptr);
      return noErr;
    case kValueDate: return noErr;
    case kValueBoolean: *out = value->fBoolean != 0 ? 1.0 : 0.0; return noErr;
    case kValueLongint: *out = value->fLong; return noErr;
    case kValueTime: *out = value->fTime; return noErr;
    default: return kDoNotConvert;
  }
}

short Value2REAL(const ValueBlock* value, REAL_U* out) {
  if (out == nullptr) return paramErr;
  *out = MakeREAL(0.0);
  if (value == nullptr) return paramErr;
  if (value->fKind == kValueReal) {
    *out = value->fReal;
    return noErr;
  }
  double d = 0.0;
  short err = Value2NativeReal(value, &d);
  // On failure the output keeps the 0.0 set above.
  if (err == noErr) *out = MakeREAL(d);
  return err;
}

short Value2Boolean(const ValueBlock* value, UInt8* out) {
  if (out == nullptr) return paramErr;
  *out = 0;
  if (value == nullptr) return paramErr;
  switch (value->fKind) {
    case kValueReal: *out = TruncateToLong(value->fReal.fDouble) != 0; return noErr;
    // Any non-empty text is true, whatever it says, even "0"; strings follow the same rule.
    case kValueText: *out = value->fText.fLength > 0 && value->fText.fText != nullptr; return noErr;
    case kValueDate:
      *out = value->fDate.fDay != 0 && value->fDate.fMonth != 0 && value->fDate.fYear != 0;
      return noErr;
    case kValueBoolean: *out = value->fBoolean; return noErr;
    case kValueLongint: *out = value->fLong != 0; return noErr;
    case kValueTime: *out = value->fTime != 0; return noErr;
    case kValueString: *out = StringOf(value)[0] > 0; return noErr;
    default: return kDoNotConvert;
  }
}

short Value2Date(const ValueBlock* value, DateBlock* out) {
  if (out == nullptr) return paramErr;
  *out = DateBlock{};
  if (value == nullptr) return paramErr;
  switch (value->fKind) {
    case kValueDate: *out = value->fDate; return noErr;
    // These kinds hold no date, so they give the zero date with noErr; only the remaining kinds
    // report an error.
    case kValueReal:
    case kValueText:
    case kValueBoolean:
    case kValueLongint:
    case kValueTime:
    case kValueString: return noErr;
    default: return kDoNotConvert;
  }
}

short TextToString(const TextBlock* text, unsigned char* out, const unsigned char* format) {
  if (out == nullptr) return paramErr;
  out[0] = 0;
  if (text == nullptr) return paramErr;
  Str255 s;
  reinterpret_cast<const CTextBlock*>(text)->CopyTo(s);
  // Without a format the host is not called, and just the length byte and the used characters are
  // written to out.
  if (!FormatGiven(format)) {
    memcpy(out, s, (size_t)s[0] + 1);
    return noErr;
  }
  return (short)FourD::String2String(s, format, out);
}

short StringToText(const unsigned char* string, TextBlock* out, const unsigned char* format) {
  if (string == nullptr || out == nullptr) return paramErr;
  Str255 s;
  memcpy(s, string, (size_t)string[0] + 1);
  // The formatted result overwrites the working copy. If the host fails, out is left as it was.
  if (FormatGiven(format)) {
    short err = (short)FourD::String2String(string, format, s);
    if (err != noErr) return err;
  }
  return AsCTextBlock(out)->SetTo(s);
}

short Value2String(const ValueBlock* value, unsigned char* out, const unsigned char* format) {
  if (out == nullptr) return paramErr;
  out[0] = 0;
  if (value == nullptr) return paramErr;
  // The host's formatters get an empty format instead of a null pointer. Dates and times use a
  // style number, for which StyleNumber handles null itself.
  const unsigned char* fmt = FormatGiven(format) ? format : kEmptyFormat;
  switch (value->fKind) {
    case kValueString:
      if (!FormatGiven(format)) {
        memcpy(out, StringOf(value), (size_t)StringOf(value)[0] + 1);
        return noErr;
      }
      return (short)FourD::String2String(StringOf(value), format, out);
    case kValueHostString: {
      // The host call works on a local copy of the block, so the caller's const record is not
      // handed over. A failed copy gives an empty string with noErr.
      FDStringBlock block = value->fHostString;
      if (block.fChars != nullptr && block.fLength > 0 && FourD::CopyFDStringToPStr(&block, out) != noErr)
        out[0] = 0;
      return noErr;
    }
    case kValueText: return TextToString(&value->fText, out, format);
    case kValueReal: return (short)FourD::REAL2String(value->fReal, fmt, out);
    case kValueDate:
      return (short)FourD::Date2String(&value->fDate, StyleNumber(format, kDateStyles, 7), out);
    case kValueBoolean: return (short)FourD::Boolean2String(value->fBoolean != 0, fmt, out);
    case kValueLongint: return (short)FourD::Long2String(value->fLong, fmt, out);
    case kValueTime: return (short)FourD::Time2String(value->fTime, StyleNumber(format, kTimeStyles, 5), out);
    default: return kDoNotConvert;
  }
}

short Value2Text(const ValueBlock* value, TextBlock* out, const unsigned char* format) {
  if (value == nullptr || out == nullptr) return paramErr;
  // A record converted into its own text already holds it.
  if (out == &value->fText && value->fKind == kValueText) return noErr;
  CTextBlock* text = AsCTextBlock(out);
  // Emptied before the value is read, so out must not overlay the value's data except in the text
  // case handled above. Most failures below therefore leave an empty text.
  text->SetLength(0);
  switch (value->fKind) {
    case kValueString: return StringToText(StringOf(value), out, format);
    case kValueHostString: {
      FDStringBlock block = value->fHostString;
      if (block.fChars == nullptr || block.fLength == 0) return noErr;
      // A host string may exceed a Pascal string, so it goes through a heap buffer with room for
      // the longest text and its NUL. If the allocation or the copy fails, the text stays empty
      // and the result is noErr.
      const long size = kMaxTextLength + 1;
      char* buffer = NewPtr(size);
      if (buffer == nullptr) return noErr;
      if (FourD::CopyFDStringToCString(&block, buffer, size) == noErr) text->SetTo(buffer);
      DisposePtr(buffer);
      return noErr;
    }
    // A text is copied whole and the format is not applied, unlike in TextToString.
    case kValueText: return text->SetTo(reinterpret_cast<const CTextBlock*>(&value->fText));
    default: {
      Str255 s;
      short err = Value2String(value, s, format);
      if (err != noErr) return err;
      // The remaining kinds pass through a string of at most 255 characters. Value2String has
      // already applied the format, so null is passed to avoid applying it twice.
      return StringToText(s, out, nullptr);
    }
  }
}

// ---- between records ----

short CoerseValueBlock(const ValueBlock* from, ValueBlock* to) {
  if (from == nullptr || to == nullptr) return paramErr;
  // The source's kind picks the function and the target's preset kind picks the conversion inside
  // it. Numbers, booleans and times convert among themselves, texts and strings among themselves,
  // and dates only to dates.
  switch (from->fKind) {
    case kValueReal: return REAL2ValueBlock(from->fReal, to);
    case kValueBoolean: return Boolean2ValueBlock(from->fBoolean, to);
    case kValueLongint: return Long2ValueBlock(from->fLong, to);
    case kValueTime: return Time2ValueBlock(from->fTime, to);
    case kValueText:
      // Text is not parsed here: "12" into a longint record gives kDoNotConvert, while Value2Long
      // would read 12.
      if (to->fKind != kValueText && to->fKind != kValueString) return kDoNotConvert;
      // A record coerced into itself already has the wanted kind, and returning here keeps SetTo
      // from replacing a text with itself.
      if (to == from) return noErr;
      return Text2ValueBlock(&from->fText, to);
    case kValueString:
      if (to->fKind != kValueText && to->fKind != kValueString) return kDoNotConvert;
      if (to == from) return noErr;
      return String2ValueBlock(&from->fString, to);
    case kValueDate: return Date2ValueBlock(&from->fDate, to);
    default: return kDoNotConvert;
  }
}
