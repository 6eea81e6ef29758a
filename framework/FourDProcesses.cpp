// Host services: the host's cooperative processes, its events and its windows.
#include <stdio.h>
#include <string.h>

#include "FourD.h"
#include "QuickDraw.h"
#include "Resources.h"
#include "TextUtils.h"

namespace {

// The string limit follows from the offsets: 392 - 310 = 82 bytes, one of which is the length
// byte. The command numbers are turned into names by GetCommandName before they are run.
enum {
  kSystemProcessNamesList = 170,  // host 'STR#': names of the host's own processes
  kDebuggerTitleList = 77,        // host 'STR#': item 1 is the debugger window title prefix
  kWindowKindCommand = 445,
  kShowProcessCommand = 325,
  kHideProcessCommand = 324,
  kMaxBlockString2 = 81,          // the string at +310 ends before +392
};

// These are compared with the answer of WindowKind, which is 0 on failure and so matches none of
// them.
enum {
  kExternalWindowKind = 5,
  kRegularWindowKind = 8,
  kModalDialogKind = 9,
  kFloatingWindowKind = 14,
};

// Some block fields carry a pointer as a 32-bit value, so these two helpers need pointers that fit
// in 32 bits.
inline int32_t AsLong(const void* p) { return (int32_t)(uintptr_t)p; }
template <typename T>
inline T FromLong(int32_t value) {
  // The step through UInt32 prevents sign extension: 0x80001000 stays that address where a pointer
  // is wider than the value.
  return (T)(uintptr_t)(UInt32)value;
}

// The Pascal string at +310, cut to what the field holds.
void CopyString2(const ParameterBlock& pb, Str255 out) {
  // The length byte comes from the host, so it is limited before memcpy may rely on it.
  unsigned char length = pb.fString2[0];
  if (length > kMaxBlockString2) length = kMaxBlockString2;
  out[0] = length;
  memcpy(out + 1, pb.fString2 + 1, length);
}

// A null text is sent as an empty string, and characters after the 81st are dropped without an
// error.
void PutString2(ParameterBlock& pb, ConstStr255Param text) {
  unsigned char length = text ? text[0] : 0;
  if (length > kMaxBlockString2) length = kMaxBlockString2;
  pb.fString2[0] = length;
  if (length) memcpy(pb.fString2 + 1, text + 1, length);
}

// There is no cut here, unlike PutString2: up to 255 characters are copied, so the field must hold
// 256 bytes.
void PutString1(ParameterBlock& pb, ConstStr255Param text) {
  unsigned char length = text ? text[0] : 0;
  pb.fString1[0] = length;
  if (length) memcpy(pb.fString1 + 1, text + 1, length);
}

// Returns the whole block: the state is in fLong2 and the name in fString2. Callers that use the
// state must test fError first.
ParameterBlock ProcessInfo(long process) {
  ParameterBlock pb = {};
  pb.fLong1 = process;
  FourD::CallFourD(kFDSel_GetProcessInfo, pb);
  return pb;
}

// For calls without an answer; an error of the host is dropped with the block.
void SimpleCall(short selector, long long1) {
  ParameterBlock pb = {};
  pb.fLong1 = long1;
  FourD::CallFourD(selector, pb);
}

// On older hosts the focus questions answer false or null and the setters do nothing, without
// calling the host.
bool FocusServicesAvailable() { return FourD::HostVersion() >= 0x0670; }

// Runs a host command as a statement: a command named "Abc" and process 7 give "Abc(7)". The
// answer is -1 when the command has no name, paramErr when the text is too long, else that of
// ExecProc.
long RunProcessStatement(short command, long process) {
  Str255 name;
  FourD::GetCommandName(command, name);
  if (name[0] == 0) return -1;
  char statement[300];
  int length = snprintf(statement, sizeof statement, "%.*s(%ld)", name[0], (const char*)name + 1, process);
  // snprintf answers the length it needed, even if it had to cut. The limit of 255 is that of a
  // Pascal string and lies below the buffer's 300, so an accepted statement is complete.
  if (length < 0 || length > 255) return paramErr;
  Str255 pascal;
  pascal[0] = (unsigned char)length;
  memcpy(pascal + 1, statement, (size_t)length);
  return FourD::ExecProc(pascal);
}

}  // namespace

