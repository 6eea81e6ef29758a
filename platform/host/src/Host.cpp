// The host: loading the plug-in, the entry-point selectors, commands by slot and by name, the
// call log and error injection, variables, methods and the shown/scripted state.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <ostream>
#include <sstream>

#include "HostInternal.h"
#include "MacMemory.h"

#include "Events.h"
#include "Folders.h"
#include "Resources.h"
#include "Windows.h"

namespace tlhost {

namespace {

// The entry points called by the plug-in receive no host argument, so they find their host here.
// The constructor sets it, and Send sets it again around each call into the plug-in.
CHost* gHost = nullptr;

// The two entry points the plug-in calls. As in 4D, a service that runs out of memory answers
// memFullErr in the block; no exception reaches the plug-in.
template <typename Block, void (CHost::*Call)(long, Block*)>
void Serve(int32_t selector, Block* block) {
  // Without a host there is nobody to serve the call, and without a block there is no place for an
  // error, so the call simply returns.
  if (!gHost || !block) return;
  try {
    (gHost->*Call)(selector, block);
  } catch (...) {
    // Whatever the type of the exception, it is turned into an error code here, because unwinding
    // must not run through the plug-in's C frames.
    block->fError = memFullErr;
  }
}

// Plain C functions are needed because Init hands their addresses to the plug-in. Each one only
// fixes the block type and the member function that Serve uses.
extern "C" void HostClassicEntry(int32_t selector, ParameterBlock* block) {
  Serve<ParameterBlock, &CHost::ClassicCall>(selector, block);
}

extern "C" void HostEngineEntry(int32_t selector, FDEngineBlock* block) {
  Serve<FDEngineBlock, &CHost::EngineCall>(selector, block);
}

// Makes the folders from the top down, calling mkdir at each slash after the first character and
// at the end: "/a/b" makes "/a/" and then "/a/b". A name that exists already is accepted, so the
// call can be repeated.
bool MakeFolders(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i < path.size(); ++i) {
    partial += path[i];
    if ((path[i] == '/' && i > 0) || i + 1 == path.size()) {
      if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Keeps empty parts, so n separators give n + 1 parts: "a,,b" gives "a", "" and "b". ReadManifest
// relies on this when it counts the fields of a line.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : s) {
    if (c == sep) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

CHost::CHost()
    : fProcesses(std::make_unique<CProcessTable>(this)),
      fInterpreter(std::make_unique<CInterpreter>(this)),
      fPictures(std::make_unique<CHostPictureStore>()) {
  // Two living hosts are reported as a problem but not refused: the newer one takes over the
  // global pointer.
  if (gHost) AddProblem("a second host was made while another one lives");
  gHost = this;
  RegisterDefaultServices();
  RegisterEngineServices();
  RegisterDefaultCommands();
}

// The order matters. The plug-in gets its shut-down selector while processes and module still
// exist, then the processes, variables and interpreter go, and only then is the module unmapped,
// so that its code is still there while they are destroyed. Shutdown is sent only from process 1.
CHost::~CHost() {
  if (fInitialised && fProcesses->CurrentNumber() == 1) Shutdown();
  fProcesses.reset();
  fIPVars.clear();
  fInterpreter.reset();
  fPictures.reset();
  fHostStrings.clear();
  if (fResFile > 0) CloseResFile(fResFile);
  fResFile = 0;
  if (fModule) dlclose(fModule);
  fModule = nullptr;
  fPack = nullptr;
  // Another host may have taken the pointer since, and must keep it.
  if (gHost == this) gHost = nullptr;
}

CHost* CHost::Current() { return gHost; }

// ---------------------------------------------------------------------------------------------
// Settings

void CHost::SetVersion(uint32_t versionWord) { fVersion = versionWord; }
void CHost::SetServer(bool on) { fServer = on; }
void CHost::SetClient(bool on) { fClient = on; }
void CHost::SetCompiled(bool on) { fCompiled = on; }
void CHost::SetMessages(bool on) { fMessages = on; }

uint32_t CHost::ProgramFlags() const {
  uint32_t flags = 0;
  if (fServer) flags |= kFDProgram_Server;
  if (fClient) flags |= kFDProgram_Client;
  if (fCompiled) flags |= kFDProgram_Compiled;
  if (fMessages) flags |= kFDProgram_Messages;
  return flags;
}

bool CHost::SetRoot(const std::string& posixPath) {
  // Trailing slashes go, so that "/Structure" can be appended cleanly, but a path that is only "/"
  // is kept.
  std::string root = posixPath;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root.empty()) return false;
  if (!MakeFolders(root) || !MakeFolders(root + "/Structure") || !MakeFolders(root + "/Preferences")) return false;
  char resolved[4096];
  // Resolving comes after the folders are made because realpath needs an existing path. If it
  // fails, the path is used as given.
  if (realpath(root.c_str(), resolved)) root = resolved;
  fRoot = root;
  if (TLFS_SetFolderRoot(fRoot.c_str()) != noErr) return false;  // FindFolder's folders live here too
  return true;
}

// Both folder paths end with a slash, ready for a file name; without a root they are empty.
std::string CHost::StructureFolder() const { return fRoot.empty() ? "" : fRoot + "/Structure/"; }
std::string CHost::PreferencesFolder() const { return fRoot.empty() ? "" : fRoot + "/Preferences/"; }

// ---------------------------------------------------------------------------------------------
// Loading

namespace {

// Under the sanitizers a plug-in stays mapped once loaded, as 4D keeps its plug-ins until it
// quits: the leak check runs when the process ends and can only name functions of modules that
// are still mapped then. A later load of the same bundle in this process is the same module,
// initialised again by the host.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeepLoaded = RTLD_NODELETE;
#else
constexpr int kKeepLoaded = 0;
#endif

}  // namespace

// Derives the module, manifest and resource paths from the bundle's name: "/x/Foo.bundle/" loses
// its slash, its last part is "Foo.bundle", and the name becomes "Foo". Only the module is
// required.
bool CHost::Load(const std::string& bundlePath) {
  std::string bundle = bundlePath;
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  std::string base = bundle.substr(bundle.find_last_of('/') + 1);
  std::string name = base;
  size_t dot = name.rfind('.');
  // A dot at the start is part of the name, not the beginning of an extension.
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  struct stat st;
#ifdef _WIN32
  // The Windows deliverable: Contents/Windows/NAME.4DX.
  std::string module = bundle + "/Contents/Windows/" + name + ".4DX";
  const bool named = true;
#else
  std::string module = bundle + "/Contents/MacOS/" + name;
  const bool named = stat(module.c_str(), &st) == 0;
#endif
  if (!named) {
    // A bundle whose executable has another name: the only file of Contents/MacOS.
    DIR* dir = opendir((bundle + "/Contents/MacOS").c_str());
    if (dir) {
      while (dirent* e = readdir(dir)) {
        // Skips "." and ".." along with hidden files.
        if (e->d_name[0] == '.') continue;
        module = bundle + "/Contents/MacOS/" + e->d_name;
        // The name follows the executable found, so the manifest and the resource file are then
        // looked for under that name too.
        name = e->d_name;
        break;
      }
      closedir(dir);
    }
  }
  std::string manifest = bundle + "/Contents/Resources/" + name + ".manifest";
  // An absent manifest is not an error: with the path emptied, LoadModule skips reading it and the
  // plug-in loads with an empty command table.
  if (stat(manifest.c_str(), &st) != 0) manifest.clear();
  if (!LoadModule(module, manifest)) return false;
  fResourcePath = bundle + "/Contents/Resources/" + name + ".rsrc";
  // An empty path tells Init that there is no resource file to open.
  if (stat(fResourcePath.c_str(), &st) != 0) fResourcePath.clear();
  return true;
}

// Loads at most one module per host, finds its entry point and fills the command table. When it
// fails, fLoadError holds the reason.
bool CHost::LoadModule(const std::string& modulePath, const std::string& manifestPath) {
  fLoadError.clear();
  if (fModule) {
    fLoadError = "a plug-in is already loaded";
    return false;
  }
  // RTLD_NOW resolves the functions at once, so a missing one shows up here as a load error and
  // not in the middle of a later call. RTLD_LOCAL keeps the module's symbols from satisfying those
  // of other modules.
  fModule = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepLoaded);
  if (!fModule) {
    const char* e = dlerror();
    fLoadError = std::string("cannot load ") + (e ? e : modulePath.c_str());
    return false;
  }
  void* entry = dlsym(fModule, "FourDPack");
  if (!entry) {
    fLoadError = modulePath + " has no FourDPack";
    dlclose(fModule);
    fModule = nullptr;
    return false;
  }
  fPack = reinterpret_cast<void (*)(long, void*, void*, void*)>(entry);
  fCommands.clear();
  if (!manifestPath.empty() && !ReadManifest(manifestPath)) return false;
  return true;
}

// Reads one command per line in five fields separated by tabs: the slot in decimal, the name, the
// flags as eight hex digits, the parameter codes as two-digit hex numbers with commas between
// them, and the result code as two hex digits.
bool CHost::ReadManifest(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    fLoadError = "cannot read " + path;
    return false;
  }
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    // Lets a file with CR LF line ends pass; otherwise the CR would stay in the last field and
    // fail its length check.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trimmed(line).empty()) continue;
    std::vector<std::string> f = Split(line, '\t');
    // Also drops the commands already read, so that a malformed file leaves an empty table instead
    // of a partial one.
    auto bad = [&]() {
      fLoadError = path + ":" + std::to_string(lineNumber) + ": malformed line";
      fCommands.clear();
      return false;
    };
    if (f.size() != 5) return bad();
    CCommandInfo c;
    char* end = nullptr;
    c.slot = strtol(f[0].c_str(), &end, 10);
    // Characters left after the number make the line malformed. An empty field reads as 0 and
    // falls out of the range 1 to 360.
    if (*end || c.slot < 1 || c.slot > 360) return bad();
    c.name = f[1];
    if (c.name.empty()) return bad();
    c.flags = (uint32_t)strtoul(f[2].c_str(), &end, 16);
    if (*end || f[2].size() != 8) return bad();
    // The dash stands for a command without parameters. An empty field would not do, since Split
    // answers one empty code for it, which fails the check for two digits.
    if (f[3] != "-") {
      for (const std::string& code : Split(f[3], ',')) {
        unsigned long v = strtoul(code.c_str(), &end, 16);
        if (*end || code.size() != 2) return bad();
        c.codes.push_back((uint8_t)v);
      }
    }
    c.result = (uint8_t)strtoul(f[4].c_str(), &end, 16);
    if (*end || f[4].size() != 2) return bad();
    fCommands.push_back(c);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Entry-point selectors

void CHost::Send(long selector, void* params, void* data, void* result) {
  if (!fPack) {
    AddProblem("selector " + std::to_string(selector) + " sent with no plug-in loaded");
    return;
  }
  // While the plug-in runs, its callbacks must reach the host that made the call, even if another
  // host was constructed later. The earlier host is put back afterwards, which also keeps nested
  // calls right.
  CHost* previous = gHost;
  gHost = this;
  fPack(selector, params, data, result);
  gHost = previous ? previous : this;
}

// Gives the plug-in the host version and the two callback addresses, and answers the version word
// the plug-in wrote back, or 0 if it wrote none.
uint32_t CHost::Init(long selector) {
  // The block the plug-in reads and writes, inside a larger zeroed area (the host's own fields).
  union {
    PackInitBlock block;
    unsigned char bytes[64];
  } init;
  memset(&init, 0, sizeof init);
  init.block.fVersion = fVersion;
  init.block.fCallBack = &HostClassicEntry;
  init.block.fCallBack11 = &HostEngineEntry;
  // Set before the selector is sent, so the services the plug-in calls during its initialisation
  // already run on an initialised host, and Shutdown later sends its selector whatever the answer
  // was.
  fInitialised = true;
  // As 4D does, the plug-in's resource file is open and current when the plug-in initialises.
  if (!fResourcePath.empty() && fResFile <= 0) {
    fResFile = TLRes_OpenPath(fResourcePath.c_str(), fsRdPerm);
    if (fResFile > 0)
      UseResFile(fResFile);
    else
      AddProblem("cannot open the plug-in's resource file " + fResourcePath);
  }
  long cell = 0;
  Send(selector, &init.block, nullptr, &cell);
  return init.block.fVersionBack;
}

// Does nothing before Init or after an earlier Shutdown, so the destructor may call it again after
// an explicit one.
void CHost::Shutdown(long selector) {
  if (!fInitialised) return;
  // Ending the other processes is left to process 1; from elsewhere only the selector is sent.
  if (fProcesses->CurrentNumber() == 1) {
    // The background processes are asked to end and given their turns to do so.
    for (long n : fProcesses->LiveNumbers()) {
      if (n != 1) AbortProcess(n);
    }
    // AbortProcess only marks a process, which then needs turns to end by itself. The limit of
    // 1000 rounds keeps a process that does not end from blocking the shut-down; it is reported
    // below.
    RunUntilIdle(1000);
    for (long n : fProcesses->LiveNumbers()) {
      if (n != 1) AddProblem("process " + std::to_string(n) + " did not end at shut-down");
    }
  }
  long cell = 0;
  Send(selector, nullptr, nullptr, &cell);
  fInitialised = false;
  // Closed after the selector, so the plug-in can still read its resources while it cleans up.
  if (fResFile > 0) CloseResFile(fResFile);
  fResFile = 0;
}

// ---------------------------------------------------------------------------------------------
// Commands

const CCommandInfo* CHost::Command(const std::string& name) const {
  // Names are compared without regard to case, and the first match in manifest order wins.
  for (const CCommandInfo& c : fCommands)
    if (EqualIgnoringCase(c.name, name)) return &c;
  return nullptr;
}

const CCommandInfo* CHost::Command(long slot) const {
  for (const CCommandInfo& c : fCommands)
    if (c.slot == slot) return &c;
  return nullptr;
}

long CHost::Call(const std::string& name, std::initializer_list<CArg> args) {
  return Call(name, std::vector<CArg>(args));
}

// Only translates the name into a slot; checking and converting the arguments is left to the call
// by slot.
long CHost::Call(const std::string& name, const std::vector<CArg>& args) {
  fCallProblem.clear();
  const CCommandInfo* c = Command(name);
  if (!c) {
    fCallProblem = "the plug-in has no command " + name;
    return kHostCallRefused;
  }
  return Call(c->slot, args);
}

// Builds the array of addresses the plug-in receives, one per parameter. A variable of fitting
// storage is passed in place; other arguments go through a temporary, which the caller must keep
// until the call and the write-backs are done. On a refusal fCallProblem holds the reason.
bool CHost::Prepare(const CCommandInfo& c, const std::vector<CArg>& args, std::vector<void*>* slots,
                    std::vector<std::unique_ptr<CVar>>* temporaries,
                    std::vector<std::pair<CVar*, CVar*>>* writeBacks) {
  if (args.size() != c.codes.size()) {
    fCallProblem = c.name + " takes " + std::to_string(c.codes.size()) + " parameters, not " +
                   std::to_string(args.size());
    return false;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    uint8_t code = c.codes[i];
    // The low six bits of a code are the kind and bit 0x40 marks a parameter the plug-in writes:
    // 0x41 is kind 1, written.
    EKind kind = (EKind)(code & 0x3F);
    bool written = (code & 0x40) != 0;
    std::string which = c.name + " parameter " + std::to_string(i + 1);
    const CArg& arg = args[i];
    CVar* v = arg.fVar;
    if (v) {
      bool undefined = v->Kind() == kUndefined || v->Kind() == kNoKind;
      if (v->IsArray() && !IsArrayKind(kind) && kind != kNoKind) {
        fCallProblem = which + ": an array where kind " + std::to_string(kind) + " is expected";
        return false;
      }
      if (IsArrayKind(kind) || kind == kNoKind) {
        if (!v->IsArray()) {
          // An undefined variable may become an array only where the plug-in fills it. For a
          // parameter that is only read, the array must exist already.
          if (undefined && written && IsArrayKind(kind)) {
            v->Retype(kind);
          } else {
            fCallProblem = which + " needs an array";
            return false;
          }
        }
        slots->push_back(v->SlotAddress());
        continue;
      }
      // Longint and time are stored alike, so either one can stand in for the other without a
      // conversion.
      bool sameStorage = v->Kind() == kind || ((v->Kind() == kLongint || v->Kind() == kTime) &&
                                                (kind == kLongint || kind == kTime));
      if (!sameStorage && undefined) {
        // An undefined variable takes the expected kind and is then passed in place, even when the
        // parameter is only read.
        v->Retype(kind);
        sameStorage = true;
      }
      if (sameStorage) {
        slots->push_back(v->SlotAddress());
        continue;
      }
      // The kinds differ in storage, so the plug-in works on a converted copy. If the value does
      // not convert, the call is refused before the plug-in sees anything.
      auto temp = std::make_unique<CVar>(kind);
      if (!temp->Set(v->Get())) {
        fCallProblem = which + ": a variable of kind " + std::to_string(v->Kind()) + " where kind " +
                       std::to_string(kind) + " is expected";
        return false;
      }
      slots->push_back(temp->SlotAddress());
      // The pair is recorded before the move below empties temp. The pointer stays good because
      // only the ownership moves, not the CVar itself.
      if (written) writeBacks->push_back({v, temp.get()});
      temporaries->push_back(std::move(temp));
      continue;
    }
    if (IsArrayKind(kind) || kind == kNoKind) {
      fCallProblem = which + " needs an array variable";
      return false;
    }
    // A plain value has no variable behind it, so whatever the plug-in writes into this temporary
    // is dropped with it.
    auto temp = std::make_unique<CVar>(kind);
    if (!temp->Set(arg.fValue)) {
      fCallProblem = which + ": the value does not convert to kind " + std::to_string(kind);
      return false;
    }
    slots->push_back(temp->SlotAddress());
    temporaries->push_back(std::move(temp));
  }
  return true;
}

// Runs in a fixed order: find the command, prepare the slots, call, check the written variables,
// copy converted results back. kHostCallRefused means that the plug-in was not entered, and
// fCallProblem then says why.
long CHost::Call(long slot, const std::vector<CArg>& args) {
  fCallProblem.clear();
  const CCommandInfo* c = Command(slot);
  if (!c) {
    fCallProblem = "the manifest has no command in slot " + std::to_string(slot);
    return kHostCallRefused;
  }
  // Areas take an event, a rectangle, a name and a reference instead of the manifest's parameters,
  // and go through CallArea.
  if (c->IsArea()) {
    fCallProblem = c->name + " is a plug-in area";
    return kHostCallRefused;
  }
  std::vector<void*> slots;
  std::vector<std::unique_ptr<CVar>> temporaries;
  std::vector<std::pair<CVar*, CVar*>> writeBacks;
  if (!Prepare(*c, args, &slots, &temporaries, &writeBacks)) return kHostCallRefused;
  slots.push_back(nullptr);  // never read: keeps data() valid for commands without parameters
  long result = CallSlots(slot, slots.data(), 0);
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].fVar && (c->codes[i] & 0x40)) args[i].fVar->CheckAfterCall(&fProblems, c->name + " parameter " + std::to_string(i + 1));
  }
  // Results that went through a temporary are checked there before they are copied. A variable
  // that cannot take the new value is changed to the temporary's kind, so the result is not lost.
  for (auto& [var, temp] : writeBacks) {
    temp->CheckAfterCall(&fProblems, c->name);
    if (!var->Set(temp->Get())) {
      var->Retype(temp->Kind());
      var->Set(temp->Get());
    }
  }
  return result;
}

