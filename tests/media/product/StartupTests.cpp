// The entry point's selector table on the real bundle, the lazy big start-up, the command gate
// after a failed QuickTime start, shut-down, and the StackSpace patch.
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CFBundle.h"
#include "Dialogs.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "MediaTest.h"
#include "QuickTimeTesting.h"

using namespace tlhost;

namespace {

// Initialisation is left to the tests because the host's version, its kind and its Info.plist must
// be settled before Init. Most evidence here is TLQT_EnterCount: Init leaves it at 0, and it goes
// to 1 with the first command that needs QuickTime.
class StartupTest : public MediaTest {
 protected:
  bool InitialiseOnSetUp() const override { return false; }
  // The bundle path and the stack value are set through free functions, not through the host
  // object, so they would outlast the test and change the next one. They go back after the base
  // tear-down.
  void TearDown() override {
    MediaTest::TearDown();
    TLCF_SetMainBundlePath(nullptr);
    TLMem_SetStackSpace(512L * 1024);  // the Memory Manager stand-in's own value
  }

  // Makes the host application's bundle, with "ThreadingModel" in its Info.plist when given.
  void SetHostThreadingModel(const char* model) {
    // May be called again in the same test: the results of mkdir are ignored, so folders that
    // exist do no harm, and opening the stream empties the earlier plist. A null model leaves the
    // key out altogether.
    const std::string app = Root() + "/4D.app";
    mkdir(app.c_str(), 0755);
    mkdir((app + "/Contents").c_str(), 0755);
    std::ofstream plist(app + "/Contents/Info.plist");
    plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
          << "\t<key>CFBundleExecutable</key>\n\t<string>4D</string>\n";
    if (model) plist << "\t<key>ThreadingModel</key>\n\t<string>" << model << "</string>\n";
    plist << "</dict>\n</plist>\n";
    // Closed before the path is handed over, so that the buffered text is on disk when the plug-in
    // reads the bundle.
    plist.close();
    TLCF_SetMainBundlePath(app.c_str());
  }

  // Used for its side effect and its answer: it triggers the big start-up if that has not run, and
  // returns the command's error code. The version text is dropped.
  long CallQuickTimeCommand() {
    CString version;
    return host.Call("TL_GetQuickTimeVersion", {version});
  }
};

// A variable for each parameter code, holding a value that a command would change.
struct CArgs {
  // Owns the variables, while args holds plain pointers to them. Each variable is allocated on its
  // own, so its address survives the growth of the vector, but args must not outlive this object.
  std::vector<std::unique_ptr<CVar>> vars;
  std::vector<CArg> args;

  explicit CArgs(const CCommandInfo& command) {
    for (uint8_t code : command.codes) {
      std::unique_ptr<CVar> v;
      // The two high bits of a code are masked off, so codes that differ only there get the same
      // kind of variable.
      switch (code & 0x3F) {
        case kReal: v = std::make_unique<CReal>(2.5); break;
        case kText: v = std::make_unique<CText>("keep"); break;
        case kDate: v = std::make_unique<CDate>(1, 2, 2003); break;
        case kLongint: v = std::make_unique<CLongint>(77); break;
        case kTime: v = std::make_unique<CTime>(77); break;
        case kPicture: v = std::make_unique<CPicture>(); break;
        case kLongintArray: v = std::make_unique<CLongintArray>(2); break;
        case kStringArray: v = std::make_unique<CStringArray>(2); break;
        case kString: v = std::make_unique<CString>("keep"); break;
        case kBlob: v = std::make_unique<CBlob>("keep"); break;
        default: v = std::make_unique<CReal2DArray>(3, 3); break;  // real arrays and matrices
      }
      // The pointer has to be taken before the move on the next line, which leaves v null.
      args.emplace_back(v.get());
      vars.push_back(std::move(v));
    }
  }

