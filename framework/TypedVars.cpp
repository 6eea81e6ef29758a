// Typed host variables: declaration on first use, typed reads and writes, arrays in place.
#include "TypedVars.h"

#include <stdio.h>
#include <string.h>

#include "FourD.h"
#include "FourDVar.h"
#include "HostArray.h"
#include "MacMemory.h"

namespace {

// The first two are command numbers of the host's language, used when a statement is built for the
// host to run; the last two are byte counts for the pointer data of interpreted mode.
enum {
  kGetPointerCommand = 304,
  kStringDeclaration = 293,
  kPointerDataRead = 6,   // the bytes of the host's pointer data that IsNil looks at
  kPointerDataClear = 8,  // the bytes SetNil clears
};

// Answers the number of the command that declares a variable of this kind, or 0 when there is none
// here. Strings are absent because their declaration also needs a length, which CFourDStringVar
// supplies itself.
short ScalarDeclaration(short kind) {
  switch (kind) {
    case kValueReal: return 285;
    case kValueText: return 284;
    case kValueDate: return 307;
    case kValueBoolean: return 305;
    case kValueLongint: return 283;
    case kValuePicture: return 286;
    case kValueTime: return 306;
    case kValuePointer: return 301;
    case kValueBLOB: return 604;
    default: return 0;
  }
}

// Chosen by the kind of the elements, not of the array: one- and two-dimensional arrays share the
// command and differ only in the sizes that follow the name.
short ArrayDeclaration(short elementKind) {
  switch (elementKind) {
    case kValueReal: return 219;
    case kValueText: return 222;
    case kValueDate: return 224;
    case kValueBoolean: return 223;
    case kValueLongint: return 221;
    case kValuePicture: return 279;
    default: return 0;
  }
}

void Declaration(char* statement, short command, const char* prefix, const unsigned char* name, bool interprocess,
                 const char* suffix) {
  // Emptied first, so that command 0 leaves an empty statement, which Declare takes as nothing to
  // run.
  statement[0] = 0;
  if (command != 0) fourdvar::FormatDeclaration(statement, command, prefix, name, interprocess, suffix);
}

void ClearRecord(ValueBlock* value) { memset(value, 0, sizeof *value); }

void* PointerOf(const ValueBlock& value) {
  void* p = nullptr;
  // Copied byte by byte, since the pointer lies in the record's raw bytes, where neither its type
  // nor its alignment can be relied on.
  memcpy(&p, value.fBytes, sizeof p);
  return p;
}

void PutPointer(ValueBlock* value, void* p) {
  ClearRecord(value);
  value->fKind = kValuePointer;
  memcpy(value->fBytes, &p, sizeof p);
}

// A copy of the first `size` bytes of a handle (null for none or when memory runs out).
Handle CopyBytes(Handle source, long size) {
  if (!source) return nullptr;
  long available = GetHandleSize(source);
  // The size is held between 0 and what the handle really has: asking for 14 bytes of a 10-byte
  // handle copies 10. Size 0 gives an empty handle, not null, so null still means no source or no
  // memory.
  if (size > available) size = available;
  if (size < 0) size = 0;
  Handle copy = NewHandle(size);
  // The source is dereferenced only after NewHandle, which may move relocatable blocks.
  if (copy && size > 0) memcpy(*copy, *source, (size_t)size);
  return copy;
}

// The host's array record read into a CArray of the plug-in, whose data handle stays the host's.
struct SLentArray {
  CArray fArray;
  // This body runs before the destructor of fArray, which then finds no data handle to deal with.
  // Without it the host's variable could lose its data when the local record goes out of scope.
  ~SLentArray() { fArray.fData = nullptr; }
};

}  // namespace

// ---- base ----

CFourDBaseVar::CFourDBaseVar(const char* name, short kind) : fKind(kind), fInterprocess(false) {
  Str255 full;
  size_t length = name ? strlen(name) : 0;
  // The length must fit the one length byte of a Pascal string.
  if (length > 255) length = 255;
  full[0] = (unsigned char)length;
  if (length) memcpy(full + 1, name, length);
  // Run on the whole name before the cut to 31 characters, so an interprocess marker does not use
  // up any of them. The answer sets the scope that later picks the host call.
  fInterprocess = FourD::StripIPVarName(full);
  if (full[0] > 31) full[0] = 31;
  // One byte more than the length, for the length byte itself.
  memcpy(fName, full, (size_t)full[0] + 1);
}

