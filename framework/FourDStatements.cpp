// Project methods and 4D statements: method numbers and calls, tokenizing and running statements
// (as procedures or as functions whose result comes back in a value record), 4D command names,
// and the 4D commands the plug-in runs by number (form event, user, machine, application type).
#include <string.h>

#include "FourD.h"
#include "MacMemory.h"
#include "Resources.h"
#include "TextEdit.h"
#include "ValueBlock.h"

namespace {

// Turns command numbers and statement text into host calls made with CallFourD and a zeroed
// ParameterBlock. Text is copied into a handle, tokenized by TokenizeProc and executed, and a
// function's result lands in a ValueBlock that is then converted and freed. ExecProc and ExecFunc
// skip the tokenizing step and send the text itself. A command run by number first gets its name
// from GetCommandName, because that name is the statement. The form event name and the application
// type are kept between calls once found.
enum {
  kHostCommandNamesList = 8,  // the host's 'STR#' of command names (hosts before 0x0801)
  kNameLength = 81,           // the name field at +310 ends before +392
  kFormEventCommand = 388,
  kCurrentUserCommand = 182,
  kMachineOwnerCommand = 484,
  kMachineNameCommand = 483,
  kAppTypeCommand = 494,
};

// The value passes through UInt32 so that a handle with its top bit set is widened with zeros, not
// with copies of the sign bit.
template <typename T>
inline T FromLong(int32_t value) {
  return (T)(uintptr_t)(UInt32)value;
}
inline int32_t AsLong(const void* p) { return (int32_t)(uintptr_t)p; }

Handle NewTextHandle(const char* text, long length) {
  if (length < 0 || (length > 0 && !text)) return nullptr;
  Handle h = NewHandle(length);
  if (!h) return nullptr;
  if (length > 0) memcpy(*h, text, (size_t)length);
  return h;
}

ParameterBlock TokensBlock(Handle tokens) {
  ParameterBlock pb = {};
  pb.fHandle = tokens;
  return pb;
}

// Tokenizes the text and hands the tokens to `run`, then disposes of both handles.
template <typename Run>
long TokenizeAndRun(const char* statement, long length, Run run) {
  // NewTextHandle answers null both for bad arguments and for lack of memory. Testing the
  // arguments here first leaves memory as the one meaning of its null below.
  if (length < 0 || (length > 0 && !statement)) return paramErr;
  Handle text = NewTextHandle(statement, length);
  if (!text) return memFullErr;
  Handle tokens = nullptr;
  long err = FourD::TokenizeProc(text, &tokens);
  // The host may report noErr without giving tokens; then nothing is run and noErr is returned.
  if (err == noErr && tokens) err = run(tokens);
  if (tokens) DisposeHandle(tokens);
  DisposeHandle(text);
  return err;
}

// 4D command `command` run as a function without arguments, unless a project method has its
// name. Answers false when nothing came back; the caller converts and releases the record.
bool RunCommandUnlessMethod(short command, ValueBlock* result) {
  // Cleared before anything can fail, because both callers pass the record to FreeValueBlock even
  // when the answer is false.
  memset(result, 0, sizeof *result);
  Str255 name;
  FourD::GetCommandName(command, name);
  if (name[0] == 0 || FourD::GetMethodID(name) != 0) return false;
  return FourD::RunFunction((const char*)name + 1, name[0], result) == noErr;
}

void CommandText(short command, Str255 out) {
  out[0] = 0;
  ValueBlock result;
  // A failed conversion empties the string again, so the caller sees an empty string for every
  // kind of failure.
  if (RunCommandUnlessMethod(command, &result) && Value2String(&result, out, nullptr) != noErr) out[0] = 0;
  FreeValueBlock(&result);
}

}  // namespace

// ---- project methods ----

long FourD::GetMethodID(ConstStr255Param name) {
  if (!name) return 0;
  ParameterBlock pb = {};
  memcpy(pb.fString1, name, (size_t)name[0] + 1);
  CallFourD(kFDSel_GetMethodID, pb);
  // Zero stands both for a host error and for no such method, and RunCommandUnlessMethod takes it
  // to mean that the name is free.
  return pb.fError == noErr ? pb.fLong1 : 0;
}

long FourD::GetProcIndex(ConstStr255Param name) { return GetMethodID(name); }