  // Every variable still holds what it was given.
  bool Untouched() const {
    // The values mirror those given in the constructor: 2.5, "keep", 77 and a 3 by 3 matrix whose
    // first element is 0. Change both places together. Kinds without a case here, such as dates
    // and pictures, are not compared.
    for (const auto& v : vars) {
      switch (v->Kind()) {
        case kReal: if (v->Real() != 2.5) return false; break;
        case kText: case kString: if (v->Text() != "keep") return false; break;
        case kBlob: if (v->Bytes() != "keep") return false; break;
        case kLongint: case kTime: if (v->Long() != 77) return false; break;
        case kArray2D: if (v->Size() != 3 || v->Columns(1) != 3 || v->At(1, 1).AsReal() != 0) return false; break;
        default: break;
      }
    }
    return true;
  }
};

// The exceptions to the command gate. The failed-start test expects 0 from these two and the
// start-up error from the other commands, so a new command that works without QuickTime has to be
// added here.
bool RunsWithoutQuickTime(const std::string& name) { return name == "TL_GetVersion" || name == "TLObs_Register"; }

TEST_F(StartupTest, BothInitialiseAndBothShutDownSelectorsReachThePlugIn) {
  const struct {
    long init, shutdown;
  } cases[] = {{-1, -2}, {-200, -220}, {-1, -220}, {-200, -2}};
  // The last two rows cross the pairs, -1 with -220 and -200 with -2, so a shut-down selector must
  // not depend on which selector initialised the plug-in.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "init " << c.init << ", shut-down " << c.shutdown);
    // Clears the enter count, so that the 1 and the 2 expected below belong to this row alone.
    TLQT_Reset();
    // The host is bound: the version word comes back and commands reach the host.
    EXPECT_EQ(host.Init(c.init), host.Version());
    EXPECT_EQ(CallQuickTimeCommand(), 0);
    EXPECT_EQ(TLQT_EnterCount(), 1);
    // After the shut-down the next initialisation starts QuickTime afresh.
    host.Shutdown(c.shutdown);
    host.Init(c.init);
    EXPECT_EQ(CallQuickTimeCommand(), 0);
    EXPECT_EQ(TLQT_EnterCount(), 2);
    host.Shutdown(c.shutdown);
  }
}

TEST_F(StartupTest, SelectorsOutsideTheTableAndEmptySlotsDoNothing) {
  host.Init();
  const long selectors[] = {0, 361, 1000, -5, 3, 5, 10, 14, 196, 205, 300, 355};  // outside the table or empty
  for (long selector : selectors) {
    SCOPED_TRACE(testing::Message() << "selector " << selector);
    CString text("keep");
    // All four parameters lead to the same text and the result cell holds a pattern, so a write
    // through either one shows.
    void* slots[4] = {text.SlotAddress(), text.SlotAddress(), text.SlotAddress(), text.SlotAddress()};
    int32_t data = 0;
    int32_t cell = 0x5A5A5A5A;
    host.Send(selector, slots, &data, &cell);
    EXPECT_EQ(cell, 0x5A5A5A5A);
    EXPECT_EQ(text.Text(), "keep");
  }
  EXPECT_EQ(TLQT_EnterCount(), 0) << "no big start-up for an empty slot";
}

TEST_F(StartupTest, BigStartupRunsOnceBeforeTheFirstCommandThatNeedsQuickTime) {
  host.Init();
  CString a, b;
  EXPECT_EQ(host.Call("TL_GetVersion", {a, b}), 0);
  EXPECT_EQ(host.Call("TLObs_Register", {"x", "y"}), 0);
  EXPECT_EQ(TLQT_EnterCount(), 0) << "the version and observer commands do not need QuickTime";

  CReal2DArray matrix;
  EXPECT_EQ(host.Call("TL_SetIdentityMatrix", {matrix}), 0);
  // The matrix command is the first that needs QuickTime, so the count goes from 0 to 1 here. The
  // two commands after it must leave it there.
  EXPECT_EQ(TLQT_EnterCount(), 1);
  EXPECT_EQ(CallQuickTimeCommand(), 0);
  EXPECT_EQ(host.Call("TL_GetQuickTimeVRVersion", {a}), 0);
  EXPECT_EQ(TLQT_EnterCount(), 1);
}