long CHost::CallSlots(long slot, void** slots, long cell) {
  // The cell starts with the caller's value, so a command that writes no result answers that
  // value: 0 when it comes from Call.
  int32_t result = (int32_t)cell;
  int32_t data = 0;
  Send(slot, slots, &data, &result);
  return result;
}

void CHost::CallArea(long slot, EventRecord* event, Rect* rect, unsigned char* name, long* reference) {
  // The order of these four addresses is the calling convention of an area. The result cells are
  // there for the plug-in to write, but their contents are not used.
  void* slots[4] = {event, rect, name, reference};
  int32_t data = 0, result = 0;
  Send(slot, slots, &data, &result);
}

// ---------------------------------------------------------------------------------------------
// Processes

long CHost::CurrentProcess() const { return fProcesses->CurrentNumber(); }

long CHost::NewProcess(const std::string& name, std::function<void()> body, long stackSize) {
  return fProcesses->Spawn(name, std::move(body), stackSize);
}

void CHost::Yield(int rounds) {
  for (int i = 0; i < rounds; ++i) fProcesses->Reschedule();
}

// Gives turns until no other process can run or the limit is reached, and answers the rounds used.
// An answer equal to maxRounds can mean that some process is still runnable.
int CHost::RunUntilIdle(int maxRounds) {
  int rounds = 0;
  while (rounds < maxRounds && fProcesses->AnyOtherRunnable()) {
    fProcesses->Reschedule();
    ++rounds;
  }
  return rounds;
}