// The scope comes from the argument here instead of being read from the name.
CFourDBaseVar::CFourDBaseVar(const char* name, short kind, bool interprocess) : fKind(kind), fInterprocess(interprocess) {
  fourdvar::SetName(fName, name);
}

void CFourDBaseVar::GetDeclaration(char* statement) {
  // A kind without a declaring command gives an empty statement. The buffer must hold the longest
  // declaration; Declare offers 400 bytes.
  if (statement) Declaration(statement, ScalarDeclaration(fKind), "", fName, fInterprocess, "");
}

long CFourDBaseVar::ReadValue(ValueBlock* value) {
  // Reads without declaring. DefinedType depends on that: Declare calls it, so going through
  // GetValue there would make the two call each other without end.
  return fInterprocess ? FourD::GetVariableIP(fName, value) : FourD::GetVariable(fName, value);
}

short CFourDBaseVar::DefinedType() {
  ValueBlock record;
  ClearRecord(&record);
  // A variable that cannot be read counts as kind 0, which makes Declare go on to declare it
  // unless fKind is 0 too.
  if (ReadValue(&record) != noErr) return 0;
  return record.fKind;
}

void CFourDBaseVar::Declare() {
  // Compiled code has its variables typed already, and a variable that has the right kind is left
  // alone. Otherwise the statement is run: an undefined variable wanted as a longint is declared
  // with command 283.
  if (FourD::IsCompiled() || DefinedType() == fKind) return;
  char statement[400];
  GetDeclaration(statement);
  size_t length = strlen(statement);
  // An empty statement means that this kind has no declaration, and the variable is then used as
  // it is.
  if (length > 0) FourD::RunStatement(statement, (long)length);
}

long CFourDBaseVar::SetValue(ValueBlock* value, bool flag) {
  if (!value) return paramErr;
  // Declared before the write, so the host receives the value in a variable of the expected kind.
  // The flag goes to the host unchanged; in this code only the pointer writers pass true.
  Declare();
  return fInterprocess ? FourD::SetVariableIP(fName, value, flag) : FourD::SetVariable(fName, value, flag);
}

long CFourDBaseVar::GetValue(ValueBlock* value) {
  if (!value) return paramErr;
  // Declaring first means that reading an unknown variable creates it in interpreted mode, so even
  // a read can change the host's variables.
  Declare();
  return ReadValue(value);
}

// ---- scalars ----

namespace {

// A record of `kind` filled by `fill`, then sent; the record's handles go back when the host
// refuses it.
template <typename Fill>
long SendTyped(CFourDBaseVar& var, UInt8 kind, bool flag, Fill fill) {
  ValueBlock record;
  ClearRecord(&record);
  // Set before fill runs, as the record is the only place where the conversion can find the wanted
  // kind.
  record.fKind = kind;
  long err = fill(&record);
  // A failed conversion ends here and nothing reaches the host.
  if (err != noErr) return err;
  err = var.SetValue(&record, flag);
  // After a success the record is not freed here, because its handles have gone to the host.
  if (err != noErr) FreeValueBlock(&record);
  return err;
}

}  // namespace

long CFourDLongVar::GetLongValue() {
  ValueBlock record;
  ClearRecord(&record);
  long value = 0;
  // A failed read or conversion answers 0, which cannot be told from a stored 0; a caller who
  // needs the difference must use GetValue.
  if (GetValue(&record) != noErr || Value2Long(&record, &value) != noErr) return 0;
  return value;
}

long CFourDLongVar::SetLongValue(long value) {
  return SendTyped(*this, kValueLongint, false, [value](ValueBlock* r) { return (long)Long2ValueBlock(value, r); });
}

double CFourDRealVar::GetRealValue() {
  ValueBlock record;
  ClearRecord(&record);
  double value = 0;
  // As with longints, 0.0 stands both for a stored zero and for a value that could not be had.
  if (GetValue(&record) != noErr || Value2NativeReal(&record, &value) != noErr) return 0.0;
  return value;
}

