// Typed access to the host's parameter slots and result cell, and the dispatch of a command
// through the plug-in object's command table.
#include "CommandTable.h"

#include <string.h>

#include "FourD.h"
#include "FourDPlug.h"
#include "ValueBlock.h"

// ---- parameters ----

short CXParam::GetShort() const { return fValue ? *(const short*)fValue : 0; }
// The pointer getters answer the slot's own address, null for an empty slot; writing through it
// changes the caller's variable.
short* CXParam::GetShortPtr() const { return (short*)fValue; }

// Reads exactly 32 bits with their sign, whatever the size of long.
long CXParam::GetLong() const { return fValue ? *(const int32_t*)fValue : 0; }
long* CXParam::GetLongPtr() const { return (long*)fValue; }

Boolean CXParam::GetBoolean() const { return fValue ? *(const Boolean*)fValue : 0; }
Boolean* CXParam::GetBooleanPtr() const { return (Boolean*)fValue; }

void CXParam::GetREAL(REAL_U* out) const {
  if (!out) return;
  if (fValue) memcpy(out, fValue, sizeof(REAL_U));
  else memset(out, 0, sizeof(REAL_U));
}
REAL_U* CXParam::GetREALPtr() const { return (REAL_U*)fValue; }

// Copied by bytes, so the value may lie at an address not aligned for a double.
double CXParam::GetNativeReal() const {
  double value = 0;
  if (fValue) memcpy(&value, fValue, sizeof value);
  return value;
}
double* CXParam::GetNativeRealPtr() const { return (double*)fValue; }

void CXParam::GetEvent(EventRecord* out) const {
  if (!out) return;
  if (fValue) memcpy(out, fValue, sizeof(EventRecord));
  else memset(out, 0, sizeof(EventRecord));
}
EventRecord* CXParam::GetEventPtr() const { return (EventRecord*)fValue; }

void CXParam::GetRect(Rect& out) const {
  if (fValue) memcpy(&out, fValue, sizeof(Rect));
  else memset(&out, 0, sizeof(Rect));
}
Rect* CXParam::GetRectPtr() const { return (Rect*)fValue; }

void CXParam::GetDate4D(DateBlock& out) const {
  if (fValue) memcpy(&out, fValue, sizeof(DateBlock));
  else memset(&out, 0, sizeof(DateBlock));
}
DateBlock* CXParam::GetDate4DPtr() const { return (DateBlock*)fValue; }

TextBlock* CXParam::GetTextBlockPtr() const { return (TextBlock*)fValue; }
CTextBlock* CXParam::GetCTextBlockPtr() const { return (CTextBlock*)fValue; }

PicHandle CXParam::GetPicHandle() const { return fValue ? *(PicHandle*)fValue : nullptr; }
PicHandle* CXParam::GetPicHandlePtr() const { return (PicHandle*)fValue; }

// Answers the handle held in the variable, not a copy of its data, so disposing it leaves the
// variable with a dead handle.
Handle CXParam::GetHandle() const { return fValue ? *(Handle*)fValue : nullptr; }
Handle* CXParam::GetHandlePtr() const { return (Handle*)fValue; }

void CXParam::GetVarRec(ValueBlock& out) const {
  if (fValue) memcpy(&out, fValue, sizeof(ValueBlock));
  else memset(&out, 0, sizeof(ValueBlock));
}
ValueBlock* CXParam::GetVarRecPtr() const { return (ValueBlock*)fValue; }

void CXParam::GetString(Str255 out) const {
  if (!out) return;
  const unsigned char* s = (const unsigned char*)fValue;
  if (!s) {
    out[0] = 0;
    return;
  }
  // Copies the length byte and the text only: a length of 5 moves 6 bytes, and 255 fills the whole
  // Str255.
  memcpy(out, s, (size_t)s[0] + 1);
}
unsigned char* CXParam::GetStringPtr() const { return (unsigned char*)fValue; }

CArray* CXParam::GetArrayPtr() const { return (CArray*)fValue; }

void* CXParam::GetPointerPtr() const {
  // An interpreted database needs no unwrapping. A compiled one takes two steps: the value record
  // gives the address of a 32-bit cell, and that cell's content is the answer.
  if (!FourD::IsCompiled()) return fValue;
  const ValueBlock* value = (const ValueBlock*)fValue;
  if (!value || value->fKind != kValuePointer) return nullptr;
  // Goes through UInt32 so that an address such as 0x80001000 is not sign-extended.
  const UInt32* target = (const UInt32*)(uintptr_t)(UInt32)value->fLong;  // the pointer at byte 2
  if (!target) return nullptr;
  return (void*)(uintptr_t)*target;
}

void CXParam::SetShort(short value) const {
  if (fValue) *(short*)fValue = value;
}
void CXParam::SetLong(long value) const {
  if (fValue) *(int32_t*)fValue = (int32_t)value;
}
void CXParam::SetBoolean(Boolean value) const {
  if (fValue) *(Boolean*)fValue = value;
}
void CXParam::SetNativeReal(double value) const {
  if (fValue) memcpy(fValue, &value, sizeof value);
}
void CXParam::SetDate4D(const DateBlock* date) const {
  if (fValue && date) memcpy(fValue, date, sizeof(DateBlock));
}
// The target must have room for the length byte and the text, as nothing is cut here; memmove
// allows the two strings to overlap.
void CXParam::SetString(ConstStr255Param value) const {
  if (fValue && value) memmove(fValue, value, (size_t)value[0] + 1);
}

// ---- result ----

void CXResult::SetLong(long value) { fLong = (int32_t)value; }
// Widens with the sign, so -1 fills all 32 bits of the cell.
void CXResult::SetShort(short value) { fLong = value; }
void CXResult::SetBoolean(Boolean value) { fLong = value ? 1 : 0; }
// The handle itself goes into the cell and replaces the address held there.
void CXResult::SetPicHandle(PicHandle picture) { fAddress = picture; }

// Needs the address the host put in the cell. fLong and fAddress share the same bytes, so calling
// SetLong first would destroy that address.
void CXResult::SetExtended(const REAL_U* value) {
  if (fAddress && value) memcpy(fAddress, value, sizeof(REAL_U));
}
void CXResult::SetDate4D(const DateBlock* date) {
  if (fAddress && date) memcpy(fAddress, date, sizeof(DateBlock));
}
void CXResult::SetString(ConstStr255Param value) {
  if (fAddress && value) memmove(fAddress, value, (size_t)value[0] + 1);
}
unsigned char* CXResult::GetStringPtr() const { return (unsigned char*)fAddress; }
CTextBlock* CXResult::GetCTextBlockPtr() const { return (CTextBlock*)fAddress; }

// ---- dispatch ----

void FourDPlug::HandleCommand(long command, CXParam* params, CXResult* result) {
  // The big start-up runs once, before the first command that needs it, whatever it reports.
  if (!fBigInitDone && CommandNeedsBigInit(command, params, result)) {
    BigInit();
    fBigInitDone = true;
  }
  // Asked after the big start-up and before the range check, so CanCallCommand may be given a
  // number outside the table.
  if (!CanCallCommand(command, params, result)) return;
  const PlugInfo* info = fPlugInfo;
  // Commands count from 1: command 1 uses entry 0, and a command equal to commandCount uses the
  // last entry.
  if (!info || !info->commandTable || command < 1 || command > info->commandCount) return;
  GlueFunction glue = info->commandTable[command - 1].glue;
  // An empty slot is skipped and the result cell keeps what it held.
  if (glue) glue(params, result);
}
