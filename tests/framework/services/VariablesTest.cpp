// Host variables, value formatting, methods and statements: the exact blocks against the scripted
// host, and real behaviour against the host stand-in (variables of every kind, methods, the 4D
// commands run by number).
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "ScriptedHost.h"
#include "FourD.h"
#include "HostArray.h"
#include "FrameworkFixture.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "TextEdit.h"
#include "ValueBlock.h"

namespace {

// Differs from paramErr, memFullErr and the plain -1 used below, so an expected kInjected shows
// that a wrapper passed the host's own error through.
const int16_t kInjected = -5000;

// The caller owns the handle and must dispose of it or give it away. An empty string gives a
// handle of size 0. The result of NewHandle is used at once, so call this before arming an
// allocation failure, not after.
Handle HandleOf(const std::string& bytes) {
  Handle h = NewHandle((Size)bytes.size());
  if (!bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// The length comes from the handle's size, so zero bytes inside the data are kept. A null handle
// and an empty one both read as "", so a test that must tell them apart has to compare the handle
// itself.
std::string BytesOf(Handle h) { return h ? std::string(*h, (size_t)GetHandleSize(h)) : std::string(); }

std::string Pascal(const unsigned char* p) { return PascalToString(p); }

// Lets a literal be passed where a Pascal string is expected. A temporary one lives until the end
// of the full expression, which covers the call it is passed to, but a pointer taken from it must
// not be kept longer.
struct SPascal {
  explicit SPascal(const std::string& text) { SetPascal(s, text.c_str()); }
  operator const unsigned char*() const { return s; }
  Str255 s;
};

// The value record a call points to at +266 (or +272), as the host saw it.
void SeeRecord(CScriptedHost& host, int32_t selector, ValueBlock* seen, bool atLong1 = false,
               std::function<void(ParameterBlock&, ValueBlock*)> answer = {}) {
  // The record is copied during the call because a wrapper may build it on its own stack. The copy
  // is taken before `answer` runs, so `seen` holds what the wrapper sent and not the reply. `seen`
  // is captured as a pointer and must outlive the calls.
  host.On(selector, [=](ParameterBlock& pb) {
    // Selectors that use fHandle for something else carry the record's address in fLong1, a 32-bit
    // field, so this relies on addresses that fit in 32 bits.
    ValueBlock* record = atLong1 ? (ValueBlock*)(uintptr_t)pb.fLong1 : (ValueBlock*)pb.fHandle;
    if (record) memcpy(seen, record, sizeof *seen);
    if (answer) answer(pb, record);
  });
}

}  // namespace

// ---- variables: blocks ----

TEST(FourDVariables, BlocksOfTheVariableWrappers) {
  CScriptedHost host;
  ValueBlock record = {};
  CArray array;
  ValueBlock seen;
  // One shared `seen` is enough for these selectors, because each row below makes a single call
  // and checks it before the next.
  for (int32_t selector : {-19, -20, -125, -126, 19, 20, 125}) SeeRecord(host, selector, &seen);
  const SPascal name("gTLEventWhat");
  Handle text = HandleOf("abc");
  long number = 0;
  Str255 string;
  Handle got = nullptr;
  struct Row {
    const char* what;
    int32_t selector;
    std::function<long()> call;
    const void* record;  // the caller's record at +266, or null for a record of the wrapper's
    uint8_t setFlag;
    UInt8 kindSent;
  } rows[] = {
      {"GetVariable", -19, [&] { return FourD::GetVariable(name, &record); }, &record, 0, 0},
      {"SetVariable", -20, [&] { return FourD::SetVariable(name, &record, true); }, &record, 1, 0},
      {"SetVariable 0", -20, [&] { return FourD::SetVariable(name, &record, false); }, &record, 0, 0},
      {"GetVariableIP", -125, [&] { return FourD::GetVariableIP(name, &record); }, &record, 0, 0},
      {"SetVariableIP", -126, [&] { return FourD::SetVariableIP(name, &record, true); }, &record, 1, 0},
      {"GetProcessVar", 19, [&] { return FourD::GetProcessVar(name, string); }, nullptr, 0, kValueString},
      {"GetTextVar", 19, [&] { return FourD::GetTextVar(name, &got, false); }, nullptr, 0, 0},
      {"SetTextVar", 20, [&] { return FourD::SetTextVar(name, text, false); }, nullptr, 1, kValueText},
      {"GetLongVar", 19, [&] { return FourD::GetLongVar(name, &number); }, nullptr, 0, 0},
      {"SetLongVar", 20, [&] { return FourD::SetLongVar(name, -7); }, nullptr, 1, kValueLongint},
      {"GetArrayVar", 19, [&] { return FourD::GetArrayVar(name, &array); }, &array, 0, 0},
      {"GetLongIPVar", 125, [&] { return FourD::GetLongIPVar(name, &number); }, nullptr, 0, 0},
  };
  // Each row clears the log, makes one call and checks the block of that call, so a wrapper that
  // sent a second request would fail the count.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    host.fCalls.clear();
    // The filler is not 0, so a kind of 0 seen afterwards must have been sent by the wrapper and
    // cannot be left over from the previous row.
    memset(&seen, 0xEE, sizeof seen);
    // The result is ignored on purpose: the host here supplies no value, and the row is about the
    // request, not the answer.
    row.call();
    ASSERT_EQ(host.CallCount(), 1u);
    const ParameterBlock& pb = host.fCalls[0].block;
    EXPECT_EQ(host.fCalls[0].selector, row.selector);
    EXPECT_EQ(Pascal(pb.fString1), "gTLEventWhat");
    EXPECT_EQ(pb.fSetFlag, row.setFlag);
    if (row.record) {
      // The unary plus yields a copy of the field. The macro takes its arguments by reference, and
      // a field at +266 does not sit on a four-byte boundary.
      EXPECT_EQ(+pb.fHandle, row.record);
    } else {
      // Here the wrapper used a record of its own, which may be gone by now. The pointer is
      // compared with null but not followed; the contents are checked through `seen`.
      EXPECT_NE(+pb.fHandle, nullptr);
    }
    EXPECT_EQ(seen.fKind, row.kindSent);
    if (row.selector == 20 && row.kindSent == kValueText) {
      EXPECT_EQ(+seen.fText.fLength, 3);
      EXPECT_EQ(+seen.fText.fText, text);  // the handle itself, given to the host
    }
    if (row.kindSent == kValueLongint) {
      EXPECT_EQ(+seen.fLong, -7);
    }
    if (row.kindSent == kValueString) {
      EXPECT_EQ(+seen.fString.fMaxLength, 255);
    }
  }
  DisposeHandle(text);  // the fake host took nothing

  host.fCalls.clear();
  // No handler was set for selector 65: the scripted host logs such a call and answers noErr.
  EXPECT_EQ(FourD::UpdateVariables(), noErr);
  ASSERT_EQ(host.CallCount(), 1u);
  EXPECT_EQ(host.fCalls[0].selector, 65);

  // Null inputs answer paramErr and send nothing.
  host.fCalls.clear();
  // The rows take turns at a null name, a null record and a null output, and the empty log
  // afterwards shows that the check comes before the request.
  EXPECT_EQ(FourD::GetVariable(nullptr, &record), paramErr);
  EXPECT_EQ(FourD::SetVariable(name, nullptr, true), paramErr);
  EXPECT_EQ(FourD::GetLongVar(name, nullptr), paramErr);
  EXPECT_EQ(FourD::GetTextVar(name, nullptr, true), paramErr);
  EXPECT_EQ(FourD::GetLongIPVar(nullptr, &number), paramErr);
  EXPECT_EQ(host.CallCount(), 0u);
}

// An interprocess name may start with the two characters <> or with the single byte D7. The mark
// is removed when at least one character follows it, so "<>x" becomes "x" while "<>" stays whole.
// In the literals, the character after \xD7 is not a hex digit, which ends the escape.
TEST(FourDVariables, InterprocessMarks) {
  struct Row {
    std::string name;
    std::string bare;
    bool stripped;
  } rows[] = {
      {"<>", "<>", false},           // the two mark characters alone are a name
      {"<>x", "x", true},
      {"<>gTLRate", "gTLRate", true},
      {"\xD7x", "x", true},
      {"\xD7", "\xD7", false},       // too short to carry the mark
      {"<x", "<x", false},
      {"x<>", "x<>", false},
      {"\xD7<>x", "<>x", true},      // one mark only
      {"", "", false},
  };
  CScriptedHost host;
  host.On(125, [](ParameterBlock& pb) {
    ValueBlock* record = (ValueBlock*)pb.fHandle;
    record->fKind = kValueLongint;
    record->fLong = 12;
  });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Str255 name;
    SetPascal(name, row.name.c_str());
    // The name is changed in place, and the result tells whether a mark was removed. A name
    // without a mark must come back as it was.
    EXPECT_EQ(FourD::StripIPVarName(name), row.stripped);
    EXPECT_EQ(Pascal(name), row.bare);

    host.fCalls.clear();
    long value = 0;
    // The typed read must send the same bare name that StripIPVarName produced, although it is
    // handed the marked one as const.
    EXPECT_EQ(FourD::GetLongIPVar(SPascal(row.name), &value), noErr);
    EXPECT_EQ(value, 12);
    ASSERT_EQ(host.CallCount(), 1u);
    EXPECT_EQ(Pascal(host.fCalls[0].block.fString1), row.bare);
  }
}

