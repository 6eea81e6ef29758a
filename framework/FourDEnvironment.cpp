// Host services: alerts and confirmations, the picture and formula editors, tips, the shared
// printer, the drawing environment, messages, the host's real format and character sets.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "FourD.h"
#include "MacMemory.h"
#include "Resources.h"
#include "ScopeGuards.h"
#include "TextUtils.h"

namespace {

enum {
  kAlertCommand = 41,       // ALERT
  kMaxTipLength = 247,
  kMaxBlockString2 = 81,    // the string at +310 ends before +392
  kCharsetMacToAnsi = 2,
  kCharsetAnsiToMac = 3,
  kCharsetCStrings = 4,
};

inline int32_t AsLong(const void* p) { return (int32_t)(uintptr_t)p; }

// The first 255 characters of a formatted text as a Pascal string (empty when nothing came out).
void FormatMessage(Str255 message, char* buffer, size_t bufferSize, const char* format, va_list args) {
  message[0] = 0;
  if (!format) return;
  int length = vsnprintf(buffer, bufferSize, format, args);
  if (length <= 0) return;
  size_t written = strlen(buffer);  // what the buffer really holds (the text may have been cut)
  if (written > 255) written = 255;
  message[0] = (unsigned char)written;
  memcpy(message + 1, buffer, written);
}

// Item (list, index) of the plug-in's own string lists.
void PluginIndString(Str255 item, short list, short index) {
  item[0] = 0;
  SResFileSetter resFile(FourD::fPackageResFile);
  GetIndString(item, list, index);
}

void PluginFormatMessage(Str255 message, short list, short index, va_list args) {
  Str255 item;
  PluginIndString(item, list, index);
  char format[256];
  memcpy(format, item + 1, item[0]);
  format[item[0]] = 0;
  char buffer[512];
  FormatMessage(message, buffer, sizeof buffer, format, args);
}

bool ConfirmMessage(ConstStr255Param message) {
  ParameterBlock pb = {};
  pb.fLong1 = AsLong(message);
  FourD::CallFourD(kFDSel_Confirm, pb);
  return pb.fError == noErr && pb.fLong2 == 1;
}

// Writes the characters of a message as a 4D string literal, quotes included. From host 0x1100
// on the literal escapes backslash, quote and line ends; older hosts have no escapes, so a quote
// becomes an apostrophe and control characters become spaces. No character of the message can end
// the literal. Answers the length written (the buffer holds 2 * 255 + 3 bytes at least).
size_t WriteStringLiteral(ConstStr255Param message, char* out) {
  const bool escapes = FourD::HostVersion() >= 0x1100;
  size_t n = 0;
  out[n++] = '"';
  for (int i = 1; i <= message[0]; i++) {
    unsigned char c = message[i];
    if (escapes) {
      switch (c) {
        case '"': out[n++] = '\\'; out[n++] = '"'; continue;
        case '\\': out[n++] = '\\'; out[n++] = '\\'; continue;
        case '\r': out[n++] = '\\'; out[n++] = 'r'; continue;
        case '\n': out[n++] = '\\'; out[n++] = 'n'; continue;
        case '\t': out[n++] = '\\'; out[n++] = 't'; continue;
        default: break;
      }
      if (c < 0x20 || c == 0x7F) continue;  // no other control character inside a literal
    } else {
      if (c == '"') c = '\'';
      else if (c < 0x20 || c == 0x7F) c = ' ';
    }
    out[n++] = (char)c;
  }
  out[n++] = '"';
  return n;
}

void CopyStringTo(unsigned char* field, size_t maxLength, ConstStr255Param text) {
  unsigned char length = text ? text[0] : 0;
  if (length > maxLength) length = (unsigned char)maxLength;
  field[0] = length;
  if (length) memcpy(field + 1, text + 1, length);
}

void ConvertCharset(long direction, const char* source, char* destination) {
  ParameterBlock pb = {};
  pb.fLong1 = direction;
  pb.fLong2 = kCharsetCStrings;
  pb.fLong3 = AsLong(source);
  pb.fLong4 = AsLong(destination);
  FourD::CallFourD(kFDSel_ConvertCharset, pb);
}

long SwapReal(short selector, REAL_U* real) {
  if (!real) return paramErr;
  ParameterBlock pb = {};
  memcpy(pb.fReal, real, sizeof pb.fReal);
  FourD::CallFourD(selector, pb);
  if (pb.fError == noErr) memcpy(real, pb.fReal, sizeof pb.fReal);
  return pb.fError;
}

void SimpleCall(short selector) {
  ParameterBlock pb = {};
  FourD::CallFourD(selector, pb);
}

}  // namespace

