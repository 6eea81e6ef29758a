// Host variables by name: value records (process and interprocess), strings, texts, longints and
// arrays; and the last two value formatters (doubles, dates as C strings).
#include <string.h>

#include "FourD.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "ValueBlock.h"

namespace {

// Reads and writes host variables by name through a parameter block sent to the host, and formats
// doubles and dates as strings. VariableCall is the common path: the public functions build or
// receive a value record, pick a selector and get the host's error back. Typed longint and text
// reads answer paramErr for another kind, while GetProcessVar converts instead. Names go to the
// host as given, except in GetLongIPVar, which strips the interprocess mark first. Handles in a
// record read from the host remain the host's; GetTextVar can duplicate one for the caller.
enum { kFormattedLength = 81 };  // what the block's string field at +310 holds

void PutName(ParameterBlock& pb, ConstStr255Param name) { memcpy(pb.fString1, name, (size_t)name[0] + 1); }

// One variable call: the name at +10, the record at +266 and, for sets, the flag at +398.
long VariableCall(short selector, ConstStr255Param name, void* record, int setFlag) {
  if (!name || !record) return paramErr;
  ParameterBlock pb = {};
  PutName(pb, name);
  pb.fHandle = record;
  // Reads pass -1, which leaves the zeroed flag byte alone.
  if (setFlag >= 0) pb.fSetFlag = (uint8_t)setFlag;
  FourD::CallFourD(selector, pb);
  return pb.fError;
}

// Reads a longint variable into a zeroed record; paramErr when it holds another kind.
long GetLong(short selector, ConstStr255Param name, long* value) {
  // value is written only on success, so a caller's default survives an error.
  if (!value) return paramErr;
  ValueBlock record;
  memset(&record, 0, sizeof record);
  long err = VariableCall(selector, name, &record, -1);
  if (err != noErr) return err;
  if (record.fKind != kValueLongint) return paramErr;
  *value = record.fLong;
  return noErr;
}

}  // namespace

// ---- value records ----

long FourD::GetVariable(ConstStr255Param name, ValueBlock* value) {
  return VariableCall(kFDSel_GetVariable, name, value, -1);
}

long FourD::SetVariable(ConstStr255Param name, ValueBlock* value, bool flag) {
  return VariableCall(kFDSel_SetVariable, name, value, flag ? 1 : 0);
}

long FourD::GetVariableIP(ConstStr255Param name, ValueBlock* value) {
  return VariableCall(kFDSel_GetVariableIP, name, value, -1);
}

long FourD::SetVariableIP(ConstStr255Param name, ValueBlock* value, bool flag) {
  return VariableCall(kFDSel_SetVariableIP, name, value, flag ? 1 : 0);
}

// ---- typed process variables ----

long FourD::GetProcessVar(ConstStr255Param name, Str255 value) {
  if (!value) return paramErr;
  value[0] = 0;
  ValueBlock record;
  memset(&record, 0, sizeof record);
  record.fKind = kValueString;
  record.fString.fMaxLength = 255;
  long err = VariableCall(kFDSel_GetProcessVariable, name, &record, -1);
  if (err != noErr) return err;
  if (record.fKind == kValueString) {
    memcpy(value, record.fString.fString, (size_t)record.fString.fString[0] + 1);
    return noErr;
  }
  // The host kept the variable's own kind: convert (its handles stay the host's).
  err = Value2String(&record, value, nullptr);
  if (err != noErr) value[0] = 0;
  return err;
}

// Without copy, the caller gets the host's own handle and must not dispose it; with copy, it gets
// a new handle that it owns. text is set only on success.
long FourD::GetTextVar(ConstStr255Param name, Handle* text, bool copy) {
  if (!text) return paramErr;
  ValueBlock record;
  memset(&record, 0, sizeof record);
  long err = VariableCall(kFDSel_GetProcessVariable, name, &record, -1);
  if (err != noErr) return err;
  if (record.fKind != kValueText) return paramErr;
  Handle hostText = record.fText.fText;
  if (!copy) {
    *text = hostText;
    return noErr;
  }
  // The length is held between 0 and the handle's real size: a record claiming 40 bytes over a
  // 25-byte handle yields 25. A null host handle yields an empty new handle.
  long length = hostText ? record.fText.fLength : 0;
  if (length < 0) length = 0;
  if (hostText && length > GetHandleSize(hostText)) length = GetHandleSize(hostText);
  Handle own = NewHandle(length);
  if (!own) {
    err = MemError();
    return err != noErr ? err : (long)memFullErr;
  }
  if (length > 0) memcpy(*own, *hostText, (size_t)length);
  *text = own;
  return noErr;
}