// ---- processes and events ----

long FourD::CurrentProcess() {
  ParameterBlock pb = {};
  CallFourD(kFDSel_CurrentProcess, pb);
  return pb.fError == noErr ? pb.fLong1 : 0;
}

void FourD::GetProcessName(long process, Str255 name) {
  // The host names the process also when it reports an error.
  CopyString2(ProcessInfo(process), name);
}

void FourD::GetProcessCName(long process, char* name) {
  Str255 pascal;
  GetProcessName(process, pascal);
  memcpy(name, pascal + 1, pascal[0]);
  name[pascal[0]] = 0;
}

long FourD::GetProcessState(long process) {
  ParameterBlock pb = ProcessInfo(process);
  return pb.fError == noErr ? pb.fLong2 : -1;
}

long FourD::GetNumProcesses() {
  ParameterBlock pb = {};
  CallFourD(kFDSel_GetNumProcesses, pb);
  return pb.fError == noErr ? pb.fLong1 : 0;
}

long FourD::GetNumActiveProcesses() {
  ParameterBlock pb = {};
  CallFourD(kFDSel_GetNumProcesses, pb);
  // The same call as in GetNumProcesses, but the active count is in the second long.
  return pb.fError == noErr ? pb.fLong2 : 0;
}

// Answers the lowest process number with this name, or 0. Case and diacritical marks are ignored.
long FourD::FindProcess(ConstStr255Param name) {
  long count = GetNumProcesses();
  for (long n = 1; n <= count; n++) {
    ParameterBlock pb = ProcessInfo(n);
    // Numbers up to the count may belong to no live process; an error or a negative state skips
    // them.
    if (pb.fError != noErr || pb.fLong2 <= -1) continue;
    Str255 candidate;
    CopyString2(pb, candidate);
    if (EqualString(candidate, name, false, false)) return n;
  }
  return 0;
}

// A user process is one that exists, has a state of 0 or more and does not bear one of the host's
// own names listed below.
bool FourD::IsUserProcess(long process) {
  ParameterBlock pb = ProcessInfo(process);
  if (pb.fError != noErr || pb.fLong2 < 0) return false;
  Str255 name;
  CopyString2(pb, name);
  static const short kSystemItems[] = {1, 3, 4, 5, 6};
  for (short item : kSystemItems) {
    Str255 systemName;
    // GetIndString may find no such item. The empty string then remains and is skipped below, so
    // that a process without a name does not match it.
    systemName[0] = 0;
    GetIndString(systemName, kSystemProcessNamesList, item);
    if (systemName[0] != 0 && EqualString(name, systemName, false, true)) return false;
  }
  return true;
}

void FourD::FreezeProcess(long process) { SimpleCall(kFDSel_FreezeProcess, process); }

void FourD::UnfreezeProcess(long process) { SimpleCall(kFDSel_UnfreezeProcess, process); }

void FourD::PutProcessToSleep(long process, long duration) {
  ParameterBlock pb = {};
  pb.fLong1 = process;
  pb.fLong2 = duration;
  CallFourD(kFDSel_PutProcessToSleep, pb);
}

// A sleep of duration 0 is what wakes the process.
void FourD::WakeupProcess(long process) { PutProcessToSleep(process, 0); }

void FourD::BringProcessToFront(long process) { SimpleCall(kFDSel_BringProcessToFront, process); }

void FourD::KillXProcess() { SimpleCall(kFDSel_KillProcess, 0); }

void FourD::YieldToOthers() { SimpleCall(kFDSel_YieldToOthers, 0); }

void FourD::YieldAbsolute() { SimpleCall(kFDSel_YieldAbsolute, 0); }

bool FourD::IsProcessDying() {
  if (HostVersion() < 0x0670) return false;
  ParameterBlock pb = {};
  CallFourD(kFDSel_IsProcessDying, pb);
  return pb.fError == noErr && pb.fFlag1 != 0;
}