long CHost::ProcessState(long process) const { return fProcesses->State(process); }

std::string CHost::ProcessName(long process) const {
  auto* p = fProcesses->Find(process);
  return p ? p->name : "";
}

long CHost::CountProcesses() const { return fProcesses->Count(); }
long CHost::CountLiveProcesses() const { return fProcesses->CountLive(); }

bool CHost::IsFrozen(long process) const {
  auto* p = fProcesses->Find(process);
  return p && p->frozen;
}

bool CHost::IsProcessVisible(long process) const {
  auto* p = fProcesses->Find(process);
  return p && !p->ended && !p->hidden;
}

void CHost::FreezeProcess(long process) { fProcesses->Freeze(process); }
void CHost::UnfreezeProcess(long process) { fProcesses->Unfreeze(process); }
void CHost::SleepProcess(long process, long ticks) { fProcesses->Sleep(process, ticks); }

// Does not end the process here. It sets the dying mark and removes the freeze and the wake time,
// so that nothing keeps the process from getting a turn in which to end.
void CHost::AbortProcess(long process) {
  auto* p = fProcesses->Find(process);
  if (!p || p->ended) return;
  p->dying = true;
  p->frozen = false;
  p->wakeTick = -1;
}

void CHost::PostEvent(long process, const EventRecord& event) {
  auto* p = fProcesses->Find(process);
  // An event for an unknown or ended process is dropped.
  if (p && !p->ended) p->events.push_back(event);
}

