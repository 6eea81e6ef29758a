// Declarations shared by the host's sources (not part of its API).
#pragma once

#include <string.h>
#include <ucontext.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HostBlocks.h"
#include "TavlinHost.h"

namespace tlhost {

// ---- handles of the shared heap ----
Handle NewHandleWith(const void* bytes, long size);
Handle NewZeroHandle(long size);
std::string HandleBytes(Handle h);
bool IsLiveHandle(Handle h);  // false (and a problem noted) for a handle disposed of behind the host's back
void DisposeOwned(Handle h);

// ---- block access by offset (the tables of the interface speak in offsets) ----
inline int16_t BI16(const void* b, size_t o) {
  int16_t v;
  memcpy(&v, (const char*)b + o, 2);
  return v;
}
inline int32_t BI32(const void* b, size_t o) {
  int32_t v;
  memcpy(&v, (const char*)b + o, 4);
  return v;
}
inline void* BPtr(const void* b, size_t o) {
  void* v;
  memcpy(&v, (const char*)b + o, 4);
  return v;
}
inline void SetBI16(void* b, size_t o, int16_t v) { memcpy((char*)b + o, &v, 2); }
inline void SetBI32(void* b, size_t o, int32_t v) { memcpy((char*)b + o, &v, 4); }
inline void SetBPtr(void* b, size_t o, const void* v) { memcpy((char*)b + o, &v, 4); }
// A Pascal string at an offset (at most `capacity` bytes including the length byte).
std::string BPStr(const void* b, size_t o, size_t capacity = 256);
void SetBPStr(void* b, size_t o, const std::string& s, size_t capacity = 256);
std::string PStr(const unsigned char* p);
void CopyToPStr(const std::string& s, unsigned char* out, size_t capacity = 256);
// A POSIX folder in the host's native form, with its trailing separator (Services.cpp).
std::string NativeFolderPath(const std::string& posix);
// A POSIX file in the host's native form: HFS-style in the Mac OS X build, "Z:\\..." in the
// Windows host (Services.cpp).
std::string NativeFilePath(const std::string& posix);
// The POSIX path (UTF-8) of a path 4D code hands the host: an HFS path (":out:frame.png",
// "Macintosh HD:..."), and in the Windows host also a native one ("Z:\\a\\b.png", "out\\b.png").
// The conversion's error when an HFS path cannot be converted.
OSErr PosixPathOfHostPath(const std::string& path, std::string* posix);

// ---- text: MacRoman, Windows ANSI, comparisons ----
std::u16string MacRomanToUTF16(const std::string& s);
std::string UTF16ToMacRoman(const std::u16string& s);
std::string MacToAnsi(const std::string& s);
std::string AnsiToMac(const std::string& s);
// Equal ignoring case and diacritical marks (MacRoman).
bool EqualIgnoringCaseAndMarks(const std::string& a, const std::string& b);
bool EqualIgnoringCase(const std::string& a, const std::string& b);
std::string LowerKey(const std::string& s);  // the key of case-insensitive maps

// ---- formatting (the host's value-to-text service) ----
std::string FormatReal(double value);
std::string FormatLong(long value, const std::string& format);
std::string FormatRealWith(double value, const std::string& format);
std::string FormatBoolean(bool value, const std::string& format);
std::string FormatDate(const HostDateRecord& date, int style);
std::string FormatTime(long seconds, int style);
std::string FormatString(const std::string& value, const std::string& format);

// ---- 80-bit reals ----
void Real80To64(unsigned char* bytes);  // in place: 10 bytes of x87 extended -> double in the first 8
void Real64To80(unsigned char* bytes);

// ---- processes ----
struct CHost::CProcessTable {
  struct CProcess {
    long number = 0;
    std::string name;
    bool isMain = false;
    bool started = false;
    bool ended = false;
    bool frozen = false;
    bool dying = false;
    bool hidden = false;
    long wakeTick = -1;  // sleeping until the clock reaches it
    std::function<void()> body;
    std::unique_ptr<char[]> stack;
    size_t stackSize = 0;
    ucontext_t context;
    void* fakeStack = nullptr;        // sanitizer bookkeeping
    const void* stackBottom = nullptr;
    size_t stackBytes = 0;
    std::deque<EventRecord> events;
    std::map<std::string, std::unique_ptr<CVar>> variables;  // keyed by LowerKey(name)
  };

  explicit CProcessTable(CHost* host);
  ~CProcessTable();