long CFourDRealVar::SetRealValue(double value) {
  return SendTyped(*this, kValueReal, false, [value](ValueBlock* r) { return (long)NativeReal2ValueBlock(value, r); });
}

bool CFourDBooleanVar::GetBooleanValue() {
  ValueBlock record;
  ClearRecord(&record);
  UInt8 value = 0;
  if (GetValue(&record) != noErr || Value2Boolean(&record, &value) != noErr) return false;
  // Every value other than 0 counts as true, while the writer below stores just 0 or 1.
  return value != 0;
}

long CFourDBooleanVar::SetBooleanValue(bool value) {
  return SendTyped(*this, kValueBoolean, false, [value](ValueBlock* r) { return (long)Boolean2ValueBlock(value ? 1 : 0, r); });
}

void CFourDStringVar::GetDeclaration(char* statement) {
  // The maximum length goes in front of the name, so it is passed as the prefix; 255 matches
  // fMaxLength in SetStringValue.
  if (statement) Declaration(statement, kStringDeclaration, "255;", fName, fInterprocess, "");
}

void CFourDStringVar::GetStringValue(Str255 value) {
  if (!value) return;
  value[0] = 0;
  ValueBlock record;
  ClearRecord(&record);
  // Emptied again on failure, in case the conversion had begun to write into the caller's string.
  if (GetValue(&record) != noErr || Value2String(&record, value, nullptr) != noErr) value[0] = 0;
}

long CFourDStringVar::SetStringValue(ConstStr255Param value) {
  if (!value) return paramErr;
  ValueBlock record;
  ClearRecord(&record);
  // The characters lie inside the record and not in a handle, so there is nothing to free on
  // refusal and SendTyped is not needed.
  record.fKind = kValueString;
  record.fString.fMaxLength = 255;
  memcpy(record.fString.fString, value, (size_t)value[0] + 1);
  return SetValue(&record, false);
}

// ---- text ----

long CFourDTextVar::GetTextLength() {
  ValueBlock record;
  ClearRecord(&record);
  // Another kind answers 0, just like an empty text.
  if (GetValue(&record) != noErr || record.fKind != kValueText) return 0;
  return record.fText.fLength;
}

long CFourDTextVar::GetTextValue(Handle* text) {
  if (!text) return paramErr;
  *text = nullptr;
  ValueBlock record;
  ClearRecord(&record);
  long err = GetValue(&record);
  if (err != noErr) return err;
  if (record.fKind != kValueText) return kValueKindsDoNotConvert;
  // The caller gets a handle of its own and must dispose of it; changing it does not touch the
  // variable.
  AsCTextBlock(&record.fText)->CopyTo(text);
  // Null is a failure only when there were characters to copy.
  return *text || record.fText.fLength == 0 ? (long)noErr : (long)memFullErr;
}

long CFourDTextVar::GetTextValue(char* text) {
  if (!text) return paramErr;
  text[0] = 0;
  ValueBlock record;
  ClearRecord(&record);
  long err = GetValue(&record);
  if (err != noErr) return err;
  if (record.fKind != kValueText) return kValueKindsDoNotConvert;
  // No size is known here: the buffer must take the longest text and its NUL, 32001 bytes.
  AsCTextBlock(&record.fText)->CopyTo(text);
  return noErr;
}

long CFourDTextVar::GetTextValue(CTextBlock* text) {
  if (!text) return paramErr;
  // Emptied before the read, so the caller does not see old characters after an error. It must be
  // a valid record on entry, because its old handle is disposed of here.
  text->SetLength(0);
  ValueBlock record;
  ClearRecord(&record);
  long err = GetValue(&record);
  if (err != noErr) return err;
  if (record.fKind != kValueText) return kValueKindsDoNotConvert;
  // The characters are copied into the caller's own handle; the two records never share one.
  return text->SetTo(AsCTextBlock(&record.fText));
}