TEST(FourDVariables, TypedReadsCheckKindAndErrors) {
  CScriptedHost host;
  Handle hostText = HandleOf("host text");
  UInt8 answerKind = kValueText;
  // `answerKind` is captured by reference, so assigning it later in the test changes what the next
  // read is answered with.
  host.On(19, [&](ParameterBlock& pb) {
    ValueBlock* record = (ValueBlock*)pb.fHandle;
    record->fKind = answerKind;
    if (answerKind == kValueText) {
      record->fText.fLength = 9;
      record->fText.fText = hostText;
    } else if (answerKind == kValueLongint) {
      record->fLong = 31;
    }
  });
  // Gives GetLongIPVar a real, so the refusal below shows that even another numeric kind is not
  // converted for it.
  host.On(125, [](ParameterBlock& pb) { ((ValueBlock*)pb.fHandle)->fKind = kValueReal; });
  const SPascal name("v");

  long value = 77;
  EXPECT_EQ(FourD::GetLongVar(name, &value), paramErr);  // a text is no longint
  // A refused read must leave the caller's old value, which is why 77 is set first.
  EXPECT_EQ(value, 77);
  EXPECT_EQ(FourD::GetLongIPVar(name, &value), paramErr);
  EXPECT_EQ(value, 77);

  Handle text = nullptr;
  EXPECT_EQ(FourD::GetTextVar(name, &text, false), noErr);
  EXPECT_EQ(text, hostText);  // lent by the host
  EXPECT_EQ(FourD::GetTextVar(name, &text, true), noErr);
  ASSERT_NE(text, hostText);
  EXPECT_EQ(BytesOf(text), "host text");
  DisposeHandle(text);
  // A made-up address that is compared and not followed. If it is still there after a failed call,
  // the wrapper did not write to its output.
  Handle mine = (Handle)(uintptr_t)0x77;
  // The argument says which coming allocation fails: 1 is the next one, and 0 turns the failure
  // off. Here the next one is the copy of the host's text.
  TLMem_FailAllocation(1);
  EXPECT_EQ(FourD::GetTextVar(name, &mine, true), memFullErr);
  TLMem_FailAllocation(0);
  EXPECT_EQ(mine, (Handle)(uintptr_t)0x77);

  Str255 string;
  EXPECT_EQ(FourD::GetProcessVar(name, string), noErr);  // a text converts
  EXPECT_EQ(Pascal(string), "host text");

  answerKind = kValueLongint;
  EXPECT_EQ(FourD::GetTextVar(name, &mine, false), paramErr);
  EXPECT_EQ(mine, (Handle)(uintptr_t)0x77);
  EXPECT_EQ(FourD::GetLongVar(name, &value), noErr);
  EXPECT_EQ(value, 31);

  // A host error leaves every output at its defined value.
  host.Fail(19, kInjected);
  value = 77;
  EXPECT_EQ(FourD::GetLongVar(name, &value), kInjected);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(FourD::GetTextVar(name, &mine, true), kInjected);
  EXPECT_EQ(mine, (Handle)(uintptr_t)0x77);
  // On a host error this read differs from the two above: the string is emptied, whereas the
  // longint and the handle keep their old values.
  SetPascal(string, "old");
  EXPECT_EQ(FourD::GetProcessVar(name, string), kInjected);
  EXPECT_EQ(string[0], 0);
  DisposeHandle(hostText);
}

