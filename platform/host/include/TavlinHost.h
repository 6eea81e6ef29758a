// The 4D host stand-in: loads a plug-in bundle, drives it through its entry point as the host does
// (initialise, shut down, process start and end, commands by slot) and answers the plug-in's calls
// of both callback entry points. Tests script it; the tavlin-host runner executes methods in 4D
// syntax on it.
//
// What it models for real: cooperative host processes (coroutines with their own stacks), process
// and interprocess variables, host values in the host's record layouts, project methods (C++ or 4D
// syntax), 4D statements (tokenized and run by a small interpreter), host strings, host pictures
// and host memory of the second entry point.
// What it records: every callback call (selector and a copy of the block before and after),
// alerts and confirmations shown, tips, printer, environment switches, quit requests.
// What a test scripts: version word, program flags, errors per selector, answers of confirmations
// and editors, events posted to processes, the tick clock.
//
// No exception leaves the API; problems the host notices in the plug-in's use of it (a text record
// whose length exceeds its handle, a string longer than its variable...) are collected in
// Problems().
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HostRecords.h"
#include "MacTypes.h"

struct GrafPort;

struct ParameterBlock;
struct FDEngineBlock;

namespace tlhost {

class CHost;

// ---------------------------------------------------------------------------------------------
// Values

// A value as 4D code sees it: what an expression evaluates to, a method parameter or result.
struct CValue {
  EKind kind = kUndefined;
  long longint = 0;        // longint, time (seconds)
  double real = 0;         // real
  bool boolean = false;    // boolean
  std::string text;        // text, string (characters in the host's encoding)
  HostDateRecord date{};   // date
  std::string bytes;       // picture (PICT data and the 6-byte trailer), BLOB
  void* pointer = nullptr;  // pointer

  static CValue Long(long v);
  static CValue Real(double v);
  static CValue Text(const std::string& v);
  static CValue String(const std::string& v);
  static CValue Bool(bool v);
  static CValue Date(int day, int month, int year);
  static CValue Time(long seconds);
  static CValue Picture(const std::string& data);
  static CValue Blob(const std::string& data);

  bool IsNumber() const { return kind == kLongint || kind == kReal || kind == kTime; }
  bool IsText() const { return kind == kText || kind == kString; }
  long AsLong() const;          // numbers truncated toward zero, booleans 0/1, texts read as numbers
  double AsReal() const;
  bool AsBool() const;
  std::string AsText() const;   // what String() of 4D gives
};

// ---------------------------------------------------------------------------------------------
// Variables

// A host variable: its value lives in the host's own layout, so that a parameter slot holds the
// address of the variable itself and the plug-in changes it in place. The variable owns every
// handle it holds (texts, pictures, BLOBs, array data), also those a command wrote into it.
class CVar {
 public:
  explicit CVar(EKind kind = kUndefined, int stringLength = 255);
  virtual ~CVar();
  CVar(const CVar&) = delete;
  CVar& operator=(const CVar&) = delete;

  EKind Kind() const { return fKind; }
  int StringLength() const { return fStringLength; }  // declared length of a string (array)
  // Changes the kind (the value becomes the empty value of the new kind).
  void Retype(EKind kind, int stringLength = 255);
  // Makes the variable a two-dimensional array of rows of `rowKind` (ARRAY LONGINT($a;r;c)).
  void Retype2D(EKind rowKind, long rows, long columns, int stringLength = 255);
  // Empties the value, keeping the kind (an array keeps its kind with no elements).
  void Clear();

  // Scalars (a text-valued kind reads and writes characters; conversions as in CValue).
  CValue Get() const;
  // Stores a value converted to the variable's kind; an undefined variable takes the value's
  // kind. False when the kinds do not convert (the variable is unchanged).
  bool Set(const CValue& value);
  long Long() const { return Get().AsLong(); }
  double Real() const { return Get().AsReal(); }
  bool Bool() const { return Get().AsBool(); }
  std::string Text() const;   // characters of a text or string; String() of other kinds
  std::string Bytes() const;  // picture or BLOB data
  HostDateRecord Date() const { return fDate; }

  // Arrays (one-dimensional: elements 0 to Size(); two-dimensional: rows 0 to Size()).
  bool IsArray() const { return IsArrayKind(fKind); }
  long Size() const;
  bool Resize(long count);  // 2-D: the number of rows; new rows get Columns(0) columns
  long Columns(long row) const;
  bool ResizeRow(long row, long count);
  CValue At(long index) const;                       // the cleared value outside 0 to Size()
  bool AtPut(long index, const CValue& value);
  CValue At(long row, long column) const;
  bool AtPut(long row, long column, const CValue& value);
  long Current() const { return fArray.current; }
  EKind ElementKind() const;                         // kind of one element (2-D: of row 0)

  // The address a parameter slot holds for this variable (arrays: the array record).
  void* SlotAddress();
  HostArrayRecord* ArrayRecord() { return &fArray; }
  HostTextRecord* TextRecord() { return &fText; }
  Handle* HandleAddress() { return &fHandle; }

  // Value records: ToRecord lends the variable's handles (the record must not be freed);
  // AdoptRecord takes over the record's handles (the variable disposes of its old ones).
  // With pictureRefs, pictures travel as the host's picture references (hosts from 0x1100).
  void ToRecord(HostValueRecord* record, CHost* host = nullptr) const;
  bool AdoptRecord(const HostValueRecord& record, CHost* host = nullptr);

  // Checks what a command left in the variable and repairs what would break the host: a string
  // longer than its declared length is cut, a text whose length exceeds its handle is cut to the
  // handle. Each repair is described in `problems`.
  void CheckAfterCall(std::vector<std::string>* problems, const std::string& what);