TEST_F(StartupTest, FailedQuickTimeStartIsAnsweredByEveryCommandThatNeedsIt) {
  const OSErr kStartupError = -2093;
  // Set before any command runs, because the start-up happens inside the first command that needs
  // QuickTime and not in Init.
  TLQT_SetStartupError(kStartupError);
  host.Init();
  // An empty command list would let the loop below pass without checking anything.
  ASSERT_FALSE(host.Commands().empty());
  for (const CCommandInfo& command : host.Commands()) {
    if (command.IsArea()) continue;
    SCOPED_TRACE(command.name);
    // Fresh variables for each command, so that a changed value can be blamed on the command named
    // in the trace.
    CArgs args(command);
    const long answer = host.Call(command.slot, args.args);
    ASSERT_NE(answer, CHost::kHostCallRefused) << host.CallProblem();
    if (RunsWithoutQuickTime(command.name)) {
      EXPECT_EQ(answer, 0);
    } else {
      EXPECT_EQ(answer, kStartupError);
      EXPECT_TRUE(args.Untouched()) << "a refused command does not run";
    }
  }
  EXPECT_EQ(TLQT_EnterCount(), 1) << "the failed start-up ran once and is not retried";

  CString version, name;
  EXPECT_EQ(host.Call("TL_GetVersion", {version, name}), 0);
  EXPECT_EQ(version.Text(), "F0000155");
}

// What the plug-in reads of the initialisation block and asks the host depends on the host's version
// and on whether it is 4D Client.
TEST_F(StartupTest, InitialisationFollowsTheHostVersionAndKind) {
  const struct {
    uint32_t version;
    bool client;
    uint32_t writtenBack;    // the word the plug-in leaves at +16
    long structurePathCalls;  // the structure folder by full path (hosts from 0x0670, not on 4D Client)
  } cases[] = {
      {0x0500, false, 0, 0},           {0x0600, false, 0x0600, 0},      {0x066F, false, 0x066F, 0},
      {0x0670, false, 0x0670, 1},      {0x10FF, false, 0x10FF, 1},      {0x1100, false, 0x1100, 1},
      {0x1130, true, 0x1130, 0},
  };
  // The rows sit on both sides of the limits: 0x066F asks for no path and 0x0670 asks once, while
  // 0x0500 gets 0 written back and 0x0600 its own version. The client row is new enough for the
  // path call but must not make it.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "host 0x" << c.version << (c.client ? " client" : ""));
    host.SetVersion(c.version);
    host.SetClient(c.client);
    EXPECT_EQ(host.Init(), c.writtenBack);
    EXPECT_EQ(host.CountCalls(-411), c.structurePathCalls);
    EXPECT_EQ(host.CountCalls(23), 1) << "the procedure resource id is always asked";
    // The second entry is used only from 0x1100: the host notes any call of it on an older host.
    CString a;
    EXPECT_EQ(host.Call("TL_GetQuickTimeVersion", {a}), 0);
    host.Shutdown();
    // The call counts are expected per row, so the log must be empty before the next Init.
    host.ClearLog();
  }
}

TEST_F(StartupTest, ShutdownWithoutAnyCommandStopsNothing) {
  host.SetVersion(0x0800);  // a host on which the big start-up would patch StackSpace
  host.Init();
  CString a, b;
  host.Call("TL_GetVersion", {a, b});
  host.Shutdown();
  EXPECT_EQ(TLQT_EnterCount(), 0);
  EXPECT_EQ(TLQT_ExitCount(), 0);
  // With 0 from the system and 4321 free in the host, a patched StackSpace would answer 4321, as
  // the next test shows. An answer of 0 therefore means no patch.
  TLMem_SetStackSpace(0);
  host.SetFreeStack(4321);
  EXPECT_EQ(StackSpace(), 0) << "no patch was installed";
}

TEST_F(StartupTest, StackSpaceIsPatchedOnOldHostsAndWithLongjmpThreads) {
  const struct {
    uint32_t version;
    const char* threadingModel;  // null: no key
    bool patched;
  } cases[] = {
      {0x0800, nullptr, true},    {0x10FF, nullptr, true},    {0x1100, nullptr, false},
      {0x1130, nullptr, false},   {0x1130, "longjmp", true},  {0x1120, "longjmp", true},
      {0x1130, "Longjmp", false}, {0x1130, "NewThread", false},
  };
  // A row is patched when the version is below 0x1100 or the model is exactly "longjmp". The
  // comparison minds case: "Longjmp" on 0x1130 gets no patch.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "host 0x" << c.version << ", model "
                                    << (c.threadingModel ? c.threadingModel : "(none)"));
    SetHostThreadingModel(c.threadingModel);
    host.SetVersion(c.version);
    host.Init();
    // Needed before the checks: the patch comes with the big start-up, so after Init alone
    // StackSpace would still be the system's.
    EXPECT_EQ(CallQuickTimeCommand(), 0);

    host.SetFreeStack(4321);
    TLMem_SetStackSpace(0);
    EXPECT_EQ(StackSpace(), c.patched ? 4321 : 0) << "without stack of its own, the host's free stack";
    TLMem_SetStackSpace(8192);
    EXPECT_EQ(StackSpace(), 8192) << "a positive answer of the system is kept";
    if (c.patched) {
      // A negative value differs from both 0 and 4321, so the check can tell the system's own
      // answer from a default and from the host's free stack.
      TLMem_SetStackSpace(-16);
      host.InjectError(255, -1, kInsteadOfService);
      EXPECT_EQ(StackSpace(), -16) << "the system's answer when the host reports an error";
      host.ClearInjectedErrors();
    }

    // The host still reports 4321 free bytes, so the 0 below can come only from the unpatched
    // call.
    host.Shutdown();
    TLMem_SetStackSpace(0);
    EXPECT_EQ(StackSpace(), 0) << "the shut-down removes the patch";
  }
}