namespace {

// The variable's own text replaced by `replace` and written back; only for a text variable.
template <typename Replace>
long ReplaceText(CFourDTextVar& var, Replace replace) {
  // The current value is read first so that replace works on the record and handle the host gave.
  // When replace runs out of memory that record is unchanged and nothing is written back.
  ValueBlock record;
  ClearRecord(&record);
  long err = var.GetValue(&record);
  if (err != noErr) return err;
  if (record.fKind != kValueText) return kValueKindsDoNotConvert;
  err = replace(AsCTextBlock(&record.fText));
  if (err != noErr) return err;
  return var.SetValue(&record, false);
}

}  // namespace

long CFourDTextVar::SetTextValue(Handle text) {
  // A null source empties the variable and is no error. The test is needed because SetTo with a
  // null C string or a null text answers paramErr.
  return ReplaceText(*this, [text](CTextBlock* t) { return (long)(text ? t->SetTo(text) : t->SetLength(0)); });
}

long CFourDTextVar::SetTextValue(const char* text) {
  return ReplaceText(*this, [text](CTextBlock* t) { return (long)(text ? t->SetTo(text) : t->SetLength(0)); });
}

long CFourDTextVar::SetTextValue(const CTextBlock* text) {
  return ReplaceText(*this, [text](CTextBlock* t) { return (long)(text ? t->SetTo(text) : t->SetLength(0)); });
}

// ---- BLOB ----

long CFourDBlobVar::GetBlobSize() {
  ValueBlock record;
  ClearRecord(&record);
  // A failed read and a variable of another kind both answer 0, the same as an empty BLOB.
  if (GetValue(&record) != noErr || record.fKind != kValueBLOB) return 0;
  return record.fBlob.fSize;
}

long CFourDBlobVar::GetBlobValue(Handle* blob) {
  if (!blob) return paramErr;
  *blob = nullptr;
  ValueBlock record;
  ClearRecord(&record);
  long err = GetValue(&record);
  if (err != noErr) return err;
  if (record.fKind != kValueBLOB) return kValueKindsDoNotConvert;
  // A BLOB without a handle is empty: the answer is noErr with *blob still null, so callers must
  // expect null even on success.
  if (!record.fBlob.fHandle) return noErr;
  *blob = CopyBytes(record.fBlob.fHandle, record.fBlob.fSize);
  // The source handle exists at this point, so a null copy can only mean that memory ran out.
  return *blob ? (long)noErr : (long)memFullErr;
}

long CFourDBlobVar::SetBlobValue(Handle blob) {
  ValueBlock record;
  ClearRecord(&record);
  // Read first to make sure that the variable is a BLOB before a copy is made; another kind is
  // refused and left unchanged.
  long err = GetValue(&record);
  if (err != noErr) return err;
  if (record.fKind != kValueBLOB) return kValueKindsDoNotConvert;
  Handle copy = nullptr;
  if (blob) {
    // The host gets a copy, so the caller keeps the handle it passed in.
    copy = CopyBytes(blob, GetHandleSize(blob));
    if (!copy) return memFullErr;
  }
  // The size is taken from the copy, so it agrees with the handle. A null blob is stored as size 0
  // with no handle.
  record.fBlob.fSize = copy ? (SInt32)GetHandleSize(copy) : 0;
  record.fBlob.fHandle = copy;
  err = SetValue(&record, false);
  // When the host refuses the value the copy still belongs to this method; after a success it must
  // not be disposed of.
  if (err != noErr && copy) DisposeHandle(copy);
  return err;
}

// ---- pointer ----

void* CFourDPointerVar::GetPointerValue() {
  ValueBlock record;
  ClearRecord(&record);
  // Null is answered for a failed read and for another kind as well as for a null pointer.
  if (GetValue(&record) != noErr || record.fKind != kValuePointer) return nullptr;
  return PointerOf(record);
}

long CFourDPointerVar::SetPointerValue(void* pointer) {
  ValueBlock record;
  // PutPointer clears the whole record before it fills it, so no separate ClearRecord is needed.
  PutPointer(&record, pointer);
  return SetValue(&record, true);
}

