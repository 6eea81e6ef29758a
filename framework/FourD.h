// FourD: every call from the plug-in to the 4D host goes through one of these static wrappers.
// Each wrapper zeroes a fresh parameter block, stores its inputs, calls the host's callback entry
// with a selector and reads the block's error back (see HostBlocks.h for the block layouts).
#pragma once

#include "MacTypes.h"
#include "HostBlocks.h"
#include "CommandTable.h"
#include "QuickDraw.h"
#include "Windows.h"

#define TL_FOURD_PRINTF(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))

class FourDDialog;
struct TERec;
typedef TERec** TEHandle;

class FourD {
 public:
  // ---- binding and program information (FourDBinding.cpp) ----
  // The host facts cached by Init. Every version test compares the low 16 bits of fVersion.
  static UInt32 fVersion;
  static FourDCallBackProc fCallBackAddress;
  static FourDCallBack11Proc fCallBack11Address;  // null on hosts before 0x1100
  static short fProcResId;
  static short fPackageResFile;                   // the current resource file when Init ran
  static UInt32 fProgramInfo;                     // kFDProgram_... flags
  static FSSpec fStructureFolderSpec;
  static FSSpec fStructureFileSpec;
  static FSSpec fPrefsFolderSpec;
  static long fStartupProcess;
  static WindowRef fBuggyStandardWindowCompat;
  static bool fInMacEnv;                          // between SetupMacOSEnv and Setup4DEnv
  // The application type from 4D command 494: -1 until GetAppType has obtained it (it asks
  // the host only while the value is -1).
  static long fAppType;

  // Binds the host from its initialisation block; called once, before any other call.
  static void Init(PackInitBlock* block);
  static void Deinit();
  // The selector, widened with its sign, and the block go to the entry point. Without a bound
  // entry nothing is called and the block's error becomes unimpErr.
  static void CallFourD(short selector, ParameterBlock& block);
  static void CallFourD11(short selector, FDEngineBlock& block);
  static unsigned short HostVersion() { return (unsigned short)(fVersion & 0xFFFF); }
  static bool Is4DClient();
  static bool Is4DServer();
  static short CurProcResID();
  static long Get4DProgram();
  static long GetVersion();
  static short Get4DVersionBCD();
  // Bits 16-23, 24-27 and 28-31 of the version long, each read unsigned.
  static void Get4DVersion(long* major, long* minor, long* fix);

  // ---- processes, events and windows (FourDProcesses.cpp) ----
  static long CurrentProcess();
  // The name is copied out also after a host error (at most 81 characters).
  static void GetProcessName(long process, Str255 name);
  static void GetProcessCName(long process, char* name);
  static long GetProcessState(long process);   // negative: the process is gone
  static long GetNumProcesses();
  static long GetNumActiveProcesses();
  // The first live process of that name (ignoring case and diacritics), 0 when none.
  static long FindProcess(ConstStr255Param name);
  static bool IsUserProcess(long process);
  static void FreezeProcess(long process);
  static void UnfreezeProcess(long process);
  static void PutProcessToSleep(long process, long duration);
  static void WakeupProcess(long process);
  static void BringProcessToFront(long process);
  static void KillXProcess();
  static void YieldToOthers();
  static void YieldAbsolute();
  static bool IsProcessDying();
  static long CheckFreeStack(long value, long* freeStack);
  static long GetNextEvent(unsigned short mask, EventRecord* event);
  static long PostProcessEvent(long process, EventRecord* event);
  // Starts a host process running the procedure; the name is cut to 81 characters.
  static long NewXProcess(FourDProcessProc procedure, ConstStr255Param name, long stack,
                          long* process);
  static long ShowProcess(long process);
  static long HideProcess(long process);
  static void ExecIndProc(long method);

  static long GetWindowProcess(WindowRef window);
  static void SetWindowProcess(WindowRef window, long process);
  static void SetExWindowTitle(long window, ConstStr255Param title);
  static void FloatingWindow();
  static bool IsWindowFocusable(WindowRef window);
  static bool IsWindowFocused(WindowRef window);
  static void SetWindowFocusable(WindowRef window, bool focusable);
  static void SetWindowFocused(WindowRef window, bool focused);
  static WindowRef GetFocusedWindow();
  static TEHandle GetProcEditTE(WindowRef window);
  static long GetProcEditTEHandle(WindowRef window, TEHandle* te);
  static short CalcProcEditLine(WindowRef window);
  static FourDDialog* GetFourDDialogFromWindow(WindowRef window);
  static WindowRef GetWindowFromFourDDialog(FourDDialog* dialog);

  static WindowRef LMGetWindowList();
  static WindowRef GetFrontmostWindow();
  static WindowRef GetNextMacWindow(WindowRef window);
  static bool IsWindow(WindowRef window);
  // The window's content region, moved so that its bounding box starts at 0,0.
  static void GetWindowContentRegion(WindowRef window, RgnHandle region);
  static void LMGetHiliteColor(RGBColor* color);
  static long WindowKind(WindowRef window);
  static bool IsFloatingWindow(WindowRef window);   // kind 14
  static bool IsExternalWindow(WindowRef window);   // kind 5
  static bool IsModalDialog(WindowRef window);      // kind 9
  static bool IsRegularWindow(WindowRef window);    // kind 8
  static bool IsDebuggerWindow(WindowRef window);
  static bool HasDebuggerWindowOpen();
  static WindowRef GetFrontmostNonFloatingWindow();
  static WindowRef GetFrontmostProcEditWindow();
  static bool IsProcEditWindow(WindowRef window);
  static WindowRef GetFrontmostWindowOfProcess(long process);
  static WindowRef GetFrontmostNonFloatingWindowOfProcess(long process);
  static WindowRef Get4DServerMainWindow();

