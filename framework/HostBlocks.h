// The records exchanged with the 4D host at initialisation and on every host-service call, and the
// selector numbers of those calls. This header is the contract between the plug-in and any host:
// every offset and size below is fixed (native byte order, packed on 2-byte boundaries, 32-bit
// pointers). It holds nothing but layouts and numbers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "MacTypes.h"

struct ParameterBlock;
struct FDEngineBlock;

// The host's two callback entry points (plain C calling convention).
typedef void (*FourDCallBackProc)(int32_t selector, ParameterBlock* block);
typedef void (*FourDCallBack11Proc)(int32_t selector, FDEngineBlock* block);

// Procedures the host calls back: the body of a new host process, and a main-thread call.
typedef void (*FourDProcessProc)(void);
typedef void (*FourDMainThreadProc)(void* data);

// The host's picture record: only its address crosses to the plug-in, which never reads into it.
struct FDPictureBlock;

#pragma pack(push, 2)

// Initialisation block handed over with the initialise selector.
struct PackInitBlock {
  uint32_t fVersion;             // +0  host version word; low 16 bits are the host version
  uint32_t fReserved1[2];        // +4  (the host's own)
  FourDCallBackProc fCallBack;   // +12 classic callback entry
  uint32_t fVersionBack;         // +16 written by the plug-in: the version word, on hosts above 0x05FF
  FourDCallBack11Proc fCallBack11;  // +20 second entry, read only on hosts above 0x10FF
};

// Classic parameter block: zeroed before every call.
struct ParameterBlock {
  int16_t fShort1;               // +0   table number; resource file reference (in and out)
  int16_t fShort2;               // +2   field number; second short result
  int32_t fRecord;               // +4   record number
  uint8_t fFlag1;                // +8   first flag (boolean answers, read-only, focus)
  uint8_t fFlag2;                // +9   second flag
  unsigned char fString1[256];   // +10  first Pascal string (names, paths), or a C string
  void* fHandle;                 // +266 handle or pointer (value record, tokens, window, event...)
  int16_t fError;                // +270 error, set by the host
  int32_t fLong1;                // +272 first long argument or result
  int32_t fLong2;                // +276 second long (its upper i16 lies at +278)
  int32_t fLong3;                // +280 third long
  int32_t fLong4;                // +284 fourth long
  unsigned char fReal[10];       // +288 the host's 80-bit real, or a double in its first 8 bytes
  int32_t fDateLong;             // +298 date: a 32-bit part...
  uint16_t fDateShort;           // +302 ...then a 16-bit part (6 bytes together)
  int32_t fValue;                // +304 long value; four-character code
  int16_t fShort;                // +308 short value; command number
  unsigned char fString2[82];    // +310 second Pascal or C string (at most 81 characters)
  int16_t fTextLength;           // +392 text length
  void* fTextHandle;             // +394 text or picture handle
  uint8_t fSetFlag;              // +398 flag of the variable-setting selectors
  uint8_t fReserved[53];         // +399 up to the block's size
};

// Host Unicode string: four 32-bit words.
struct FDStringBlock {
  uint32_t fLength;              // +0  number of UTF-16 code units
  UniChar* fChars;               // +4  address of the code units
  uint32_t fHost[2];             // +8  the host's own words (copied only)
};

// Engine block of the second entry: zeroed before every call.
struct FDEngineBlock {
  unsigned char fReserved1[1024];  // +0
  FDStringBlock fString;           // +1024 host string in and out
  unsigned char fReserved2[16];    // +1040
  FDPictureBlock* fPicture;        // +1056 host picture
  void* fProc;                     // +1060 procedure (main-thread call)
  void* fProcData;                 // +1064 its data
  unsigned char fReserved3[270];   // +1068
  void* fHandle;                   // +1338 handle or pointer in and out
  int16_t fError;                  // +1342 error
  int32_t fLong1;                  // +1344 sub-operation, representation, flags out, record pointer
  int32_t fLong2;                  // +1348 size in and out
  unsigned char fReserved4[122];   // +1352 up to the block's size
};

#pragma pack(pop)

static_assert(sizeof(void*) == 4, "host records carry 32-bit pointers");

static_assert(offsetof(PackInitBlock, fVersion) == 0, "PackInitBlock +0");
static_assert(offsetof(PackInitBlock, fCallBack) == 12, "PackInitBlock +12");
static_assert(offsetof(PackInitBlock, fVersionBack) == 16, "PackInitBlock +16");
static_assert(offsetof(PackInitBlock, fCallBack11) == 20, "PackInitBlock +20");
static_assert(sizeof(PackInitBlock) == 24, "PackInitBlock size");