long CFourDPointerVar::SetPointerToVariable(const char* name) {
  if (!name) return paramErr;
  Str255 command;
  FourD::GetCommandName(kGetPointerCommand, command);
  // Without the command's name no statement can be built. The name is asked of the host instead of
  // being written here as fixed text.
  if (command[0] == 0) return -1;
  Str255 variable;
  size_t length = strlen(name);
  // Longer names are cut, which also keeps the literal within the statement buffer below.
  if (length > 255) length = 255;
  variable[0] = (unsigned char)length;
  memcpy(variable + 1, name, length);
  // command name, "(", the literal (at most 2 * 255 + 2 characters), ")"
  char statement[255 + 1 + 2 * 255 + 2 + 1 + 1];
  size_t n = 0;
  memcpy(statement, command + 1, command[0]);
  n += command[0];
  statement[n++] = '(';
  // Writes directly at the current end and answers how many characters it used. In the worst case
  // 255 + 1 + 512 + 1 = 769 characters fill the 770-byte buffer; the length is passed to
  // RunFunction along with it.
  n += FourD::WriteStringLiteral(variable, statement + n);
  statement[n++] = ')';
  ValueBlock result;
  long err = FourD::RunFunction(statement, (long)n, &result);
  // A pointer result is handed on to the variable as it came. Any other result is freed below.
  if (err == noErr && result.fKind == kValuePointer) return SetValue(&result, true);
  FreeValueBlock(&result);
  // The host's own error comes first; without one, the result was simply not a pointer.
  return err != noErr ? err : (long)kValueKindsDoNotConvert;
}

bool CFourDPointerVar::IsNil() {
  ValueBlock record;
  ClearRecord(&record);
  // False is also the answer for a failed read or another kind, so it does not prove that a usable
  // pointer is there.
  if (GetValue(&record) != noErr || record.fKind != kValuePointer) return false;
  void* value = PointerOf(record);
  // In compiled mode the record holds the pointer itself and a plain comparison is enough.
  if (FourD::IsCompiled()) return value == nullptr;
  // Interpreted: a handle to the host's description of the pointed-to object. Data too short to
  // describe one designates nothing.
  Handle data = (Handle)value;
  if (!data || GetHandleSize(data) < kPointerDataRead) return true;
  const unsigned char* bytes = (const unsigned char*)*data;
  // The first byte decides which others count: after 0 it is byte 2, after 1 it is bytes 4 and 5,
  // and any other value counts as nil. The bytes 1 0 0 0 0 3 are therefore not nil. Index 5 is the
  // highest one read, hence the minimum of 6 bytes.
  if (bytes[0] == 0) return bytes[2] == 0;
  if (bytes[0] == 1) return bytes[4] == 0 && bytes[5] == 0;
  return true;
}

void CFourDPointerVar::SetNil() {
  if (FourD::IsCompiled()) {
    SetPointerValue(nullptr);
    return;
  }
  ValueBlock record;
  ClearRecord(&record);
  if (GetValue(&record) != noErr || record.fKind != kValuePointer) return;
  Handle data = (Handle)PointerOf(record);
  // Changed in place through the handle, with no write back to the variable. Afterwards bytes 0
  // and 2 are 0, which IsNil answers as nil. Data shorter than 8 bytes is left alone, so the
  // clearing cannot run past its end.
  if (data && GetHandleSize(data) >= kPointerDataClear) memset(*data, 0, kPointerDataClear);
}

// ---- arrays ----

short CFourDBaseArrayVar::ElementTypeToVarType(short elementKind) {
  // Turns the kind of an element into the kind the whole variable has in the host, which is what
  // Declare compares with. An unlisted element kind gives kValueUndefined.
  switch (elementKind) {
    case kValueReal: return kValueArrayReal;
    case kValueText: return kValueArrayText;
    case kValueDate: return kValueArrayDate;
    case kValueBoolean: return kValueArrayBoolean;
    case kValueLongint: return kValueArrayLongint;
    case kValuePicture: return kValueArrayPicture;
    case kValueString: return kValueArrayString;
    default: return kValueUndefined;
  }
}

CFourDBaseArrayVar::CFourDBaseArrayVar(const char* name, short elementKind)
    : CFourDBaseVar(name, ElementTypeToVarType(elementKind)), fElementKind(elementKind) {}

CFourDBaseArrayVar::CFourDBaseArrayVar(const char* name, short elementKind, bool interprocess)
    : CFourDBaseVar(name, ElementTypeToVarType(elementKind), interprocess), fElementKind(elementKind) {}