long FourD::CheckFreeStack(long value, long* freeStack) {
  ParameterBlock pb = {};
  pb.fLong1 = value;
  CallFourD(kFDSel_CheckFreeStack, pb);
  // On an error *freeStack keeps the caller's value, so the returned code must be tested before it
  // is used.
  if (pb.fError == noErr && freeStack) *freeStack = pb.fLong2;
  return pb.fError;
}

long FourD::GetNextEvent(unsigned short mask, EventRecord* event) {
  ParameterBlock pb = {};
  pb.fLong1 = mask;
  pb.fLong2 = 3;
  pb.fHandle = event;
  pb.fLong3 = 0;
  CallFourD(kFDSel_GetNextEvent, pb);
  // The host's answer is in fLong4; an error is reported as 0.
  return pb.fError == noErr ? pb.fLong4 : 0;
}

long FourD::PostProcessEvent(long process, EventRecord* event) {
  ParameterBlock pb = {};
  pb.fLong1 = process;
  pb.fHandle = event;
  CallFourD(kFDSel_PostProcessEvent, pb);
  return pb.fError;
}

long FourD::NewXProcess(FourDProcessProc procedure, ConstStr255Param name, long stack, long* process) {
  // Cleared first, so that a failed start leaves 0 and not an old process number.
  if (process) *process = 0;
  ParameterBlock pb = {};
  pb.fHandle = (void*)procedure;
  PutString2(pb, name);
  pb.fLong3 = stack;
  // fLong1 has two uses: the code type on the way in, the new process number on the way out. It
  // must therefore be read after the call.
  pb.fLong1 = kFDCodeType_Native;
  CallFourD(kFDSel_NewProcess, pb);
  if (pb.fError == noErr && process) *process = pb.fLong1;
  return pb.fError;
}

long FourD::ShowProcess(long process) { return RunProcessStatement(kShowProcessCommand, process); }

long FourD::HideProcess(long process) { return RunProcessStatement(kHideProcessCommand, process); }

void FourD::ExecIndProc(long method) {
  ParameterBlock pb = {};
  pb.fLong1 = method;
  pb.fHandle = nullptr;
  pb.fLong2 = 0;
  CallFourD(kFDSel_ExecIndProc, pb);
}

// ---- windows through the host ----

long FourD::GetWindowProcess(WindowRef window) {
  ParameterBlock pb = {};
  pb.fHandle = window;
  CallFourD(kFDSel_GetWindowProcess, pb);
  return pb.fError == noErr ? pb.fLong1 : 0;
}

void FourD::SetWindowProcess(WindowRef window, long process) {
  ParameterBlock pb = {};
  pb.fHandle = window;
  pb.fLong1 = process;
  CallFourD(kFDSel_SetWindowProcess, pb);
}

void FourD::SetExWindowTitle(long window, ConstStr255Param title) {
  ParameterBlock pb = {};
  pb.fHandle = FromLong<void*>(window);
  PutString1(pb, title);
  CallFourD(kFDSel_SetExWindowTitle, pb);
}

void FourD::FloatingWindow() { SimpleCall(kFDSel_FloatingWindow, 0); }

bool FourD::IsWindowFocusable(WindowRef window) {
  if (!FocusServicesAvailable()) return false;
  ParameterBlock pb = {};
  pb.fHandle = window;
  CallFourD(kFDSel_IsWindowFocusable, pb);
  return pb.fError == noErr && pb.fFlag1 != 0;
}

bool FourD::IsWindowFocused(WindowRef window) {
  if (!FocusServicesAvailable()) return false;
  ParameterBlock pb = {};
  pb.fHandle = window;
  CallFourD(kFDSel_IsWindowFocused, pb);
  return pb.fError == noErr && pb.fFlag1 != 0;
}

void FourD::SetWindowFocusable(WindowRef window, bool focusable) {
  if (!FocusServicesAvailable()) return;
  ParameterBlock pb = {};
  pb.fHandle = window;
  pb.fFlag1 = focusable ? 1 : 0;
  CallFourD(kFDSel_SetWindowFocusable, pb);
}

void FourD::SetWindowFocused(WindowRef window, bool focused) {
  if (!FocusServicesAvailable()) return;
  ParameterBlock pb = {};
  pb.fHandle = window;
  pb.fFlag1 = focused ? 1 : 0;
  CallFourD(kFDSel_SetWindowFocused, pb);
}