size_t CHost::PendingEvents(long process) const {
  auto* p = fProcesses->Find(process);
  return p ? p->events.size() : 0;
}

long CHost::Ticks() const { return (long)TickCount(); }

void CHost::AdvanceTicks(long ticks) {
  // The clock only goes forward. Without the test, -1 would turn into 4294967295 ticks in the
  // unsigned conversion.
  if (ticks > 0) TLEvt_AdvanceTicks((UInt32)ticks);
}

// ---------------------------------------------------------------------------------------------
// Variables

namespace {

// Strips the interprocess mark: "<>name" or 0xD7 followed by the name.
bool StripMark(std::string* name) {
  // The cast is needed where char is signed: the byte 0xD7 would then compare as -41 and not
  // match. A name that consists of the mark alone is left as it is.
  if (name->size() > 1 && (unsigned char)(*name)[0] == 0xD7) {
    name->erase(0, 1);
    return true;
  }
  if (name->size() >= 3 && name->compare(0, 2, "<>") == 0) {
    name->erase(0, 2);
    return true;
  }
  return false;
}

}  // namespace

// The name's first characters choose the table: "$" goes to the interpreter's locals, an
// interprocess mark to the table shared by the processes, anything else to the table of one
// process.
CVar* CHost::FindVariable(const std::string& fullName, long process, bool create, EKind kind, int stringLength) {
  std::string name = fullName;
  if (!name.empty() && name[0] == '$') return fInterpreter->Resolve(CExpr{CExpr::kLocal, CValue(), name, {}, 0}, create, kind, stringLength);
  bool ip = StripMark(&name);
  std::map<std::string, std::unique_ptr<CVar>>* table = &fIPVars;
  if (!ip) {
    // Process 0 means the current one. A process that has ended gives a null pointer, even when
    // creation is asked for.
    auto* p = fProcesses->Find(process ? process : fProcesses->CurrentNumber());
    if (!p || p->ended) return nullptr;
    table = &p->variables;
  }
  // The tables are keyed by the lowered name, so lookups ignore case.
  std::string key = LowerKey(name);
  auto it = table->find(key);
  if (it != table->end()) {
    // Declaring an existing variable with another kind changes it in place, so pointers to it stay
    // good. kNoKind asks for no particular kind and leaves the variable alone.
    if (create && kind != kNoKind && it->second->Kind() != kind) {
      // A two-dimensional array also needs a kind for its elements and starts here as an empty
      // array of reals.
      if (kind == kArray2D) it->second->Retype2D(kRealArray, 0, 0, stringLength);
      else it->second->Retype(kind, stringLength);
    }
    return it->second.get();
  }
  if (!create) return nullptr;
  auto v = std::make_unique<CVar>(kind == kNoKind ? kUndefined : kind, stringLength);
  // Taken before the move hands ownership to the table. The variable sits on the heap, so this
  // address stays good when the table grows.
  CVar* raw = v.get();
  (*table)[key] = std::move(v);
  return raw;
}