CFourDBaseArrayVar::CFourDBaseArrayVar(const char* name, short kind, short elementKind, bool interprocess, bool strip)
    : CFourDBaseVar(name, kind), fElementKind(elementKind) {
  // The base constructor has already taken the scope from the name. When the scope is given
  // explicitly, both the name and the flag are set again from the arguments.
  if (!strip) {
    fourdvar::SetName(fName, name);
    fInterprocess = interprocess;
  }
}

void CFourDBaseArrayVar::GetDeclaration(char* statement) {
  // The suffix declares the array with 0 elements.
  if (statement) Declaration(statement, ArrayDeclaration(fElementKind), "", fName, fInterprocess, ";0");
}

void CFourDBaseArrayVar::Declare() {
  // Unlike the base method, this one also goes on in compiled mode. The kind check protects the
  // contents too: the statement asks for 0 elements, so it must not run on an array that already
  // has the right kind.
  if (DefinedType() == fKind) return;
  char statement[400];
  GetDeclaration(statement);
  size_t length = strlen(statement);
  if (length > 0) FourD::RunStatement(statement, (long)length);
}

bool CFourDBaseArrayVar::ReadArray(CArray* array) {
  // The array record is read through its ValueBlock form. The result is checked because the
  // variable may still be no array after Declare, and callers use the record only when this
  // answers true.
  return GetValue(reinterpret_cast<ValueBlock*>(array)) == noErr && array->IsArray();
}

// Needed after a change in the record itself, such as the size or the current index. Element
// values lie behind the data handle and are changed there, so the element setters do not call
// this.
long CFourDBaseArrayVar::WriteArray(CArray* array) { return SetValue(reinterpret_cast<ValueBlock*>(array), false); }

long CFourDBaseArrayVar::GetNumElements() {
  SLentArray a;
  return ReadArray(&a.fArray) ? a.fArray.GetArraySize() : 0;
}

long CFourDBaseArrayVar::SetNumElements(long count) {
  SLentArray a;
  // An array that cannot be read answers 0 and nothing is changed.
  if (!ReadArray(&a.fArray)) return 0;
  long err = a.fArray.SetArraySize(count);
  // The resize changes the local record, so the host learns of it only through the write back;
  // after a failed resize nothing is sent.
  return err != noErr ? err : WriteArray(&a.fArray);
}

long CFourDBaseArrayVar::GetCurrentIndex() {
  SLentArray a;
  return ReadArray(&a.fArray) ? a.fArray.GetCurrentIndex() : 0;
}

long CFourDBaseArrayVar::SetCurrentIndex(long index) {
  SLentArray a;
  if (!ReadArray(&a.fArray)) return 0;
  // The index is part of the local record, so without the write below the host would not see the
  // change.
  a.fArray.SetCurrentIndex(index);
  return WriteArray(&a.fArray);
}

long CFourDLongArrayVar::GetLongElementValue(long i) {
  SLentArray a;
  // Starts at 0, which is the answer when the variable is no longint array.
  long value = 0;
  if (ReadArray(&a.fArray) && a.fArray.IsArrayLongint()) a.fArray.At(i, value);
  return value;
}

void CFourDLongArrayVar::SetLongElementValue(long i, long value) {
  SLentArray a;
  // Stores straight into the host's data through the shared handle; a different kind of array is
  // left alone.
  if (ReadArray(&a.fArray) && a.fArray.IsArrayLongint()) a.fArray.AtPut(i, value);
}

double CFourDRealArrayVar::GetRealElementValue(long i) {
  SLentArray a;
  double value = 0;
  // The element kind is checked first, since At with a double must only meet data that holds
  // reals.
  if (ReadArray(&a.fArray) && a.fArray.IsArrayReal()) a.fArray.At(i, value);
  return value;
}

void CFourDRealArrayVar::SetRealElementValue(long i, double value) {
  SLentArray a;
  if (ReadArray(&a.fArray) && a.fArray.IsArrayReal()) a.fArray.AtPut(i, value);
}