// ---- alerts ----

void FourD::AlertV6(ConstStr255Param message) {
  ParameterBlock pb = {};
  pb.fLong1 = AsLong(message);
  CallFourD(kFDSel_AlertV6, pb);
}

void FourD::AlertV6(const char* format, ...) {
  Str255 message;
  char buffer[256];
  va_list args;
  va_start(args, format);
  FormatMessage(message, buffer, sizeof buffer, format, args);
  va_end(args);
  AlertV6((ConstStr255Param)message);
}

void FourD::AlertV6(short list, short index, ...) {
  Str255 message;
  va_list args;
  // The host's interface puts a short before the variable arguments; it is passed promoted, in
  // the slot va_start expects on every ABI the plug-in is built for (clang warns all the same).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
  va_start(args, index);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  PluginFormatMessage(message, list, index, args);
  va_end(args);
  AlertV6((ConstStr255Param)message);
}

bool FourD::Confirm(ConstStr255Param message) { return ConfirmMessage(message); }

bool FourD::Confirm(const char* format, ...) {
  Str255 message;
  char buffer[256];
  va_list args;
  va_start(args, format);
  FormatMessage(message, buffer, sizeof buffer, format, args);
  va_end(args);
  return ConfirmMessage(message);
}

long FourD::Alert(ConstStr255Param message) {
  Str255 name;
  GetCommandName(kAlertCommand, name);
  if (name[0] == 0) return -1;
  // name, "(", the literal (at most 2 * 255 + 2 characters), ")"
  char statement[255 + 1 + 2 * 255 + 2 + 1 + 1];
  size_t length = 0;
  memcpy(statement, name + 1, name[0]);
  length += name[0];
  statement[length++] = '(';
  static const unsigned char kEmpty[1] = {0};
  length += WriteStringLiteral(message ? message : kEmpty, statement + length);
  statement[length++] = ')';
  return RunStatement(statement, (long)length);
}

void FourD::DoAbout() { SimpleCall(kFDSel_DoAbout); }

void FourD::Quit() { SimpleCall(kFDSel_Quit); }

// ---- editors ----

bool FourD::EditPict(PicHandle* picture, ConstStr255Param title) {
  if (!picture) return false;
  Handle copy = nullptr;
  if (*picture) {
    copy = (Handle)*picture;
    if (HandToHand(&copy) != noErr || !copy) return false;
  }
  ParameterBlock pb = {};
  pb.fHandle = copy;
  CopyStringTo(pb.fString1, 255, title);
  pb.fLong4 = 'PICT';
  CallFourD(kFDSel_EditPict, pb);
  PicHandle edited = pb.fError == noErr ? (PicHandle)(uintptr_t)(UInt32)pb.fLong1 : nullptr;
  // The copy was only lent to the editor; the edited picture comes back as a new handle.
  if (copy && (Handle)edited != copy) DisposeHandle(copy);
  if (!edited) return false;
  if (*picture) DisposeHandle((Handle)*picture);
  *picture = edited;
  return true;
}

bool FourD::EditFormula(Handle* text, long table) {
  if (!text) return false;
  Handle copy = nullptr;
  if (*text) {
    copy = *text;
    if (HandToHand(&copy) != noErr || !copy) return false;
  }
  ParameterBlock pb = {};
  pb.fHandle = copy;
  pb.fShort1 = (int16_t)table;
  pb.fLong1 = 0;
  CallFourD(kFDSel_EditFormula, pb);
  Handle edited = (Handle)pb.fHandle;  // the host edits the copy in place
  bool changed = pb.fError == noErr && pb.fLong1 != 0 && edited != nullptr;
  if (changed) {
    Size size = GetHandleSize(edited);
    if (*text) {
      SetHandleSize(*text, size);
      changed = MemError() == noErr;
    } else {
      *text = NewHandle(size);
      changed = *text != nullptr;
    }
    if (changed && size > 0) memcpy(**text, *edited, (size_t)size);
  }
  if (edited) DisposeHandle(edited);
  if (copy && copy != edited) DisposeHandle(copy);
  return changed;
}