TEST(FourDVariables, SetTextVarOwnership) {
  CScriptedHost host;
  ValueBlock seen;
  // The host refuses each call, which is the case where a wrapper has to decide who still owns the
  // text.
  SeeRecord(host, 20, &seen, false, [](ParameterBlock& pb, ValueBlock*) { pb.fError = kInjected; });
  const SPascal name("t");
  // Counted before the caller's text is made, so `live + 1` below means that the caller's text is
  // the one extra handle left.
  long live = TLMem_LiveHandles();

  // A copy is sent, and disposed of when the host refuses it; the caller's handle stays.
  Handle text = HandleOf("keep me");
  EXPECT_EQ(FourD::SetTextVar(name, text, true), kInjected);
  // By now the copy has been disposed of, so its address may be compared but must not be followed.
  EXPECT_NE(+seen.fText.fText, text);
  EXPECT_EQ(+seen.fText.fLength, 7);
  EXPECT_EQ(TLMem_LiveHandles(), live + 1);
  EXPECT_EQ(BytesOf(text), "keep me");

  // Without a copy the handle itself goes (a refused one stays the caller's).
  EXPECT_EQ(FourD::SetTextVar(name, text, false), kInjected);
  EXPECT_EQ(+seen.fText.fText, text);
  EXPECT_EQ(TLMem_LiveHandles(), live + 1);
  DisposeHandle(text);

  // A text longer than 4D's limit is sent with the limit as its length (no 16-bit wrap).
  CScriptedHost accepting;
  // The scripted host made last receives the calls, so from here on they are accepted rather than
  // refused.
  SeeRecord(accepting, 20, &seen);
  // 40000 does not fit a signed 16-bit length: cut to 16 bits it would read as 40000 - 65536 =
  // -25536.
  Handle big = NewHandleClear(40000);
  EXPECT_EQ(FourD::SetTextVar(name, big, false), noErr);
  EXPECT_EQ(+seen.fText.fLength, kMaxTextLength);
  DisposeHandle(big);
  EXPECT_EQ(FourD::SetTextVar(name, nullptr, true), noErr);  // no text: length 0, no handle
  EXPECT_EQ(+seen.fText.fLength, 0);
  EXPECT_EQ(+seen.fText.fText, nullptr);
  EXPECT_EQ(TLMem_LiveHandles(), live);
}

// ---- value formatting ----

TEST(FourDFormatting, DoublesAndDateCStrings) {
  CScriptedHost host;
  // The same field carries the format to the host and the formatted text back, so the handler
  // overwrites its input.
  host.On(47, [](ParameterBlock& pb) { SetPascal(pb.fString2, "formatted"); });
  Str255 out;
  EXPECT_EQ(FourD::Double2String(2.5, SPascal("##0.00"), out), noErr);
  EXPECT_EQ(Pascal(out), "formatted");
  const ParameterBlock& real = host.Last(47)->block;
  EXPECT_EQ(+real.fLong1, kValueReal);
  // Read with memcpy because the real sits in a ten-byte field. A double fills the first eight
  // bytes, and the last two must be sent as 0.
  double sent;
  memcpy(&sent, real.fReal, 8);
  EXPECT_EQ(sent, 2.5);
  EXPECT_EQ(real.fReal[8], 0);
  EXPECT_EQ(real.fReal[9], 0);
  // The log keeps the block as it was sent, before the handler ran; otherwise this would read
  // "formatted".
  EXPECT_EQ(Pascal(real.fString2), "##0.00");

  DateBlock date = {19, 12, 2026};
  // Room for the longest text fString2 can hold: 81 characters and the terminator.
  char text[82];
  EXPECT_EQ(FourD::Date2CString(&date, 3, text), noErr);
  EXPECT_STREQ(text, "formatted");
  const ParameterBlock& day = host.Last(47)->block;
  EXPECT_EQ(+day.fLong1, kValueDate);
  EXPECT_EQ(+day.fLong2, 3);
  // The date travels as three 16-bit numbers, day, month and year, hence the six bytes compared at
  // +298.
  EXPECT_EQ(memcmp((const char*)&day + 298, &date, 6), 0);

  host.Fail(47, kInjected);
  strcpy(text, "old");
  EXPECT_EQ(FourD::Date2CString(&date, 3, text), kInjected);
  EXPECT_STREQ(text, "");
  SetPascal(out, "old");
  // A null format is not refused with paramErr: the request still goes out, as the host's own
  // error shows. The output is then emptied.
  EXPECT_EQ(FourD::Double2String(1, nullptr, out), kInjected);
  EXPECT_EQ(out[0], 0);
}

// ---- methods ----

TEST(FourDMethods, IdsAndCalls) {
  CScriptedHost host;
  host.On(117, [](ParameterBlock& pb) { pb.fLong1 = Pascal(pb.fString1) == "Handler" ? 4 : 0; });
  EXPECT_EQ(FourD::GetMethodID(SPascal("Handler")), 4);
  EXPECT_EQ(FourD::GetProcIndex(SPascal("Handler")), 4);
  EXPECT_EQ(FourD::GetMethodID(SPascal("None")), 0);
  host.Fail(117, kInjected);
  // A host error reads the same as an unknown method, 0, so a caller cannot tell the two apart
  // from the result.
  EXPECT_EQ(FourD::GetMethodID(SPascal("Handler")), 0);

  // Record 0 is for the result and the arguments follow it, so two arguments need three records.
  Handle values = NewHandleClear(3 * sizeof(ValueBlock));
  EXPECT_EQ(FourD::CallMethodID(4, 2, values), noErr);
  const ParameterBlock& pb = host.Last(-118)->block;
  EXPECT_EQ(+pb.fLong1, 4);
  EXPECT_EQ(+pb.fLong2, 2);
  EXPECT_EQ(+pb.fHandle, values);
  host.fCalls.clear();
  EXPECT_EQ(FourD::CallMethodID(4, 3, values), paramErr);  // no room for the fourth record
  EXPECT_EQ(FourD::CallMethodID(4, -1, values), paramErr);
  // Even without arguments a handle is required, since the result record comes first.
  EXPECT_EQ(FourD::CallMethodID(4, 0, nullptr), paramErr);
  EXPECT_EQ(host.CallCount(), 0u);
  host.Fail(-118, kInjected);
  EXPECT_EQ(FourD::CallMethodID(4, 2, values), kInjected);
  DisposeHandle(values);
}