namespace {

// The text record of an element (inside the locked array data), null when there is none.
CTextBlock* TextElement(CArray& array, long i) {
  CTextBlock* text = nullptr;
  // The answer points into the array's data, so callers lock the array before the call and use the
  // pointer only while the lock lasts.
  if (array.IsArrayText()) array.At(i, &text);
  return text;
}

CTextBlock* TextElement(CArray& array, long r, long c) {
  CTextBlock* text = nullptr;
  // The two-dimensional form needs the row's data locked as well as the array's.
  if (array.Is2DArrayText()) array.At(r, c, &text);
  return text;
}

long CopyOut(const CTextBlock* text, Handle* out) {
  if (!out) return paramErr;
  *out = nullptr;
  // No text record means no such element, or an array that holds no texts.
  if (!text) return paramErr;
  text->CopyTo(out);
  // Null is an error only for a text that has characters, as in GetTextValue.
  return *out || text->fLength == 0 ? (long)noErr : (long)memFullErr;
}

long CopyOut(const CTextBlock* text, char* out) {
  if (!out) return paramErr;
  out[0] = 0;
  if (!text) return paramErr;
  text->CopyTo(out);
  return noErr;
}

}  // namespace

long CFourDTextArrayVar::GetTextElementLength(long i) {
  SLentArray a;
  if (!ReadArray(&a.fArray)) return 0;
  // Declared after the array, so it is destroyed first, while fData is still set; SLentArray
  // clears that field only afterwards. The order of the two declarations matters for this reason.
  SArrayLocker lock(&a.fArray);
  CTextBlock* text = TextElement(a.fArray, i);
  return text ? text->fLength : 0;
}

long CFourDTextArrayVar::GetTextElementValue(long i, Handle* out) {
  // Cleared here already, because a failed ReadArray returns before CopyOut would do it.
  if (out) *out = nullptr;
  SLentArray a;
  if (!ReadArray(&a.fArray)) return paramErr;
  SArrayLocker lock(&a.fArray);
  return CopyOut(TextElement(a.fArray, i), out);
}

long CFourDTextArrayVar::GetTextElementValue(long i, char* out) {
  // Makes the buffer an empty string on the early return too. It must have room for the whole
  // element and a NUL.
  if (out) out[0] = 0;
  SLentArray a;
  if (!ReadArray(&a.fArray)) return paramErr;
  SArrayLocker lock(&a.fArray);
  return CopyOut(TextElement(a.fArray, i), out);
}

void CFourDTextArrayVar::SetTextElementValue(long i, Handle value) {
  SLentArray a;
  if (!ReadArray(&a.fArray)) return;
  // SetTo may allocate memory, which can move unlocked blocks; without the lock the element
  // pointer could then point at the array's old place.
  SArrayLocker lock(&a.fArray);
  // The element's record is changed where it lies in the host's array, so no write back follows. A
  // null value empties the element, and a missing element is passed over.
  if (CTextBlock* text = TextElement(a.fArray, i)) value ? text->SetTo(value) : text->SetLength(0);
}

void CFourDTextArrayVar::SetTextElementValue(long i, const char* value) {
  SLentArray a;
  if (!ReadArray(&a.fArray)) return;
  SArrayLocker lock(&a.fArray);
  // The null test comes first because SetTo answers paramErr for a null C string and would leave
  // the old text standing.
  if (CTextBlock* text = TextElement(a.fArray, i)) value ? text->SetTo(value) : text->SetLength(0);
}

// ---- two-dimensional arrays ----

CFourDBase2DArrayVar::CFourDBase2DArrayVar(const char* name, short elementKind)
    : CFourDBaseArrayVar(name, kValueArray2D, elementKind, false, true) {}

CFourDBase2DArrayVar::CFourDBase2DArrayVar(const char* name, short elementKind, bool interprocess)
    : CFourDBaseArrayVar(name, kValueArray2D, elementKind, interprocess, false) {}

void CFourDBase2DArrayVar::GetDeclaration(char* statement) {
  // Two sizes after the name, 0 rows and 0 columns, are all that separates this from the
  // one-dimensional declaration.
  if (statement) Declaration(statement, ArrayDeclaration(fElementKind), "", fName, fInterprocess, ";0;0");
}

