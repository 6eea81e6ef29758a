// The command table the host reads, and the typed access to a command's parameters and result.
//
// The host names a command by its 1-based slot in the table. Each record describes the command's
// parameters with one code per value and points to the command's binding function, which takes
// the values out of the host's parameter list (one 4-byte slot per parameter, each holding the
// address of the value) and stores the command's status in the host's 4-byte result cell.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "MacTypes.h"

class CXParam;
class CXResult;
class CTextBlock;
class CArray;
struct TextBlock;
struct ValueBlock;
struct DateBlock;  // day, month, year (ValueBlock.h)
struct REAL_U;     // the host's 10-byte real (ValueBlock.h)
struct Picture;
typedef Picture** PicHandle;

// One byte per parameter: the host value kind in the low 6 bits, kGlueParamRead when the command
// reads the caller's value, kGlueParamWritten when it writes a value back.
typedef uint8_t GlueParamCode;
enum {
  kGlueParamKindMask = 0x3F,
  kGlueParamWritten = 0x40,
  kGlueParamRead = 0x80,
};

enum {
  kGlueMaxParams = 25,
  kGlueAreaEntry = 0x80000000u,  // flags of a plug-in area entry
  kGlueResultLongint = 'I',      // result code of every command
};

typedef void (*GlueFunction)(CXParam* params, CXResult* result);

#pragma pack(push, 2)

// One slot of the command table; an empty slot is all zeros. Records follow each other without
// gaps and the fields without space between them.
struct GlueTableEntry {
  const char* name;                      // +0  command name; null in an empty slot
  uint32_t flags;                        // +4  kGlueAreaEntry for an area entry, else 0
  uint32_t reserved;                     // +8  0
  uint32_t paramCount;                   // +12 at most 25; 0 for area entries
  GlueParamCode paramCodes[kGlueMaxParams];  // +16 one code per parameter, the rest 0
  uint8_t resultCode;                    // +41 'I' for a command, 0 for an area entry
  GlueFunction glue;                     // +42 binding function; null in an empty slot
};

#pragma pack(pop)

static_assert(offsetof(GlueTableEntry, name) == 0, "GlueTableEntry +0");
static_assert(offsetof(GlueTableEntry, flags) == 4, "GlueTableEntry +4");
static_assert(offsetof(GlueTableEntry, reserved) == 8, "GlueTableEntry +8");
static_assert(offsetof(GlueTableEntry, paramCount) == 12, "GlueTableEntry +12");
static_assert(offsetof(GlueTableEntry, paramCodes) == 16, "GlueTableEntry +16");
static_assert(offsetof(GlueTableEntry, resultCode) == 41, "GlueTableEntry +41");
static_assert(offsetof(GlueTableEntry, glue) == 42, "GlueTableEntry +42");
static_assert(sizeof(GlueTableEntry) == 46, "GlueTableEntry size");

// One slot of the host's parameter list: the address of the parameter's value (of the caller's
// variable, for values written back). No constructor and no virtual operations: an array of
// CXParam is laid exactly over the host's list.
class CXParam {
 public:
  short GetShort() const;
  short* GetShortPtr() const;
  long GetLong() const;
  long* GetLongPtr() const;
  Boolean GetBoolean() const;
  Boolean* GetBooleanPtr() const;
  void GetREAL(REAL_U* out) const;
  REAL_U* GetREALPtr() const;
  double GetNativeReal() const;
  double* GetNativeRealPtr() const;
  void GetEvent(EventRecord* out) const;
  EventRecord* GetEventPtr() const;
  void GetRect(Rect& out) const;
  Rect* GetRectPtr() const;
  void GetDate4D(DateBlock& out) const;
  DateBlock* GetDate4DPtr() const;
  TextBlock* GetTextBlockPtr() const;
  CTextBlock* GetCTextBlockPtr() const;
  PicHandle GetPicHandle() const;
  PicHandle* GetPicHandlePtr() const;
  Handle GetHandle() const;
  Handle* GetHandlePtr() const;
  void GetVarRec(ValueBlock& out) const;  // copies the 260-byte value record
  ValueBlock* GetVarRecPtr() const;
  void GetString(Str255 out) const;
  unsigned char* GetStringPtr() const;
  CArray* GetArrayPtr() const;
  // Compiled database: the slot holds a pointer value record (kind 23) whose field at byte 2
  // points to the 32-bit value answered (0 otherwise). Interpreted: the slot's content.
  void* GetPointerPtr() const;

  void SetShort(short value) const;
  void SetLong(long value) const;
  void SetBoolean(Boolean value) const;
  void SetNativeReal(double value) const;
  void SetDate4D(const DateBlock* date) const;
  void SetString(ConstStr255Param value) const;

  void* fValue;  // the value's address, as the host put it
};

// The host's result cell. A longint result is stored in the cell itself; extended, date and
// string results are written through the address the cell holds.
class CXResult {
 public:
  void SetLong(long value);
  void SetShort(short value);
  void SetBoolean(Boolean value);  // 1 for any non-zero value, else 0 (32 bits)
  void SetPicHandle(PicHandle picture);
  void SetExtended(const REAL_U* value);
  void SetDate4D(const DateBlock* date);
  void SetString(ConstStr255Param value);
  unsigned char* GetStringPtr() const;
  CTextBlock* GetCTextBlockPtr() const;

  union {
    int32_t fLong;
    void* fAddress;
  };
};

static_assert(sizeof(CXParam) == 4 && sizeof(CXResult) == 4, "host slots are 4 bytes");