static_assert(sizeof(ParameterBlock) == 452, "ParameterBlock size");
static_assert(offsetof(ParameterBlock, fShort1) == 0, "ParameterBlock +0");
static_assert(offsetof(ParameterBlock, fShort2) == 2, "ParameterBlock +2");
static_assert(offsetof(ParameterBlock, fRecord) == 4, "ParameterBlock +4");
static_assert(offsetof(ParameterBlock, fFlag1) == 8, "ParameterBlock +8");
static_assert(offsetof(ParameterBlock, fFlag2) == 9, "ParameterBlock +9");
static_assert(offsetof(ParameterBlock, fString1) == 10, "ParameterBlock +10");
static_assert(offsetof(ParameterBlock, fHandle) == 266, "ParameterBlock +266");
static_assert(offsetof(ParameterBlock, fError) == 270, "ParameterBlock +270");
static_assert(offsetof(ParameterBlock, fLong1) == 272, "ParameterBlock +272");
static_assert(offsetof(ParameterBlock, fLong2) == 276, "ParameterBlock +276");
static_assert(offsetof(ParameterBlock, fLong3) == 280, "ParameterBlock +280");
static_assert(offsetof(ParameterBlock, fLong4) == 284, "ParameterBlock +284");
static_assert(offsetof(ParameterBlock, fReal) == 288, "ParameterBlock +288");
static_assert(offsetof(ParameterBlock, fDateLong) == 298, "ParameterBlock +298");
static_assert(offsetof(ParameterBlock, fDateShort) == 302, "ParameterBlock +302");
static_assert(offsetof(ParameterBlock, fValue) == 304, "ParameterBlock +304");
static_assert(offsetof(ParameterBlock, fShort) == 308, "ParameterBlock +308");
static_assert(offsetof(ParameterBlock, fString2) == 310, "ParameterBlock +310");
static_assert(offsetof(ParameterBlock, fTextLength) == 392, "ParameterBlock +392");
static_assert(offsetof(ParameterBlock, fTextHandle) == 394, "ParameterBlock +394");
static_assert(offsetof(ParameterBlock, fSetFlag) == 398, "ParameterBlock +398");

static_assert(sizeof(FDStringBlock) == 16, "FDStringBlock size");
static_assert(offsetof(FDStringBlock, fLength) == 0, "FDStringBlock word 0");
static_assert(offsetof(FDStringBlock, fChars) == 4, "FDStringBlock word 1");
static_assert(offsetof(FDStringBlock, fHost) == 8, "FDStringBlock words 2 and 3");

static_assert(sizeof(FDEngineBlock) == 1474, "FDEngineBlock size");
static_assert(offsetof(FDEngineBlock, fString) == 1024, "FDEngineBlock +1024");
static_assert(offsetof(FDEngineBlock, fPicture) == 1056, "FDEngineBlock +1056");
static_assert(offsetof(FDEngineBlock, fProc) == 1060, "FDEngineBlock +1060");
static_assert(offsetof(FDEngineBlock, fProcData) == 1064, "FDEngineBlock +1064");
static_assert(offsetof(FDEngineBlock, fHandle) == 1338, "FDEngineBlock +1338");
static_assert(offsetof(FDEngineBlock, fError) == 1342, "FDEngineBlock +1342");
static_assert(offsetof(FDEngineBlock, fLong1) == 1344, "FDEngineBlock +1344");
static_assert(offsetof(FDEngineBlock, fLong2) == 1348, "FDEngineBlock +1348");

// Bits of the host program flags (selector kFDSel_GetProgramInfo, +272).
enum {
  kFDProgram_Server = 1L << 25,
  kFDProgram_Client = 1L << 26,
  kFDProgram_Compiled = 1L << 27,  // meaningful on hosts below 0x1100
  kFDProgram_Messages = 1L << 28,
};

// Selectors of the classic entry (sent widened with their sign to 32 bits).
enum FourDSelector {
  // binding and program information
  kFDSel_GetProcResID = 23,              // +272 procedure resource id (low 16 bits)
  kFDSel_GetProgramInfo = 56,            // +272 flags, +276 version, +10 structure name, +280 structure volume
  kFDSel_GetStructureFolderPath = -411,  // +10 structure folder full path (hosts from 0x0670)
  kFDSel_GetFolderPath = 115,            // +276 'PATH', +280 buffer, +284 size in / length out
  kFDSel_GetEnvironmentRecord = 159,     // Windows: +266 host environment record
  kFDSel_GetNativeWindow = 161,          // Windows: +266 host window in, native window out