// The rows are the elements of the outer array, so the one-dimensional methods count and resize
// them.
long CFourDBase2DArrayVar::GetNumRows() { return GetNumElements(); }

long CFourDBase2DArrayVar::SetNumRows(long rows) { return SetNumElements(rows); }

long CFourDBase2DArrayVar::GetNumColumns(long row) {
  SLentArray a;
  // Each row has its own size, hence the row argument. A variable that is not two-dimensional
  // answers 0.
  return ReadArray(&a.fArray) && a.fArray.Is2DArray() ? a.fArray.GetRowSize(row) : 0;
}

long CFourDBase2DArrayVar::SetNumColumns(long row, long columns) {
  SLentArray a;
  if (!ReadArray(&a.fArray) || !a.fArray.Is2DArray()) return 0;
  long err = a.fArray.SetRowSize(row, columns);
  // Written back as in SetNumElements, and only when the row could be resized.
  return err != noErr ? err : WriteArray(&a.fArray);
}

long CFourDLong2DArrayVar::GetLongElementValue(long row, long column) {
  SLentArray a;
  long value = 0;
  // Both the two dimensions and the longint elements are checked before the data is read;
  // otherwise the answer stays 0.
  if (ReadArray(&a.fArray) && a.fArray.Is2DArrayLongint()) a.fArray.At(row, column, value);
  return value;
}

void CFourDLong2DArrayVar::SetLongElementValue(long row, long column, long value) {
  SLentArray a;
  // The value goes directly into the row's data, so there is no write back here either.
  if (ReadArray(&a.fArray) && a.fArray.Is2DArrayLongint()) a.fArray.AtPut(row, column, value);
}

long CFourDText2DArrayVar::GetTextElementLength(long row, long column) {
  SLentArray a;
  if (!ReadArray(&a.fArray)) return 0;
  SArrayLocker lock(&a.fArray);
  // A second lock for the row's own data, where the text records lie. It is taken after the
  // array's lock and, being declared later, released before it.
  SArrayRowLocker rowLock(&a.fArray, row);
  CTextBlock* text = TextElement(a.fArray, row, column);
  return text ? text->fLength : 0;
}

long CFourDText2DArrayVar::GetTextElementValue(long row, long column, Handle* out) {
  if (out) *out = nullptr;
  SLentArray a;
  if (!ReadArray(&a.fArray)) return paramErr;
  SArrayLocker lock(&a.fArray);
  // Both locks must last until CopyOut has finished, because making the new handle can move
  // unlocked blocks while the element is still being read.
  SArrayRowLocker rowLock(&a.fArray, row);
  return CopyOut(TextElement(a.fArray, row, column), out);
}

long CFourDText2DArrayVar::GetTextElementValue(long row, long column, char* out) {
  if (out) out[0] = 0;
  SLentArray a;
  if (!ReadArray(&a.fArray)) return paramErr;
  SArrayLocker lock(&a.fArray);
  SArrayRowLocker rowLock(&a.fArray, row);
  // The text is copied out under both locks, so the caller is left with no pointer into the host's
  // data.
  return CopyOut(TextElement(a.fArray, row, column), out);
}

void CFourDText2DArrayVar::SetTextElementValue(long row, long column, Handle value) {
  SLentArray a;
  if (!ReadArray(&a.fArray)) return;
  SArrayLocker lock(&a.fArray);
  SArrayRowLocker rowLock(&a.fArray, row);
  // The new characters go into the element's own handle and its length is updated inside the row,
  // so the host sees the change without WriteArray.
  if (CTextBlock* text = TextElement(a.fArray, row, column)) value ? text->SetTo(value) : text->SetLength(0);
}

void CFourDText2DArrayVar::SetTextElementValue(long row, long column, const char* value) {
  SLentArray a;
  if (!ReadArray(&a.fArray)) return;
  SArrayLocker lock(&a.fArray);
  SArrayRowLocker rowLock(&a.fArray, row);
  // SetLength (0) disposes of the element's handle as well, so a null value leaves a proper empty
  // text in the row.
  if (CTextBlock* text = TextElement(a.fArray, row, column)) value ? text->SetTo(value) : text->SetLength(0);
}
