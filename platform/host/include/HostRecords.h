// The host's own view of the records it exchanges with a plug-in: texts, arrays and single values.
// The plug-in lays its classes over the same bytes; the host keeps its own declarations (it is the
// other side of the interface) and checks every size and offset here.
//
// All records are native byte order, packed on 2-byte boundaries, with 32-bit handles.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "MacTypes.h"

namespace tlhost {

// Value kinds of the host.
enum EKind : uint8_t {
  kNoKind = 0,
  kReal = 1,
  kText = 2,
  kDate = 4,
  kUndefined = 5,
  kBoolean = 6,
  kLongint = 9,
  kPicture = 10,
  kTime = 11,
  kArray2D = 13,
  kRealArray = 14,
  kIntegerArray = 15,
  kLongintArray = 16,
  kDateArray = 17,
  kTextArray = 18,
  kPictureArray = 19,
  kStringArray = 21,
  kBooleanArray = 22,
  kPointer = 23,
  kString = 24,
  kBlob = 30,
  kHostString = 33,
};

inline bool IsArrayKind(int kind) { return (kind >= kArray2D && kind <= kPictureArray) || kind == kStringArray || kind == kBooleanArray; }

enum { kHostMaxTextLength = 32000 };

#pragma pack(push, 2)

// A text: length and a handle with the characters (null when the length is 0).
struct HostTextRecord {
  int16_t length;  // +0
  Handle text;     // +2
};

// A date: day, month and year; all zeros is the empty date.
struct HostDateRecord {
  int16_t day;    // +0
  int16_t month;  // +2
  int16_t year;   // +4
};

// An array: kind, element count, one handle with the elements 0 to count, the selected element.
// A row of a two-dimensional array is the first 12 bytes of the same record.
struct HostArrayRecord {
  uint8_t kind;     // +0
  uint8_t unused;   // +1
  int32_t count;    // +2
  Handle data;      // +6
  int16_t current;  // +10
};

// A picture or BLOB inside a value record: size and handle.
struct HostHandleValue {
  int32_t size;   // +0
  Handle handle;  // +4
};

// A string inside a value record: maximum length, then a Pascal string.
struct HostStringValue {
  int16_t maxLength;           // +0
  unsigned char string[256];   // +2
};

// A single value: kind, then the value from offset 2.
struct HostValueRecord {
  uint8_t kind;    // +0
  uint8_t unused;  // +1
  union {          // +2
    unsigned char real[10];       // real: a double in the first 8 bytes
    HostTextRecord text;          // text
    HostDateRecord date;          // date
    uint8_t boolean;              // boolean
    int32_t longint;              // longint, time (seconds)
    HostHandleValue handle;       // picture (hosts before 0x1100), BLOB
    void* picture;                // picture on hosts from 0x1100: the host's picture reference
    HostStringValue string;       // string
    uint32_t hostString[4];       // host Unicode string: count, characters, two host words
    void* pointer;                // pointer
    unsigned char bytes[258];
  } u;
};

#pragma pack(pop)

static_assert(sizeof(HostTextRecord) == 6, "text record");
static_assert(offsetof(HostTextRecord, text) == 2, "text record +2");
static_assert(sizeof(HostDateRecord) == 6, "date record");
static_assert(sizeof(HostArrayRecord) == 12, "array record");
static_assert(offsetof(HostArrayRecord, count) == 2, "array record +2");
static_assert(offsetof(HostArrayRecord, data) == 6, "array record +6");
static_assert(offsetof(HostArrayRecord, current) == 10, "array record +10");
static_assert(sizeof(HostValueRecord) == 260, "value record");
static_assert(offsetof(HostValueRecord, u) == 2, "value record +2");
static_assert(offsetof(HostValueRecord, u.text.text) == 4, "value record text handle +4");
static_assert(offsetof(HostValueRecord, u.handle.handle) == 6, "value record handle +6");
static_assert(offsetof(HostValueRecord, u.string.string) == 4, "value record string +4");

// Element size of an array kind (string arrays: the size is the first 16 bits of the data).
inline long ArrayElementSize(int kind) {
  switch (kind) {
    case kArray2D: return 12;
    case kRealArray: return 8;
    case kIntegerArray: return 2;
    case kLongintArray: return 4;
    case kDateArray: return 6;
    case kTextArray: return 6;
    case kPictureArray: return 4;
    case kBooleanArray: return 1;
    default: return 0;
  }
}

}  // namespace tlhost