  // processes and events
  kFDSel_CurrentProcess = 91,
  kFDSel_GetProcessInfo = 94,            // +272 process; +310 name, +276 state
  kFDSel_GetNumProcesses = 95,           // +272 all, +276 active
  kFDSel_FreezeProcess = -87,
  kFDSel_UnfreezeProcess = 88,
  kFDSel_PutProcessToSleep = 89,         // +272 process, +276 duration
  kFDSel_BringProcessToFront = 97,
  kFDSel_KillProcess = 86,
  kFDSel_YieldToOthers = 93,
  kFDSel_YieldAbsolute = 122,
  kFDSel_IsProcessDying = -414,          // byte +8 (hosts from 0x0670)
  kFDSel_CheckFreeStack = 255,           // +272 in, +276 out
  kFDSel_GetNextEvent = -361,            // +272 mask, +276 3, +266 event, +280 0; +284 stored
  kFDSel_PostProcessEvent = 165,         // +272 process, +266 event
  kFDSel_NewProcess = 158,               // +266 procedure, +310 name, +280 stack, +272 'MACH'
  kFDSel_ExecIndProc = 118,              // +272 method number

  // windows
  kFDSel_GetWindowProcess = 90,          // +266 window; +272 process
  kFDSel_SetWindowProcess = 92,          // +266 window, +272 process
  kFDSel_SetExWindowTitle = 66,          // +266 window, +10 title
  kFDSel_FloatingWindow = 134,
  kFDSel_SetWindowFocusable = -418,      // +266, +8 (hosts from 0x0670, as the four below)
  kFDSel_IsWindowFocusable = -419,       // +266; +8
  kFDSel_GetFocusedWindow = -420,        // +266 out
  kFDSel_SetWindowFocused = -421,        // +266, +8
  kFDSel_IsWindowFocused = -422,         // +266; +8
  kFDSel_GetProcEditTE = 132,            // +266 window; +272 TextEdit record
  kFDSel_CalcProcEditLine = 133,         // +266 window; answer in +270
  kFDSel_GetDialogFromWindow = 261,      // +276 window; +272 dialog
  kFDSel_GetWindowFromDialog = 262,      // +272 dialog; +276 window

  // variables, formatting, methods and statements
  kFDSel_GetVariable = -19,
  kFDSel_SetVariable = -20,
  kFDSel_GetVariableIP = -125,
  kFDSel_SetVariableIP = -126,
  kFDSel_GetProcessVariable = 19,
  kFDSel_SetProcessVariable = 20,
  kFDSel_GetIPVariable = 125,
  kFDSel_UpdateVariables = 65,
  kFDSel_FormatValue = 47,               // +272 kind, +310 format in / text out
  kFDSel_GetMethodID = 117,              // +10 name; +272 id
  kFDSel_CallMethodID = -118,            // +272 id, +276 count, +266 records
  kFDSel_TokenizeProc = 82,              // +266 text; +272 tokens
  kFDSel_ExecTokenizedProc = 83,         // +266 tokens
  kFDSel_ExecTokenizedFunc = -84,        // +266 tokens, +272 result record
  kFDSel_DetokenizeProc = 116,           // +272 tokens; +266 TextEdit record
  kFDSel_ByteSwapTokens = 162,
  kFDSel_ExecProc = 30,                  // +266 statement handle
  kFDSel_ExecFunc = 31,                  // +266 statement handle, +272 long record
  kFDSel_ExecFuncReal = -31,             // +266 statement handle, +272 real record
  kFDSel_GetCommandName = -507,          // +308 command number; +310 name (hosts from 0x0801)

  // tables, fields, records, server data and database files
  kFDSel_NewRecord = 1,
  kFDSel_UpdateRecord = 2,
  kFDSel_GotoSelectedRecord = 5,
  kFDSel_RecordsInSelection = 6,
  kFDSel_CountFiles = 9,
  kFDSel_CountFields = 10,
  kFDSel_GetFileName = 11,
  kFDSel_GetFieldInfo = 12,
  kFDSel_GetFieldData = 17,
  kFDSel_SetFieldData = 18,
  kFDSel_GetPackedRecord = 26,
  kFDSel_SetPackedRecord = 27,
  kFDSel_GetFileFieldNum = 50,
  kFDSel_SelectedRecordNumber = 51,
  kFDSel_RecordNumber = 73,
  kFDSel_GotoRecord = 96,
  kFDSel_ReadOnServer = 102,
  kFDSel_WriteOnServer = 103,
  kFDSel_GetFieldInfo2 = 131,
  kFDSel_Get4DFolderPath = -427,

