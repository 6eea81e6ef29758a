// A tiny stand-in for the host's callback entries, enough for the value formatting and the
// release of host pictures and strings. It answers by selector and records what it was sent.
#pragma once

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "FourD.h"
#include "HostBlocks.h"
#include "ValueBlock.h"

struct FakeHostCall {
  int32_t selector;
  long kind;             // +272
  long style;            // +276
  long longValue;        // +304
  short shortValue;      // +308
  double real;           // +288
  DateBlock date;        // +298
  std::string string1;   // +10
  std::string format;    // +310 on the way in
  const void* pointer;   // +1056 or the characters at +1024+4
};

class FakeHost {
 public:
  static inline std::vector<FakeHostCall> calls;
  static inline short answerError = 0;  // the error every classic call answers

  static void Install(UInt32 version = 0x0680) {
    calls.clear();
    answerError = 0;
    FourD::fVersion = version;
    FourD::fCallBackAddress = &Classic;
    FourD::fCallBack11Address = version >= 0x1100 ? &Engine : nullptr;
  }
  static void Remove() {
    FourD::fCallBackAddress = nullptr;
    FourD::fCallBack11Address = nullptr;
    FourD::fVersion = 0;
  }

  static std::string P(const unsigned char* s) { return std::string((const char*)s + 1, s[0]); }

 private:
  static void SetResult(ParameterBlock* b, const std::string& s) {
    size_t n = s.size() > 81 ? 81 : s.size();
    b->fString2[0] = (unsigned char)n;
    memcpy(b->fString2 + 1, s.data(), n);
  }

  // Formatting answers: a tag of the kind and what the host was given.
  static void Classic(int32_t selector, ParameterBlock* b) {
    FakeHostCall c = {};
    c.selector = selector;
    c.kind = b->fLong1;
    c.style = b->fLong2;
    c.longValue = b->fValue;
    c.shortValue = b->fShort;
    memcpy(&c.real, b->fReal, sizeof c.real);
    memcpy(&c.date, &b->fDateLong, 4);
    memcpy((char*)&c.date + 4, &b->fDateShort, 2);
    c.string1 = P(b->fString1);
    c.format = P(b->fString2);
    calls.push_back(c);
    b->fError = answerError;
    if (selector != kFDSel_FormatValue || answerError != 0) return;
    char text[128];
    switch (b->fLong1) {
      case kValueLongint: snprintf(text, sizeof text, "L%ld", (long)b->fValue); break;
      case kValueBoolean: snprintf(text, sizeof text, "B%d", b->fShort); break;
      case kValueReal: snprintf(text, sizeof text, "R%g", c.real); break;
      case kValueDate: snprintf(text, sizeof text, "D%d/%d/%d s%ld", c.date.fDay, c.date.fMonth, c.date.fYear, (long)b->fLong2); break;
      case kValueTime: snprintf(text, sizeof text, "T%ld s%ld", (long)b->fValue, (long)b->fLong2); break;
      case 0: snprintf(text, sizeof text, "S%s", c.string1.c_str()); break;
      default: snprintf(text, sizeof text, "?"); break;
    }
    SetResult(b, std::string(text) + (c.format.empty() ? "" : "|" + c.format));
  }

  static void Engine(int32_t selector, FDEngineBlock* b) {
    FakeHostCall c = {};
    c.selector = selector;
    c.pointer = selector == kFDEngSel_DisposePicture ? (const void*)b->fPicture : (const void*)b->fString.fChars;
    calls.push_back(c);
    b->fError = 0;
  }
};