WindowRef FourD::GetFocusedWindow() {
  if (!FocusServicesAvailable()) return nullptr;
  ParameterBlock pb = {};
  CallFourD(kFDSel_GetFocusedWindow, pb);
  return pb.fError == noErr ? (WindowRef)pb.fHandle : nullptr;
}

TEHandle FourD::GetProcEditTE(WindowRef window) {
  TEHandle te = nullptr;
  GetProcEditTEHandle(window, &te);
  return te;
}

long FourD::GetProcEditTEHandle(WindowRef window, TEHandle* te) {
  ParameterBlock pb = {};
  pb.fHandle = window;
  CallFourD(kFDSel_GetProcEditTE, pb);
  // The handle returns as a 32-bit value in fLong1. On an error *te becomes null, so the caller
  // does not keep an old handle.
  if (te) *te = pb.fError == noErr ? FromLong<TEHandle>(pb.fLong1) : nullptr;
  return pb.fError;
}

short FourD::CalcProcEditLine(WindowRef window) {
  ParameterBlock pb = {};
  pb.fHandle = window;
  CallFourD(kFDSel_CalcProcEditLine, pb);
  return pb.fError;  // the host answers the line in the error field
}

// This and the next method use the same two fields in opposite directions: the dialog is in fLong1
// and the window in fLong2.
FourDDialog* FourD::GetFourDDialogFromWindow(WindowRef window) {
  ParameterBlock pb = {};
  pb.fLong2 = AsLong(window);
  CallFourD(kFDSel_GetDialogFromWindow, pb);
  return pb.fError == noErr ? FromLong<FourDDialog*>(pb.fLong1) : nullptr;
}

WindowRef FourD::GetWindowFromFourDDialog(FourDDialog* dialog) {
  ParameterBlock pb = {};
  pb.fLong1 = AsLong(dialog);
  CallFourD(kFDSel_GetWindowFromDialog, pb);
  return pb.fError == noErr ? FromLong<WindowRef>(pb.fLong2) : nullptr;
}

// ---- the system window list ----

WindowRef FourD::LMGetWindowList() { return GetWindowList(); }

WindowRef FourD::GetFrontmostWindow() { return GetWindowList(); }

WindowRef FourD::GetNextMacWindow(WindowRef window) { return window ? GetNextWindow(window) : nullptr; }

// Compares pointers along the window list and does not look into window itself, so a pointer to a
// window that has since closed can be tested.
bool FourD::IsWindow(WindowRef window) {
  if (!window) return false;
  for (WindowRef w = LMGetWindowList(); w; w = GetNextMacWindow(w))
    if (w == window) return true;
  return false;
}

void FourD::GetWindowContentRegion(WindowRef window, RgnHandle region) {
  if (!window || !region) return;
  GetWindowRegion(window, kWindowContentRgn, region);
  Rect bounds;
  GetRegionBounds(region, &bounds);
  // The region arrives in screen coordinates and is moved so that its bounds start at 0, 0: with
  // left 100 and top 50 it shifts by -100 and -50.
  OffsetRgn(region, (short)-bounds.left, (short)-bounds.top);
}

void FourD::LMGetHiliteColor(RGBColor* color) {
  if (!color) return;
  ::LMGetHiliteRGB(color);
}

long FourD::WindowKind(WindowRef window) {
  if (!window) return 0;
  // From 0x0680 on the kind comes from a host command run by name; older hosts leave it to the
  // Window Manager.
  if (HostVersion() < 0x0680) return GetWindowKind(window);
  Str255 name;
  GetCommandName(kWindowKindCommand, name);
  if (name[0] == 0) return 0;
  char statement[300];
  // The text always fits: at most 255 characters of name, two brackets and 11 characters for a
  // 32-bit number make 268, below 300. That is why the length is not tested here.
  int length = snprintf(statement, sizeof statement, "%.*s(%ld)", name[0], (const char*)name + 1,
                        (long)AsLong(window));
  long kind = 0;
  // A failed call answers 0, so IsFloatingWindow is then false and the window counts as
  // non-floating in the searches below.
  if (RunLongFunction(statement, length, &kind) != noErr) return 0;
  return kind;
}