 protected:
  void FreeValue();
  Handle NewArrayData(EKind kind, long count, int stringLength) const;

  EKind fKind;
  int fStringLength;
  long fLong = 0;                       // longint, time
  struct alignas(8) {
    double value;
    uint16_t tail;
  } fReal{0, 0};                        // real (10 bytes, a double in the first 8)
  uint8_t fBool = 0;                    // boolean
  HostTextRecord fText{0, nullptr};     // text
  unsigned char fString[256] = {0};     // string (Pascal)
  HostDateRecord fDate{0, 0, 0};        // date
  Handle fHandle = nullptr;             // picture, BLOB
  HostArrayRecord fArray{};             // arrays
  void* fPointer = nullptr;             // pointer
};

// Typed variables, named after their 4D declarations.
class CLongint : public CVar { public: explicit CLongint(long v = 0); };
class CReal : public CVar { public: explicit CReal(double v = 0); };
class CText : public CVar { public: explicit CText(const std::string& v = ""); };
class CString : public CVar { public: explicit CString(const std::string& v = "", int length = 255); };
class CBoolean : public CVar { public: explicit CBoolean(bool v = false); };
class CDate : public CVar { public: CDate(int day = 0, int month = 0, int year = 0); };
class CTime : public CVar { public: explicit CTime(long seconds = 0); };
class CPicture : public CVar { public: explicit CPicture(const std::string& data = ""); };
class CBlob : public CVar { public: explicit CBlob(const std::string& data = ""); };
class CArrayVar : public CVar { public: CArrayVar(EKind arrayKind, long count, int stringLength = 255); };
class CRealArray : public CArrayVar { public: explicit CRealArray(long count = 0); };
class CIntegerArray : public CArrayVar { public: explicit CIntegerArray(long count = 0); };
class CLongintArray : public CArrayVar { public: explicit CLongintArray(long count = 0); };
class CTextArray : public CArrayVar { public: explicit CTextArray(long count = 0); };
class CStringArray : public CArrayVar { public: explicit CStringArray(long count = 0, int length = 255); };
class CPictureArray : public CArrayVar { public: explicit CPictureArray(long count = 0); };
class CDateArray : public CArrayVar { public: explicit CDateArray(long count = 0); };
class CBooleanArray : public CArrayVar { public: explicit CBooleanArray(long count = 0); };
// ARRAY REAL($m;rows;columns)
class CReal2DArray : public CVar { public: CReal2DArray(long rows = 0, long columns = 0); };

// ---------------------------------------------------------------------------------------------
// Command arguments: a variable (passed by address) or a literal (the host makes a temporary
// of the parameter's kind).

class CArg {
 public:
  CArg(CVar& var) : fVar(&var) {}
  CArg(CVar* var) : fVar(var) {}
  CArg(int v) : fValue(CValue::Long(v)) {}
  CArg(long v) : fValue(CValue::Long(v)) {}
  CArg(double v) : fValue(CValue::Real(v)) {}
  CArg(bool v) : fValue(CValue::Bool(v)) {}
  CArg(const char* v) : fValue(CValue::Text(v)) {}
  CArg(const std::string& v) : fValue(CValue::Text(v)) {}
  CArg(const CValue& v) : fValue(v) {}

  CVar* fVar = nullptr;
  CValue fValue;
};

// ---------------------------------------------------------------------------------------------
// The plug-in's commands, from the manifest in the bundle's resources.

struct CCommandInfo {
  long slot = 0;
  std::string name;
  uint32_t flags = 0;            // 0x80000000: a plug-in area entry
  std::vector<uint8_t> codes;    // low 6 bits the kind; 0x80 read, 0x40 written back
  uint8_t result = 0;            // 'I' (0x49) for a longint
  bool IsArea() const { return (flags & 0x80000000u) != 0; }
};

// ---------------------------------------------------------------------------------------------
// The call log: one record per call of a callback entry point.

enum EEntry { kClassicEntry = 1, kEngineEntry = 2 };

struct CCallRecord {
  EEntry entry = kClassicEntry;
  long selector = 0;
  long process = 0;               // the calling host process
  std::vector<uint8_t> in;        // the block as the plug-in sent it
  std::vector<uint8_t> out;       // the block as the host answered it
  std::string note;               // what the host made of it (the message of an alert...)

  int16_t InI16(size_t offset) const;
  int32_t InI32(size_t offset) const;
  uint8_t InU8(size_t offset) const;
  std::string InPStr(size_t offset) const;
  int16_t OutI16(size_t offset) const;
  int32_t OutI32(size_t offset) const;
  uint8_t OutU8(size_t offset) const;
  std::string OutPStr(size_t offset) const;
  int16_t Error() const { return entry == kClassicEntry ? OutI16(270) : OutI16(1342); }
};

// What the host showed to the person: alerts, confirmations, tips, editors.
struct CShown {
  enum EWhat { kAlert, kConfirm, kScriptAlert, kTip, kPictureEditor, kFormulaEditor, kAbout };
  EWhat what = kAlert;
  std::string text;
  long answer = 0;  // confirmations: 1 OK, 2 Cancel
};

// How an injected error acts: kAfterService runs the selector's service and then sets the error
// (so a wrapper that ignores the error would take the outputs); kInsteadOfService only sets it.
enum EInject { kAfterService, kInsteadOfService };

// States of host processes (as 4D reports them).
enum {
  kProcessExecuting = 0,
  kProcessDelayed = 1,
  kProcessPaused = 5,
  kProcessAborted = -1,
  kProcessGone = -100,
};

// ---------------------------------------------------------------------------------------------
// Interpreter hooks

class CInterpreter;
struct CExpr;

// The arguments of a host command or method called from 4D code.
class CCallContext {
 public:
  long Count() const;
  CValue Value(long index);                          // 1-based, evaluated
  // The variable argument `index` names; with createAs, an undefined one is created of that kind.
  CVar* Variable(long index, EKind createAs = kNoKind, int stringLength = 255);
  std::string VariableName(long index) const;        // empty when the argument is no variable
  void Return(const CValue& value) { fResult = value; }
  void Fail(const std::string& message);
  CHost& Host();