// Pascal strings keep their length in the first byte and need no closing zero: the bytes 4, 'Q',
// 'u', 'i', 't' give "Quit".
std::string PString(const unsigned char* p) { return std::string((const char*)p + 1, p[0]); }

TEST_F(StartupTest, ThreadingModelAlertOnTheHostsThatMayRunNewThreads) {
  const struct {
    uint32_t version;
    bool server;
    const char* threadingModel;  // null: no key
    SInt16 answer;               // 0: no alert expected
  } cases[] = {
      {0x1100, false, nullptr, kAlertStdAlertOKButton},       // "Quit"
      {0x112F, false, nullptr, kAlertStdAlertCancelButton},   // "Continue"
      {0x1120, false, "NewThread", kAlertStdAlertCancelButton},
      {0x1120, false, "LONGJMP", kAlertStdAlertOKButton},
      {0x1120, false, "longjmp", 0},
      {0x1120, true, nullptr, 0},  // 4D Server
      {0x10FF, false, nullptr, 0},
      {0x1130, false, nullptr, 0},
  };
  // The alert is expected from 0x1100 up to 0x112F, unless the host is a server or the model is
  // exactly "longjmp". A missing key and "LONGJMP" both give the text that names "NewThread".
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "host 0x" << c.version << (c.server ? " server" : "")
                                    << ", model " << (c.threadingModel ? c.threadingModel : "(none)"));
    SetHostThreadingModel(c.threadingModel);
    host.SetVersion(c.version);
    host.SetServer(c.server);
    TLAlert_Reset();
    // The count of quit requests runs on across the rows, so the check below uses the difference.
    const int quits = host.QuitRequests();
    // Queued before Init, because the alert is shown and answered inside it.
    if (c.answer != 0) TLAlert_QueueAnswer(c.answer);
    host.Init();
    ASSERT_EQ(TLAlert_Count(), c.answer != 0 ? 1 : 0);
    if (c.answer != 0) {
      TLAlertRecord alert;
      ASSERT_TRUE(TLAlert_Get(0, &alert));
      EXPECT_EQ(alert.fAlertType, kAlertCautionAlert);
      EXPECT_EQ(PString(alert.fMessage),
                "4D is currently set to use the \"NewThread\" threading model, which is not compatible with "
                "Tavlin and QuickTime.");
      EXPECT_EQ(PString(alert.fExplanation),
                "You must change 4D's threading model to \"longjmp\" by editing the \"ThreadingModel\" key in "
                "4D's Info.plist file.");
      EXPECT_EQ(PString(alert.fDefaultText), "Quit");
      EXPECT_EQ(PString(alert.fCancelText), "Continue");
      EXPECT_EQ(PString(alert.fOtherText), "");
      EXPECT_EQ(alert.fDefaultButton, kAlertStdAlertOKButton);
      EXPECT_EQ(alert.fCancelButton, kAlertStdAlertCancelButton);
      EXPECT_TRUE(alert.fMovable);
      EXPECT_FALSE(alert.fHelpButton);
      EXPECT_EQ(alert.fPosition, kWindowDefaultPosition);
    }
    // "Quit" is a request to the host and does not stop the plug-in at once: in the 0x1100 row the
    // command below still answers 0.
    EXPECT_EQ(host.QuitRequests() - quits, c.answer == kAlertStdAlertOKButton ? 1 : 0);
    // "Continue" leaves the plug-in running.
    CString version, name;
    EXPECT_EQ(Call("TL_GetVersion", {version, name}), 0);
    host.Shutdown();
  }
}

}  // namespace