CVar* CHost::Variable(const std::string& name, long process) { return FindVariable(name, process, false, kNoKind, 255); }

CVar& CHost::Declare(const std::string& name, EKind kind, long process, int stringLength) {
  CVar* v = FindVariable(name, process, true, kind, stringLength);
  if (!v) {  // a process that has ended: a detached variable keeps the caller safe
    static CVar sDetached;
    return sDetached;
  }
  return *v;
}

void CHost::DeleteVariable(const std::string& fullName, long process) {
  std::string name = fullName;
  bool ip = StripMark(&name);
  if (ip) {
    fIPVars.erase(LowerKey(name));
    return;
  }
  auto* p = fProcesses->Find(process ? process : fProcesses->CurrentNumber());
  if (p) p->variables.erase(LowerKey(name));
}

// ---------------------------------------------------------------------------------------------
// Methods and statements

void CHost::DefineMethod(const std::string& name, CMethodBody body) {
  // A redefinition replaces the entry in place, because a method's ID is its index plus one and
  // must keep naming the same method.
  for (CMethod& m : fMethods) {
    if (EqualIgnoringCase(m.name, name)) {
      m.body = std::move(body);
      // A method has either a body or a source text; the one not in use is emptied.
      m.source.clear();
      return;
    }
  }
  fMethods.push_back({name, std::move(body), ""});
}

void CHost::DefineMethodText(const std::string& name, const std::string& source) {
  for (CMethod& m : fMethods) {
    if (EqualIgnoringCase(m.name, name)) {
      // The empty body is what makes CallMethodID interpret the source.
      m.body = nullptr;
      m.source = source;
      return;
    }
  }
  fMethods.push_back({name, nullptr, source});
}

long CHost::MethodID(const std::string& name) const {
  // IDs start at 1, so 0 can mean that there is no such method.
  for (size_t i = 0; i < fMethods.size(); ++i)
    if (EqualIgnoringCase(fMethods[i].name, name)) return (long)i + 1;
  return 0;
}

bool CHost::CallMethodID(long id, const std::vector<CValue>& params, CValue* result) {
  if (id < 1 || id > (long)fMethods.size()) return false;
  CMethod method = fMethods[(size_t)id - 1];  // a copy: the method may define others
  CValue r;
  if (method.body) {
    try {
      r = method.body(params);
    } catch (...) {
      // An exception in a native body is noted as a problem, but the call still counts as made: it
      // answers true with an empty value.
      AddProblem("method " + method.name + " ended by an exception");
    }
  } else {
    CMethodCode code;
    // The text is parsed at each call, so a syntax error appears when the method is called and not
    // when it is defined.
    if (!fInterpreter->Parse(method.source, method.name, &code)) {
      fStatementError = fInterpreter->Error();
      return false;
    }
    if (!fInterpreter->Run(code, params, &r)) {
      fStatementError = fInterpreter->Error();
      return false;
    }
  }
  if (result) *result = r;
  return true;
}

bool CHost::CallMethod(const std::string& name, const std::vector<CValue>& params, CValue* result) {
  long id = MethodID(name);
  return id != 0 && CallMethodID(id, params, result);
}