  // (internal)
  CInterpreter* fInterpreter = nullptr;
  const std::vector<std::unique_ptr<CExpr>>* fArgs = nullptr;
  CValue fResult;
  bool fFailed = false;
  std::string fError;
};

using CCommandBody = std::function<void(CCallContext&)>;
// A project method in C++: takes $1..$n, answers $0 (undefined for none).
using CMethodBody = std::function<CValue(const std::vector<CValue>& params)>;
using CClassicHandler = std::function<void(CHost&, ParameterBlock&)>;
using CEngineHandler = std::function<void(CHost&, FDEngineBlock&)>;

// ---------------------------------------------------------------------------------------------
// Texts: the host's strings are MacRoman; files and terminals speak UTF-8.

std::string MacRomanToUTF8(const std::string& text);
std::string UTF8ToMacRoman(const std::string& text);  // characters MacRoman lacks become '?'

// ---------------------------------------------------------------------------------------------
// The host

class CHost {
 public:
  CHost();
  ~CHost();  // shuts the plug-in down when it is initialised, unloads it
  CHost(const CHost&) = delete;
  CHost& operator=(const CHost&) = delete;

  // The host that currently answers callbacks (one at a time).
  static CHost* Current();

  // ---- settings (before Init unless said) ----
  void SetVersion(uint32_t versionWord);             // default 0x00001130
  uint32_t Version() const { return fVersion; }
  void SetServer(bool on);
  void SetClient(bool on);
  void SetCompiled(bool on);                          // also at any time
  void SetMessages(bool on);
  uint32_t ProgramFlags() const;
  void SetProcResId(short id) { fProcResId = id; }   // default 15000
  // The per-run root folder: Structure/ (the database structure), Preferences/ (the host's
  // preferences folder); the File Manager's FindFolder folders live under it too. Created.
  bool SetRoot(const std::string& posixPath);
  const std::string& Root() const { return fRoot; }
  std::string StructureFolder() const;               // POSIX, ends with '/'
  std::string PreferencesFolder() const;
  void SetStructureName(const std::string& name) { fStructureName = name; }
  // Text written through SetEcho: alerts, confirmations and the runner's ALERT lines.
  void SetEcho(std::ostream* out) { fEcho = out; }

  // ---- the plug-in ----
  // Loads Tavlin.bundle (or any bundle whose Contents/MacOS holds one module) and reads the
  // manifest at Contents/Resources/<name>.manifest when there is one. False with LoadError().
  bool Load(const std::string& bundlePath);
  // Loads a module file directly (a test plug-in), with an optional manifest file.
  bool LoadModule(const std::string& modulePath, const std::string& manifestPath = "");
  const std::string& LoadError() const { return fLoadError; }
  bool IsLoaded() const { return fPack != nullptr; }
  // Sends the initialise selector (-1 or -200) with a fresh initialisation block; answers the
  // word the plug-in wrote back at +16.
  uint32_t Init(long selector = -1);
  // Ends the background processes (they see IsProcessDying), then sends -2 or -220.
  void Shutdown(long selector = -2);
  bool IsInitialised() const { return fInitialised; }
  // A raw call of the entry point.
  void Send(long selector, void* params, void* data, void* result);

  // ---- commands ----
  const std::vector<CCommandInfo>& Commands() const { return fCommands; }
  const CCommandInfo* Command(const std::string& name) const;  // case-insensitive
  const CCommandInfo* Command(long slot) const;
  // Calls a command with its arguments; answers the result cell. Written values are in the
  // variables afterwards. When the arguments do not fit the command, nothing is called,
  // CallProblem() says why and the answer is kHostCallRefused.
  long Call(const std::string& name, std::initializer_list<CArg> args = {});
  long Call(const std::string& name, const std::vector<CArg>& args);
  long Call(long slot, const std::vector<CArg>& args);
  // The parameter slots as given; the cell starts with `cell`.
  long CallSlots(long slot, void** slots, long cell = 0);
  const std::string& CallProblem() const { return fCallProblem; }
  enum { kHostCallRefused = -32768 };
  // Sends one area event to an area entry: event record, area rectangle, area name, reference.
  void CallArea(long slot, EventRecord* event, Rect* rect, unsigned char* name, long* reference);

  // ---- processes ----
  long CurrentProcess() const;
  // Starts a host process running `body` (the plug-in hears -3 in it first and -4 at its end).
  long NewProcess(const std::string& name, std::function<void()> body, long stackSize = 0);
  // Lets every other runnable process run (once each when rounds is 1); from the main process.
  void Yield(int rounds = 1);
  // Yields until no other process can run or `maxRounds` passed; answers the rounds used.
  int RunUntilIdle(int maxRounds = 100);
  long ProcessState(long process) const;  // kProcessGone for an unknown number
  std::string ProcessName(long process) const;
  long CountProcesses() const;            // every number ever given
  long CountLiveProcesses() const;
  bool IsFrozen(long process) const;
  bool IsProcessVisible(long process) const;  // SHOW PROCESS / HIDE PROCESS
  void FreezeProcess(long process);
  void UnfreezeProcess(long process);
  void SleepProcess(long process, long ticks);
  // Asks a process to end: IsProcessDying answers true in it, and it is woken up.
  void AbortProcess(long process);
  void PostEvent(long process, const EventRecord& event);
  size_t PendingEvents(long process) const;
  // The tick clock is the Event Manager stand-in's (TickCount): it moves only when a test advances
  // it, or when every host process waits for a wake-up.
  long Ticks() const;
  void AdvanceTicks(long ticks);

