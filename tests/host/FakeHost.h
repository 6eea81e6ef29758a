// The fixture of the host's own tests: the command-test fixture on the fake plug-in.
#pragma once

#include <string>

#include "HostBlocks.h"
#include "HostFixture.h"
#include "MacMemory.h"

class CFakeHostTest : public tltest::CHostTest {
 protected:
  bool LoadPlugin(tlhost::CHost& h) override {
    if (h.Load(TL_FAKE_BUNDLE)) return true;
    ADD_FAILURE() << h.LoadError();
    return false;
  }

  // One call of a classic selector through the fake plug-in's callback; answers the error and
  // gives the block as the host answered it.
  short CallClassic(long selector, ParameterBlock* block) {
    tlhost::CBlob in(std::string((const char*)block, sizeof *block)), out;
    long error = Call("Fake_Call", {selector, in, out});
    std::string bytes = out.Bytes();
    if (bytes.size() == sizeof *block) memcpy(block, bytes.data(), sizeof *block);
    else ADD_FAILURE() << "no block came back";
    return (short)error;
  }
  short CallEngine(long selector, FDEngineBlock* block) {
    tlhost::CBlob in(std::string((const char*)block, sizeof *block)), out;
    long error = Call("Fake_CallEngine", {selector, in, out});
    std::string bytes = out.Bytes();
    if (bytes.size() == sizeof *block) memcpy(block, bytes.data(), sizeof *block);
    else ADD_FAILURE() << "no block came back";
    return (short)error;
  }
  static ParameterBlock Block() {
    ParameterBlock b;
    memset(&b, 0, sizeof b);
    return b;
  }
  static FDEngineBlock EngineBlock() {
    FDEngineBlock b;
    memset(&b, 0, sizeof b);
    return b;
  }
  static void SetPString(unsigned char* field, const std::string& s) {
    field[0] = (unsigned char)s.size();
    memcpy(field + 1, s.data(), s.size());
  }
  static std::string PString(const unsigned char* field) { return std::string((const char*)field + 1, field[0]); }
};