  CProcess* Find(long number) const;
  CProcess* Current() const { return Find(fCurrent); }
  long CurrentNumber() const { return fCurrent; }
  long Spawn(const std::string& name, std::function<void()> body, long stackSize);
  bool Runnable(const CProcess* p) const;
  // The current process gives the others their turn; returns when it may run again.
  void Reschedule();
  // Ends the current process (not the main one); does not return.
  [[noreturn]] void EndCurrent();
  void Freeze(long number);
  void Unfreeze(long number);
  void Sleep(long number, long ticks);
  bool AnyOtherRunnable() const;
  long Count() const { return fNext - 1; }
  long CountLive() const;
  long State(long number) const;
  std::vector<long> LiveNumbers() const;

  // (used by the coroutine entry)
  void RunBody(CProcess* p);
  void FinishSwitch();

 private:
  CProcess* NextRunnable(const CProcess* after) const;
  void SwitchTo(CProcess* to);
  void FreeZombies();
  bool AnySleeper() const;  // a live process that is not frozen waits for a wake-up tick
  bool WakeEarliestSleeper();

  CHost* fHost;
  std::map<long, std::unique_ptr<CProcess>> fProcesses;
  long fCurrent = 1;
  long fNext = 2;
  CProcess* fPrevious = nullptr;
};

// ---- host pictures (the second entry's picture records) ----
struct CHost::CHostPictureStore {
  struct CRep {
    OSType type;
    std::string description;
    std::string data;
  };
  struct CPicture {
    uint32_t magic = 'HPIC';
    std::vector<CRep> reps;
  };
  std::map<void*, std::unique_ptr<CPicture>> pictures;
};

// ---- the interpreter of 4D code ----
struct CExpr {
  enum EType { kLiteral, kLocal, kProcessVar, kInterprocessVar, kName, kCall, kElement, kUnary, kBinary };
  EType type = kLiteral;
  CValue value;                             // literals
  std::string name;                         // variables, names, calls, operators
  std::vector<std::unique_ptr<CExpr>> args;  // call arguments; element: [array, index(, column)]
  int line = 0;
};

struct CStatement {
  enum EType { kExpression, kAssign, kIf, kWhile, kFor };
  EType type = kExpression;
  std::unique_ptr<CExpr> target;      // assignment target, For variable
  std::unique_ptr<CExpr> expr;        // the expression, condition, For start
  std::unique_ptr<CExpr> end, step;   // For
  std::vector<std::unique_ptr<CStatement>> body, elseBody;
  int line = 0;
};

struct CMethodCode {
  std::string name;
  std::vector<std::unique_ptr<CStatement>> statements;
};

class CInterpreter {
 public:
  explicit CInterpreter(CHost* host) : fHost(host) {}

  // Parses statements (a method, a statement the plug-in sends); false with Error().
  bool Parse(const std::string& source, const std::string& fileName, CMethodCode* code);
  bool ParseExpression(const std::string& source, std::unique_ptr<CExpr>* expr);
  // Runs parsed code as a method with parameters ($1..$n); $0 comes back in result.
  bool Run(const CMethodCode& code, const std::vector<CValue>& params, CValue* result);
  bool EvaluateTop(const CExpr& expr, CValue* result);
  const std::string& Error() const { return fError; }

  // (used by CCallContext)
  bool Evaluate(const CExpr& expr, CValue* result);
  CVar* Resolve(const CExpr& expr, bool create, EKind kind, int stringLength);
  void Fail(int line, const std::string& message);
  CHost& Host() { return *fHost; }

 private:
  struct CFrame {
    std::map<std::string, std::unique_ptr<CVar>> locals;
    std::string method;
  };
  bool Execute(const std::vector<std::unique_ptr<CStatement>>& statements);
  bool ExecuteOne(const CStatement& statement);
  bool Call(const CExpr& call, CValue* result);
  bool CallPluginCommand(const CCommandInfo& command, const CExpr& call, CValue* result);
  bool Assign(const CExpr& target, const CValue& value, int line);
  bool Binary(const std::string& op, const CValue& a, const CValue& b, CValue* result, int line);

  CHost* fHost;
  std::map<long, std::vector<CFrame>> fFrames;  // per host process
  std::string fError;
  std::string fFile;
  bool fFailed = false;
};

// Token handles the host gives for tokenized statements: this tag, then the statement text.
enum { kTokenTag = 'TLTK' };

}  // namespace tlhost