  // ---- variables ----
  // Process variables of a process (0: the current one); names beginning with "<>" (or the
  // character 0xD7) are interprocess. Null when there is none.
  CVar* Variable(const std::string& name, long process = 0);
  // The variable, created of `kind` when it does not exist (retyped when it has another kind).
  CVar& Declare(const std::string& name, EKind kind, long process = 0, int stringLength = 255);
  void DeleteVariable(const std::string& name, long process = 0);

  // ---- methods and statements ----
  void DefineMethod(const std::string& name, CMethodBody body);
  void DefineMethodText(const std::string& name, const std::string& source);
  long MethodID(const std::string& name) const;  // 0 when none
  bool HasMethod(const std::string& name) const { return MethodID(name) != 0; }
  // Calls a project method as 4D would (C++ or 4D syntax); false when there is none.
  bool CallMethod(const std::string& name, const std::vector<CValue>& params, CValue* result = nullptr);
  // A host command that 4D code (and the plug-in's statements) can call, with its number for
  // the localized-name service. Replaces a command of that name.
  void DefineCommand(long number, const std::string& name, CCommandBody body);
  std::string CommandName(long number) const;  // empty when the host has no command of that number
  CCommandBody* HostCommand(const std::string& name);  // null when the host has none of that name
  // Runs 4D statements in the current process; answers 0 or -1 with StatementError().
  long Execute(const std::string& source, const std::string& fileName = "");
  // Evaluates one expression.
  long Evaluate(const std::string& expression, CValue* result);
  const std::string& StatementError() const { return fStatementError; }
  CInterpreter& Interpreter() { return *fInterpreter; }

  // ---- windows ----
  // Windows the host knows (its own, or the plug-in's given a process). A window of the Window
  // Manager stand-in that the host was not told about belongs to the current process, and its
  // kind follows its class (floating 14, modal 9, document 8).
  void AddWindow(void* window, long process, const std::string& title = "");
  void SetWindowDialog(void* window, void* dialog);
  long WindowProcess(void* window) const;  // 0 for an unknown window
  std::string WindowTitle(void* window) const;
  void SetWindowKind(void* window, long kind);  // what "Window kind" answers

  // ---- what was shown and the scripted answers ----
  const std::vector<CShown>& Shown() const { return fShown; }
  void ClearShown() { fShown.clear(); }
  void QueueConfirmAnswer(bool ok);                        // without one: Cancel
  void QueueEditedPicture(const std::string& data);         // picture editor answers; none: not edited
  void QueueEditedFormula(const std::string& text);         // formula editor answers; none: not edited
  void ShowAlert(const std::string& text, CShown::EWhat what = CShown::kScriptAlert);
  bool InMacEnv() const { return fMacEnvDepth > 0; }
  int MacEnvSwitches() const { return fMacEnvSwitches; }
  int QuitRequests() const { return fQuitRequests; }
  bool TipsEnabled() const { return fTipsEnabled; }
  void SetPrinterBusy(bool busy) { fPrinterBusy = busy; }
  bool PrinterAcquired() const { return fPrinterAcquired; }
  void SetFormEvent(long event) { fFormEvent = event; }
  long FormEvent() const { return fFormEvent; }
  void SetCurrentUser(const std::string& user) { fCurrentUser = user; }
  // What the free-stack service answers (default: the room left on a coroutine's own stack, 256 KiB
  // in process 1); a negative value goes back to the default.
  void SetFreeStack(long bytes) { fFreeStack = bytes; }
  // The platform interface the host answers (selector 164): 0 Mac OS 7, 1 Windows 3.1x, 2 Windows 9x,
  // 3 Mac theme (the default, the interface 4D shows on Mac OS X).
  void SetPlatformInterface(long platform) { fPlatformInterface = platform; }

  // ---- host strings, pictures and memory of the second entry ----
  long LiveHostStrings() const { return (long)fHostStrings.size(); }
  long LiveHostPictures() const;
  // Makes a host picture reference with one representation of the given type ('PICT'...).
  void* NewHostPicture(const std::string& data, OSType type = 'PICT');
  std::string HostPictureData(void* picture) const;
  void DisposeHostPicture(void* picture);

  // ---- the call log and error injection ----
  // The log keeps the last kLogCapacity calls (older ones drop out, so a long run stays small);
  // CountCalls counts every call logged since the last ClearLog.
  static constexpr size_t kLogCapacity = 4096;
  const std::deque<CCallRecord>& Log() const { return fLog; }
  void ClearLog();
  void SetLogging(bool on) { fLogging = on; }
  long CountCalls(long selector, EEntry entry = kClassicEntry) const;
  const CCallRecord* LastCall(long selector, EEntry entry = kClassicEntry) const;
  // The error short the host sets for the next `times` calls of a selector (-1: every call).
  void InjectError(long selector, short error, EInject mode = kAfterService, int times = -1);
  void InjectEngineError(long selector, short error, EInject mode = kAfterService, int times = -1);
  void ClearInjectedErrors();
  // Replaces the service of a selector.
  void OnSelector(long selector, CClassicHandler handler);
  void OnEngineSelector(long selector, CEngineHandler handler);
  // Selectors the host had no service for, in the order they came.
  const std::vector<long>& UnhandledSelectors() const { return fUnhandled; }
  const std::vector<std::string>& Problems() const { return fProblems; }
  void AddProblem(const std::string& problem) { fProblems.push_back(problem); }