// ---- statements: blocks ----

TEST(FourDStatements, TokenWrappers) {
  CScriptedHost host;
  Handle hostTokens = HandleOf("TOKENS");
  host.On(82, [&](ParameterBlock& pb) { pb.fLong1 = (int32_t)(uintptr_t)hostTokens; });
  Handle text = HandleOf("ALERT(\"x\")");
  // A non-null starting value, so that both the handle written on success and the null written on
  // failure show up as changes.
  Handle tokens = (Handle)(uintptr_t)1;
  EXPECT_EQ(FourD::TokenizeProc(text, &tokens), noErr);
  EXPECT_EQ(tokens, hostTokens);
  EXPECT_EQ(+host.Last(82)->block.fHandle, text);
  // The handler put the token handle into this field, but the logged block still shows the 0 that
  // was sent.
  EXPECT_EQ(+host.Last(82)->block.fLong1, 0);

  ValueBlock result = {};
  EXPECT_EQ(FourD::ExecTokenizedProc(tokens), noErr);
  EXPECT_EQ(FourD::ExecTokenizedFunc(tokens, &result), noErr);
  EXPECT_EQ(FourD::ByteSwapTokens(tokens), noErr);
  EXPECT_EQ(+host.Last(83)->block.fHandle, tokens);
  EXPECT_EQ(+host.Last(-84)->block.fHandle, tokens);
  // When a function is run, fHandle holds the tokens and the result record's address travels in
  // fLong1.
  EXPECT_EQ((ValueBlock*)(uintptr_t)host.Last(-84)->block.fLong1, &result);
  EXPECT_EQ(+host.Last(162)->block.fHandle, tokens);

  host.Fail(82, kInjected);
  EXPECT_EQ(FourD::TokenizeProc(text, &tokens), kInjected);
  // The output is cleared on failure, so a caller who reuses a variable does not go on with tokens
  // from an earlier call.
  EXPECT_EQ(tokens, nullptr);

  // Detokenizing: the TextEdit record's text is copied for the caller, the record disposed of.
  host.On(116, [](ParameterBlock& pb) {
    // The text has 19 characters but teLength is cut to 10, the length of ALERT("x"). A copy sized
    // by the text handle would bring " and more" along.
    TEHandle te = TENew(nullptr, nullptr);
    const std::string text = "ALERT(\"x\") and more";
    TESetText(text.data(), (long)text.size(), te);
    (**te).teLength = 10;  // only the record's length counts
    pb.fHandle = te;
  });
  long live = TLMem_LiveHandles();
  Handle back = (Handle)(uintptr_t)1;
  EXPECT_EQ(FourD::DetokenizeProc(hostTokens, &back), noErr);
  EXPECT_EQ(BytesOf(back), "ALERT(\"x\")");
  // The roles are swapped compared with tokenizing: the tokens go out in fLong1, and fHandle
  // starts as null to receive the TextEdit record.
  EXPECT_EQ((Handle)(uintptr_t)host.Last(116)->block.fLong1, hostTokens);
  EXPECT_EQ(+host.Last(116)->block.fHandle, nullptr);
  EXPECT_EQ(TLMem_LiveHandles(), live + 1);  // only the copy is left
  DisposeHandle(back);
  TLMem_FailAllocation(4);  // the record, its text handle, its characters, then the copy
  EXPECT_EQ(FourD::DetokenizeProc(hostTokens, &back), memFullErr);
  TLMem_FailAllocation(0);
  EXPECT_EQ(back, nullptr);
  // With the failure placed on the copy, the record already exists. An unchanged count shows that
  // it is disposed of on this path too.
  EXPECT_EQ(TLMem_LiveHandles(), live);
  host.Fail(116, kInjected);
  EXPECT_EQ(FourD::DetokenizeProc(hostTokens, &back), kInjected);
  EXPECT_EQ(back, nullptr);

  DisposeHandle(text);
  DisposeHandle(hostTokens);
}

TEST(FourDStatements, StatementsSentAsText) {
  CScriptedHost host;
  std::string statement;
  // The bytes are copied during the call because the wrapper disposes of the statement handle
  // before it returns.
  auto keep = [&](ParameterBlock& pb) { statement = BytesOf((Handle)pb.fHandle); };
  ValueBlock seen;
  host.On(30, keep);
  SeeRecord(host, 31, &seen, true, [&](ParameterBlock& pb, ValueBlock* record) {
    keep(pb);
    record->fLong = 41;
  });
  SeeRecord(host, -31, &seen, true, [&](ParameterBlock& pb, ValueBlock* record) {
    keep(pb);
    record->fReal.fDouble = 0.5;
  });
  long live = TLMem_LiveHandles();

  EXPECT_EQ(FourD::ExecProc(SPascal("DELAY PROCESS(3;60)")), noErr);
  EXPECT_EQ(statement, "DELAY PROCESS(3;60)");  // the characters alone, no terminator

  long number = 5;
  EXPECT_EQ(FourD::ExecFunc(SPascal("Current process"), &number), noErr);
  EXPECT_EQ(statement, "Current process");
  // The wrapper sets the kind before sending, since `seen` was filled before the handler wrote 41.
  EXPECT_EQ(seen.fKind, kValueLongint);
  EXPECT_EQ(number, 41);

  REAL_U real = {};
  EXPECT_EQ(FourD::ExecFunc(SPascal("Num(\"0.5\")"), &real), noErr);
  EXPECT_EQ(seen.fKind, kValueReal);
  EXPECT_EQ(+real.fDouble, 0.5);
  EXPECT_EQ(TLMem_LiveHandles(), live);  // every statement handle disposed of

  TLMem_FailAllocation(1);
  EXPECT_EQ(FourD::ExecProc(SPascal("x")), memFullErr);
  // The failure must be armed again, because the call above used up the first one.
  TLMem_FailAllocation(1);
  EXPECT_EQ(FourD::ExecFunc(SPascal("x"), &number), memFullErr);
  TLMem_FailAllocation(0);
  // The number was 41 before the failed call, so the wrapper clears it even when no request could
  // be built.
  EXPECT_EQ(number, 0);

  host.Fail(31, kInjected);
  host.Fail(-31, kInjected);
  number = 5;
  EXPECT_EQ(FourD::ExecFunc(SPascal("x"), &number), kInjected);
  EXPECT_EQ(number, 0);
  real.fDouble = 9;
  EXPECT_EQ(FourD::ExecFunc(SPascal("x"), &real), kInjected);
  // Unlike the longint form, the real form leaves the caller's value alone on failure.
  EXPECT_EQ(+real.fDouble, 9);
  EXPECT_EQ(TLMem_LiveHandles(), live);

  // A host that answers no number is no success.
  CScriptedHost silent;
  // Selector 31 reports no error here but marks the result undefined, so success cannot be judged
  // from the error code alone.
  silent.On(31, [](ParameterBlock& pb) { ((ValueBlock*)(uintptr_t)pb.fLong1)->fKind = kValueUndefined; });
  number = 5;
  EXPECT_EQ(FourD::ExecFunc(SPascal("x"), &number), kValueKindsDoNotConvert);
  EXPECT_EQ(number, 0);
}