  // ---- engine-block calls, host strings and host pictures (FourDEngine.cpp) ----
  // Second-entry services, for hosts from 0x1100 on. Without a bound entry they call nothing
  // and answer unimpErr (or their empty value).
  static bool IsCompiled();             // bits 0x08800000; bit 27 of fProgramInfo before 0x1100
  static bool IsV11HostCompiled();
  static bool IsV11CallerCompiled();
  static long SetFDString(FDStringBlock* block, const UniChar* text);
  static void DisposeFDStringBlock(FDStringBlock* block);  // the caller's block is zeroed
  static long GetPictureInfo(FDPictureBlock* picture, long n, FDStringBlock* description);
  static long GetPictureData(FDPictureBlock* picture, long n, Handle data);
  static void* CreateNativeBitmapImage(FDPictureBlock* picture);
  static void DisposePictureV11(FDPictureBlock* picture);
  static Handle NewHandleV11(long size);
  static void DisposeHandleV11(Handle h);
  static bool SetHandleSizeV11(Handle h, long size);
  static long GetHandleSizeV11(Handle h);
  static void LockHandleV11(Handle h);
  static void UnlockHandleV11(Handle h);
  static void ExecuteOnMainThreadV11(FourDMainThreadProc procedure, void* data);
  static long TokenizeProcV12(FDStringBlock* statement, Handle* tokens);
  static long TokenizeProcV12(const char* statement, long length, Handle* tokens);
  static long ExecTokenizedFuncV12(Handle tokens, ValueBlock* result);
  static long CountPictureReps(FDPictureBlock* picture);
  static void GetFDPictureReprInfoCString(FDPictureBlock* picture, long n, char* text, long max);
  static long FindFDPictureReprForType(FDPictureBlock* picture, const OSType* types, long count,
                                       OSType* found);
  static long FindFDPictureReprForType(FDPictureBlock* picture, OSType type);
  // Host strings and the system text encoding.
  static long CopyFDStringToCString(FDStringBlock* block, char* text, long max);
  static long CopyFDStringToPStr(FDStringBlock* block, Str255 text);
  static long CopyStringBufferToFDString(const char* chars, long length, FDStringBlock* block);
  static long CopyCStringToFDString(const char* text, FDStringBlock* block);
  static long CopyCharsBuffToUniChars(const char* chars, long length, UniChar* out);
  static long CopyCharsToUniChars(const char* text, UniChar* out);
  static long CopyPStrToUniChars(ConstStr255Param text, UniChar* out);
  static long CopyUniCharsToChars(const UniChar* text, char* out);
  static long CopyUniCharsToPStr(const UniChar* text, Str255 out);

  // ---- alerts, editors, tips, printing, environment and numbers (FourDEnvironment.cpp) ----
  static void AlertV6(ConstStr255Param message);
  static void AlertV6(const char* format, ...) TL_FOURD_PRINTF(1, 2);
  static void AlertV6(short list, short index, ...);
  static bool Confirm(ConstStr255Param message);
  static bool Confirm(const char* format, ...) TL_FOURD_PRINTF(1, 2);
  // Shows the message with the host's ALERT command, run as a statement (the message is
  // written as a string literal, so no text can end it early). -1 when the command has no
  // name, -108 when the statement cannot be made, else the host's error.
  static long Alert(ConstStr255Param message);
  static void DoAbout();
  static void Quit();
  static bool EditPict(PicHandle* picture, ConstStr255Param title);
  static bool EditFormula(Handle* text, long table);
  static void CreateTip(Rect* rect, Point* where, ConstStr255Param text);
  static long TipsEnabled();
  static void SetTipsEnabled(bool enabled);
  static TEHandle GetCurrentTE();
  static bool IsPrinterBusy();
  static bool AcquirePrinter();
  static void ReleasePrinter();
  static void SetupMacOSEnv();
  static void Setup4DEnv();
  static bool GetMessages();
  static void SetMessages(long messages);
  static bool Reals64();
  static long SwapReal80To64(REAL_U* real);
  static long SwapReal64To80(REAL_U* real);
  static bool StringsEqual(ConstStr255Param first, ConstStr255Param second);
  static void MacToAnsiCString(const char* source, char* destination);
  static void AnsiToMacCString(const char* source, char* destination);
  static void AnsiToMacPString(ConstStr255Param source, Str255 destination);

  // ---- value formatting used by value records (FourDFormatting.cpp) ----
  // The host formats one value as text (selector 47). The result is emptied first and filled
  // only when the host answers no error; the host's error is returned. Formats and results
  // travel in the block's 82-byte string field, so each holds at most 81 characters.
  static long Long2String(long value, ConstStr255Param format, Str255 out);
  static long Boolean2String(bool value, ConstStr255Param format, Str255 out);
  static long REAL2String(REAL_U value, ConstStr255Param format, Str255 out);
  // Dates and times take a style number instead of a format.
  static long Date2String(const DateBlock* date, short style, Str255 out);
  static long Time2String(long seconds, short style, Str255 out);
  static long String2String(ConstStr255Param value, ConstStr255Param format, Str255 out);

 private:
  FourD() = delete;
};
