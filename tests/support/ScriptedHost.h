// A scripted host for the framework's own tests, in one process and without the host stand-in:
// both callback entries record every call (the selector and the block as the plug-in sent it) and
// answer from a table of handlers, one per selector. An injected error makes the host answer that
// error for a selector and fill every output field with junk, so a wrapper that reads outputs
// after an error is caught. While it lives it is bound to the framework (the version word as
// given, no program flags); what it replaced is put back when it goes.
//
// Header only: each test binary links the system library it needs and this compiles against it.
#pragma once

#include <stdint.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FourD.h"
#include "HostBlocks.h"

struct CScriptedCall {
  int32_t selector;
  ParameterBlock block;  // as sent (before the host answered)
};

struct CScriptedEngineCall {
  int32_t selector;
  FDEngineBlock block;
};

class CScriptedHost {
 public:
  using Handler = std::function<void(ParameterBlock&)>;
  using EngineHandler = std::function<void(FDEngineBlock&)>;

  // Installs both entries on FourD directly (version word as given) and clears the script.
  explicit CScriptedHost(uint32_t version = 0x1100)
      : fSavedVersion(FourD::fVersion),
        fSavedProgramInfo(FourD::fProgramInfo),
        fSavedEntry(FourD::fCallBackAddress),
        fSavedEntry11(FourD::fCallBack11Address) {
    fCurrent = this;
    FourD::fVersion = version;
    FourD::fCallBackAddress = &Entry;
    FourD::fCallBack11Address = &Entry11;
    FourD::fProgramInfo = 0;
  }
  ~CScriptedHost() {
    if (fCurrent == this) fCurrent = nullptr;
    FourD::fCallBackAddress = fSavedEntry;
    FourD::fCallBack11Address = fSavedEntry11;
    FourD::fProgramInfo = fSavedProgramInfo;
    FourD::fVersion = fSavedVersion;
  }
  CScriptedHost(const CScriptedHost&) = delete;
  CScriptedHost& operator=(const CScriptedHost&) = delete;

  void On(int32_t selector, Handler handler) { fHandlers[selector] = std::move(handler); }
  void OnEngine(int32_t selector, EngineHandler handler) { fEngineHandlers[selector] = std::move(handler); }
  void Fail(int32_t selector, int16_t error) { fErrors[selector] = error; }
  void FailEngine(int32_t selector, int16_t error) { fEngineErrors[selector] = error; }

  // Calls with that selector, in order; Sent gives copies of their blocks.
  std::vector<const CScriptedCall*> Calls(int32_t selector) const {
    std::vector<const CScriptedCall*> found;
    for (const CScriptedCall& call : fCalls)
      if (call.selector == selector) found.push_back(&call);
    return found;
  }
  std::vector<ParameterBlock> Sent(int32_t selector) const {
    std::vector<ParameterBlock> found;
    for (const CScriptedCall& call : fCalls)
      if (call.selector == selector) found.push_back(call.block);
    return found;
  }
  std::vector<const CScriptedEngineCall*> EngineCalls(int32_t selector) const {
    std::vector<const CScriptedEngineCall*> found;
    for (const CScriptedEngineCall& call : fEngineCalls)
      if (call.selector == selector) found.push_back(&call);
    return found;
  }
  const CScriptedCall* Last(int32_t selector) const {
    for (auto it = fCalls.rbegin(); it != fCalls.rend(); ++it)
      if (it->selector == selector) return &*it;
    return nullptr;
  }
  size_t CallCount() const { return fCalls.size(); }
  size_t EngineCallCount() const { return fEngineCalls.size(); }

  std::vector<CScriptedCall> fCalls;
  std::vector<CScriptedEngineCall> fEngineCalls;

  static inline CScriptedHost* fCurrent = nullptr;
  static void Entry(int32_t selector, ParameterBlock* block) {
    if (fCurrent) Answer(fCurrent->fCalls, fCurrent->fErrors, fCurrent->fHandlers, selector, *block);
  }
  static void Entry11(int32_t selector, FDEngineBlock* block) {
    if (fCurrent) Answer(fCurrent->fEngineCalls, fCurrent->fEngineErrors, fCurrent->fEngineHandlers, selector, *block);
  }

 private:
  // Records the call, then answers the injected error (with junk in every output) or the handler's
  // answer; a selector with neither is left as sent.
  template <class Call, class Block, class Handlers>
  static void Answer(std::vector<Call>& calls, const std::map<int32_t, int16_t>& errors, const Handlers& handlers,
                     int32_t selector, Block& block) {
    calls.push_back(Call{selector, block});
    auto error = errors.find(selector);
    if (error != errors.end()) {
      block.fError = error->second;
      FillOutputs(block);
      return;
    }
    auto handler = handlers.find(selector);
    if (handler != handlers.end()) handler->second(block);
  }
  // Every field a wrapper could read back, filled with junk.
  static void FillOutputs(ParameterBlock& pb) {
    ParameterBlock junk;
    memset(&junk, 0x5A, sizeof junk);
    junk.fString1[0] = 5;
    junk.fString2[0] = 5;
    int16_t error = pb.fError;
    pb = junk;
    pb.fError = error;
  }
  static void FillOutputs(FDEngineBlock& eb) {
    int16_t error = eb.fError;
    memset(&eb, 0x5A, sizeof eb);
    eb.fError = error;
  }

  uint32_t fSavedVersion;
  uint32_t fSavedProgramInfo;
  FourDCallBackProc fSavedEntry;
  decltype(FourD::fCallBack11Address) fSavedEntry11;
  std::map<int32_t, Handler> fHandlers;
  std::map<int32_t, EngineHandler> fEngineHandlers;
  std::map<int32_t, int16_t> fErrors;
  std::map<int32_t, int16_t> fEngineErrors;
};

// Pascal string helpers for tests.
inline void SetPascal(unsigned char* field, const char* text) {
  size_t length = strlen(text);
  if (length > 255) length = 255;
  field[0] = (unsigned char)length;
  memcpy(field + 1, text, length);
}
inline std::string PascalToString(const unsigned char* p) { return std::string((const char*)p + 1, p[0]); }