void CHost::DefineCommand(long number, const std::string& name, CCommandBody body) {
  // The name identifies a command, so defining it again may also change its number.
  for (CCommand& c : fHostCommands) {
    if (EqualIgnoringCase(c.name, name)) {
      c.number = number;
      c.body = std::move(body);
      return;
    }
  }
  fHostCommands.push_back({number, name, std::move(body)});
}

std::string CHost::CommandName(long number) const {
  // Commands registered with 0 or a negative number cannot be looked up by number; they answer an
  // empty name.
  for (const CCommand& c : fHostCommands)
    if (c.number == number && number > 0) return c.name;
  return "";
}

CCommandBody* CHost::HostCommand(const std::string& name) {
  // A command defined with an empty body counts as absent, so a caller need not test the body it
  // gets.
  for (CCommand& c : fHostCommands)
    if (EqualIgnoringCase(c.name, name)) return c.body ? &c.body : nullptr;
  return nullptr;
}

long CHost::Execute(const std::string& source, const std::string& fileName) {
  fStatementError.clear();
  CMethodCode code;
  // The code runs only if all of it parses, so a syntax error near the end means that no statement
  // has been executed. Either failure answers -1, with the text in fStatementError.
  if (!fInterpreter->Parse(source, fileName, &code) || !fInterpreter->Run(code, {}, nullptr)) {
    fStatementError = fInterpreter->Error();
    return -1;
  }
  return 0;
}