  // host resource files and colours
  kFDSel_Add4DRes = -310,
  kFDSel_Del4DRes = -311,
  kFDSel_Load4DRes = -312,
  kFDSel_GetInd4DRes = -313,
  kFDSel_Release4DRes = -314,
  kFDSel_Changed4DRes = -316,
  kFDSel_Count4DRes = -317,
  kFDSel_Get4DResName = -318,
  kFDSel_Set4DResName = -319,
  kFDSel_Count4DResTypes = -320,
  kFDSel_GetInd4DResType = -321,
  kFDSel_Get4DResIDList = -324,
  kFDSel_Get4DResTypeList = -326,
  kFDSel_Open4DResFile = -342,
  kFDSel_Close4DResFile = -343,
  kFDSel_Create4DResFile = -346,
  kFDSel_GetStruct4DResFileRef = -347,
  kFDSel_Update4DResFile = -348,
  kFDSel_GetUnique4DResID = -392,
  kFDSel_Get4DResTimestamp = -417,
  kFDSel_GetColorTable = 163,            // +266 colour table
  kFDSel_GetPlatformInterface = 164,     // +272 interface 0..3

  // host-form dialogs (+272 dialog, +310 object or variable name as a C string)
  kFDSel_DlgCreateContext = 200,
  kFDSel_DlgCreate = 201,
  kFDSel_DlgClose = 202,
  kFDSel_DlgModal = 203,
  kFDSel_DlgSetVarEnabled = 204,
  kFDSel_DlgGetVar = 205,
  kFDSel_DlgSetVar = 206,
  kFDSel_DlgGetLongVar = -207,
  kFDSel_DlgSetLongVar = 208,
  kFDSel_DlgGetRealVar = 209,
  kFDSel_DlgSetRealVar = 210,
  kFDSel_DlgGetStringVar = 211,
  kFDSel_DlgSetStringVar = 212,
  kFDSel_DlgSetPictureVar = 213,
  kFDSel_DlgSwitchTo4DContext = -215,
  kFDSel_DlgSwitchToDlogContext = -216,
  kFDSel_DlgGetArrayReal = 217,
  kFDSel_DlgGetArrayString = 218,
  kFDSel_DlgGetArrayLong = 219,
  kFDSel_DlgSetAreaHandler = 221,
  kFDSel_DlgGetRect = 222,
  kFDSel_DlgLoadArrayFromResource = 223,
  kFDSel_DlgLoadArrayFromTableNames = 224,
  kFDSel_DlgLoadArrayFromFieldNames = 225,
  kFDSel_DlgBeginUpdateVars = 226,
  kFDSel_DlgEndUpdateVars = 227,
  kFDSel_DlgNewArrayString = 228,
  kFDSel_DlgSetArrayString = 229,
  kFDSel_DlgSetDateVar = 230,
  kFDSel_DlgGetDateVar = 231,
  kFDSel_DlgSetVarVisible = 232,
  kFDSel_DlgGotoPage = 233,
  kFDSel_DlgCurrentPage = 234,
  kFDSel_DlgNewTableFieldHList = -235,
  kFDSel_DlgClearHList = -236,
  kFDSel_DlgGetDragInfo = -237,
  kFDSel_DlgGetTableFieldFromHList = -238,
  kFDSel_DlgNewArrayLong = 239,
  kFDSel_DlgSetArrayLong = 240,
  kFDSel_DlgLoadArrayFromTTR = 241,
  kFDSel_DlgGetArraySize = 242,
  kFDSel_DlgDeleteArrayElements = 243,
  kFDSel_DlgRedraw = 244,
  kFDSel_DlgNewArrayPicture = 245,
  kFDSel_DlgSetArrayPicture = 246,
  kFDSel_DlgSetEditable = 251,
  kFDSel_DlgSetNumVarMin = 252,
  kFDSel_DlgSetNumVarMax = 253,
  kFDSel_DlgSetUserData = 258,
  kFDSel_DlgGetUserData = 259,
  kFDSel_DlgSetThreeStateCheckBox = 260,
  kFDSel_DlgSetTableFieldInHList = -263,
  kFDSel_DlgNewArrayReal = 327,
  kFDSel_DlgSetArrayReal = 328,
  kFDSel_DlgSetEntryFilter = 329,
  kFDSel_DlgSetEntryFormat = 330,
  kFDSel_DlgNewArrayText = 331,
  kFDSel_DlgSetArrayText = 332,
  kFDSel_DlgGetArrayText = 333,
  kFDSel_DlgSetObjVisible = 337,
  kFDSel_DlgSetTimeVar = 338,
  kFDSel_DlgGetTimeVar = 339,
  kFDSel_DlgSetTitle = 340,
  kFDSel_DlgUpdateObjTitle = 341,
  kFDSel_DlgGetLastObject = -405,
  kFDSel_DlgGotoVariable = -416,
  kFDSel_DlgCancelOrValidate = -425,     // +276 1 cancel, 0 validate
  kFDSel_DlgSetTextVar = 308,
  kFDSel_DlgGetTextVar = 309,

