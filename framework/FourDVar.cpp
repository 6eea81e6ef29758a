// Named host variables: declaration by statement, values through the host's variable services.
#include "FourDVar.h"

#include <stdio.h>
#include <string.h>

#include "FourD.h"
#include "HostArray.h"

namespace {

// Turns typed C++ reads and writes of a named host variable into value-record calls, with the
// object's flag choosing the process or interprocess service. A write zeroes a record, converts
// the C++ value into it and hands it to the record form of SetValue; a read fetches a record
// through the record form of GetValue and converts it out. Declaring is a separate step: Init
// formats a one-line statement from the host's own command name and has the host run it. Reads and
// writes do not check whether Init has run.
enum {
  kLongintDeclaration = 283,
  kTextDeclaration = 284,
  kRealDeclaration = 285,
  kBooleanDeclaration = 305,
  kArrayRecordSize = 12,
};

short DeclarationOf(short kind) {
  switch (kind) {
    case kValueReal: return kRealDeclaration;
    case kValueText: return kTextDeclaration;
    case kValueBoolean: return kBooleanDeclaration;
    case kValueLongint: return kLongintDeclaration;
    default: return 0;
  }
}

// The range test relies on the kinds from kValueArray2D to kValueArrayPicture being consecutive;
// string and boolean arrays are tested on their own.
bool IsArrayRecordKind(UInt8 kind) {
  return (kind >= kValueArray2D && kind <= kValueArrayPicture) || kind == kValueArrayString || kind == kValueArrayBoolean;
}

}  // namespace

namespace fourdvar {

// name needs room for 32 bytes, the length byte and up to 31 characters; a 40-character input
// keeps its first 31.
void SetName(unsigned char* name, const char* cName) {
  size_t length = cName ? strlen(cName) : 0;
  if (length > 31) length = 31;
  name[0] = (unsigned char)length;
  if (length) memcpy(name + 1, cName, length);
}

size_t FormatDeclaration(char* out, short command, const char* prefix, const unsigned char* name,
                         bool interprocess, const char* suffix) {
  out[0] = 0;
  Str255 commandName;
  FourD::GetCommandName(command, commandName);
  if (commandName[0] == 0) return 0;
  // Pascal strings have no terminator, so the length bytes bound what is printed. snprintf returns
  // the length it wanted, so 400 or more means the text was cut, and the answer is then 0.
  int n = snprintf(out, 400, "%.*s(%s%s%.*s%s)", (int)commandName[0], (const char*)commandName + 1, prefix,
                   interprocess ? "<>" : "", (int)name[0], (const char*)name + 1, suffix);
  return n > 0 && n < 400 ? (size_t)n : 0;
}

}  // namespace fourdvar

CFourDVar::CFourDVar(const char* name, short kind) : fKind(kind), fInterprocess(false), fDeclared(false) {
  Str255 full;
  size_t length = name ? strlen(name) : 0;
  if (length > 255) length = 255;
  full[0] = (unsigned char)length;
  if (length) memcpy(full + 1, name, length);
  // The mark goes before the cut to 31, so "<>" plus 31 characters (33 in all) keeps the whole
  // name.
  fInterprocess = FourD::StripIPVarName(full);
  if (full[0] > 31) full[0] = 31;
  memcpy(fName, full, (size_t)full[0] + 1);
}

CFourDVar::CFourDVar(const char* name, short kind, bool interprocess)
    : fKind(kind), fInterprocess(interprocess), fDeclared(false) {
  fourdvar::SetName(fName, name);
}

void CFourDVar::Init() {
  if (fDeclared || FourD::IsCompiled()) return;
  short command = DeclarationOf(fKind);
  if (command == 0) return;
  char statement[400];
  size_t length = fourdvar::FormatDeclaration(statement, command, "", fName, fInterprocess, "");
  if (length == 0) return;
  // A failed statement leaves fDeclared false, so a later Init tries again.
  if (FourD::RunStatement(statement, (long)length) == noErr) fDeclared = true;
}

long CFourDVar::SetValue(ValueBlock* value) {
  return fInterprocess ? FourD::SetVariableIP(fName, value, false) : FourD::SetVariable(fName, value, false);
}

namespace {

// The record carries the variable's kind before fill runs, so the converter can see which kind is
// wanted. A failed conversion returns before anything is sent.
template <typename Fill>
long SetTyped(CFourDVar& var, Fill fill) {
  ValueBlock record;
  memset(&record, 0, sizeof record);
  record.fKind = (UInt8)var.Kind();
  long err = fill(&record);
  if (err != noErr) return err;
  err = var.SetValue(&record);
  if (err != noErr) FreeValueBlock(&record);  // the host did not take the record's handles
  return err;
}

}  // namespace

long CFourDVar::SetValue(double value) {
  return SetTyped(*this, [value](ValueBlock* r) { return (long)NativeReal2ValueBlock(value, r); });
}

long CFourDVar::SetValue(bool value) {
  return SetTyped(*this, [value](ValueBlock* r) { return (long)Boolean2ValueBlock(value ? 1 : 0, r); });
}

long CFourDVar::SetValue(TextBlock* value) {
  if (!value) return paramErr;
  return SetTyped(*this, [value](ValueBlock* r) { return (long)Text2ValueBlock(value, r); });
}

long CFourDVar::SetValue(long value) {
  return SetTyped(*this, [value](ValueBlock* r) { return (long)Long2ValueBlock(value, r); });
}

long CFourDVar::GetValue(ValueBlock* value) {
  return fInterprocess ? FourD::GetVariableIP(fName, value) : FourD::GetVariable(fName, value);
}

namespace {

// The record is not freed after the conversion, because its handles still belong to the host.
template <typename Convert>
long GetTyped(CFourDVar& var, Convert convert) {
  ValueBlock record;
  memset(&record, 0, sizeof record);
  long err = var.GetValue(&record);
  if (err != noErr) return err;
  return convert(&record);
}

}  // namespace

long CFourDVar::GetValue(double* value) {
  if (!value) return paramErr;
  return GetTyped(*this, [value](ValueBlock* r) { return (long)Value2NativeReal(r, value); });
}

long CFourDVar::GetValue(bool* value) {
  if (!value) return paramErr;
  return GetTyped(*this, [value](ValueBlock* r) {
    UInt8 b = 0;
    long err = Value2Boolean(r, &b);
    *value = b != 0;
    return err;
  });
}

long CFourDVar::GetValue(TextBlock* value) {
  if (!value) return paramErr;
  return GetTyped(*this, [value](ValueBlock* r) { return (long)Value2Text(r, value, nullptr); });
}

long CFourDVar::GetValue(long* value) {
  if (!value) return paramErr;
  return GetTyped(*this, [value](ValueBlock* r) { return (long)Value2Long(r, value); });
}

long CFourDVar::GetOriginalArray(CArray* array) {
  if (!array) return paramErr;
  ValueBlock record;
  memset(&record, 0, sizeof record);
  long err = GetValue(&record);
  if (err != noErr) return err;
  if (!IsArrayRecordKind(record.fKind)) return paramErr;
  // A raw copy over the object: no new data handle is made and one that array held before is not
  // released, so pass an array that owns none.
  memcpy((void*)array, &record, kArrayRecordSize);
  return noErr;
}