long CHost::Evaluate(const std::string& expression, CValue* result) {
  fStatementError.clear();
  std::unique_ptr<CExpr> expr;
  CValue r;
  // As in Execute, parsing comes first and stops the rest on failure; *result is then left as it
  // was.
  if (!fInterpreter->ParseExpression(expression, &expr) || !fInterpreter->EvaluateTop(*expr, &r)) {
    fStatementError = fInterpreter->Error();
    return -1;
  }
  if (result) *result = r;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Windows

void CHost::AddWindow(void* window, long process, const std::string& title) {
  // Adding a known window again updates its process and title and keeps the rest of its entry,
  // such as its dialog.
  CWindow& w = fWindows[window];
  w.process = process;
  w.title = title;
  if (!title.empty()) SetWindowTitleOf(window, title);
}

void CHost::SetWindowDialog(void* window, void* dialog) { fWindows[window].dialog = dialog; }

long CHost::WindowProcess(void* window) const {
  auto it = fWindows.find(window);
  if (it != fWindows.end()) return it->second.process;
  // A window the plug-in opened itself belongs to the process that runs it.
  if (window && IsValidWindowPtr((WindowRef)window)) return CurrentProcess();
  return 0;
}

std::string CHost::WindowTitle(void* window) const {
  auto it = fWindows.find(window);
  return it == fWindows.end() ? "" : it->second.title;
}

void CHost::SetWindowKind(void* window, long kind) { fWindows[window].kind = kind; }

long CHost::WindowKindOf(void* window) const {
  auto it = fWindows.find(window);
  // A kind set by SetWindowKind wins over the window's class; a negative one counts as not set.
  if (it != fWindows.end() && it->second.kind >= 0) return it->second.kind;
  if (window && IsValidWindowPtr((WindowRef)window)) {
    // The host's kinds of the Window Manager's classes: floating 14, modal 9, regular 8.
    WindowClass c = 0;
    GetWindowClass((WindowRef)window, &c);
    switch (c) {
      case kFloatingWindowClass:
      case kUtilityWindowClass:
      case kToolbarWindowClass: return 14;
      case kModalWindowClass:
      case kMovableModalWindowClass:
      case kAlertWindowClass:
      case kMovableAlertWindowClass:
      case kSheetWindowClass:
      case kSheetAlertWindowClass: return 9;
      case kDocumentWindowClass: return 8;
      // Classes not listed above fall back on the kind the Window Manager itself keeps.
      default: return GetWindowKind((WindowRef)window);
    }
  }
  // A window that the host has recorded but the Window Manager does not know counts as regular;
  // one that neither knows answers 0.
  return it != fWindows.end() ? 8 : 0;
}

void CHost::SetWindowProcessOf(void* window, long process) { fWindows[window].process = process; }

void CHost::SetWindowTitleOf(void* window, const std::string& title) {
  fWindows[window].title = title;
  // The title is kept for any key, but only a real window can be given to SetWTitle, which takes a
  // Pascal string.
  if (window && IsValidWindowPtr((WindowRef)window)) {
    Str255 t;
    CopyToPStr(title, t);
    SetWTitle((WindowRef)window, t);
  }
}

void* CHost::DialogOfWindow(void* window) const {
  auto it = fWindows.find(window);
  return it == fWindows.end() ? nullptr : it->second.dialog;
}

void* CHost::WindowOfDialog(void* dialog) const {
  if (!dialog) return nullptr;
  // The reverse of DialogOfWindow, by a search through the recorded windows.
  for (auto& [window, w] : fWindows)
    if (w.dialog == dialog) return window;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Shown and scripted

void CHost::QueueConfirmAnswer(bool ok) { fConfirmAnswers.push_back(ok); }
void CHost::QueueEditedPicture(const std::string& data) { fEditedPictures.push_back(data); }
void CHost::QueueEditedFormula(const std::string& text) { fEditedFormulas.push_back(text); }

CShown& CHost::RecordShown(CShown::EWhat what, const std::string& text) {
  fShown.push_back({what, text, 0});
  // The reference lets the caller complete the record just added.
  return fShown.back();
}

void CHost::ShowAlert(const std::string& text, CShown::EWhat what) {
  RecordShown(what, text);
  if (fEcho) {
    // Alerts of the script are echoed as bare text; the others carry a prefix that tells them
    // apart in the output. The flush makes the text appear at once.
    if (what == CShown::kScriptAlert) *fEcho << text << "\n";
    else *fEcho << "[alert] " << text << "\n";
    fEcho->flush();
  }
}

bool CHost::TakeConfirmAnswer() {
  // Answers come out in the order they were queued. With none left, the confirmation is answered
  // as refused.
  if (fConfirmAnswers.empty()) return false;
  bool ok = fConfirmAnswers.front();
  fConfirmAnswers.pop_front();
  return ok;
}

bool CHost::TakeEditedPicture(std::string* data) {
  // False means that nothing was queued, and *data is then untouched.
  if (fEditedPictures.empty()) return false;
  *data = fEditedPictures.front();
  fEditedPictures.pop_front();
  return true;
}

bool CHost::TakeEditedFormula(std::string* text) {
  if (fEditedFormulas.empty()) return false;
  *text = fEditedFormulas.front();
  fEditedFormulas.pop_front();
  return true;
}

// Checks that set-up and restore alternate. The depth is only ever 0 or 1, so on, on, off records
// one problem, for the second set-up, and ends balanced.
void CHost::SetMacEnv(bool on) {
  ++fMacEnvSwitches;
  if (on) {
    if (fMacEnvDepth > 0) AddProblem("the native drawing environment was set up twice");
    fMacEnvDepth = 1;
  } else {
    if (fMacEnvDepth == 0) AddProblem("the host drawing environment was restored without a set-up");
    fMacEnvDepth = 0;
  }
}

bool CHost::AcquirePrinterFlag() {
  // The flag is granted to one holder at a time, and not at all while the printer is marked busy.
  if (fPrinterBusy || fPrinterAcquired) return false;
  fPrinterAcquired = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Host strings and pictures

void* CHost::NewHostString(const std::u16string& text, uint32_t* words) {
  static uint32_t sSerial = 0;
  CHostStringRec rec;
  rec.text = text;
  rec.chars.reset(new UniChar[text.size() + 1]);
  for (size_t i = 0; i < text.size(); ++i) rec.chars[i] = text[i];
  rec.chars[text.size()] = 0;
  // The buffer's address serves as the string's key and as the answer. It is taken before rec
  // moves into the table, and stays good because the move passes on the buffer without copying it.
  void* chars = rec.chars.get();
  // The length counts UniChar units without the closing zero: "abc" gives 3 for a buffer of 4.
  words[0] = (uint32_t)text.size();
  words[1] = (uint32_t)(uintptr_t)chars;
  words[2] = 'HSTR';
  words[3] = ++sSerial;
  fHostStrings[chars] = std::move(rec);
  return chars;
}

bool CHost::HostStringAlive(const void* chars) const { return fHostStrings.count(chars) != 0; }

// Answers false for a pointer that is unknown or already disposed of.
bool CHost::DisposeHostString(const void* chars) { return fHostStrings.erase(chars) != 0; }

long CHost::LiveHostPictures() const { return (long)fPictures->pictures.size(); }

void* CHost::NewHostPicture(const std::string& data, OSType type) {
  auto p = std::make_unique<CHostPictureStore::CPicture>();
  // Spells the type as four characters, highest byte first, so 'PICT' becomes "PICT" in the
  // representation's name.
  char code[5] = {(char)(type >> 24), (char)(type >> 16), (char)(type >> 8), (char)type, 0};
  p->reps.push_back({type, std::string("image representation ") + code, data});
  // The address of the record is the picture's reference. It is read before the move, which leaves
  // the record where it is.
  void* ref = p.get();
  fPictures->pictures[ref] = std::move(p);
  return ref;
}

std::string CHost::HostPictureData(void* picture) const {
  auto it = fPictures->pictures.find(picture);
  // Only the first representation is answered; an unknown picture gives an empty string.
  if (it == fPictures->pictures.end() || it->second->reps.empty()) return "";
  return it->second->reps[0].data;
}

void CHost::DisposeHostPicture(void* picture) { fPictures->pictures.erase(picture); }

// ---------------------------------------------------------------------------------------------
// The log and injection

void CHost::ClearLog() {
  // Call numbers go on after a clear: with first number 0 and five records, the next call is
  // number 5. A call still being served then cannot write its answer into a newer record.
  fLogFirst += fLog.size();
  fLog.clear();
  fCallCounts.clear();
}

long CHost::CountCalls(long selector, EEntry entry) const {
  auto it = fCallCounts.find({(int)entry, selector});
  return it == fCallCounts.end() ? 0 : it->second;
}

// Logs a call with the block as sent; answers the call's number, for LogAnswer.
size_t CHost::LogCall(EEntry entry, long selector, const void* block, size_t size) {
  size_t number = fLogFirst + fLog.size();
  if (!fLogging) return number;
  // At capacity the oldest record goes and the first number moves up with it, so the remaining
  // records keep their numbers. The call counts are not reduced, so CountCalls also counts records
  // already dropped.
  if (fLog.size() == kLogCapacity) {
    fLog.pop_front();
    ++fLogFirst;
  }
  fLog.emplace_back();
  CCallRecord& r = fLog.back();
  r.entry = entry;
  r.selector = selector;
  r.process = fProcesses->CurrentNumber();
  r.in.assign((const uint8_t*)block, (const uint8_t*)block + size);
  // Until LogAnswer replaces it, the answer equals the block as sent; this is what remains if the
  // service ends by an exception.
  r.out = r.in;
  ++fCallCounts[{(int)entry, selector}];
  return number;
}

// Keeps the block as answered in call `number`, while the log still holds it.
void CHost::LogAnswer(size_t number, const void* block, size_t size) {
  // A service may cause further calls, so the record can have been pushed out or cleared before
  // its answer comes. Otherwise its place is the distance from the first number: call 12 in a log
  // that starts at 10 is at index 2.
  if (!fLogging || number < fLogFirst || number >= fLogFirst + fLog.size()) return;
  fLog[number - fLogFirst].out.assign((const uint8_t*)block, (const uint8_t*)block + size);
}

const CCallRecord* CHost::LastCall(long selector, EEntry entry) const {
  // Searched from the newest record back. The pointer is good only while the log keeps that
  // record.
  for (auto it = fLog.rbegin(); it != fLog.rend(); ++it)
    if (it->selector == selector && it->entry == entry) return &*it;
  return nullptr;
}

void CHost::InjectError(long selector, short error, EInject mode, int times) {
  // Errors for one selector wait in a queue and are used in the order of injection.
  fInjected[selector].push_back({error, mode, times});
}

void CHost::InjectEngineError(long selector, short error, EInject mode, int times) {
  fInjectedEngine[selector].push_back({error, mode, times});
}

void CHost::ClearInjectedErrors() {
  fInjected.clear();
  fInjectedEngine.clear();
}

// Replaces the service the selector had before, including one registered by the constructor.
void CHost::OnSelector(long selector, CClassicHandler handler) { fServices[selector] = std::move(handler); }
void CHost::OnEngineSelector(long selector, CEngineHandler handler) { fEngineServices[selector] = std::move(handler); }

namespace {

// Takes the next injected error of a selector; false when none applies.
template <typename Map>
bool TakeInjected(Map& map, long selector, short* error, EInject* mode) {
  auto it = map.find(selector);
  if (it == map.end() || it->second.empty()) return false;
  auto& entry = it->second.front();
  *error = entry.error;
  *mode = entry.mode;
  // A count of 2 goes to 1 and stays, then to 0 and is removed. A count of 0 or less is not used
  // up: it applies until the errors are cleared and holds back those queued behind it.
  if (entry.times > 0 && --entry.times == 0) it->second.pop_front();
  return true;
}

}  // namespace

// The block is logged before anything can change it, and again once the answer is complete, so a
// record shows both sides of the call. An injected error is used up even when the service does not
// run.
void CHost::ClassicCall(long selector, ParameterBlock* block) {
  size_t number = LogCall(kClassicEntry, selector, block, sizeof(ParameterBlock));
  short error = 0;
  EInject mode = kAfterService;
  bool injected = TakeInjected(fInjected, selector, &error, &mode);
  // In the mode kAfterService the service does its work and only its error is replaced. In another
  // mode it is skipped, and the plug-in gets its block back with nothing but the error changed.
  if (!injected || mode == kAfterService) Dispatch(selector, block);
  if (injected) block->fError = error;
  LogAnswer(number, block, sizeof(ParameterBlock));
}

void CHost::EngineCall(long selector, FDEngineBlock* block) {
  // The low 16 bits of the version word are compared. The call is noted as a problem but still
  // served.
  if ((fVersion & 0xFFFF) < 0x1100) AddProblem("the second entry was called on a host older than 0x1100");
  size_t number = LogCall(kEngineEntry, selector, block, sizeof(FDEngineBlock));
  short error = 0;
  EInject mode = kAfterService;
  bool injected = TakeInjected(fInjectedEngine, selector, &error, &mode);
  if (!injected || mode == kAfterService) DispatchEngine(selector, block);
  if (injected) block->fError = error;
  LogAnswer(number, block, sizeof(FDEngineBlock));
}

void CHost::Dispatch(long selector, ParameterBlock* block) {
  auto it = fServices.find(selector);
  if (it == fServices.end()) {
    // An unknown selector is kept in the list of unhandled ones and answered with error -1, so the
    // plug-in goes on running and the gap can be seen afterwards.
    fUnhandled.push_back(selector);
    AddProblem("the host has no service for selector " + std::to_string(selector));
    block->fError = -1;
    return;
  }
  it->second(*this, *block);
}

void CHost::DispatchEngine(long selector, FDEngineBlock* block) {
  auto it = fEngineServices.find(selector);
  // Engine selectors have a table of their own, so the same number can mean another service here;
  // the unhandled ones go into the shared list.
  if (it == fEngineServices.end()) {
    fUnhandled.push_back(selector);
    AddProblem("the host has no service for engine selector " + std::to_string(selector));
    block->fError = -1;
    return;
  }
  it->second(*this, *block);
}

// ---------------------------------------------------------------------------------------------
// Call records

namespace {
// A read that would pass the end of the record answers 0: in a record of 64 bytes a 16-bit value
// can start at offset 62, but not at 63.
int16_t RI16(const std::vector<uint8_t>& b, size_t o) { return o + 2 <= b.size() ? BI16(b.data(), o) : 0; }
int32_t RI32(const std::vector<uint8_t>& b, size_t o) { return o + 4 <= b.size() ? BI32(b.data(), o) : 0; }
std::string RPStr(const std::vector<uint8_t>& b, size_t o) {
  if (o >= b.size()) return "";
  size_t n = b[o];
  // A length byte that promises more than the record holds is cut to what is there: in 10 bytes, a
  // string at offset 4 with length 20 gives 10 - 4 - 1 = 5 characters.
  if (o + 1 + n > b.size()) n = b.size() - o - 1;
  return std::string((const char*)b.data() + o + 1, n);
}
}  // namespace

// The In readers look at the block as the plug-in sent it, the Out readers at the block as
// answered. Offsets are in bytes from the start of the block.
int16_t CCallRecord::InI16(size_t o) const { return RI16(in, o); }
int32_t CCallRecord::InI32(size_t o) const { return RI32(in, o); }
uint8_t CCallRecord::InU8(size_t o) const { return o < in.size() ? in[o] : 0; }
std::string CCallRecord::InPStr(size_t o) const { return RPStr(in, o); }
int16_t CCallRecord::OutI16(size_t o) const { return RI16(out, o); }
int32_t CCallRecord::OutI32(size_t o) const { return RI32(out, o); }
uint8_t CCallRecord::OutU8(size_t o) const { return o < out.size() ? out[o] : 0; }
std::string CCallRecord::OutPStr(size_t o) const { return RPStr(out, o); }

}  // namespace tlhost