// ---- tips ----

void FourD::CreateTip(Rect* rect, Point* where, ConstStr255Param text) {
  ParameterBlock pb = {};
  pb.fLong1 = AsLong(rect);
  if (where) {
    pb.fLong2 = 'WHER';
    pb.fLong3 = where->h;
    pb.fLong4 = where->v;
  }
  pb.fValue = 'TIPS';
  CopyStringTo(pb.fString1, kMaxTipLength, text);
  CallFourD(kFDSel_CreateTip, pb);
}

long FourD::TipsEnabled() {
  ParameterBlock pb = {};
  CallFourD(kFDSel_TipsEnabled, pb);
  return pb.fError == noErr ? pb.fLong1 : 0;
}

void FourD::SetTipsEnabled(bool enabled) {
  ParameterBlock pb = {};
  pb.fLong1 = enabled ? 1 : 0;
  CallFourD(kFDSel_SetTipsEnabled, pb);
}

TEHandle FourD::GetCurrentTE() {
  ParameterBlock pb = {};
  CallFourD(kFDSel_GetCurrentTE, pb);
  return pb.fError == noErr ? (TEHandle)pb.fHandle : nullptr;
}

// ---- printer ----

bool FourD::IsPrinterBusy() {
  ParameterBlock pb = {};
  CallFourD(kFDSel_IsPrinterBusy, pb);
  return pb.fError != noErr || pb.fLong1 != 0;
}

bool FourD::AcquirePrinter() {
  ParameterBlock pb = {};
  CallFourD(kFDSel_AcquirePrinter, pb);
  return pb.fError == noErr;
}

void FourD::ReleasePrinter() { SimpleCall(kFDSel_ReleasePrinter); }

// ---- drawing environment and messages ----

void FourD::SetupMacOSEnv() {
  SimpleCall(kFDSel_SetupMacOSEnv);
  fInMacEnv = true;
}

void FourD::Setup4DEnv() {
  SimpleCall(kFDSel_Setup4DEnv);
  fInMacEnv = false;
}

bool FourD::GetMessages() {
  ParameterBlock pb = {};
  CallFourD(kFDSel_GetProgramInfo, pb);
  return pb.fError == noErr && ((UInt32)pb.fLong1 & kFDProgram_Messages) != 0;
}

void FourD::SetMessages(long messages) {
  ParameterBlock pb = {};
  pb.fLong1 = messages;
  CallFourD(kFDSel_SetMessages, pb);
}

// ---- numbers and character sets ----

bool FourD::Reals64() {
  ParameterBlock pb = {};
  pb.fValue = 'real';
  CallFourD(kFDSel_Reals64, pb);
  return pb.fError == noErr && pb.fShort == 8;
}

long FourD::SwapReal80To64(REAL_U* real) { return SwapReal(kFDSel_SwapReal80To64, real); }

long FourD::SwapReal64To80(REAL_U* real) { return SwapReal(kFDSel_SwapReal64To80, real); }

bool FourD::StringsEqual(ConstStr255Param first, ConstStr255Param second) {
  ParameterBlock pb = {};
  CopyStringTo(pb.fString2, kMaxBlockString2, first);
  CopyStringTo(pb.fString1, 255, second);
  CallFourD(kFDSel_StringsEqual, pb);
  return pb.fError == noErr && pb.fFlag1 != 0;
}

void FourD::MacToAnsiCString(const char* source, char* destination) {
  ConvertCharset(kCharsetMacToAnsi, source, destination);
}

void FourD::AnsiToMacCString(const char* source, char* destination) {
  ConvertCharset(kCharsetAnsiToMac, source, destination);
}

void FourD::AnsiToMacPString(ConstStr255Param source, Str255 destination) {
  char from[256];
  char to[256];
  memcpy(from, source + 1, source[0]);
  from[source[0]] = 0;
  to[0] = 0;
  AnsiToMacCString(from, to);
  to[255] = 0;
  size_t length = strlen(to);
  destination[0] = (unsigned char)length;
  memcpy(destination + 1, to, length);
}

// ---- string literals for statements ----

size_t FourD::WriteStringLiteral(ConstStr255Param text, char* out) {
  static const unsigned char kEmpty[1] = {0};
  return ::WriteStringLiteral(text ? text : kEmpty, out);
}