long FourD::SetTextVar(ConstStr255Param name, Handle text, bool copy) {
  if (!name) return paramErr;
  Handle sent = text;
  if (copy && text) {
    // HandToHand replaces sent with the duplicate, and text stays the caller's.
    OSErr err = HandToHand(&sent);
    if (err != noErr) return err;
    if (!sent) return memFullErr;
  }
  long size = sent ? GetHandleSize(sent) : 0;
  ValueBlock record;
  memset(&record, 0, sizeof record);
  record.fKind = kValueText;
  // The limit applies before the cast to short, where a size of 40000 would turn into -25536.
  record.fText.fLength = (short)(size > kMaxTextLength ? kMaxTextLength : size);
  record.fText.fText = sent;
  long err = VariableCall(kFDSel_SetProcessVariable, name, &record, 1);
  // On failure the duplicate has no other owner and is disposed here; the caller's own handle is
  // left alone.
  if (err != noErr && sent != text) DisposeHandle(sent);
  return err;
}

long FourD::GetLongVar(ConstStr255Param name, long* value) { return GetLong(kFDSel_GetProcessVariable, name, value); }

long FourD::SetLongVar(ConstStr255Param name, long value) {
  ValueBlock record;
  memset(&record, 0, sizeof record);
  record.fKind = kValueLongint;
  record.fLong = (SInt32)value;
  return VariableCall(kFDSel_SetProcessVariable, name, &record, 1);
}

long FourD::GetArrayVar(ConstStr255Param name, CArray* array) {
  return VariableCall(kFDSel_GetProcessVariable, name, array, -1);
}

long FourD::GetLongIPVar(ConstStr255Param name, long* value) {
  if (!name) return paramErr;
  Str255 bare;
  memcpy(bare, name, (size_t)name[0] + 1);
  // The mark is stripped from a local copy because name is const, so marked and bare names both
  // work.
  StripIPVarName(bare);
  return GetLong(kFDSel_GetIPVariable, bare, value);
}

long FourD::UpdateVariables() {
  ParameterBlock pb = {};
  CallFourD(kFDSel_UpdateVariables, pb);
  return pb.fError;
}

// Removes one leading mark in place and tells whether it did. A mark with nothing after it stays,
// so stripping never empties a name. For "<>hTab" the length drops from 6 to 4 first, then memmove
// shifts those 4 overlapping bytes down by two.
bool FourD::StripIPVarName(Str255 name) {
  if (!name) return false;
  if (name[0] > 1 && name[1] == 0xD7) {
    name[0] -= 1;
    memmove(name + 1, name + 2, name[0]);
    return true;
  }
  if (name[0] >= 3 && name[1] == '<' && name[2] == '>') {
    name[0] -= 2;
    memmove(name + 1, name + 3, name[0]);
    return true;
  }
  return false;
}

// ---- value formatting ----

long FourD::Double2String(double value, ConstStr255Param format, Str255 out) {
  // The double fills the first 8 bytes of the real field; the last two stay zero.
  REAL_U real;
  memset(&real, 0, sizeof real);
  real.fDouble = value;
  return REAL2String(real, format, out);
}

long FourD::Date2CString(const DateBlock* date, short style, char* out) {
  Str255 text;
  long err = Date2String(date, style, text);
  if (out) {
    // Cuts to 81 characters, so out needs at most 82 bytes with the terminator.
    size_t length = text[0] > kFormattedLength ? (size_t)kFormattedLength : text[0];
    memcpy(out, text + 1, length);
    out[length] = 0;
  }
  return err;
}
