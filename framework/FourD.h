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

  // ---- variables, methods and statements (FourDVariables.cpp, FourDStatements.cpp) ----
  // Host variables by name (a Pascal name at +10). A null name, record or output answers paramErr
  // and sends nothing. A record that a get fills lends the variable's own handles (texts,
  // pictures, BLOBs, array data): the caller must not release it. A set hands the record's
  // handles to the host.
  static long GetVariable(ConstStr255Param name, ValueBlock* value);
  static long SetVariable(ConstStr255Param name, ValueBlock* value, bool flag);
  static long GetVariableIP(ConstStr255Param name, ValueBlock* value);   // interprocess
  static long SetVariableIP(ConstStr255Param name, ValueBlock* value, bool flag);
  // A process variable read as a string (the value converted when it is not one); empty on error.
  static long GetProcessVar(ConstStr255Param name, Str255 value);
  // A text variable: the host's own text handle, or a new handle with its characters when `copy`
  // is set (the caller's). paramErr when the variable holds no text; the handle is left as it was
  // on any error.
  static long GetTextVar(ConstStr255Param name, Handle* text, bool copy);
  // Gives the handle to the host (without `copy`, once the host answers no error), or a copy of
  // it. Texts hold at most 32000 characters: a longer handle is sent with that length.
  static long SetTextVar(ConstStr255Param name, Handle text, bool copy);
  // paramErr, with the long unchanged, when the variable is no longint.
  static long GetLongVar(ConstStr255Param name, long* value);
  static long SetLongVar(ConstStr255Param name, long value);
  // The host lays the variable's array record over the caller's: its data handle stays the
  // host's (clear fData before a CArray holding it is destroyed).
  static long GetArrayVar(ConstStr255Param name, class CArray* array);
  // An interprocess longint; the name's mark, if any, is removed first (StripIPVarName).
  static long GetLongIPVar(ConstStr255Param name, long* value);
  static long UpdateVariables();
  // Removes an interprocess mark: a leading 0xD7 from a name longer than 1 character, else a
  // leading "<>" from a name of 3 characters or more. Answers whether a mark was removed.
  static bool StripIPVarName(Str255 name);

  // More value formatting (selector 47): a double as the host's real, a date as a C string (which
  // holds 81 characters and a NUL at most).
  static long Double2String(double value, ConstStr255Param format, Str255 out);
  static long Date2CString(const DateBlock* date, short style, char* out);

  // Project methods: the method's number, 0 when no project method has that name.
  static long GetMethodID(ConstStr255Param name);
  static long GetProcIndex(ConstStr255Param name);
  // Runs method `id` with `count` arguments: a handle of count + 1 value records of 260 bytes,
  // record 0 receiving the method's result (a record of the caller's: release it after).
  // paramErr, with nothing sent, for a null handle, a negative count or a handle too small.
  static long CallMethodID(long id, long count, Handle values);

  // Statements. Tokens and texts that these answer belong to the caller; they stay null unless
  // the host answers no error.
  static long TokenizeProc(Handle text, Handle* tokens);
  // The statement text back from its tokens (through the Toolbox's TextEdit record the host
  // answers; unimpErr when TextEdit is not there).
  static long DetokenizeProc(Handle tokens, Handle* text);
  static long ByteSwapTokens(Handle tokens);
  static long ExecTokenizedProc(Handle tokens);
  static long ExecTokenizedFunc(Handle tokens, ValueBlock* result);
  // The statement's characters are sent in a handle (-108 when it cannot be made).
  static long ExecProc(ConstStr255Param statement);
  // 0 on any error (also when the result is no number).
  static long ExecFunc(ConstStr255Param statement, long* result);
  // The real is left as it was on any error.
  static long ExecFunc(ConstStr255Param statement, REAL_U* result);
  // The localized name of 4D command n (empty when the host has none; at most 81 characters).
  // Hosts before 0x0801 take item n of the host's 'STR#' 8 from the current resource chain.
  static void GetCommandName(short command, Str255 name);
  static void GetCommandNameC(short command, char* name);

  // The statement runner: the characters are put in a handle, tokenized and run as a procedure,
  // or as a function whose result comes into `result` (zeroed with kind 5 first; the caller
  // converts it and releases it with FreeValueBlock in every case). paramErr for no statement,
  // -108 when the handle cannot be made, else the first host error. The statement is run as given: text from outside put
  // into it must be written as a string literal by whoever builds it.
  static long RunStatement(const char* statement, long length);
  static long RunFunction(const char* statement, long length, ValueBlock* result);
  // The same, converting the result to a longint (0 on any failure).
  static long RunLongFunction(const char* statement, long length, long* result);

  // 4D commands run by number as functions. FormEvent keeps the command's name once found; the
  // other four run only when no project method has the command's name (the statement would call
  // that method) and give empty texts (or 0) when anything fails. GetAppType asks the host only
  // while fAppType is -1 and keeps the first answer.
  static long FormEvent();
  static void CurrentUser(Str255 user);
  static void GetMachineOwner(Str255 owner);
  static void GetMachineName(Str255 name);
  static long GetAppType();

  // ---- plug-in resources, styles, host resource files and colours (FourDResources.cpp) ----
  // The plug-in's own resource file. Every read makes fPackageResFile current and puts the
  // previous current file back on every way out. The records are in FourDResources.h.
  static Handle GetPluginResource(ResType type, short id);            // null when missing
  static Handle GetPluginResourceByName(ResType type, ConstStr255Param name);
  static void GetPluginIndString(Str255 item, short list, short index);   // empty when missing
  static void GetPluginIndCString(char* item, short list, short index);   // item: 256 bytes
  // The item used as a printf format for the further arguments; at most 255 characters kept.
  static void GetPluginSprIndString(Str255 out, short list, short index, ...);
  // The number of the first entry with that tag and id in the number table (type, fProcResId);
  // 0 when the table or the entry is missing, or the table's count does not fit its size.
  static short GetResNum(ResType type, unsigned long tag, short id);
  // Styles. Every output record is zeroed first. A list shorter than one record, or whose count
  // does not fit its handle, answers paramErr; a missing resource, or a style that no record of
  // the list has, answers resNotFound. Names compare ignoring case. This build reads the
  // The Mac OS X style (FourDStyleSpec) of an 'Stlx' record.
  static short GetStyleRes(short id, struct FourDStyle* style);   // a 'Styl' of 238 bytes or more
  static short GetStyleXResByID(short list, short styleID, struct FourDStyleX* style);
  static short GetStyleXResByName(short list, ConstStr255Param name, struct FourDStyleX* style);
  static short GetStyleXByID(Handle list, short styleID, struct FourDStyleX* style);
  static short GetStyleXByName(Handle list, ConstStr255Param name, struct FourDStyleX* style);
  static short GetStyleByID(Handle list, short styleID, struct FourDStyle* style);
  static short GetStyleByName(Handle list, ConstStr255Param name, struct FourDStyle* style);
  static short GetPlatformStyleSpecByID(short list, short styleID, struct FourDStyleSpec* theSpec);
  static short GetPlatformStyleSpecByName(short list, ConstStr255Param name, struct FourDStyleSpec* theSpec);
  // The font number of the style's font name, its size and face; a null pointer is skipped.
  // The outputs are left as they were on error.
  static short GetPlatformStyleByID(short list, short styleID, short* font, short* size, short* face);
  static short GetPlatformStyle(short list, ConstStr255Param name, short* font, short* size, short* face);
  // ":list,index" (each part digits or the name of a longint variable, "<>" or 0xD7 marking an
  // interprocess one) becomes that item of the plug-in's string lists; any other text, or a
  // part that cannot be resolved, leaves the string as it was.
  static void EvalPluginStringWithResRefs(Str255 s);

  // Host resource files (structure resources). Outputs are written when the host answers no
  // error, else set to their empty value (-1 for a file reference, 0, null or an empty name).
  static long Open4DResFile(const char* path, long* refNum);
  static long Create4DResFile(const char* path, long* refNum);
  static long Close4DResFile(long refNum);
  static long Update4DResFile(long refNum);
  // An error of -1 from the host still gives the reference.
  static long GetStruct4DResFileRef(long* refNum);
  static long Count4DResTypes(long refNum, long* count);
  static long GetIndResType(long refNum, short index, unsigned long* type);
  static long Get4DResTypeList(long refNum, Handle* list);
  static long Count4DRes(long refNum, ResType type, long* count);
  static long Get4DResIDList(long refNum, ResType type, Handle* list);
  static long GetInd4DResID(long refNum, ResType type, short index, short* id);  // id unchanged on error
  static long Get4DResName(long refNum, ResType type, short id, Str255 name);
  static long Set4DResName(long refNum, ResType type, short id, ConstStr255Param name);
  static long Get4DResTimestamp(long refNum, ResType type, short id, unsigned long* stamp);
  // The caller's old handle is disposed of first; it receives a copy of the resource (null on
  // error).
  static long Get4DRes(long refNum, ResType type, short id, Handle* data);
  static long Set4DRes(long refNum, ResType type, short id, Handle data);
  static long Add4DRes(long refNum, ResType type, short id, Handle data);
  static long Del4DRes(long refNum, ResType type, short id);
  static long GetUnique4DResID(long refNum, ResType type, short* id);
  static long Lock4DRes(long refNum, ResType type, short id);     // paramErr: not supported
  static long Unlock4DRes(long refNum, ResType type, short id);   // paramErr: not supported
  // Lists of the structure file; the out-handle is cleared first.
  static long GetFormatList(Handle* list);
  static long GetStyleList(Handle* list);
  static long GetStyleXList(Handle* list);
  static long GetPictLibList(Handle* list);
  static long GetMethodList(Handle* list);

  // Colours. A host colour is 0x00RRGGBB when 0 or more; -1 to -4 are the host's default
  // colours, which depend on the platform interface; anything lower is no colour.
  static long GetPlatformInterface(long* platform);
  static long GetColors(struct SysColors4D** colors);   // null on error
  // Entry 0 to 3 of the host colour table as 16-bit components; paramErr for other entries.
  static long GetDrawingColor(short n, long* red, long* green, long* blue);
  // paramErr below -4, with the colour zeroed.
  static short GetRGBColor(long color, RGBColor* rgb);
  // 0x00RRGGBB of a default colour; 0xFFFFFF when the host fails or for any other number.
  static long Hack4DStdColor(long color);
  // The host colour table's entry for a default colour, -1 when there is none.
  static long MapDefaultColorToSysColors4DSelector(long color);

  // ---- tables, fields, records, server data and database files (FourDTables.cpp) ----
  // Tables (the host calls them files) and fields are numbered from 1. Outputs are written when
  // the host answers no error, else set to the value named beside them. FieldData is in
  // FourDTables.h.
  static long CountFiles(short* count);                          // 0 on error
  static long CountFields(short table, short* count);            // 0 on error
  static long GetFileName(short table, Str255 name);             // empty on error
  static long GetFileNameC(short table, char* name);             // at most 31 characters and a NUL
  static long GetFieldType(short table, short field, short* type);  // -1 on error
  // "[Table]Field" to its numbers; both are written also after an error.
  static long GetFileFieldNum(ConstStr255Param name, short* table, short* field);
  // The field's name, type, length and 2 attribute bytes, and what the host tells about the
  // field besides (passed through as given). Every output is cleared when either call fails.
  static long GetFieldInfo(short table, short field, Str255 name, short* type, long* length,
                           UInt16* attributes, short* info1, short* info2, Str255 info);
  static long RecordNumber(short table, long* record);           // -1 on error
  static long SelectedRecordNumber(short table, long* number);   // 1-based; 0 on error
  static long RecordsInSelection(short table, long* count);      // 0 on error
  static long GotoRecord(short table, long record, bool flag1, bool flag2);
  static long GotoSelectedRecord(short table, long number, bool flag1, bool flag2);  // 1-based
  static long NewRecord(short table);
  static long UpdateRecord(short table);
  // The host's packed image of the current record (the caller's handle); unchanged on error.
  static long GetPackedRecord(short table, Handle* packed);
  static long SetPackedRecord(short table, Handle packed);
  // The field of the current record; the record is zeroed first and the host answers the field's
  // type with the value. Texts and pictures come in new handles of the caller's (release them
  // with DisposeFieldData); a picture of less than 16 bytes of host data is left empty.
  // memFullErr when a handle cannot be made.
  static long GetFieldData(short table, short field, struct FieldData* data);
  // The same into a value record (zeroed first): an alpha field gives a string, an integer field
  // a longint; the text or picture handle is the caller's. The picture is laid as a size and a
  // handle (release it with DisposeHandle: on hosts from 0x1100 FreeValueBlock would take the
  // record's picture for a host picture reference). Other types give kind 0 and answer 0.
  static long GetFieldData(short table, short field, ValueBlock* value);
  // kFieldTypeMismatch or kFieldIsSubtable, with nothing sent, when the field cannot take the
  // record. The host copies texts and pictures out of the block; the handles made for the call
  // are disposed of after it. A text sends at most 32000 characters.
  static long SetFieldData(short table, short field, const struct FieldData* data);
  // ALL RECORDS / DELETE RECORD of the table, run as statements (-1 when the host has no name for
  // the command).
  static long DeleteRecord(short table);
  static long AllRecords(short table);
  // Sequence number / Records in table, run as functions; 0 on any failure.
  static long SequenceNumber(short table, long* number);
  static long RecordsInFile(short table, long* count);
  // The plug-in's data kept by 4D Server under (fProcResId, tag, id). The data is sent from the
  // handle (locked for the call only); a read replaces the caller's handle's contents, or makes
  // the handle when *data is null.
  static long WriteOnServer(unsigned long tag, short id, Handle data);
  static long ReadOnServer(unsigned long tag, short id, Handle* data);
  // Database files. Every FSSpec is zeroed first; 4D Client has no structure or data file
  // of its own (fnfErr). The data file is asked of the host once and kept in fDataFileSpec.
  static long GetStructFile(FSSpec* theSpec);
  static long GetStructFolder(FSSpec* theSpec);
  static long GetDataFile(FSSpec* theSpec);
  static long GetDataFolder(FSSpec* theSpec);
  // The folder of the application (the Process Manager's application file); fnfErr when the
  // Process Manager names none.
  static long GetAppFolder(FSSpec* theSpec);
  // A 4D command run as a function whose text result is a full path: paramErr when the command
  // has no name or the host gives no tokens, memFullErr when a handle cannot be made.
  static long GetFSSpecBy4DCommand(short command, FSSpec* theSpec);
  // The full path of one of the host's folders (empty on error).
  static long Get4DFolderPath(Str255 path, long kind, bool create);
  static FSSpec fDataFileSpec;  // an empty name until the data file has been found

  // ---- host-form dialogs (FourDDialogs.cpp) ----
  // Dialogs are built by the host from the plug-in's forms; the operations on a dialog are the
  // methods of FourDDialog (FourDDialog.h). A context is what the host answers before creation;
  // null on error.
  static FourDDialog* CreateFourDDialogContext();
  // Builds the dialog of the form (the plug-in's resource file is current during the call);
  // null when the host made none. A null rectangle sends a zeroed one; the title holds at most
  // 81 characters.
  static FourDDialog* CreateFourDDialog(ConstStr255Param form, ConstStr255Param title, short value,
                                        long flags, bool flag, Rect* rect, FourDDialog* context);
  // One pointer the host keeps for the plug-in per dialog (null on error).
  static void FourDDialog_SetUserData(FourDDialog* dialog, void* data);
  static void* FourDDialog_GetUserData(FourDDialog* dialog);

  // ---- host variables known by name (FourDVar.h, TypedVars.h, HierLists.h) ----
  // Writes the characters of a text as a 4D string literal, quotes included, so that no
  // character of it can end the literal (the same writing Alert uses). Answers the length
  // written; `out` holds 2 * 255 + 3 bytes at least.
  static size_t WriteStringLiteral(ConstStr255Param text, char* out);

 private:
  FourD() = delete;
};