  // ---- used by the host's own sources ----
  struct CProcessTable;
  struct CHostPictureStore;
  // The callback entries land here.
  void ClassicCall(long selector, ParameterBlock* block);
  void EngineCall(long selector, FDEngineBlock* block);
  // A variable by name (process, interprocess or local of the running method).
  CVar* FindVariable(const std::string& name, long process, bool create, EKind kind, int stringLength);
  void SetStatementError(const std::string& error) { fStatementError = error; }

 private:
  CProcessTable& Processes() { return *fProcesses; }
  bool HostStringAlive(const void* chars) const;
  void* NewHostString(const std::u16string& text, uint32_t* words);
  bool DisposeHostString(const void* chars);
  bool CallMethodID(long id, const std::vector<CValue>& params, CValue* result);
  CShown& RecordShown(CShown::EWhat what, const std::string& text);
  bool TakeConfirmAnswer();
  bool TakeEditedPicture(std::string* data);
  bool TakeEditedFormula(std::string* text);
  void RegisterDefaultServices();
  void RegisterEngineServices();
  void RegisterDefaultCommands();
  void SetMacEnv(bool on);
  bool AcquirePrinterFlag();
  long WindowKindOf(void* window) const;
  void SetWindowProcessOf(void* window, long process);
  void SetWindowTitleOf(void* window, const std::string& title);
  void* DialogOfWindow(void* window) const;
  void* WindowOfDialog(void* dialog) const;

  struct CInjected {
    short error;
    EInject mode;
    int times;
  };
  struct CWindow {
    long process = 0;
    std::string title;
    void* dialog = nullptr;
    long kind = -1;  // -1: from the Window Manager's class
  };
  struct CMethod {
    std::string name;
    CMethodBody body;
    std::string source;
  };
  struct CCommand {
    long number;
    std::string name;
    CCommandBody body;
  };
  struct CHostStringRec {
    std::u16string text;
    std::unique_ptr<UniChar[]> chars;
  };

  bool ReadManifest(const std::string& path);
  bool Prepare(const CCommandInfo& command, const std::vector<CArg>& args, std::vector<void*>* slots,
               std::vector<std::unique_ptr<CVar>>* temporaries, std::vector<std::pair<CVar*, CVar*>>* writeBacks);
  void Dispatch(long selector, ParameterBlock* block);
  size_t LogCall(EEntry entry, long selector, const void* block, size_t size);
  void LogAnswer(size_t number, const void* block, size_t size);
  void DispatchEngine(long selector, FDEngineBlock* block);

  // settings
  uint32_t fVersion = 0x00001130;
  bool fServer = false, fClient = false, fCompiled = false, fMessages = false;
  short fProcResId = 15000;
  std::string fRoot;
  std::string fStructureName = "Tavlin Test.4DB";
  std::ostream* fEcho = nullptr;

  // the plug-in
  void* fModule = nullptr;
  void (*fPack)(long, void*, void*, void*) = nullptr;
  std::string fLoadError;
  std::string fResourcePath;  // the plug-in's resource file, opened while it is initialised
  short fResFile = 0;
  bool fInitialised = false;
  std::vector<CCommandInfo> fCommands;
  std::string fCallProblem;

  // services
  std::map<long, CClassicHandler> fServices;
  std::map<long, CEngineHandler> fEngineServices;
  std::map<long, std::deque<CInjected>> fInjected, fInjectedEngine;
  std::deque<CCallRecord> fLog;
  size_t fLogFirst = 0;  // the number of the call at the front of fLog, counting from the first
  std::map<std::pair<int, long>, long> fCallCounts;  // (entry, selector) -> calls since ClearLog
  bool fLogging = true;
  std::vector<long> fUnhandled;
  std::vector<std::string> fProblems;

  // processes, variables, methods
  std::unique_ptr<CProcessTable> fProcesses;
  std::map<std::string, std::unique_ptr<CVar>> fIPVars;
  std::vector<CMethod> fMethods;
  std::vector<CCommand> fHostCommands;
  std::unique_ptr<CInterpreter> fInterpreter;
  std::string fStatementError;

  // windows
  std::map<void*, CWindow> fWindows;
  std::map<void*, std::pair<bool, bool>> fWindowFocus;  // focusable, focused
  void* fFocusedWindow = nullptr;

  // shown, scripted answers, environment
  std::vector<CShown> fShown;
  std::deque<bool> fConfirmAnswers;
  std::deque<std::string> fEditedPictures, fEditedFormulas;
  int fMacEnvDepth = 0, fMacEnvSwitches = 0, fQuitRequests = 0;
  bool fTipsEnabled = true, fPrinterBusy = false, fPrinterAcquired = false;
  long fFormEvent = 0;
  long fFreeStack = -1;
  long fPlatformInterface = 3;
  std::string fCurrentUser = "Designer";

  // host strings and pictures
  std::map<const void*, CHostStringRec> fHostStrings;
  std::unique_ptr<CHostPictureStore> fPictures;

