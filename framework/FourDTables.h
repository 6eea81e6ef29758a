// The field value record of the table and record services (the FourD wrappers are in FourD.h).
// A field value crosses between the host and the plug-in as an 84-byte record: the host's field
// type, then the value from offset 2 in the layout of that type.
#pragma once

#include <stddef.h>

#include "MacTypes.h"
#include "ValueBlock.h"

// The host's field types.
enum FieldType {
  kFieldAlpha = 0,
  kFieldReal = 1,
  kFieldText = 2,
  kFieldPicture = 3,
  kFieldDate = 4,
  kFieldBoolean = 6,
  kFieldSubtable = 7,
  kFieldInteger = 8,
  kFieldLongint = 9,
  kFieldTime = 11,
};

// Errors of SetFieldData before anything is sent.
enum {
  kFieldTypeMismatch = -9966,    // the record's type is not the field's
  kFieldIsSubtable = -9969,      // subtable fields hold no value
};

#pragma pack(push, 2)

struct FieldData {
  UInt16 fType;                    // +0 FieldType
  union {                          // +2
    unsigned char fString[82];     // 0 Pascal string (at most 81 characters)
    REAL_U fReal;                  // 1 the host's 10-byte real
    Handle fText;                  // 2 the characters; the handle's size is the length
    Handle fPicture;               // 3 QuickDraw picture data, without the host's trailer
    struct {
      SInt32 fDateLong;            // 4 date: the 32-bit part...
      UInt16 fDateShort;           //   ...then the 16-bit part (the 6 bytes of a DateBlock)
    } fDate;
    UInt8 fBoolean;                // 6
    SInt16 fInteger;               // 8
    SInt32 fLong;                  // 9 longint, 11 time in seconds
    unsigned char fBytes[82];
  };
};

#pragma pack(pop)

static_assert(sizeof(FieldData) == 84, "FieldData size");
static_assert(offsetof(FieldData, fString) == 2, "FieldData +2");
static_assert(offsetof(FieldData, fDate) + offsetof(decltype(FieldData::fDate), fDateShort) == 6, "FieldData date +6");

// Disposes of the handle of a text or picture value (when there is one) and zeroes the 82 value
// bytes; the type stays. A null record is ignored.
void DisposeFieldData(FieldData* data);
