// A scripted host for the framework's own tests: both callback entries record every call (the
// selector and the block as the plug-in sent it) and answer from a table of handlers, one per
// selector. An injected error makes the host answer that error for a selector and fill every
// output field with junk, so a wrapper that reads outputs after an error is caught.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HostBlocks.h"

struct CFakeCall {
  int32_t selector;
  ParameterBlock block;  // as sent (before the host answered)
};

struct CFakeEngineCall {
  int32_t selector;
  FDEngineBlock block;
};

class CFakeHost {
 public:
  using Handler = std::function<void(ParameterBlock&)>;
  using EngineHandler = std::function<void(FDEngineBlock&)>;

  // Installs both entries on FourD directly (version word as given) and clears the script.
  explicit CFakeHost(uint32_t version = 0x1100);
  ~CFakeHost();

  void On(int32_t selector, Handler handler) { fHandlers[selector] = std::move(handler); }
  void OnEngine(int32_t selector, EngineHandler handler) { fEngineHandlers[selector] = std::move(handler); }
  void Fail(int32_t selector, int16_t error) { fErrors[selector] = error; }
  void FailEngine(int32_t selector, int16_t error) { fEngineErrors[selector] = error; }

  // Calls with that selector, in order.
  std::vector<const CFakeCall*> Calls(int32_t selector) const;
  std::vector<const CFakeEngineCall*> EngineCalls(int32_t selector) const;
  const CFakeCall* Last(int32_t selector) const;
  size_t CallCount() const { return fCalls.size(); }
  size_t EngineCallCount() const { return fEngineCalls.size(); }

  std::vector<CFakeCall> fCalls;
  std::vector<CFakeEngineCall> fEngineCalls;

  static CFakeHost* fCurrent;
  static void Entry(int32_t selector, ParameterBlock* block);
  static void Entry11(int32_t selector, FDEngineBlock* block);

 private:
  std::map<int32_t, Handler> fHandlers;
  std::map<int32_t, EngineHandler> fEngineHandlers;
  std::map<int32_t, int16_t> fErrors;
  std::map<int32_t, int16_t> fEngineErrors;
};

// Pascal string helpers for tests.
void SetPascal(unsigned char* field, const char* text);
std::string PascalToString(const unsigned char* p);