  // =============================================================================================
  // Client and server in one host (src/ClientServer.cpp)
  //
  // The host plays 4D Server to the plug-in's server side and 4D Client to its client side, so
  // that one process tests both. The server selectors go to the plug-in as the server sends them
  // (-201 connect, -202 disconnect, -206 a client's write, -205 a client's read and then -207 its
  // clean-up), with the block: call id u32 +0, selector i16 +4, size i32 +6, cookie u32 +10,
  // process u32 +14; the result cell carries the data pointer. While a client connected through
  // ConnectClient is the loopback client, the plug-in's own transfers to the server (selector
  // 103 writes, 102 reads; tag = call id, id = selector) are handed to those server selectors
  // under that client's cookie and process: a write sends a copy of the data, a read answers a
  // new handle of the bytes the server side gave (null when it gave none). Without a loopback
  // client, 102 and 103 keep the server data service.
 public:
  // Sends -201 (the cookie and the process 2 bytes further on hosts 0x1130 to 0x121F) with the
  // result cell preset to `cell`; answers the cell as the plug-in left it. An accepted client
  // (cell 1) becomes the loopback client.
  uint32_t ConnectClient(uint32_t cookie, uint32_t process, uint32_t cell = 0xFFFFFFFF);
  // The client leaves as the server sees it: -202, then on hosts from 0x1130 the end of the
  // client's process (-4 with its number). The loopback ends when it was that client.
  void DisconnectClient(uint32_t cookie);
  // A client's write (-206) of `bytes`; the process is the connected client's (0 for another).
  void ServerWrite(uint32_t cookie, uint32_t callID, short selector, const std::string& bytes);
  // A client's read (-205, then -207); false when the plug-in gave no data.
  bool ServerRead(uint32_t cookie, uint32_t callID, short selector, std::string* bytes);
  bool HasLoopbackClient() const { return fLoopbackOn; }
  uint32_t LoopbackCookie() const { return fLoopbackCookie; }
  // The host sends to an entry point linked into the test itself instead of a loaded plug-in.
  void UseEntryPoint(void (*pack)(long, void*, void*, void*));

 private:
  void RegisterClientServerServices();
  std::map<uint32_t, uint32_t> fConnectedClients;  // cookie -> process
  bool fLoopbackOn = false;
  uint32_t fLoopbackCookie = 0;
  CClassicHandler fServerDataRead, fServerDataWrite;  // the services the loopback stands before

  // =============================================================================================
  // Tables, fields, records, server data and the data file (src/Tables.cpp)
  //
  // The database: tables numbered from 1 in the order defined, their fields from 1, and their
  // records from 0. Each table has a selection (record numbers in order), a current record (-1:
  // none, -3: a new record not saved yet) and the current record's buffer, which the field
  // services read and change and which UPDATE RECORD saves. Field values are CValues of the
  // field's kind; a picture's bytes are the PICT data followed by the host's 6-byte trailer.
  // The services answer -50 for a table or field number that does not exist, -1 when there is no
  // current record (or no such record), -9969 for the value of a subtable field.
 public:
  enum EFieldType {
    kAlphaField = 0, kRealField = 1, kTextField = 2, kPictureField = 3, kDateField = 4,
    kBooleanField = 6, kSubtableField = 7, kIntegerField = 8, kLongintField = 9, kTimeField = 11,
  };
  long DefineTable(const std::string& name);  // the table's number
  // The field's number; length and attributes are what the field information answers.
  long DefineField(long table, const std::string& name, int type, long length = 0, uint16_t attributes = 0);
  // What the further field information (selector 131) answers: two numbers and a text.
  void SetFieldExtraInfo(long table, long field, short first, short second, const std::string& text);
  // Adds a saved record, values given for the first fields (the others empty); its number.
  // The selection and the current record are not changed.
  long AddRecord(long table, const std::vector<CValue>& values);
  long CountRecords(long table) const;  // records not deleted
  CValue FieldValue(long table, long record, long field) const;  // of a saved record
  // Makes these records the selection; the first (if any) becomes the current record.
  void SetSelection(long table, const std::vector<long>& records);
  std::vector<long> Selection(long table) const;
  long CurrentRecord(long table) const;
  // The server's store of plug-in data, keyed by (procedure resource id, tag, id).
  bool ServerData(short procResId, uint32_t tag, short id, std::string* bytes) const;
  void SetServerData(short procResId, uint32_t tag, short id, const std::string& bytes);
  // The data file (POSIX). Without one set it is the structure's name with ".4DD" in the
  // structure folder, made empty when first asked for.
  void SetDataFile(const std::string& posixPath);
  std::string DataFile() const;