TEST(FourDStatements, CommandNames) {
  // The argument decides whether names are asked for: with 0x0801 selector -507 is sent, while
  // with 0x0800 further down it is not.
  CScriptedHost host(0x0801);
  // Three cases: a normal name, a field filled with 'n' whose length byte then reads 110, and an
  // error for other numbers.
  host.On(-507, [](ParameterBlock& pb) {
    if (pb.fShort == 445) SetPascal(pb.fString2, "Window kind");
    else if (pb.fShort == 1) memset(pb.fString2, 'n', sizeof pb.fString2);  // a length byte of 'n'
    else pb.fError = -1;
  });
  Str255 name;
  FourD::GetCommandName(445, name);
  EXPECT_EQ(Pascal(name), "Window kind");
  EXPECT_EQ(+host.Last(-507)->block.fShort, 445);
  char cName[82];
  FourD::GetCommandNameC(445, cName);
  EXPECT_STREQ(cName, "Window kind");
  FourD::GetCommandName(1, name);
  // The field has 82 bytes, one of them the length, so a claimed length of 110 is cut to 81.
  EXPECT_EQ(name[0], 81);  // never beyond the field
  SetPascal(name, "old");
  FourD::GetCommandName(9999, name);
  // An error from the host must empty the name, or the caller would go on using "old".
  EXPECT_EQ(name[0], 0);

  // Older hosts keep their names in a resource: nothing is sent.
  CScriptedHost old(0x0800);
  FourD::GetCommandName(445, name);
  EXPECT_EQ(old.CallCount(), 0u);
}

namespace {

// A host that names some commands and runs statements: tokens are the statement's characters,
// and a function's answer comes from `answer` (null: the host answers nothing).
struct SStatementHost {
  // The handlers capture `this`, so the object must not be copied or moved and has to outlive the
  // calls. In return, changing a member between calls changes what the host does next.
  explicit SStatementHost(CScriptedHost& host) {
    host.On(-507, [this](ParameterBlock& pb) {
      for (auto& n : names)
        if (n.first == pb.fShort) SetPascal(pb.fString2, n.second.c_str());
    });
    // A method is reported with the id 1 if its name is listed and 0 if not, which is how a
    // wrapper learns that a command's name is taken.
    host.On(117, [this](ParameterBlock& pb) {
      pb.fLong1 = 0;
      for (auto& m : methods)
        if (m == Pascal(pb.fString1)) pb.fLong1 = 1;
    });
    host.On(82, [this](ParameterBlock& pb) {
      std::string text = BytesOf((Handle)pb.fHandle);
      statements.push_back(text);
      // Every tokenizing makes a new handle that the wrapper must release. The tests that compare
      // live handles rely on this to notice a leak.
      pb.fLong1 = (int32_t)(uintptr_t)HandleOf(text);
    });
    host.On(-84, [this](ParameterBlock& pb) {
      ValueBlock* record = (ValueBlock*)(uintptr_t)pb.fLong1;
      // Noted before the answer is written, so it is the kind the wrapper sent.
      kindsSent.push_back(record->fKind);
      if (answer) answer(BytesOf((Handle)pb.fHandle), record);
    });
  }
  // Command numbers with their names. A number that is not listed gets no name, and the block's
  // string stays as it was sent.
  std::vector<std::pair<short, std::string>> names;
  std::vector<std::string> methods;
  std::vector<std::string> statements;
  std::vector<UInt8> kindsSent;
  std::function<void(const std::string&, ValueBlock*)> answer;
};

void AnswerText(ValueBlock* record, const std::string& text) {
  record->fKind = kValueText;
  // The length is a 16-bit field, so keep test texts below 32768 characters.
  record->fText.fLength = (short)text.size();
  record->fText.fText = HandleOf(text);  // the plug-in's to release
}

}  // namespace

