// Statements over 4D commands given by number (localized names through the host).
#include "FourDStatements.h"

#include <string.h>

#include "FourD.h"
#include "MacMemory.h"
#include "Resources.h"
#include "ValueBlock.h"

namespace fourd_statements {

namespace {

enum { kHostCommandNamesList = 8 };  // the host's 'STR#' of command names (hosts before 0x0801)

Handle NewTextHandle(const char* text, long length) {
  Handle h = NewHandle(length);
  if (!h) return nullptr;
  if (length > 0) memcpy(*h, text, (size_t)length);
  return h;
}

// Tokenizes the text; tokens stays null unless the host answered no error and a handle.
long Tokenize(Handle text, Handle* tokens) {
  *tokens = nullptr;
  ParameterBlock pb = {};
  pb.fHandle = text;
  pb.fLong1 = 0;
  FourD::CallFourD(kFDSel_TokenizeProc, pb);
  if (pb.fError == noErr) *tokens = (Handle)(uintptr_t)(UInt32)pb.fLong1;
  return pb.fError;
}

}  // namespace

void CommandName(short command, Str255 name) {
  name[0] = 0;
  if (FourD::HostVersion() < 0x0801) {
    GetIndString(name, kHostCommandNamesList, command);
    return;
  }
  ParameterBlock pb = {};
  pb.fShort = command;
  FourD::CallFourD(kFDSel_GetCommandName, pb);
  if (pb.fError != noErr) return;
  unsigned char length = pb.fString2[0];
  if (length > sizeof(pb.fString2) - 1) length = sizeof(pb.fString2) - 1;
  name[0] = length;
  memcpy(name + 1, pb.fString2 + 1, length);
}

long RunProcedure(const char* statement, long length) {
  Handle text = NewTextHandle(statement, length);
  if (!text) return memFullErr;
  Handle tokens = nullptr;
  long err = Tokenize(text, &tokens);
  if (err == noErr && tokens) {
    ParameterBlock pb = {};
    pb.fHandle = tokens;
    FourD::CallFourD(kFDSel_ExecTokenizedProc, pb);
    err = pb.fError;
  }
  if (tokens) DisposeHandle(tokens);
  DisposeHandle(text);
  return err;
}

long RunLongFunction(const char* statement, long length, long* result) {
  *result = 0;
  Handle text = NewTextHandle(statement, length);
  if (!text) return memFullErr;
  Handle tokens = nullptr;
  long err = Tokenize(text, &tokens);
  if (err == noErr && tokens) {
    ValueBlock value = {};
    value.fKind = kValueUndefined;
    ParameterBlock pb = {};
    pb.fHandle = tokens;
    pb.fLong1 = (int32_t)(uintptr_t)&value;
    FourD::CallFourD(kFDSel_ExecTokenizedFunc, pb);
    err = pb.fError;
    if (err == noErr) err = Value2Long(&value, result);
    if (err != noErr) *result = 0;
    FreeValueBlock(&value);
  }
  if (tokens) DisposeHandle(tokens);
  DisposeHandle(text);
  return err;
}

void CommandTextResult(short command, Str255 out) {
  out[0] = 0;
  Str255 name;
  CommandName(command, name);
  if (name[0] == 0) return;
  ParameterBlock method = {};
  memcpy(method.fString1, name, (size_t)name[0] + 1);
  FourD::CallFourD(kFDSel_GetMethodID, method);
  if (method.fError == noErr && method.fLong1 != 0) return;
  Handle text = NewTextHandle((const char*)name + 1, name[0]);
  if (!text) return;
  Handle tokens = nullptr;
  if (Tokenize(text, &tokens) == noErr && tokens) {
    ValueBlock value = {};
    value.fKind = kValueUndefined;
    ParameterBlock pb = {};
    pb.fHandle = tokens;
    pb.fLong1 = (int32_t)(uintptr_t)&value;
    FourD::CallFourD(kFDSel_ExecTokenizedFunc, pb);
    if (pb.fError != noErr || Value2String(&value, out, nullptr) != noErr) out[0] = 0;
    FreeValueBlock(&value);
  }
  if (tokens) DisposeHandle(tokens);
  DisposeHandle(text);
}

long ExecProc(const char* statement, long length) {
  Handle text = NewTextHandle(statement, length);
  if (!text) return memFullErr;
  ParameterBlock pb = {};
  pb.fHandle = text;
  FourD::CallFourD(kFDSel_ExecProc, pb);
  DisposeHandle(text);
  return pb.fError;
}

}  // namespace fourd_statements