  struct CTableStore;
  CTableStore& Tables();
 private:
  void RegisterTableServices();
  std::shared_ptr<CTableStore> fTables;
};

// =============================================================================================
// Host forms and dialogs (src/Forms.cpp)
//
// The host builds a dialog from the plug-in's 'FO4D' form resource named at creation, read from
// the resource file current during the call. Besides the atoms the plug-in itself reads ('FONT':
// font, size and style id; 'FLAG'), the host reads one 'OBJT' atom per form object: i16 page (0:
// every page), u8 variable kind (an EKind, 0: no variable), u8 role (kFormPlain, kFormAccept,
// kFormCancel), the rectangle (4 x i16: top, left, bottom, right), a Pascal name. A form object
// with a kind has a variable of that name and kind on the dialog; the plug-in's sets create the
// variables and arrays it names. Each dialog is shown in a window of the Window Manager stand-in
// (the host knows it shows the dialog).
// The modal loop is scripted: each call of the modal service takes the next queued step, calls
// the plug-in's filter with the step's event and object, and answers the step's object, done and
// cancelled. Without a step the dialog is cancelled. Cancel and validate requests end the loop at
// the next answer.
// Errors: kFormBadDialog (a pointer that is no live dialog, a wrong mark), kFormNoObject (an object
// or variable the dialog does not have), kFormBadElement (an array element beyond the array),
// resNotFound (-192) for a form the current resource file lacks.

enum { kFormPlain = 0, kFormAccept = 1, kFormCancel = 2 };
enum { kFormBadDialog = -50, kFormNoObject = -9990, kFormBadElement = -9991 };

struct CFormObject {
  std::string name;
  long page = 0;
  EKind kind = kNoKind;
  int role = kFormPlain;
  Rect rect{0, 0, 0, 0};
  // what the plug-in set
  bool visible = true, enabled = true, editable = true, threeState = false;
  std::string title, entryFilter, entryFormat;
  bool hasRange = false;
  double minimum = 0, maximum = 0;
  int redraws = 0, titleUpdates = 0;
  void* areaHandler = nullptr;
  void* areaData = nullptr;
  short listTable = 0, listField = 0;  // hierarchical lists of tables and fields
};

// A 'FONT' atom as the host read it when it built the dialog.
struct CFormFont {
  short font = 0, size = 0, style = 0;
};

class CHostDialog;

// One step of the person's use of a modal dialog.
struct CDialogStep {
  std::string object;                        // the object hit ("" for none)
  bool done = false, cancelled = false;
  EventRecord event{};                       // what the filter receives (a null event by default)
  unsigned char filterBytes[2] = {0, 0};     // the two bytes the filter receives
  std::function<void(CHostDialog&)> action;  // what the person does first (types a value...)
};

class CHostDialog {
 public:
  bool isContext = false;   // a context made before creation
  bool closed = false;
  std::string form, title;  // characters in MacRoman
  short creationShort = 0;
  long creationLong = 0;
  bool creationFlag = false;
  Rect rect{0, 0, 0, 0};    // the rectangle sent at creation
  void* context = nullptr;  // the context the dialog was made with
  short resFile = -1;       // the resource file current at creation
  void* window = nullptr;
  long process = 0;
  void* userData = nullptr;
  long page = 1, pages = 1;
  std::string lastObject, focus;
  int updateDepth = 0, updateBatches = 0, modalCalls = 0, filterCalls = 0, contextSwitches = 0;
  int endRequest = 0;       // 1 validate, 2 cancel: ends the modal loop at its next answer
  std::string dragSource, dragTarget;  // what the drag-information service answers
  Point dragSourcePoint{0, 0}, dragTargetPoint{0, 0};
  std::vector<CFormObject> objects;
  std::vector<CFormFont> fonts;
  short flag1 = 0, flag2 = 0;
  std::map<std::string, std::unique_ptr<CVar>> variables;

  CFormObject* Object(const std::string& name);
  CVar* Variable(const std::string& name);
  CVar& Declare(const std::string& name, EKind kind, int stringLength = 255);
};

class CForms {
 public:
  void QueueStep(CDialogStep step);
  void QueueHit(const std::string& object, bool done = false, bool cancelled = false);
  size_t PendingSteps() const { return fSteps.size(); }
  void ClearSteps() { fSteps.clear(); }
  // Every dialog and context the host made, in order (closed ones stay for inspection).
  const std::vector<std::unique_ptr<CHostDialog>>& All() const { return fDialogs; }
  CHostDialog* Last();                  // the last dialog made (not a context), or null
  CHostDialog* Find(const void* dialog);  // a live dialog or context, or null
  long CountOpen() const;               // dialogs made and not closed

  // (used by the services)
  std::deque<CDialogStep> fSteps;
  std::vector<std::unique_ptr<CHostDialog>> fDialogs;
};

// The forms of a host (made with the host, emptied when a host is made at the same address).
CForms& Forms(CHost& host);

// =============================================================================================
// Plug-in areas on forms (src/Areas.cpp)
//
// One instance of a plug-in area on a form, driven as 4D drives it: every event goes to the area
// kind's entry command (slot 1 or 2) with the event record, the area rectangle, the area name and
// the instance's reference cell, with the form window's port current (when a window is given).
// The host keeps the reference cell: 0 until the plug-in stores its area there on the new-area
// event (16; 602 from the form editor, with an initialisation record the host fills), 0 again
// after the close event (17). Each event method answers the event record as the plug-in left it
// (its answer is in message, when or modifiers).
// A dialog's area object whose handler the plug-in set (SetAreaHandler) gets its events through
// SendDialogAreaEvent; after a close event the host forgets the handler and its data.

// What the host puts in the initialisation record of a creation from the form editor (602).
struct CAreaInit {
  short font = 3, textField4 = 0;
  uint8_t size = 9, style = 0;
  int32_t foreColor = 0, backColor = 0xFFFFFF;
  void* advancedProperties = nullptr;
  int32_t advancedPropertiesSize = 0;
  uint8_t formKind = 1, printFlag = 0;
  short page = 0, table = 0;
  uint8_t draggable = 0;
};

enum {
  kAreaEvtIdle = 0, kAreaEvtMouseDown = 1, kAreaEvtKeyDown = 3, kAreaEvtUpdate = 6, kAreaEvtNew = 16,
  kAreaEvtClose = 17, kAreaEvtPageSwitch = 71, kAreaEvtNewFromEditor = 602,
};

class CHostArea {
 public:
  // `window`: the form's window, whose port is current during every event (null: the current one).
  CHostArea(CHost& host, long slot, const std::string& name, const Rect& rect, void* window = nullptr);
  CHostArea(const CHostArea&) = delete;
  CHostArea& operator=(const CHostArea&) = delete;

  // 16: formKind 1 or 2 (input form) or 0 (list form) in the modifiers; the form's table in
  // `when`, or -1 for an area in an external window; message -1 when the form is printed.
  EventRecord New(int formKind = 1, short table = 0, bool external = false, bool printing = false);
  // 602 with the initialisation record's address in message; `when` -1 for an external window.
  EventRecord NewFromEditor(const CAreaInit& init, bool external = false);
  EventRecord Update(bool reloadField = false);  // `when` 2 asks the area to reload its field
  EventRecord Idle();
  EventRecord Click(short h, short v, uint32_t when, uint16_t modifiers = 0);
  EventRecord Key(unsigned char key, uint16_t modifiers = 0);
  EventRecord SwitchPage(long page);             // 71 with the page now shown in `when`
  EventRecord Close();
  EventRecord Send(uint16_t what, uint32_t message = 0, uint32_t when = 0, uint16_t modifiers = 0,
                   Point where = {0, 0});

