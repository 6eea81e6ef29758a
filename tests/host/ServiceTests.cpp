// The services of both callback entries, called through the fake plug-in as a real plug-in
// calls them: the binding at start-up, the call log and injected errors, variables, formatting,
// methods and statements, alerts and the environment, and the second entry's services.
#include <gtest/gtest.h>
#include <math.h>

#include <new>

#include "FakeHost.h"
#include "MacOSTesting.h"

namespace {

using namespace tlhost;

// The tests here choose the version and the kind of host first and then call host.Init()
// themselves, so the fixture must not start the plug-in for them.
class HostBinding : public CFakeHostTest {
 protected:
  bool InitialiseOnSetUp() const override { return false; }
};

TEST_F(HostBinding, VersionWriteBackAndSecondEntry) {
  struct {
    uint32_t version;
    uint32_t writtenBack;
    bool secondEntry;
  } cases[] = {
      {0x0500, 0, false},
      {0x0600, 0x0600, false},
      {0x10FF, 0x10FF, false},
      {0x1100, 0x1100, true},
      {0x00001130, 0x00001130, true},
  };
  for (auto& c : cases) {
    host.SetVersion(c.version);
    // Init returns the version the plug-in wrote back: 0 for 0x0500, and from 0x0600 on the same
    // number it was offered.
    EXPECT_EQ(c.writtenBack, host.Init()) << std::hex << c.version;
    FDEngineBlock e = EngineBlock();
    tlhost::CBlob in(std::string((const char*)&e, sizeof e)), out;
    // The fake plug-in answers -9999 when it has no second entry to call. The cases 0x10FF and
    // 0x1100 sit on either side of the version where that entry appears.
    long r = host.Call("Fake_CallEngine", {-56L, in, out});
    EXPECT_EQ(c.secondEntry, r != -9999) << std::hex << c.version;
  }
}

TEST_F(HostBinding, StartUpSelectorsAnswerTheHostsFacts) {
  host.SetProcResId(11566);
  host.SetServer(true);
  host.SetMessages(true);
  host.Init();
  const CCallRecord* r = host.LastCall(kFDSel_GetProcResID);
  ASSERT_NE(nullptr, r);
  // Offset 272 of a logged block is fLong1, read here from the block as it stood after the service
  // answered.
  EXPECT_EQ(11566, r->OutI32(272));
  r = host.LastCall(kFDSel_GetProgramInfo);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(kFDProgram_Server | kFDProgram_Messages, r->OutI32(272));
  EXPECT_EQ(0x03111130, r->OutI32(276));  // 11.3.0 in bits 16 to 31
  EXPECT_EQ("Tavlin Test.4DB", r->OutPStr(10));
  r = host.LastCall(kFDSel_GetStructureFolderPath);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(HFSPath(Root() + "/Structure/"), r->OutPStr(10));
  EXPECT_EQ(':', r->OutPStr(10).back());
  r = host.LastCall(kFDSel_GetFolderPath);
  ASSERT_NE(nullptr, r);
  std::string prefs = HFSPath(Root() + "/Preferences/");
  // The answer carries the length of the path in bytes at +284, which has to agree with the HFS
  // form of the folder, not the POSIX one.
  EXPECT_EQ((int32_t)prefs.size(), r->OutI32(284));
  EXPECT_EQ(1, r->process);
  EXPECT_EQ(1, host.LastCall(kFDSel_CurrentProcess)->OutI32(272));
  // In the order the plug-in asked, each with the block as sent and as answered.
  std::vector<long> order;
  for (const CCallRecord& c : host.Log()) order.push_back(c.selector);
  EXPECT_EQ((std::vector<long>{23, 56, -411, 115, 91}), order);
  EXPECT_EQ('PATH', host.LastCall(115)->InI32(276));
}

TEST_F(HostBinding, ClientHostsHaveNoStructureFolder) {
  host.SetClient(true);
  host.SetCompiled(true);
  host.Init();
  EXPECT_EQ(kFDProgram_Client | kFDProgram_Compiled, host.LastCall(kFDSel_GetProgramInfo)->OutI32(272));
  // The plug-in reads the client flag from the program info and then does not ask for the
  // structure folder at all, so the count is zero rather than a failed call.
  EXPECT_EQ(0, host.CountCalls(kFDSel_GetStructureFolderPath));
}

class HostServices : public CFakeHostTest {};

TEST_F(HostServices, InjectedErrorsAndUnknownSelectors) {
  struct {
    EInject mode;
    int32_t answer;  // +272 after the call
  } cases[] = {{kAfterService, 1}, {kInsteadOfService, 0}};
  // With kAfterService the real service runs first, so process number 1 is in the block although
  // the call reports -4321. With kInsteadOfService it never runs and the field keeps the 0 it was
  // sent with. The last argument limits the error to one call, so the second call succeeds.
  for (auto& c : cases) {
    host.InjectError(kFDSel_CurrentProcess, -4321, c.mode, 1);
    ParameterBlock b = Block();
    EXPECT_EQ(-4321, CallClassic(kFDSel_CurrentProcess, &b));
    EXPECT_EQ(c.answer, b.fLong1);
    b = Block();
    EXPECT_EQ(0, CallClassic(kFDSel_CurrentProcess, &b));  // only once
    EXPECT_EQ(1, b.fLong1);
  }
  // Given without a count, an engine error stays in force, which is why two calls in a row get -77
  // and only ClearInjectedErrors brings the service back.
  host.InjectEngineError(kFDEngSel_GetCompiledFlags, -77);
  for (int i = 0; i < 2; ++i) {
    FDEngineBlock e = EngineBlock();
    EXPECT_EQ(-77, CallEngine(kFDEngSel_GetCompiledFlags, &e));  // every call until cleared
  }
  host.ClearInjectedErrors();
  FDEngineBlock e = EngineBlock();
  EXPECT_EQ(0, CallEngine(kFDEngSel_GetCompiledFlags, &e));

  ParameterBlock b = Block();
  // A selector without a service leaves four traces: -1 to the caller, an entry in
  // UnhandledSelectors, a logged call with its error, and a problem in words.
  EXPECT_EQ(-1, CallClassic(-9876, &b));
  EXPECT_EQ((std::vector<long>{-9876}), host.UnhandledSelectors());
  const CCallRecord* r = host.LastCall(-9876);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(-1, r->Error());
  ASSERT_EQ(1u, host.Problems().size());
  EXPECT_EQ("the host has no service for selector -9876", host.Problems()[0]);
  AllowHostProblems();

  // A test can replace a service.
  host.OnSelector(kFDSel_CurrentProcess, [](CHost&, ParameterBlock& p) { p.fLong1 = 42; });
  // The handler takes the place of the built-in service, so the answer is 42 and not process
  // number 1.
  b = Block();
  CallClassic(kFDSel_CurrentProcess, &b);
  EXPECT_EQ(42, b.fLong1);
}

// A long run keeps only the newest calls, each with its answer, while the counts stay whole.
TEST_F(HostServices, TheCallLogIsBoundedAndCountsEveryCall) {
  host.ClearLog();
  // Ten calls more than the log can hold, so the ten oldest records must drop out while CountCalls
  // still reports all of them.
  const long calls = (long)CHost::kLogCapacity + 10;
  for (long i = 0; i < calls; ++i) {
    ParameterBlock b = Block();
    CallClassic(kFDSel_CurrentProcess, &b);
  }
  EXPECT_EQ(CHost::kLogCapacity, host.Log().size());
  EXPECT_EQ(calls, host.CountCalls(kFDSel_CurrentProcess));
  EXPECT_EQ(1, host.Log().back().OutI32(272));
  host.ClearLog();
  EXPECT_TRUE(host.Log().empty());
  // Clearing the log resets the counts as well, so a test can count calls from a point of its
  // choosing.
  EXPECT_EQ(0, host.CountCalls(kFDSel_CurrentProcess));
  host.SetLogging(false);
  ParameterBlock b = Block();
  // Without logging the service still answers; only the record of the call is left out.
  CallClassic(kFDSel_CurrentProcess, &b);
  EXPECT_EQ(1, b.fLong1);
  EXPECT_TRUE(host.Log().empty());
  host.SetLogging(true);
}

TEST_F(HostServices, AServiceOutOfMemoryAnswersMemFullAndThrowsNothingIntoThePlugin) {
  // Both handlers throw through the host's dispatch code. The host has to catch the exception at
  // each entry and turn it into an error code, because the plug-in's calling code is not written
  // to unwind.
  host.OnSelector(kFDSel_CurrentProcess, [](CHost&, ParameterBlock&) { throw std::bad_alloc(); });
  host.OnEngineSelector(kFDEngSel_GetCompiledFlags, [](CHost&, FDEngineBlock&) { throw std::bad_alloc(); });
  ParameterBlock b = Block();
  EXPECT_EQ(memFullErr, CallClassic(kFDSel_CurrentProcess, &b));
  FDEngineBlock e = EngineBlock();
  EXPECT_EQ(memFullErr, CallEngine(kFDEngSel_GetCompiledFlags, &e));
}

TEST_F(HostServices, PlatformInterfaceIsTheMacThemeUnlessSet) {
  ParameterBlock b = Block();
  EXPECT_EQ(0, CallClassic(kFDSel_GetPlatformInterface, &b));
  // 3 is the answer of a host on which nothing was set; the later SetPlatformInterface(2) replaces
  // it.
  EXPECT_EQ(3, b.fLong1);
  host.SetPlatformInterface(2);
  b = Block();
  EXPECT_EQ(0, CallClassic(kFDSel_GetPlatformInterface, &b));
  EXPECT_EQ(2, b.fLong1);
}

TEST_F(HostServices, VariablesByValueRecord) {
  HostValueRecord r;
  memset(&r, 0, sizeof r);
  // The kind says which member of the union holds the value, so it has to be set together with
  // that member.
  r.kind = kLongint;
  r.u.longint = 77;
  ParameterBlock b = Block();
  SetPString(b.fString1, "gTLEventWhat");
  b.fHandle = &r;
  b.fSetFlag = 0;
  EXPECT_EQ(0, CallClassic(kFDSel_SetVariable, &b));
  EXPECT_EQ(77, host.Variable("gTLEventWhat")->Long());

  // Interprocess forms take the name without its mark; selector 125 the long form.
  memset(&r, 0, sizeof r);
  r.kind = kText;
  r.u.text.length = 3;
  PtrToHand("abc", &r.u.text.text, 3);  // handed to the host with the set
  b = Block();
  SetPString(b.fString1, "gShared");
  b.fHandle = &r;
  EXPECT_EQ(0, CallClassic(kFDSel_SetVariableIP, &b));
  EXPECT_EQ("abc", host.Variable("<>gShared")->Text());

  struct {
    long selector;
    const char* name;
    uint8_t kind;
  } gets[] = {
      {kFDSel_GetVariable, "gTLEventWhat", kLongint},
      {kFDSel_GetProcessVariable, "gtleventwhat", kLongint},
      {kFDSel_GetVariableIP, "gShared", kText},
      {kFDSel_GetVariable, "<>gShared", kText},
      {kFDSel_GetVariable, "gNever", kUndefined},
  };
  // The table covers three rules: names match without regard to case, the <> mark reaches an
  // interprocess variable through the plain selector too, and a variable that was never set gives
  // kUndefined with no error.
  for (auto& g : gets) {
    HostValueRecord out;
    // Filling the record with 0xEE makes sure that the kind and value checked below were written
    // by the host.
    memset(&out, 0xEE, sizeof out);
    b = Block();
    SetPString(b.fString1, g.name);
    b.fHandle = &out;
    EXPECT_EQ(0, CallClassic(g.selector, &b)) << g.name;
    EXPECT_EQ(g.kind, out.kind) << g.name;
    if (g.kind == kLongint) {
      int32_t value = out.u.longint;
      EXPECT_EQ(77, value);
    }
    if (g.kind == kText) {
      // The record carries the variable's own handle. A caller that disposed of it would pull the
      // text out from under the host's variable.
      Handle lent = out.u.text.text, own = host.Variable("<>gShared")->TextRecord()->text;
      EXPECT_EQ(own, lent);  // lent, not copied
    }
  }

  // A record preset to a string gets the text as a string (the form the plug-in reads back).
  HostValueRecord asString;
  memset(&asString, 0, sizeof asString);
  asString.kind = kString;
  b = Block();
  SetPString(b.fString1, "<>gShared");
  b.fHandle = &asString;
  EXPECT_EQ(0, CallClassic(kFDSel_GetProcessVariable, &b));
  EXPECT_EQ(kString, asString.kind);
  // A Pascal string: the length byte 3, then the characters. The literal is split because in
  // "\x03abc" the letters a, b and c would be read as further hex digits of the escape.
  EXPECT_EQ(0, memcmp(asString.u.string.string, "\x03" "abc", 4));

  // An array goes into the caller's 12-byte array record, nothing beyond it.
  host.Declare("gList", kLongintArray).Resize(4);
  // Four bytes longer than the array record, so byte 12 acts as a guard: it must still be 0xEE
  // after the call.
  unsigned char record[16];
  memset(record, 0xEE, sizeof record);
  b = Block();
  SetPString(b.fString1, "gList");
  b.fHandle = record;
  EXPECT_EQ(0, CallClassic(kFDSel_GetProcessVariable, &b));
  HostArrayRecord a;
  memcpy(&a, record, 12);
  EXPECT_EQ(kLongintArray, a.kind);
  int32_t count = a.count;
  EXPECT_EQ(4, count);
  EXPECT_EQ(0xEE, record[12]);
}

TEST_F(HostServices, FormattingService) {
  struct {
    int32_t kind;
    long value;
    double real;
    HostDateRecord date;
    int32_t style;
    const char* format;
    const char* text;
  } cases[] = {
      {kLongint, -1234567, 0, {}, 0, "", "-1234567"},
      {kLongint, 1234567, 0, {}, 0, "###,###,##0", "1,234,567"},
      {kLongint, -5, 0, {}, 0, "##0;(##0)", "(5)"},
      {kReal, 0, 3.14159, {}, 0, "", "3.14159"},
      {kReal, 0, 0.5, {}, 0, "0.00%", "50.00%"},
      {kBoolean, 1, 0, {}, 0, "", "True"},
      {kBoolean, 0, 0, {}, 0, "Oui;Non", "Non"},
      {kDate, 0, 0, {2, 1, 2004}, 0, "", "01/02/04"},
      {kDate, 0, 0, {2, 1, 2004}, 3, "", "Friday, January 2, 2004"},
      {kDate, 0, 0, {2, 1, 2004}, 6, "", "Jan 2, 2004"},
      {kDate, 0, 0, {0, 0, 0}, 4, "", "00/00/0000"},
      {kTime, 3723, 0, {}, 0, "", "01:02:03"},
      {kTime, 3723, 0, {}, 3, "", "1 hour 2 minutes 3 seconds"},
      {kTime, 13 * 3600 + 5 * 60, 0, {}, 5, "", "1:05 PM"},
      {0, 0, 0, {}, 0, "(###) ###-####", "(555) 123-4567"},
  };
  // A case fills the slots of all the kinds, and fLong1 tells which one counts. In the rows, 3723
  // seconds is 1 x 3600 + 2 x 60 + 3, hence 01:02:03, and the date {2, 1, 2004} is day, month,
  // year, hence January 2.
  for (auto& c : cases) {
    ParameterBlock b = Block();
    b.fLong1 = c.kind;
    b.fValue = c.value;
    b.fShort = (int16_t)c.value;
    memcpy(b.fReal, &c.real, 8);
    memcpy((char*)&b + 298, &c.date, 6);
    b.fLong2 = c.style;
    SetPString(b.fString2, c.format);
    // Kind 0 formats the text in fString1. fString2 carries the format in and the answer out, so
    // it has to be filled again for each call.
    if (c.kind == 0) SetPString(b.fString1, "5551234567");
    EXPECT_EQ(0, CallClassic(kFDSel_FormatValue, &b)) << c.text;
    EXPECT_EQ(c.text, PString(b.fString2));
  }
  // The answer never runs past the 82 bytes of its field.
  ParameterBlock b = Block();
  b.fLong1 = 0;
  SetPString(b.fString1, std::string(200, 'x'));
  CallClassic(kFDSel_FormatValue, &b);
  // One length byte and 81 characters make up the 82 bytes, so the 200 characters are cut to 81.
  // fTextLength staying 0 shows that the cut text did not spill into it.
  EXPECT_EQ(81, b.fString2[0]);
  EXPECT_EQ(0, b.fTextLength);
}

TEST_F(HostServices, MethodsAndStatements) {
  // Returns the sum only when three parameters arrive with "movie" in the middle, and -1
  // otherwise. A correct answer therefore proves the count, the order and the conversion of the
  // parameters at once.
  host.DefineMethod("Handler", [](const std::vector<CValue>& p) {
    return CValue::Long(p.size() == 3 && p[1].text == "movie" ? p[0].AsLong() + p[2].AsLong() : -1);
  });
  ParameterBlock b = Block();
  // Looked up in lower case although it was defined as "Handler": method names match without
  // regard to case.
  SetPString(b.fString1, "handler");
  CallClassic(kFDSel_GetMethodID, &b);
  long id = b.fLong1;
  EXPECT_EQ(1, id);

  // Four records of 260 bytes: record 0 is left for the answer and records 1 to 3 hold the
  // parameters. fLong2 counts the parameters alone, so it is 3.
  Handle records = NewHandle(4 * 260);
  memset(*records, 0, 4 * 260);
  auto* rec = (HostValueRecord*)*records;
  rec[1].kind = kLongint;
  rec[1].u.longint = 40;
  rec[2].kind = kString;
  rec[2].u.string.maxLength = 255;
  memcpy(rec[2].u.string.string, "\x05movie", 6);
  rec[3].kind = kLongint;
  rec[3].u.longint = 2;
  b = Block();
  b.fLong1 = id;
  b.fLong2 = 3;
  b.fHandle = records;
  EXPECT_EQ(0, CallClassic(kFDSel_CallMethodID, &b));
  // The handle is dereferenced again instead of going through rec, since a handle's block may move
  // during a call. The answer is 40 + 2.
  EXPECT_EQ(kLongint, ((HostValueRecord*)*records)[0].kind);
  int32_t answer = ((HostValueRecord*)*records)[0].u.longint;
  EXPECT_EQ(42, answer);
  b.fLong1 = 99;
  EXPECT_EQ(-1, CallClassic(kFDSel_CallMethodID, &b));
  DisposeHandle(records);

  // Tokenize once, run as a procedure; run as functions of preset kinds.
  Handle text;
  const char* procedure = "C_LONGINT(<>gTLX)\n<>gTLX:=5";
  PtrToHand(procedure, &text, (long)strlen(procedure));
  b = Block();
  b.fHandle = text;
  EXPECT_EQ(0, CallClassic(kFDSel_TokenizeProc, &b));
  // Handles travel through the block as 32-bit numbers, so this cast gives a usable pointer only
  // in a process whose addresses fit in 32 bits.
  Handle tokens = (Handle)(uintptr_t)b.fLong1;
  ASSERT_NE(nullptr, tokens);
  b = Block();
  b.fHandle = tokens;
  EXPECT_EQ(0, CallClassic(kFDSel_ExecTokenizedProc, &b));
  EXPECT_EQ(5, host.Variable("<>gTLX")->Long());
  // The statement text and the tokens are separate handles, and both are the caller's to dispose
  // of.
  DisposeHandle(text);
  DisposeHandle(tokens);

  struct {
    long selector;
    const char* statement;
    uint8_t preset;
    uint8_t kind;
    std::string value;
  } funcs[] = {
      {kFDSel_ExecFunc, "<>gTLX*2", kLongint, kLongint, "10"},
      {kFDSel_ExecFuncReal, "<>gTLX/2", kReal, kReal, "2.5"},
      {kFDSel_ExecFunc, "Current user", kUndefined, kText, "Designer"},
      {kFDSel_ExecFunc, "Current user", kLongint, kText, "Designer"},  // a text stays a text
  };
  // These statements depend on the procedure run above, which left <>gTLX at 5: 5*2 gives 10 and
  // 5/2 gives 2.5.
  for (auto& f : funcs) {
    HostValueRecord out;
    memset(&out, 0, sizeof out);
    out.kind = f.preset;
    PtrToHand(f.statement, &text, (long)strlen(f.statement));
    b = Block();
    b.fHandle = text;
    b.fLong1 = (int32_t)(uintptr_t)&out;
    EXPECT_EQ(0, CallClassic(f.selector, &b)) << f.statement;
    DisposeHandle(text);
    CVar v;
    v.AdoptRecord(out);  // takes the handles the host made for the caller
    EXPECT_EQ(f.kind, v.Kind()) << f.statement;
    EXPECT_EQ(f.value, v.Text()) << f.statement;
  }
  PtrToHand("Oops(", &text, 5);
  b = Block();
  b.fHandle = text;
  EXPECT_EQ(-1, CallClassic(kFDSel_TokenizeProc, &b));
  // A statement that cannot be tokenized, here one with an unclosed parenthesis, gives no token
  // handle, so only the text is left to dispose of.
  EXPECT_EQ(0, b.fLong1);
  DisposeHandle(text);

  b = Block();
  b.fShort = 445;
  EXPECT_EQ(0, CallClassic(kFDSel_GetCommandName, &b));
  EXPECT_EQ("Window kind", PString(b.fString2));
  b.fShort = 7777;
  EXPECT_EQ(-1, CallClassic(kFDSel_GetCommandName, &b));
}

TEST_F(HostServices, AlertsEditorsAndEnvironment) {
  std::string message = "\x0BHello there";
  ParameterBlock b = Block();
  // The service gets the address of a Pascal string, whose first byte, 0x0B, is the length of the
  // 11 characters. The string has to outlive the call.
  b.fLong1 = (int32_t)(uintptr_t)message.data();
  CallClassic(kFDSel_AlertV6, &b);
  host.QueueConfirmAnswer(true);
  for (int answer : {1, 2}) {  // the queued OK, then no answer: Cancel
    b = Block();
    b.fLong1 = (int32_t)(uintptr_t)message.data();
    CallClassic(kFDSel_Confirm, &b);
    EXPECT_EQ(answer, b.fLong2);
  }
  ASSERT_EQ(3u, host.Shown().size());
  EXPECT_EQ(CShown::kAlert, host.Shown()[0].what);
  EXPECT_EQ("Hello there", host.Shown()[0].text);
  EXPECT_EQ(1, host.Shown()[1].answer);
  EXPECT_EQ(2, host.Shown()[2].answer);

  // The formula editor writes into the handle it was given when something was edited.
  Handle formula;
  PtrToHand("1+1", &formula, 3);
  // The first pass has nothing queued: the answer is 0 and the formula is untouched. The second
  // resizes the same handle from 3 bytes to 4 and writes the new text. The text has no terminator,
  // so its length comes from GetHandleSize.
  for (bool edited : {false, true}) {
    if (edited) host.QueueEditedFormula("2*21");
    b = Block();
    b.fHandle = formula;
    CallClassic(kFDSel_EditFormula, &b);
    EXPECT_EQ(edited ? 1 : 0, b.fLong1);
    EXPECT_EQ(edited ? "2*21" : "1+1", std::string(*formula, (size_t)GetHandleSize(formula)));
  }
  DisposeHandle(formula);
  host.QueueEditedPicture(std::string(16, '\0'));
  b = Block();
  SetPString(b.fString1, "Poster");
  b.fLong4 = 'PICT';
  CallClassic(kFDSel_EditPict, &b);
  // Unlike the formula, the edited picture comes back in a new handle, which the caller disposes
  // of.
  Handle picture = (Handle)(uintptr_t)b.fLong1;
  ASSERT_NE(nullptr, picture);
  EXPECT_EQ(16, GetHandleSize(picture));
  DisposeHandle(picture);

  struct {
    long selector;
    int32_t in;
    int16_t error;
    int32_t out;
  } steps[] = {
      {kFDSel_TipsEnabled, 0, 0, 1},  {kFDSel_SetTipsEnabled, 0, 0, 0}, {kFDSel_TipsEnabled, 0, 0, 0},
      {kFDSel_IsPrinterBusy, 0, 0, 0}, {kFDSel_AcquirePrinter, 0, 0, 0}, {kFDSel_IsPrinterBusy, 0, 0, 1},
      {kFDSel_AcquirePrinter, 0, -1, 0}, {kFDSel_ReleasePrinter, 0, 0, 0}, {kFDSel_IsPrinterBusy, 0, 0, 0},
  };
  // The steps share one host and depend on their order. Setting the tips with 0 turns them off for
  // the next query; a second AcquirePrinter fails with -1 while the printer is held, and
  // ReleasePrinter makes it free again.
  for (auto& s : steps) {
    b = Block();
    b.fLong1 = s.in;
    EXPECT_EQ(s.error, CallClassic(s.selector, &b)) << s.selector;
    EXPECT_EQ(s.out, b.fLong1) << s.selector;
  }
  EXPECT_FALSE(host.TipsEnabled());

  b = Block();
  CallClassic(kFDSel_SetupMacOSEnv, &b);
  EXPECT_TRUE(host.InMacEnv());
  CallClassic(kFDSel_Setup4DEnv, &b);
  EXPECT_FALSE(host.InMacEnv());
  // Switches are counted in both directions, so going to the Mac environment and back makes 2.
  EXPECT_EQ(2, host.MacEnvSwitches());
  CallClassic(kFDSel_Quit, &b);
  EXPECT_EQ(1, host.QuitRequests());
}

TEST_F(HostServices, NumbersAndTexts) {
  ParameterBlock b = Block();
  b.fValue = 'real';
  EXPECT_EQ(0, CallClassic(kFDSel_Reals64, &b));
  EXPECT_EQ(8, b.fShort);

  // 64 -> 80 -> 64 bits gives the same double; the 80-bit form is the x87 one.
  double d = -1234.5625;
  b = Block();
  memcpy(b.fReal, &d, 8);
  CallClassic(kFDSel_SwapReal64To80, &b);
  // Cleared first because only 10 bytes are copied in, and a long double occupies more than that
  // in memory.
  long double x = 0;
  memcpy(&x, b.fReal, 10);
  // Exact equality is fair here: -1234.5625 is a whole number of sixteenths, and in any case every
  // double fits the 80-bit form without rounding.
  EXPECT_EQ((long double)d, x);
  CallClassic(kFDSel_SwapReal80To64, &b);
  double back;
  memcpy(&back, b.fReal, 8);
  EXPECT_EQ(d, back);

  struct {
    const char* a;
    const char* b;
    uint8_t equal;
  } strings[] = {{"Movie", "MOVIE", 1}, {"caf\x8E", "CAFE", 1}, {"Movie", "Movies", 0}};
  for (auto& s : strings) {
    b = Block();
    SetPString(b.fString2, s.a);
    SetPString(b.fString1, s.b);
    CallClassic(kFDSel_StringsEqual, &b);
    EXPECT_EQ(s.equal, b.fFlag1) << s.a;
  }

  struct {
    int32_t direction;
    const char* in;
    const char* out;
  } charsets[] = {{2, "caf\x8E \xC9", "caf\xE9 \x85"}, {3, "caf\xE9 \x85", "caf\x8E \xC9"}, {2, "\xF0", "?"}};
  // Direction 2 goes from Mac Roman to the Windows set and 3 goes back: e acute is 0x8E in the one
  // and 0xE9 in the other. A character with no counterpart, such as Mac 0xF0, becomes a question
  // mark.
  for (auto& c : charsets) {
    char out[16];
    b = Block();
    b.fLong1 = c.direction;
    b.fLong2 = 4;
    b.fLong3 = (int32_t)(uintptr_t)c.in;
    b.fLong4 = (int32_t)(uintptr_t)out;
    EXPECT_EQ(0, CallClassic(kFDSel_ConvertCharset, &b));
    // The buffer was not cleared, so this comparison also needs the host to write the closing
    // zero.
    EXPECT_STREQ(c.out, out);
  }
}

TEST_F(HostServices, SecondEntryStringsPicturesAndMemory) {
  host.SetCompiled(true);
  FDEngineBlock e = EngineBlock();
  CallEngine(kFDEngSel_GetCompiledFlags, &e);
  EXPECT_EQ(0x08800000, e.fLong1);

  const UniChar hello[] = {'h', 0xE9, 'l', 'l', 'o', 0};
  e = EngineBlock();
  e.fHandle = (void*)hello;
  EXPECT_EQ(0, CallEngine(kFDEngSel_SetFDString, &e));
  // The length counts UTF-16 units without the closing zero: five for the six elements of the
  // array.
  EXPECT_EQ(5u, e.fString.fLength);
  EXPECT_EQ(0xE9, e.fString.fChars[1]);
  EXPECT_EQ(1, host.LiveHostStrings());
  // The string is copied out before the block is reset, because the host needs the same string
  // block to release it.
  FDStringBlock s = e.fString;
  e = EngineBlock();
  e.fString = s;
  CallEngine(kFDEngSel_DisposeFDString, &e);
  EXPECT_EQ(0, host.LiveHostStrings());
  EXPECT_EQ(-50, CallEngine(kFDEngSel_DisposeFDString, &e));  // released twice: refused and noticed
  ASSERT_EQ(1u, host.Problems().size());
  AllowHostProblems();

  void* picture = host.NewHostPicture("PICTDATA", 'JPEG');
  e = EngineBlock();
  e.fPicture = (FDPictureBlock*)picture;
  // fLong1 picks a representation, counted from 1. Without a handle the call only describes it in
  // fString; with one, as below, it also delivers the data.
  e.fLong1 = 1;
  EXPECT_EQ(0, CallEngine(kFDEngSel_GetPictureRep, &e));
  std::u16string description(reinterpret_cast<const char16_t*>(e.fString.fChars), e.fString.fLength);
  EXPECT_NE(std::u16string::npos, description.find(u"JPEG"));
  // An empty handle is enough: the host grows it to the size of the data, 8 bytes here.
  Handle data = NewHandle(0);
  e = EngineBlock();
  e.fPicture = (FDPictureBlock*)picture;
  e.fLong1 = 1;
  e.fHandle = data;
  EXPECT_EQ(0, CallEngine(kFDEngSel_GetPictureRep, &e));
  EXPECT_EQ("PICTDATA", std::string(*data, (size_t)GetHandleSize(data)));
  e.fLong1 = 2;
  // The picture has a single representation, so index 2 fails with -1, while a null picture is
  // refused with -50.
  EXPECT_EQ(-1, CallEngine(kFDEngSel_GetPictureRep, &e));
  e.fPicture = nullptr;
  EXPECT_EQ(-50, CallEngine(kFDEngSel_GetPictureRep, &e));
  DisposeHandle(data);
  e = EngineBlock();
  e.fPicture = (FDPictureBlock*)picture;
  CallEngine(kFDEngSel_DisposePicture, &e);
  EXPECT_EQ(0, host.LiveHostPictures());

  struct {
    int32_t op;
    int32_t size;
    int32_t sizeOut;
  } memory[] = {{kFDHostMem_New, 10, 10}, {kFDHostMem_SetSize, 25, 25}, {kFDHostMem_Lock, 0, 0},
                {kFDHostMem_Unlock, 0, 0}, {kFDHostMem_GetSize, 0, 25}, {kFDHostMem_Dispose, 0, 0}};
  void* h = nullptr;
  long before = TLMem_LiveHandles();
  // One handle passes through all the operations: made with 10 bytes, resized to 25, locked,
  // unlocked, measured and disposed of. The new handle is kept in h, because the block is rebuilt
  // for each step.
  for (auto& m : memory) {
    e = EngineBlock();
    e.fLong1 = m.op;
    e.fLong2 = m.size;
    e.fHandle = h;
    EXPECT_EQ(0, CallEngine(kFDEngSel_HostMemory, &e)) << m.op;
    if (m.op == kFDHostMem_New) h = e.fHandle;
    if (m.op == kFDHostMem_GetSize || m.op == kFDHostMem_New) {
      EXPECT_EQ(m.sizeOut, m.op == kFDHostMem_New ? (int32_t)GetHandleSize((Handle)h) : e.fLong2);
    }
  }
  // Counted from before kFDHostMem_New, so a handle that the dispose step failed to free would
  // push the number up.
  EXPECT_LE(TLMem_LiveHandles(), before);

  // Static so that the lambda can reach it without a capture. Only a lambda with no captures
  // converts, through the unary plus, to the plain function pointer that fProc carries.
  static int calls = 0;
  e = EngineBlock();
  e.fProc = (void*)+[](void* data) { calls += *(int*)data; };
  int three = 3;
  e.fProcData = &three;
  CallEngine(kFDEngSel_ExecuteOnMainThread, &e);
  // Checked straight after the call: the procedure has run by the time the service returns, so its
  // data may live on the caller's stack.
  EXPECT_EQ(3, calls);

  // Statements given as host strings: tokens at +1344, run with a host copy at +1338.
  const UniChar statement[] = {'1', '+', '4', 0};
  e = EngineBlock();
  e.fHandle = (void*)statement;
  CallEngine(kFDEngSel_SetFDString, &e);
  s = e.fString;
  e = EngineBlock();
  e.fString = s;
  EXPECT_EQ(0, CallEngine(kFDEngSel_TokenizeProc, &e));
  Handle tokens = (Handle)(uintptr_t)e.fLong1;
  ASSERT_NE(nullptr, tokens);
  HostValueRecord out;
  memset(&out, 0, sizeof out);
  e = EngineBlock();
  e.fHandle = tokens;
  e.fLong1 = (int32_t)(uintptr_t)&out;
  EXPECT_EQ(0, CallEngine(kFDEngSel_ExecTokenizedFunc, &e));
  // The record was cleared beforehand, so the host chose the kind itself from the result of 1+4.
  EXPECT_EQ(kLongint, out.kind);
  int32_t five = out.u.longint;
  EXPECT_EQ(5, five);
  DisposeHandle(tokens);
  e = EngineBlock();
  // The host string stays alive through tokenizing and running, and is released here through the
  // copy kept in s.
  e.fString = s;
  CallEngine(kFDEngSel_DisposeFDString, &e);
}

}  // namespace