TEST(FourDStatements, TextCommandsRunUnlessAMethodHasTheirName) {
  struct Row {
    const char* what;
    short command;
    std::function<void(Str255)> call;
  } rows[] = {
      {"CurrentUser", 182, [](Str255 s) { FourD::CurrentUser(s); }},
      {"GetMachineOwner", 484, [](Str255 s) { FourD::GetMachineOwner(s); }},
      {"GetMachineName", 483, [](Str255 s) { FourD::GetMachineName(s); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CScriptedHost host;
    SStatementHost statements(host);
    statements.names = {{row.command, "Who"}};
    statements.answer = [](const std::string& tokens, ValueBlock* record) { AnswerText(record, tokens + " answered"); };
    // Counted after the hosts are set up and before the command runs, so handles they may hold do
    // not enter the comparison.
    long live = TLMem_LiveHandles();
    Str255 out;
    SetPascal(out, "old");
    row.call(out);
    EXPECT_EQ(Pascal(out), "Who answered");
    ASSERT_EQ(statements.statements.size(), 1u);
    EXPECT_EQ(statements.statements[0], "Who");  // the name alone
    EXPECT_EQ(statements.kindsSent, std::vector<UInt8>{kValueUndefined});
    EXPECT_EQ(TLMem_LiveHandles(), live);  // text, tokens and the result's text released

    // Running the name as a statement would now call the project method instead of the command, so
    // the wrapper must give up with an empty string.
    statements.methods = {"Who"};
    SetPascal(out, "old");
    row.call(out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(statements.statements.size(), 1u);  // nothing more ran

    statements.methods.clear();
    statements.answer = nullptr;  // the host leaves the record undefined
    SetPascal(out, "old");
    row.call(out);
    EXPECT_EQ(out[0], 0);
    statements.names.clear();  // a host without the command
    SetPascal(out, "old");
    row.call(out);
    EXPECT_EQ(out[0], 0);
    // The second statement is the one answered with an undefined record. The run with a method of
    // that name and the run without a command name added none.
    EXPECT_EQ(statements.statements.size(), 2u);
  }
}

TEST(FourDStatements, AppTypeIsAskedUntilKnown) {
  // The type is kept in a static member, with -1 for not yet known. It is reset here and at the
  // end so that this test neither depends on others nor affects them.
  FourD::fAppType = -1;
  CScriptedHost host;
  SStatementHost statements(host);
  statements.names = {{494, "Application type"}};
  statements.answer = [](const std::string&, ValueBlock* record) {
    record->fKind = kValueLongint;
    record->fLong = 4;
  };
  // Tokenizing fails, so the command cannot run. The failure must not be kept as an answer, or the
  // second call would send nothing.
  host.Fail(82, kInjected);
  EXPECT_EQ(FourD::GetAppType(), -1);
  EXPECT_EQ(FourD::GetAppType(), -1);
  EXPECT_EQ(host.Calls(82).size(), 2u);  // asked again

  // A new host takes over without the injected error, while fAppType stays at -1 from the failed
  // attempts.
  CScriptedHost next;
  SStatementHost working(next);
  working.names = statements.names;
  working.answer = statements.answer;
  working.methods = {"Application type"};
  EXPECT_EQ(FourD::GetAppType(), -1);  // a method of that name: not run
  working.methods.clear();
  EXPECT_EQ(FourD::GetAppType(), 4);
  EXPECT_EQ(working.statements, std::vector<std::string>{"Application type"});
  next.fCalls.clear();
  EXPECT_EQ(FourD::GetAppType(), 4);
  EXPECT_EQ(next.CallCount(), 0u);  // known: nothing is sent
  FourD::fAppType = -1;
}

TEST(FourDStatements, FormEventKeepsTheNameOnceFound) {
  CScriptedHost host;
  SStatementHost statements(host);
  statements.answer = [](const std::string&, ValueBlock* record) {
    record->fKind = kValueLongint;
    record->fLong = 17;
  };
  // The host would already answer 17, so the 0 comes from the missing name. This step needs a
  // start with no name kept; otherwise the statement would run at once.
  EXPECT_EQ(FourD::FormEvent(), 0);  // no name yet
  statements.names = {{388, "Form event"}};
  EXPECT_EQ(FourD::FormEvent(), 17);
  EXPECT_EQ(FourD::FormEvent(), 17);
  // Three calls but two requests for the name: the one that found nothing and the one that found
  // it.
  EXPECT_EQ(host.Calls(-507).size(), 2u);  // asked until found, then kept
  EXPECT_EQ(statements.statements, (std::vector<std::string>{"Form event", "Form event"}));
  statements.answer = nullptr;
  EXPECT_EQ(FourD::FormEvent(), 0);  // an undefined answer is no event
}

TEST(FourDStatements, RunnerFailures) {
  CScriptedHost host;
  SStatementHost statements(host);
  long value = 3;
  TLMem_FailAllocation(1);
  // The first allocation is the statement's text, so nothing reaches the host, and the output goes
  // from 3 to 0.
  EXPECT_EQ(FourD::RunLongFunction("x", 1, &value), memFullErr);
  TLMem_FailAllocation(0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(host.CallCount(), 0u);
  statements.answer = [](const std::string& tokens, ValueBlock* record) { AnswerText(record, tokens); };
  long live = TLMem_LiveHandles();
  // The length is passed separately, 7 for "12 apes". The leading digits give 12 and the rest is
  // ignored.
  EXPECT_EQ(FourD::RunLongFunction("12 apes", 7, &value), noErr);  // a text result reads as a number
  EXPECT_EQ(value, 12);
  EXPECT_EQ(TLMem_LiveHandles(), live);  // and is released
  // Tokenizing still works and the failure comes from running, so the error must be carried
  // through from the second step.
  host.Fail(83, kInjected);
  EXPECT_EQ(FourD::RunStatement("x", 1), kInjected);
  host.fCalls.clear();
  EXPECT_EQ(FourD::RunStatement(nullptr, 1), paramErr);
  EXPECT_EQ(FourD::RunFunction("x", -1, nullptr), paramErr);
  EXPECT_EQ(host.CallCount(), 0u);
}

// ---- through the host stand-in ----

namespace {

// The framework bound to the host stand-in, with the host's application type not yet asked.
class HostStatements : public tltest::CFrameworkTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first. The reset is needed for each test because the static type
    // outlives the fixture, and a value kept from an earlier test would stop the host from being
    // asked.
    tltest::CFrameworkTest::SetUp();
    FourD::fAppType = -1;
  }
  void TearDown() override {
    FourD::fAppType = -1;
    tltest::CFrameworkTest::TearDown();
  }
};

}  // namespace

TEST_F(HostStatements, VariablesOfEveryKindRoundTrip) {
  void* picture = host.NewHostPicture(std::string(10, '\0') + "PICTDATA");
  struct Row {
    const char* name;
    std::function<void(ValueBlock*)> fill;
    // Empty for kinds whose text is not compared. The time is in seconds: 3723 = 1 * 3600 + 2 * 60
    // + 3, which reads as 01:02:03.
    std::string hostText;  // what 4D code reads
  } rows[] = {
      {"vReal", [](ValueBlock* v) { v->fKind = kValueReal; v->fReal.fDouble = 2.25; }, "2.25"},
      {"vLong", [](ValueBlock* v) { v->fKind = kValueLongint; v->fLong = -42; }, "-42"},
      {"<>vShared", [](ValueBlock* v) { v->fKind = kValueLongint; v->fLong = 7; }, "7"},
      {"vBool", [](ValueBlock* v) { v->fKind = kValueBoolean; v->fBoolean = 1; }, "True"},
      {"vTime", [](ValueBlock* v) { v->fKind = kValueTime; v->fTime = 3723; }, "01:02:03"},
      {"vDate", [](ValueBlock* v) { v->fKind = kValueDate; v->fDate = {19, 12, 2026}; }, "12/19/2026"},
      {"vText", [](ValueBlock* v) { CTextBlock t("a text"); v->fKind = kValueText; v->fText = {t.fLength, t.fText}; }, "a text"},
      {"vString", [](ValueBlock* v) { v->fKind = kValueString; v->fString.fMaxLength = 31; SetPascal(v->fString.fString, "str"); }, "str"},
      {"vBlob", [](ValueBlock* v) { v->fKind = kValueBLOB; v->fBlob = {3, HandleOf("xyz")}; }, ""},
      {"vPicture", [&](ValueBlock* v) { v->fKind = kValuePicture; v->fPicture = (FDPictureBlock*)picture; }, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ValueBlock sent;
    // Cleared so that the bytes a kind does not use are 0. The default case below compares ten
    // bytes, while a Boolean, for example, fills fewer.
    memset(&sent, 0, sizeof sent);
    row.fill(&sent);
    SPascal name(row.name);
    ASSERT_EQ(FourD::SetVariable(name, &sent, true), noErr);  // the host takes the record's handles
    tlhost::CVar* v = host.Variable(row.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Kind(), sent.fKind);
    if (!row.hostText.empty()) {
      EXPECT_EQ(v->Text(), row.hostText);
    }

    ValueBlock back;
    memset(&back, 0, sizeof back);
    ASSERT_EQ(FourD::GetVariable(name, &back), noErr);
    ASSERT_EQ(back.fKind, sent.fKind);
    // Kinds held through a handle or reference are compared by content, since the address may
    // differ. The plain kinds are compared byte by byte.
    switch (sent.fKind) {
      case kValueText: EXPECT_EQ(std::string(*back.fText.fText, back.fText.fLength), "a text"); break;
      case kValueBLOB: EXPECT_EQ(BytesOf(back.fBlob.fHandle), "xyz"); break;
      case kValuePicture:
        EXPECT_EQ(host.HostPictureData(back.fPicture), host.HostPictureData(picture));
        FourD::DisposePictureV11(back.fPicture);  // a new reference for the caller
        break;
      case kValueString: EXPECT_EQ(Pascal(back.fString.fString), "str"); break;
      default: EXPECT_EQ(memcmp(&back.fBytes, &sent.fBytes, 10), 0);
    }
  }
  // Kept until here because the comparison in the loop still reads the original picture.
  host.DisposeHostPicture(picture);
  ValueBlock none;
  memset(&none, 0, sizeof none);
  // Reading a variable that was never set is no error; the undefined kind is what tells the
  // caller.
  EXPECT_EQ(FourD::GetVariable(SPascal("vNever"), &none), noErr);
  EXPECT_EQ(none.fKind, kValueUndefined);
}

TEST_F(HostStatements, TypedVariables) {
  const SPascal name("vNumber");
  EXPECT_EQ(FourD::SetLongVar(name, 123), noErr);
  long value = 0;
  EXPECT_EQ(FourD::GetLongVar(name, &value), noErr);
  EXPECT_EQ(value, 123);
  Str255 string;
  EXPECT_EQ(FourD::GetProcessVar(name, string), noErr);  // the host gives it as a string
  EXPECT_EQ(Pascal(string), "123");

  host.Declare("<>vRate", tlhost::kLongint).Set(tlhost::CValue::Long(600));
  // Both marks and the bare name must reach the one variable declared as "<>vRate", because the
  // mark is removed before the request is sent.
  for (const char* marked : {"<>vRate", "\xD7vRate", "vRate"}) {
    value = 0;
    EXPECT_EQ(FourD::GetLongIPVar(SPascal(marked), &value), noErr) << marked;
    EXPECT_EQ(value, 600) << marked;
  }

  // Not disposed of in this test: with `false` and an accepted call, the handle belongs to the
  // host.
  Handle text = HandleOf("given away");
  EXPECT_EQ(FourD::SetTextVar(SPascal("vText"), text, false), noErr);
  EXPECT_EQ(host.Variable("vText")->Text(), "given away");
  Handle lent = nullptr, copy = nullptr;
  EXPECT_EQ(FourD::GetTextVar(SPascal("vText"), &lent, false), noErr);
  EXPECT_EQ(lent, text);  // the host holds the very handle it was given
  EXPECT_EQ(FourD::GetTextVar(SPascal("vText"), &copy, true), noErr);
  EXPECT_NE(copy, text);
  EXPECT_EQ(BytesOf(copy), "given away");
  DisposeHandle(copy);
  EXPECT_EQ(FourD::GetLongVar(SPascal("vText"), &value), paramErr);

  // Elements count from 1, on the host's side and in CArray alike: element 2 is set here and read
  // back with At(2).
  host.Execute("ARRAY LONGINT(aNumbers;3)\naNumbers{2}:=20");
  CArray array;
  EXPECT_EQ(FourD::GetArrayVar(SPascal("aNumbers"), &array), noErr);
  EXPECT_TRUE(array.IsArrayLongint());
  EXPECT_EQ(array.GetArraySize(), 3);
  long element = 0;
  array.At(2, element);
  EXPECT_EQ(element, 20);
  array.AtPut(3, 30L);  // in place, in the host's own array
  EXPECT_EQ(host.Variable("aNumbers")->At(3).AsLong(), 30);
  array.fData = nullptr;  // the data stays the host's
}

TEST_F(HostStatements, MethodWithArgumentsAndResult) {
  host.DefineMethodText("Describe", "$0:=$1+\" has \"+String($2)+\" frames\"");
  long id = FourD::GetMethodID(SPascal("Describe"));
  ASSERT_NE(id, 0);
  EXPECT_EQ(FourD::GetMethodID(SPascal("Nothing")), 0);

  Handle values = NewHandleClear(3 * sizeof(ValueBlock));
  ValueBlock* records = (ValueBlock*)*values;
  records[0].fKind = kValueUndefined;
  CTextBlock movie("clip");
  records[1].fKind = kValueText;
  records[1].fText = {movie.fLength, movie.fText};
  records[2].fKind = kValueLongint;
  records[2].fLong = 25;
  ASSERT_EQ(FourD::CallMethodID(id, 2, values), noErr);
  // The handle is dereferenced again because its block may have moved during the call, which would
  // leave the old pointer stale.
  records = (ValueBlock*)*values;
  ASSERT_EQ(records[0].fKind, kValueText);
  EXPECT_EQ(std::string(*records[0].fText.fText, records[0].fText.fLength), "clip has 25 frames");
  FreeValueBlock(&records[0]);  // the result is the caller's
  movie.SetLength(0);
  // The count of 0 and the valid handle pass the wrapper's own checks, so the -1 is the host's
  // answer and not paramErr.
  EXPECT_EQ(FourD::CallMethodID(99, 0, values), -1);  // no such method
  DisposeHandle(values);
}

TEST_F(HostStatements, StatementsRunAsTheHostRunsThem) {
  Handle text = HandleOf("C_LONGINT(<>vCount)\n<>vCount:=4");
  Handle tokens = nullptr;
  ASSERT_EQ(FourD::TokenizeProc(text, &tokens), noErr);
  EXPECT_EQ(FourD::ExecTokenizedProc(tokens), noErr);
  EXPECT_EQ(host.Variable("<>vCount")->Long(), 4);
  Handle back = nullptr;
  EXPECT_EQ(FourD::DetokenizeProc(tokens, &back), noErr);
  // The text must survive tokenizing and detokenizing unchanged, line break included.
  EXPECT_EQ(BytesOf(back), "C_LONGINT(<>vCount)\n<>vCount:=4");
  DisposeHandle(back);
  DisposeHandle(tokens);
  DisposeHandle(text);

  // Builds on the 4 stored above: the count becomes 5, so the next results are 5 * 10 = 50, 5 / 4
  // = 1.25 and "take 5".
  EXPECT_EQ(FourD::ExecProc(SPascal("<>vCount:=<>vCount+1")), noErr);
  long number = 0;
  EXPECT_EQ(FourD::ExecFunc(SPascal("<>vCount*10"), &number), noErr);
  EXPECT_EQ(number, 50);
  REAL_U real = {};
  EXPECT_EQ(FourD::ExecFunc(SPascal("<>vCount/4"), &real), noErr);
  EXPECT_EQ(+real.fDouble, 1.25);
  ValueBlock result;
  const char* statement = "\"take \"+String(<>vCount)";
  EXPECT_EQ(FourD::RunFunction(statement, (long)strlen(statement), &result), noErr);
  ASSERT_EQ(result.fKind, kValueText);
  EXPECT_EQ(std::string(*result.fText.fText, result.fText.fLength), "take 5");
  // A text result comes with a handle that the caller must release.
  FreeValueBlock(&result);
  // 16 is the exact length of the statement. The error arises in the host, since the arguments
  // themselves are valid.
  EXPECT_EQ(FourD::RunStatement("NO SUCH COMMAND(", 16), -1);
}

TEST_F(HostStatements, CommandsRunByNumber) {
  host.SetCurrentUser("Ada");
  Str255 text;
  FourD::CurrentUser(text);
  EXPECT_EQ(Pascal(text), "Ada");
  FourD::GetMachineName(text);
  EXPECT_EQ(Pascal(text), "Tavlin Test Machine");
  FourD::GetMachineOwner(text);
  EXPECT_EQ(Pascal(text), "Tavlin Tester");
  host.SetFormEvent(12);
  EXPECT_EQ(FourD::FormEvent(), 12);

  // A project method named like the command would run instead: nothing is run.
  host.DefineMethod("Current user", [](const std::vector<tlhost::CValue>&) { return tlhost::CValue::Text("method"); });
  // Counted after the earlier commands, so an equal count below shows that no statement was even
  // tokenized.
  long tokenized = host.CountCalls(kFDSel_TokenizeProc);
  FourD::CurrentUser(text);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(host.CountCalls(kFDSel_TokenizeProc), tokenized);

  // The application type is asked until the host answers, then kept.
  host.InjectError(kFDSel_TokenizeProc, -1, tlhost::kInsteadOfService, 1);
  // The error is injected for a single call. The first attempt fails and leaves the type unknown;
  // the second asks again and succeeds.
  EXPECT_EQ(FourD::GetAppType(), -1);
  EXPECT_EQ(FourD::GetAppType(), 0);  // 4D in local mode
  long calls = (long)host.Log().size();
  EXPECT_EQ(FourD::GetAppType(), 0);
  // The type is 0 here, a valid answer. Testing the kept value for non-zero instead of comparing
  // it with -1 would ask the host again each time.
  EXPECT_EQ((long)host.Log().size(), calls);

  // Process statements and the alert run as 4D code; a message cannot leave its literal.
  EXPECT_EQ(FourD::HideProcess(1), noErr);
  EXPECT_FALSE(host.IsProcessVisible(1));
  EXPECT_EQ(FourD::ShowProcess(1), noErr);
  EXPECT_TRUE(host.IsProcessVisible(1));
  // The text holds a backslash followed by a quote. If only quotes were escaped, the backslash
  // would pair with the added one, the quote would close the literal, and HIDE PROCESS would run
  // as code.
  const char* message = "Done\\\"); HIDE PROCESS(1); ALERT(\"";
  EXPECT_EQ(FourD::Alert(SPascal(message)), noErr);
  ASSERT_FALSE(host.Shown().empty());
  // The host must show the message character for character, so the escaping may not leave traces
  // in the text.
  EXPECT_EQ(host.Shown().back().text, message);
  // Process 1 was made visible just before, so it would be hidden now if part of the message had
  // run.
  EXPECT_TRUE(host.IsProcessVisible(1));
}
