// Host value records. The host exchanges single values (a variable's content, a method's argument
// or result, a dialog variable) as a 260-byte value record: one kind byte and the value from
// offset 2. This header holds the record, the value kinds, the small value types shared with the
// rest of the framework (dates, reals, strings) and the conversions between records and plain
// values. Conversions answer 0, or kValueKindsDoNotConvert (-1999) when the kinds do not convert.
#pragma once

#include <stddef.h>

#include "HostBlocks.h"
#include "MacTypes.h"
#include "TextBlock.h"

// The host's value kinds as the plug-in uses them.
enum ValueKind {
  kValueReal = 1,
  kValueText = 2,
  kValueDate = 4,
  kValueUndefined = 5,
  kValueBoolean = 6,
  kValueLongint = 9,
  kValuePicture = 10,
  kValueTime = 11,
  kValueArray2D = 13,
  kValueArrayReal = 14,
  kValueArrayInteger = 15,
  kValueArrayLongint = 16,
  kValueArrayDate = 17,
  kValueArrayText = 18,
  kValueArrayPicture = 19,
  kValueArrayString = 21,
  kValueArrayBoolean = 22,
  kValuePointer = 23,
  kValueString = 24,
  kValueBLOB = 30,
  kValueHostString = 33,
};

enum { kValueKindsDoNotConvert = -1999 };

#pragma pack(push, 2)

// A 4D date: day, month and year; all zeros is the empty date.
struct DateBlock {
  short fDay;    // +0
  short fMonth;  // +2
  short fYear;   // +4
};

// The host's 10-byte real field; the plug-in keeps a double in its first 8 bytes.
struct REAL_U {
  double fDouble;          // +0
  unsigned char fTail[2];  // +8
};

// A string value: its maximum length, then a Pascal string.
struct StringBlock {
  short fMaxLength;            // +0
  unsigned char fString[256];  // +2 length byte and characters
};

// A picture or BLOB value: size and handle.
struct HandleValue {
  SInt32 fSize;    // +0
  Handle fHandle;  // +4
};

struct ValueBlock {
  UInt8 fKind;    // +0 ValueKind
  UInt8 fUnused;  // +1
  union {         // +2
    REAL_U fReal;                  // 1 real
    TextBlock fText;               // 2 text
    DateBlock fDate;               // 4 date
    UInt8 fBoolean;                // 6 boolean, 0 or 1
    SInt32 fLong;                  // 9 longint
    SInt32 fTime;                  // 11 time, in seconds
    HandleValue fBlob;             // 10 picture (hosts before 0x1100), 30 BLOB
    FDPictureBlock* fPicture;      // 10 picture on hosts from 0x1100: the host's reference
    StringBlock fString;           // 24 string
    FDStringBlock fHostString;     // 33 host Unicode string
    unsigned char fBytes[258];
  };
};

#pragma pack(pop)

static_assert(sizeof(DateBlock) == 6, "DateBlock size");
static_assert(offsetof(DateBlock, fMonth) == 2 && offsetof(DateBlock, fYear) == 4, "DateBlock fields");
static_assert(sizeof(REAL_U) == 10, "REAL_U size");
static_assert(sizeof(StringBlock) == 258, "StringBlock size");
static_assert(sizeof(ValueBlock) == 260, "ValueBlock size");
static_assert(offsetof(ValueBlock, fKind) == 0, "ValueBlock +0");
static_assert(offsetof(ValueBlock, fReal) == 2, "ValueBlock real +2");
static_assert(offsetof(ValueBlock, fText) == 2, "ValueBlock text +2");
static_assert(offsetof(ValueBlock, fDate) == 2, "ValueBlock date +2");
static_assert(offsetof(ValueBlock, fLong) == 2, "ValueBlock longint +2");
static_assert(offsetof(ValueBlock, fBlob) + offsetof(HandleValue, fHandle) == 6, "ValueBlock handle +6");
static_assert(offsetof(ValueBlock, fPicture) == 2, "ValueBlock picture reference +2");
static_assert(offsetof(ValueBlock, fString) + offsetof(StringBlock, fString) == 4, "ValueBlock string +4");
static_assert(offsetof(ValueBlock, fHostString) == 2, "ValueBlock host string +2");

// ---- release ----

// Releases what the record owns (text, picture, BLOB, host string) and clears those fields.
// A null record is ignored; releasing twice does nothing the second time.
void FreeValueBlock(ValueBlock* value);

// ---- plain conversions ----

long REALToLong(REAL_U r);    // truncated toward zero
short REALToShort(REAL_U r);  // the same, cut to 16 bits
REAL_U LongToREAL(long n);
REAL_U ShortToREAL(short n);
// Seconds since 1 January 1904 (time 0 of the day) and back.
void Date4D2LongDateTime(const DateBlock* date, long long* seconds);
void LongDateTime2Date4D(long long seconds, DateBlock* date);
// 0 when the two are equal ignoring case and diacritical marks, 1 otherwise.
short IUEqualStringPC(const unsigned char* pascalString, const char* cString);

// ---- into a record whose kind the caller has preset ----

short NativeReal2ValueBlock(double value, ValueBlock* to);
short REAL2ValueBlock(REAL_U value, ValueBlock* to);
short Long2ValueBlock(long value, ValueBlock* to);
short Time2ValueBlock(long seconds, ValueBlock* to);
short Boolean2ValueBlock(UInt8 value, ValueBlock* to);
short Text2ValueBlock(const TextBlock* text, ValueBlock* to);
short Date2ValueBlock(const DateBlock* date, ValueBlock* to);
short String2ValueBlock(const StringBlock* string, ValueBlock* to);

// ---- out of a record of any kind (each output is cleared first) ----

short Value2Long(const ValueBlock* value, long* out);
short Value2NativeReal(const ValueBlock* value, double* out);
short Value2REAL(const ValueBlock* value, REAL_U* out);
short Value2Boolean(const ValueBlock* value, UInt8* out);
short Value2Date(const ValueBlock* value, DateBlock* out);
// A format is given when it is not null and not empty; for dates and times it names a style.
short Value2String(const ValueBlock* value, unsigned char* out, const unsigned char* format);
short Value2Text(const ValueBlock* value, TextBlock* out, const unsigned char* format);
short TextToString(const TextBlock* text, unsigned char* out, const unsigned char* format);
short StringToText(const unsigned char* string, TextBlock* out, const unsigned char* format);

// Converts `from` into the kind preset in `to`.
short CoerseValueBlock(const ValueBlock* from, ValueBlock* to);