  // alerts, editors, tips, printing, environment and numbers
  kFDSel_AlertV6 = 249,                  // +272 address of the Pascal message
  kFDSel_Confirm = 250,                  // +272 message; +276 button (1 = OK)
  kFDSel_DoAbout = 220,
  kFDSel_Quit = 136,
  kFDSel_EditPict = -402,                // +266 picture copy, +10 title, +284 'PICT'; +272 new picture
  kFDSel_EditFormula = -248,             // +266 text copy, +0 table, +272 0; +272 edited
  kFDSel_CreateTip = -305,               // +272 rect, +276 'WHER', +280 h, +284 v, +304 'TIPS', +10 text
  kFDSel_TipsEnabled = -256,             // +272 out
  kFDSel_SetTipsEnabled = -257,          // +272 in
  kFDSel_GetCurrentTE = -81,             // +266 out
  kFDSel_IsPrinterBusy = 120,            // +272 out
  kFDSel_AcquirePrinter = 104,
  kFDSel_ReleasePrinter = 105,
  kFDSel_SetupMacOSEnv = 147,
  kFDSel_Setup4DEnv = 148,
  kFDSel_SetMessages = 57,               // +272
  kFDSel_Reals64 = 153,                  // +304 'real'; +308 size of a host real
  kFDSel_SwapReal64To80 = 154,           // +288 in place
  kFDSel_SwapReal80To64 = 155,           // +288 in place
  kFDSel_StringsEqual = 214,             // +310 first, +10 second; byte +8
  kFDSel_ConvertCharset = -424,          // +272 2 Mac->ANSI / 3 ANSI->Mac, +276 4, +280 source, +284 destination
};

// Selectors of the second entry (hosts from 0x1100).
enum FourDEngineSelector {
  kFDEngSel_GetCompiledFlags = -56,      // +1344 flags out
  kFDEngSel_ExecTokenizedFunc = -84,     // +1338 host tokens, +1344 result record
  kFDEngSel_TokenizeProc = -82,          // +1024 statement; token handle out at +1344
  kFDEngSel_HostMemory = -434,           // +1344 sub-operation (below), +1338 handle, +1348 size
  kFDEngSel_SetFDString = -613,          // +1024 block, +1338 zero-terminated UniChars
  kFDEngSel_DisposeFDString = -614,      // +1024 block
  kFDEngSel_CreateNativeBitmap = -618,   // +1056 picture; +1338 out
  kFDEngSel_DisposePicture = -620,       // +1056 picture
  kFDEngSel_ExecuteOnMainThread = -663,  // +1060 procedure, +1064 data
  kFDEngSel_GetPictureRep = -671,        // +1056 picture, +1344 n, +1338 0 (info out at +1024) or a handle (data)
};

// Sub-operations of kFDEngSel_HostMemory (at +1344).
enum {
  kFDHostMem_New = 1,        // +1348 size; +1338 handle out
  kFDHostMem_Dispose = 2,    // +1338
  kFDHostMem_SetSize = 3,    // +1338, +1348
  kFDHostMem_GetSize = 4,    // +1338; +1348 out
  kFDHostMem_Lock = 5,       // +1338
  kFDHostMem_Unlock = 6,     // +1338
};

// Code type given with procedures the host is to call.
enum { kFDCodeType_Native = 'MACH' };