long FourD::CallMethodID(long id, long count, Handle values) {
  // The handle must hold one record more than the count: a count of 2 needs room for 3. The
  // division drops an incomplete record at the end.
  if (!values || count < 0 || GetHandleSize(values) / (long)sizeof(ValueBlock) < count + 1) return paramErr;
  ParameterBlock pb = {};
  pb.fLong1 = (int32_t)id;
  pb.fLong2 = (int32_t)count;
  pb.fHandle = values;
  CallFourD(kFDSel_CallMethodID, pb);
  return pb.fError;
}

// ---- tokens ----

long FourD::TokenizeProc(Handle text, Handle* tokens) {
  if (!tokens) return paramErr;
  *tokens = nullptr;
  if (!text) return paramErr;
  ParameterBlock pb = {};
  pb.fHandle = text;
  pb.fLong1 = 0;
  CallFourD(kFDSel_TokenizeProc, pb);
  // The token handle comes back as a 32-bit number in fLong1. From here on it belongs to the
  // caller, as TokenizeAndRun shows by disposing of it.
  if (pb.fError == noErr) *tokens = FromLong<Handle>(pb.fLong1);
  return pb.fError;
}

long FourD::DetokenizeProc(Handle tokens, Handle* text) {
  if (!text) return paramErr;
  *text = nullptr;
  if (!tokens) return paramErr;
  ParameterBlock pb = {};
  // The fields trade places compared with TokenizeProc: the tokens go in through fLong1 and the
  // text comes back in fHandle.
  pb.fLong1 = AsLong(tokens);
  pb.fHandle = nullptr;
  CallFourD(kFDSel_DetokenizeProc, pb);
  if (pb.fError != noErr) return pb.fError;
  // The host answers with a TextEdit record, not a plain text handle. When there is none, the
  // caller gets noErr and a null text.
  TEHandle te = (TEHandle)pb.fHandle;
  if (!te) return noErr;
  // The record's text: its length, and the characters of its text handle.
  Handle chars = ::TEGetText(te);
  long length = chars ? (**te).teLength : 0;
  if (length < 0) length = 0;
  // The length is held to the size of the handle, so the copy cannot read past the characters that
  // are there.
  if (chars && length > GetHandleSize(chars)) length = GetHandleSize(chars);
  // A copy is needed because TEGetText returns the record's own handle, which goes away with
  // TEDispose.
  Handle copy = NewHandle(length);
  long err = noErr;
  if (copy) {
    if (length > 0) memcpy(*copy, *chars, (size_t)length);
    *text = copy;
  } else {
    // MemError can be noErr here, so memFullErr takes its place and a null text is not reported as
    // success.
    err = MemError();
    if (err == noErr) err = memFullErr;
  }
  ::TEDispose(te);
  return err;
}

long FourD::ByteSwapTokens(Handle tokens) {
  ParameterBlock pb = TokensBlock(tokens);
  CallFourD(kFDSel_ByteSwapTokens, pb);
  return pb.fError;
}

long FourD::ExecTokenizedProc(Handle tokens) {
  if (!tokens) return paramErr;
  ParameterBlock pb = TokensBlock(tokens);
  CallFourD(kFDSel_ExecTokenizedProc, pb);
  return pb.fError;
}

long FourD::ExecTokenizedFunc(Handle tokens, ValueBlock* result) {
  if (!tokens || !result) return paramErr;
  ParameterBlock pb = TokensBlock(tokens);
  // The host receives the record's address and writes the result straight into the caller's
  // memory, so the record must stay in place during the call.
  pb.fLong1 = AsLong(result);
  CallFourD(kFDSel_ExecTokenizedFunc, pb);
  return pb.fError;
}

// ---- statements sent as text ----

long FourD::ExecProc(ConstStr255Param statement) {
  if (!statement) return paramErr;
  // The length byte is skipped, so the handle holds the bare characters, at most 255.
  Handle text = NewTextHandle((const char*)statement + 1, statement[0]);
  if (!text) return memFullErr;
  ParameterBlock pb = {};
  pb.fHandle = text;
  CallFourD(kFDSel_ExecProc, pb);
  DisposeHandle(text);
  return pb.fError;
}

namespace {

// Selector 31 or -31: the statement as text, the result in a record preset to `kind`.
long ExecFuncInto(short selector, ConstStr255Param statement, ValueBlock* result, UInt8 kind) {
  // The record is made valid before the checks, since both ExecFunc versions free it even after an
  // early error.
  memset(result, 0, sizeof *result);
  result->fKind = kind;
  if (!statement) return paramErr;
  Handle text = NewTextHandle((const char*)statement + 1, statement[0]);
  if (!text) return memFullErr;
  ParameterBlock pb = {};
  pb.fHandle = text;
  pb.fLong1 = AsLong(result);
  FourD::CallFourD(selector, pb);
  DisposeHandle(text);
  return pb.fError;
}

}  // namespace