  long Reference() const { return fReference; }  // the reference cell: the area, 0 when none
  long* ReferenceCell() { return &fReference; }
  void SetRect(const Rect& rect) { fRect = rect; }
  const Rect& AreaRect() const { return fRect; }
  void SetWindow(void* window) { fWindow = window; }
  int EventsSent() const { return fEvents; }

 private:
  CHost& fHost;
  long fSlot;
  unsigned char fName[256];
  Rect fRect;
  void* fWindow;
  long fReference = 0;
  int fEvents = 0;
};

// =============================================================================================
// Form windows with plug-in areas (src/FormWindows.cpp)
//
// A form in the runner's text format, one line per entry, "#" for comments:
//   form WIDTH HEIGHT [TITLE]         the window's content size
//   method NAME                       the form method (run with Form event 1 on load, 24 on unload;
//                                     when no project method has that name, DIALOG defines the
//                                     methods beside the form, NAME.4dm each, not defined yet)
//   area OBJECT PLUGIN LEFT TOP RIGHT BOTTOM [HEX]
//                                     a plug-in area: its object name (also the variable that
//                                     holds its reference), the plug-in area's command name, its
//                                     rectangle, and the block the form editor keeps for it (the
//                                     advanced properties, as hex digits)
// A form window is a Window Manager window whose content lives in a 32-bit graphics world: every
// area event is sent with that world current, so the areas draw real pixels. Opening sends each
// area the new-area event from the form editor (602, its block in the initialisation record),
// sets the object's variable to the area reference, runs the form method's load, and updates.
// Each person's action is sent to the area under its point (keys to the area clicked last) and
// followed by an update of every area; a wait moves the tick clock one tick at a time (the hook
// fClock moves the media clock with it) and sends idle events. Closing runs the form method's
// unload and sends the close event.

struct CFormAreaObject {
  std::string object, plugin;
  Rect rect{0, 0, 0, 0};
  std::string block;  // the advanced properties the form keeps
  std::unique_ptr<CHostArea> area;
};

// One step of a person's use of a form window.
struct CFormAction {
  enum EVerb { kClick, kWait, kKey, kDrag, kScroll, kResize, kEdit, kActivate, kDeactivate, kSnapshot, kClose };
  EVerb verb = kClick;
  long a = 0, b = 0, c = 0, d = 0;  // points, ticks, key code, size, edit event (30-35)
  uint16_t modifiers = 0;
  std::string path;                 // snapshot: the PNG file (database folder relative)
};

class CFormWindow {
 public:
  explicit CFormWindow(CHost& host);
  ~CFormWindow();  // closes when still open
  CFormWindow(const CFormWindow&) = delete;
  CFormWindow& operator=(const CFormWindow&) = delete;

  // Reads a form; false with `error` ("LINE: what") on a line it cannot read.
  bool Parse(const std::string& text, std::string* error);
  // When the form method is not defined: every NAME.4dm of the folder not defined yet.
  void LoadMethodBeside(const std::string& folder);
  bool Open();  // false (a problem noted) when the window or its pixels cannot be made
  void Run(const CFormAction& action);
  void Update();
  void Close();
  // The content's pixels as a PNG file; the exporter's error.
  long WritePNG(const std::string& posixPath);

  bool IsOpen() const { return fOpen; }
  CFormAreaObject* Object(const std::string& name);
  std::vector<CFormAreaObject>& Objects() { return fObjects; }
  void* Window() const { return fWindow; }
  void* Port() const { return fWorld; }  // the graphics world of the content
  // The host's Edit menu (a MenuRef: Undo, a line, Cut, Copy, Paste, Clear, Select All), which
  // the area clicked last sets up (43) before each edit step; a disabled item is not chosen.
  void* EditMenu() const { return fEditMenu; }
  // The pixel at a point of the content, 0x00RRGGBB.
  uint32_t Pixel(short h, short v) const;

  std::function<void(long ticks)> fClock;  // moves the media clock with the host's ticks

 private:
  CFormAreaObject* AreaAt(short h, short v);
  // The mouse at `from` and held down along the line to the point where it is let go; not held,
  // let go at `from`.
  void QueueDragPath(Point from, long toH, long toV, bool held);
  void SendTo(CFormAreaObject& o, uint16_t what, uint32_t message = 0, uint32_t when = 0, uint16_t modifiers = 0,
              Point where = {0, 0});
  void DrawForm();

  CHost& fHost;
  short fWidth = 0, fHeight = 0;
  std::string fTitle, fMethod;
  std::vector<CFormAreaObject> fObjects;
  void* fWindow = nullptr;
  ::GrafPort* fWorld = nullptr;
  void* fEditMenu = nullptr;
  bool fOpen = false;
  CFormAreaObject* fFocus = nullptr;
};

// The form windows the DIALOG command plays: the person's steps, taken by the next DIALOG, and
// the media clock hook its windows get.
struct CFormScript {
  std::deque<CFormAction> steps;
  std::function<void(long ticks)> clock;
};
CFormScript& FormScript(CHost& host);

// Sends an event to the area handler of a dialog's area object, with the object's name and
// rectangle and the dialog window's port current; false (a problem noted) when the object has no
// handler. A close event (17) makes the host forget the handler and its data.
bool SendDialogAreaEvent(CHost& host, CHostDialog& dialog, const std::string& object, EventRecord* event);

}  // namespace tlhost