bool FourD::IsFloatingWindow(WindowRef window) { return window && WindowKind(window) == kFloatingWindowKind; }

bool FourD::IsExternalWindow(WindowRef window) { return window && WindowKind(window) == kExternalWindowKind; }

bool FourD::IsModalDialog(WindowRef window) { return window && WindowKind(window) == kModalDialogKind; }

bool FourD::IsRegularWindow(WindowRef window) { return window && WindowKind(window) == kRegularWindowKind; }

bool FourD::IsDebuggerWindow(WindowRef window) {
  static Str255 sPrefix;
  static bool sPrefixRead = false;
  if (!sPrefixRead) {
    sPrefix[0] = 0;
    GetIndString(sPrefix, kDebuggerTitleList, 1);
    // Set even when the resource gave nothing, so the prefix is read once for the life of the
    // plug-in.
    sPrefixRead = true;
  }
  // An empty prefix must stop here: the title would be cut to length 0 and each window would pass
  // as the debugger's.
  if (!window || sPrefix[0] == 0) return false;
  Str255 title;
  title[0] = 0;
  GetWTitle(window, title);
  // Only the start of the title is compared. With a prefix of 8 characters a title of 20 is cut to
  // 8; a shorter title keeps its length and cannot match.
  if (title[0] > sPrefix[0]) title[0] = sPrefix[0];
  return EqualString(title, sPrefix, false, true);
}

bool FourD::HasDebuggerWindowOpen() {
  // Windows in front of the first visible non-floating one are not examined.
  for (WindowRef w = GetFrontmostNonFloatingWindow(); w; w = GetNextMacWindow(w))
    if (IsWindowVisible(w) && IsDebuggerWindow(w)) return true;
  return false;
}

WindowRef FourD::GetFrontmostNonFloatingWindow() {
  // The list runs from front to back, so the first match is the frontmost. Visibility is tested
  // first because IsFloatingWindow may have to run a host statement for each window.
  for (WindowRef w = LMGetWindowList(); w; w = GetNextMacWindow(w))
    if (IsWindowVisible(w) && !IsFloatingWindow(w)) return w;
  return nullptr;
}

bool FourD::IsProcEditWindow(WindowRef window) {
  if (!window) return false;
  // A procedure editor is recognised by its text edit handle; an error or a null handle means
  // another kind of window.
  TEHandle te = nullptr;
  return GetProcEditTEHandle(window, &te) == noErr && te != nullptr;
}

WindowRef FourD::GetFrontmostProcEditWindow() {
  WindowRef window = GetFrontmostNonFloatingWindow();
  // Only the frontmost window is judged; an editor behind another window gives null.
  // IsProcEditWindow also takes the null of an empty search.
  return IsProcEditWindow(window) ? window : nullptr;
}

// Hidden windows count too. GetWindowProcess answers 0 on an error, so process should be the
// number of a real process.
WindowRef FourD::GetFrontmostWindowOfProcess(long process) {
  for (WindowRef w = LMGetWindowList(); w; w = GetNextMacWindow(w))
    if (GetWindowProcess(w) == process) return w;
  return nullptr;
}

WindowRef FourD::GetFrontmostNonFloatingWindowOfProcess(long process) {
  // The owner is tested first, so the window kind is asked for the windows of this process only.
  for (WindowRef w = LMGetWindowList(); w; w = GetNextMacWindow(w))
    if (GetWindowProcess(w) == process && !IsFloatingWindow(w)) return w;
  return nullptr;
}

WindowRef FourD::Get4DServerMainWindow() {
  if (!Is4DServer()) return nullptr;
  // The main window is the first regular window that belongs to process 1 and has a host dialog.
  // The order of the tests spares the dialog question for the other windows.
  for (WindowRef w = LMGetWindowList(); w; w = GetNextMacWindow(w))
    if (IsRegularWindow(w) && GetWindowProcess(w) == 1 && GetFourDDialogFromWindow(w)) return w;
  return nullptr;
}