long FourD::ExecFunc(ConstStr255Param statement, long* result) {
  if (!result) return paramErr;
  *result = 0;
  ValueBlock value;
  long err = ExecFuncInto(kFDSel_ExecFunc, statement, &value, kValueLongint);
  if (err == noErr) err = Value2Long(&value, result);
  // Value2Long writes directly to the caller's variable, so zero is put back if it fails.
  if (err != noErr) *result = 0;
  FreeValueBlock(&value);
  return err;
}

long FourD::ExecFunc(ConstStr255Param statement, REAL_U* result) {
  if (!result) return paramErr;
  ValueBlock value;
  long err = ExecFuncInto(kFDSel_ExecFuncReal, statement, &value, kValueReal);
  REAL_U real;
  if (err == noErr) err = Value2REAL(&value, &real);
  // On failure the caller's real keeps its old value, unlike the long version, which sets zero.
  if (err == noErr) *result = real;
  FreeValueBlock(&value);
  return err;
}

// ---- command names ----

void FourD::GetCommandName(short command, Str255 name) {
  if (!name) return;
  // An empty name is the one sign of failure, as there is no error to return.
  name[0] = 0;
  if (HostVersion() < 0x0801) {
    GetIndString(name, kHostCommandNamesList, command);
    return;
  }
  ParameterBlock pb = {};
  pb.fShort = command;
  CallFourD(kFDSel_GetCommandName, pb);
  if (pb.fError != noErr) return;
  // The field has 82 bytes, one for the length and 81 for characters. A length byte of 200 is
  // therefore cut to 81.
  unsigned char length = pb.fString2[0] > kNameLength ? (unsigned char)kNameLength : pb.fString2[0];
  name[0] = length;
  memcpy(name + 1, pb.fString2 + 1, length);
}

void FourD::GetCommandNameC(short command, char* name) {
  if (!name) return;
  Str255 pascal;
  GetCommandName(command, pascal);
  // The buffer needs up to 256 bytes, because names from the older hosts' list are not cut to 81
  // characters.
  memcpy(name, pascal + 1, pascal[0]);
  name[pascal[0]] = 0;
}

// ---- the statement runner ----

long FourD::RunStatement(const char* statement, long length) {
  return TokenizeAndRun(statement, length, [](Handle tokens) { return ExecTokenizedProc(tokens); });
}

long FourD::RunFunction(const char* statement, long length, ValueBlock* result) {
  if (!result) return paramErr;
  memset(result, 0, sizeof *result);
  // The kind starts as undefined, while ExecFuncInto presets the kind it wants. The caller owns
  // the record and must free it with FreeValueBlock.
  result->fKind = kValueUndefined;
  return TokenizeAndRun(statement, length, [result](Handle tokens) { return ExecTokenizedFunc(tokens, result); });
}

long FourD::RunLongFunction(const char* statement, long length, long* result) {
  if (!result) return paramErr;
  *result = 0;
  ValueBlock value;
  long err = RunFunction(statement, length, &value);
  if (err == noErr) err = Value2Long(&value, result);
  if (err != noErr) *result = 0;
  FreeValueBlock(&value);
  return err;
}

// ---- 4D commands run by number ----

long FourD::FormEvent() {
  static Str255 sName;
  // The name is looked up until one is found and then reused; an empty answer is tried again at
  // the next call.
  if (sName[0] == 0) GetCommandName(kFormEventCommand, sName);
  if (sName[0] == 0) return 0;
  long event = 0;
  // The error can be ignored because RunLongFunction leaves zero in the variable when it fails.
  RunLongFunction((const char*)sName + 1, sName[0], &event);
  return event;
}

void FourD::CurrentUser(Str255 user) {
  if (user) CommandText(kCurrentUserCommand, user);
}

void FourD::GetMachineOwner(Str255 owner) {
  if (owner) CommandText(kMachineOwnerCommand, owner);
}

void FourD::GetMachineName(Str255 name) {
  if (name) CommandText(kMachineNameCommand, name);
}

long FourD::GetAppType() {
  // The value -1 means not known yet. It is replaced after a successful run alone, so a failure
  // returns -1 and the next call asks again.
  if (fAppType != -1) return fAppType;
  ValueBlock result;
  long type = 0;
  if (RunCommandUnlessMethod(kAppTypeCommand, &result) && Value2Long(&result, &type) == noErr) fAppType = type;
  FreeValueBlock(&result);
  return fAppType;
}
