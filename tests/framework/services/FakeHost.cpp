/*
 * Stands in for the host during wrapper tests by pointing FourD's two global callback addresses at
 * static entries, which reach the object through one shared pointer. An entry records the block,
 * then looks for an injected error, and only without one runs the handler; with neither, the block
 * goes back unchanged. Tests set up the answers first, call the wrapper, then search the recorded
 * calls. The object created last receives the calls.
 */
#include "FakeHost.h"

#include <string.h>

#include <string>

#include "FourD.h"

CFakeHost* CFakeHost::fCurrent = nullptr;

namespace {

// Every field a wrapper could read back, filled with junk.
void FillOutputs(ParameterBlock& pb) {
  ParameterBlock junk;
  memset(&junk, 0x5A, sizeof junk);
  // Without this the length bytes would be 0x5A, or 90; now each string reads as "ZZZZZ".
  junk.fString1[0] = 5;
  junk.fString2[0] = 5;
  // The error is the one real answer, so it is saved across the overwrite.
  int16_t error = pb.fError;
  pb = junk;
  pb.fError = error;
}

void FillOutputs(FDEngineBlock& eb) {
  int16_t error = eb.fError;
  memset(&eb, 0x5A, sizeof eb);
  eb.fError = error;
}

}  // namespace

CFakeHost::CFakeHost(uint32_t version) {
  fCurrent = this;
  FourD::fVersion = version;
  FourD::fCallBackAddress = &CFakeHost::Entry;
  FourD::fCallBack11Address = &CFakeHost::Entry11;
  FourD::fProgramInfo = 0;
}

CFakeHost::~CFakeHost() {
  if (fCurrent == this) fCurrent = nullptr;
  FourD::fCallBackAddress = nullptr;
  FourD::fCallBack11Address = nullptr;
}

void CFakeHost::Entry(int32_t selector, ParameterBlock* block) {
  CFakeHost* host = fCurrent;
  if (!host) return;
  // Copied before anything can write to the block. The copy is shallow: memory behind its pointers
  // may change later.
  host->fCalls.push_back(CFakeCall{selector, *block});
  auto error = host->fErrors.find(selector);
  if (error != host->fErrors.end()) {
    block->fError = error->second;
    FillOutputs(*block);
    return;
  }
  auto handler = host->fHandlers.find(selector);
  if (handler != host->fHandlers.end()) handler->second(*block);
}

void CFakeHost::Entry11(int32_t selector, FDEngineBlock* block) {
  CFakeHost* host = fCurrent;
  if (!host) return;
  host->fEngineCalls.push_back(CFakeEngineCall{selector, *block});
  auto error = host->fEngineErrors.find(selector);
  if (error != host->fEngineErrors.end()) {
    block->fError = error->second;
    FillOutputs(*block);
    return;
  }
  auto handler = host->fEngineHandlers.find(selector);
  if (handler != host->fEngineHandlers.end()) handler->second(*block);
}

// The pointers lead into fCalls, so another recorded call may move the vector's storage and
// invalidate them.
std::vector<const CFakeCall*> CFakeHost::Calls(int32_t selector) const {
  std::vector<const CFakeCall*> found;
  for (const CFakeCall& call : fCalls)
    if (call.selector == selector) found.push_back(&call);
  return found;
}

std::vector<const CFakeEngineCall*> CFakeHost::EngineCalls(int32_t selector) const {
  std::vector<const CFakeEngineCall*> found;
  for (const CFakeEngineCall& call : fEngineCalls)
    if (call.selector == selector) found.push_back(&call);
  return found;
}

const CFakeCall* CFakeHost::Last(int32_t selector) const {
  for (auto it = fCalls.rbegin(); it != fCalls.rend(); ++it)
    if (it->selector == selector) return &*it;
  return nullptr;
}

// Cuts at 255, the most a length byte can hold; the field needs room for length + 1 bytes.
void SetPascal(unsigned char* field, const char* text) {
  size_t length = strlen(text);
  if (length > 255) length = 255;
  field[0] = (unsigned char)length;
  memcpy(field + 1, text, length);
}

std::string PascalToString(const unsigned char* p) { return std::string((const char*)p + 1, p[0]); }
