// The entry point, the dispatcher, the command gate, the QuickTime base, the plug-in's folders
// and its version texts.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScriptedHost.h"
#include "Files.h"
#include "Folders.h"
#include "FourD.h"
#include "FourDPlug.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "Processes.h"
#include "QuickTimeTesting.h"
#include "TLPlug.h"
#include "ValueBlock.h"

namespace {

// Entries are added in call order, so comparing the whole list checks the sequence and that
// nothing ran twice. It is shared by the tests and has to be cleared before a step is judged.
std::vector<std::string> gLog;

void Log(const std::string& entry) { gLog.push_back(entry); }

// The two commands answer different numbers, so the result cell also tells which of them ran.
void GlueOne(CXParam*, CXResult* result) {
  Log("glue 1");
  result->SetLong(42);
}
void GlueThree(CXParam*, CXResult* result) {
  Log("glue 3");
  result->SetLong(43);
}
void GlueArea(CXParam*, CXResult*) { Log("glue area"); }

// Slot 1 a command, slot 2 empty, slot 3 a command that needs no start-up, slot 4 an area entry.
GlueTableEntry gTestTable[4] = {
    {"T_One", 0, 0, 1, {0x89}, kGlueResultLongint, GlueOne},
    {},
    {"T_Three", 0, 0, 0, {}, kGlueResultLongint, GlueThree},
    {"T_Area", kGlueAreaEntry, 0, 0, {}, 0, GlueArea},
};

// The returned record keeps only the table's address, so the table has to outlive it. The count is
// taken as given, even with a null table, which NothingWithoutObjectOrTable makes use of. The
// version bytes 01 55 80 00 are what ProductNames expects to read as 1.5.5.
PlugInfo MakeInfo(const GlueTableEntry* table, uint16_t count) {
  return PlugInfo{kPlugInfoFormat, sizeof(PlugInfo), "Tavlin", 'TVLN', {0x01, 0x55, 0x80, 0x00}, 11566, 0, 0,
                  count, table};
}

// Command numbers start at 1, so command n is in slot n - 1. The order of the tests matters: the
// table and range are checked before the slot is read. The empty slot 2 gives false.
bool SlotHasGlue(const PlugInfo* info, long n) {
  return info->commandTable && n >= 1 && n <= info->commandCount && info->commandTable[n - 1].glue;
}

// Logs the calls it gets and passes only Init and Deinit on to the base class. BigInit does not
// call the base, yet the tests find IsBigInitDone set afterwards, so the flag is kept by the code
// that calls it and not by BigInit itself.
class CTestPlug : public FourDPlug {
 public:
  explicit CTestPlug(PlugInfo* info) : FourDPlug(info) {}
  void Init(PackInitBlock* block) override {
    Log("Init");
    FourDPlug::Init(block);
  }
  void BigInit() override { Log("BigInit"); }
  void Deinit() override {
    Log("Deinit");
    FourDPlug::Deinit();
  }
  void HandleProcessStart(long p) override { Log("Start " + std::to_string(p)); }
  void HandleProcessEnd(long p) override { Log("End " + std::to_string(p)); }
  // Command 3 is the exception that must run without the big start-up; empty or missing slots do
  // not ask for it either.
  bool CommandNeedsBigInit(long n, CXParam*, CXResult*) override { return SlotHasGlue(fPlugInfo, n) && n != 3; }
  // A refusing gate writes its answer into the result cell itself, because the command's own code
  // is then skipped and nothing else would fill it.
  bool CanCallCommand(long, CXParam*, CXResult* result) override {
    if (fRefuse) result->SetLong(fGateAnswer);
    return !fRefuse;
  }
  bool CanClientConnectOnServer(UInt32) override { return fAccept; }
  bool fRefuse = false;
  long fGateAnswer = 0;
  bool fAccept = true;
};

// Here the base BigInit has to be called: the QuickTime check whose outcome the test reads back
// happens below it.
class CQuickTimePlug : public TLPlug {
 public:
  explicit CQuickTimePlug(PlugInfo* info) : TLPlug(info) {}
  void BigInit() override {
    Log("BigInit");
    TLPlug::BigInit();
  }
  bool CommandNeedsQuickTime(long n, CXParam*, CXResult*) override { return SlotHasGlue(fPlugInfo, n) && n != 3; }
};

// A folder root for the special folders, and a host with the plug-in installed.
class PlugFixture : public ::testing::Test {
 protected:
  // The process id in the path keeps test runs at the same time apart. The serial number is fixed
  // because the temporary folder's name is made from it.
  void SetUp() override {
    gLog.clear();
    fRoot = "/tmp/tavlin-entry-plug-" + std::to_string(getpid());
    TLFS_SetFolderRoot(fRoot.c_str());
    TLProc_SetCurrentProcess(0, 0x1234);
  }
  void TearDown() override {
    // The tests point this global at a plug-in on their own stack, which is gone by now, so the
    // address must not stay for the next test. The serial number is put back too, since one test
    // changes it.
    gFourDPlug = nullptr;
    TLProc_SetCurrentProcess(0, 0x1234);
    std::filesystem::remove_all(fRoot);
  }
  // The plug-in's initialise selector, as the host sends it.
  void Initialise(uint32_t version = 0x1100) {
    // The block starts out empty so that nothing is carried over from an earlier call. gFourDPlug
    // has to be set before this runs; without an object the selector does nothing.
    fInit = PackInitBlock{};
    fInit.fVersion = version;
    fInit.fCallBack = &CScriptedHost::Entry;
    fInit.fCallBack11 = &CScriptedHost::Entry11;
    FourDPack(kFourDPackInit, &fInit, nullptr, nullptr);
  }
  std::string fRoot;
  CScriptedHost fHost;
  PackInitBlock fInit = {};
};

}  // namespace

// ---- dispatcher ----

TEST_F(PlugFixture, SelectorTable) {
  PlugInfo info = MakeInfo(gTestTable, 4);
  CTestPlug plug(&info);
  gFourDPlug = &plug;
  // Two numbers lead to Init and two to Deinit. For process start and end the pointer argument is
  // itself the process number, not an address. Numbers outside the table and the empty slot 2 log
  // nothing and leave the result cell as it was. The order counts: command 1 logs BigInit because
  // no earlier row has caused the start-up.
  struct Case {
    long selector;
    void* params;
    std::vector<std::string> log;
    uint32_t cell;
  } cases[] = {
      {-1, &fInit, {"Init"}, 0xDEADBEEF},
      {-200, &fInit, {"Init"}, 0xDEADBEEF},
      {-3, (void*)5, {"Start 5"}, 0xDEADBEEF},
      {-4, (void*)6, {"End 6"}, 0xDEADBEEF},
      {-2, nullptr, {"Deinit"}, 0xDEADBEEF},
      {-220, nullptr, {"Deinit"}, 0xDEADBEEF},
      {0, nullptr, {}, 0xDEADBEEF},
      {5, nullptr, {}, 0xDEADBEEF},
      {361, nullptr, {}, 0xDEADBEEF},
      {-5, nullptr, {}, 0xDEADBEEF},
      {2, nullptr, {}, 0xDEADBEEF},
      {1, nullptr, {"BigInit", "glue 1"}, 42},
      {3, nullptr, {"glue 3"}, 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    gLog.clear();
    // Filled in again for each row, because the two Init rows pass this same block.
    fInit = PackInitBlock{};
    fInit.fVersion = 0x1100;
    fInit.fCallBack = &CScriptedHost::Entry;
    uint32_t cell = 0xDEADBEEF;
    // A second marker in the third argument shows that results go to the fourth and that this one
    // is left alone.
    uint32_t data = 0xABABABAB;
    FourDPack(c.selector, c.params, &data, &cell);  // the result cell comes fourth
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(cell, c.cell);
    EXPECT_EQ(data, 0xABABABABu);
  }
  FourDPack(kFourDPackDeinit, nullptr, nullptr, nullptr);
}

TEST_F(PlugFixture, NothingWithoutObjectOrTable) {
  // The count claims four commands but there is no table, so the table itself must be checked
  // before a slot is read.
  PlugInfo info = MakeInfo(nullptr, 4);
  CTestPlug plug(&info);
  gFourDPlug = &plug;
  uint32_t cell = 7;
  FourDPack(1, nullptr, nullptr, &cell);
  // Now there is no object either, and even the start and shut-down selectors must return without
  // doing anything.
  gFourDPlug = nullptr;
  FourDPack(kFourDPackInit, &fInit, nullptr, &cell);
  FourDPack(kFourDPackDeinit, nullptr, nullptr, &cell);
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(cell, 7u);
}

TEST_F(PlugFixture, ClientConnectAnswersAFullLong) {
  PlugInfo info = MakeInfo(gTestTable, 4);
  CTestPlug plug(&info);
  gFourDPlug = &plug;
  Initialise();
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    plug.fAccept = accept;
    // call id, selector, size, cookie, process
    unsigned char block[18] = {};
    // The cookie goes in at byte 10, which is not a multiple of four, so it is copied bytewise and
    // not stored through a pointer.
    UInt32 cookie = accept ? 0x11 : 0x22;
    memcpy(block + 10, &cookie, 4);
    // Starts with all bits set: an answer written as a short would leave half of them behind, and
    // neither 1 nor 0 would compare equal.
    uint32_t cell = 0xFFFFFFFF;
    FourDPack(kFourDPackClientConnect, block, nullptr, &cell);
    EXPECT_EQ(cell, accept ? 1u : 0u);
  }
  FourDPack(kFourDPackDeinit, nullptr, nullptr, nullptr);
}

TEST_F(PlugFixture, InitRecordsHostIds) {
  // Scripts the host's answer to this one selector, so the number found in the plug-in's record
  // must have come from there.
  fHost.On(kFDSel_GetProcResID, [](ParameterBlock& pb) { pb.fLong1 = 15000; });
  PlugInfo info = MakeInfo(gTestTable, 4);
  CTestPlug plug(&info);
  gFourDPlug = &plug;
  Initialise();
  EXPECT_EQ(info.resID, 15000);
  EXPECT_EQ(info.resFile, (uint16_t)FourD::fPackageResFile);
  // Init creates both objects and Deinit has to delete them and clear the pointers, so that a
  // later Init starts afresh.
  EXPECT_NE(plug.fClients, nullptr);
  EXPECT_NE(plug.fPendingCalls, nullptr);
  FourDPack(kFourDPackDeinit, nullptr, nullptr, nullptr);
  EXPECT_EQ(plug.fClients, nullptr);
  EXPECT_EQ(plug.fPendingCalls, nullptr);
}

// ---- command gate ----

TEST_F(PlugFixture, BigStartupRunsOnceAndGateAnswers) {
  PlugInfo info = MakeInfo(gTestTable, 4);
  CTestPlug plug(&info);
  gFourDPlug = &plug;
  uint32_t cell = 0;
  // Run first on purpose: had command 3 caused the start-up, BigInit would be at the head of the
  // log. Command 1 then runs twice with a single BigInit before it.
  FourDPack(3, nullptr, nullptr, &cell);  // needs no start-up
  FourDPack(1, nullptr, nullptr, &cell);
  FourDPack(1, nullptr, nullptr, &cell);
  EXPECT_EQ(gLog, (std::vector<std::string>{"glue 3", "BigInit", "glue 1", "glue 1"}));
  EXPECT_TRUE(plug.IsBigInitDone());

  gLog.clear();
  // The start-up is already done, so an empty log here means the glue was not reached, and the 77
  // can only be the gate's.
  plug.fRefuse = true;
  plug.fGateAnswer = 77;
  cell = 0;
  FourDPack(1, nullptr, nullptr, &cell);
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(cell, 77u);

  // Shut-down clears the flag: the next session starts again.
  plug.fRefuse = false;
  FourDPack(kFourDPackDeinit, nullptr, nullptr, nullptr);
  EXPECT_FALSE(plug.IsBigInitDone());
  gLog.clear();
  FourDPack(1, nullptr, nullptr, &cell);
  EXPECT_EQ(gLog, (std::vector<std::string>{"BigInit", "glue 1"}));
}

TEST_F(PlugFixture, QuickTimeStartupGatesCommands) {
  // The version is read in packed digits: 07658000 is 7.6.5. The rows put the limit between
  // 03FF0000, which is too old, and 04000000, which passes. A missing QuickTime and a failing
  // EnterMovies keep their own error codes.
  struct Case {
    const char* name;
    long version;   // 0: QuickTime missing
    OSErr enter;
    long error;
  } cases[] = {
      {"7.6.5", 0x07658000, noErr, 0},
      {"4.0", 0x04000000, noErr, 0},
      {"3.x", 0x03FF0000, noErr, kTLQuickTimeTooOldErr},
      {"missing", 0, noErr, gestaltUndefSelectorErr},
      {"EnterMovies fails", 0x07658000, -2020, -2020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLQT_SetVersion(c.version);
    TLQT_SetStartupError(c.enter);
    // A new plug-in for each row, since the start-up flag and the remembered error belong to the
    // object and would carry over.
    PlugInfo info = MakeInfo(gTestTable, 4);
    CQuickTimePlug plug(&info);
    gFourDPlug = &plug;
    gLog.clear();
    uint32_t cell = 0xDEADBEEF;
    FourDPack(1, nullptr, nullptr, &cell);
    EXPECT_EQ(plug.GetQuickTimeStartupError(), c.error);
    if (c.error == 0) {
      EXPECT_EQ(gLog, (std::vector<std::string>{"BigInit", "glue 1"}));
      EXPECT_EQ(cell, 42u);
      continue;
    }
    EXPECT_EQ(gLog, (std::vector<std::string>{"BigInit"}));
    // The start-up error becomes the command's answer, as a full 32-bit number: -2020 arrives as
    // FFFFF81C.
    EXPECT_EQ(cell, (uint32_t)c.error);
    // Later commands: no second start-up; the area entry is refused without an answer; a
    // command that needs no QuickTime still runs.
    gLog.clear();
    cell = 0xDEADBEEF;
    FourDPack(4, nullptr, nullptr, &cell);
    EXPECT_EQ(cell, 0xDEADBEEFu);
    FourDPack(3, nullptr, nullptr, &cell);
    EXPECT_EQ(cell, 43u);
    EXPECT_EQ(gLog, (std::vector<std::string>{"glue 3"}));
    gFourDPlug = nullptr;
  }
  // The version and error set above are global, so they are put back for the tests that follow.
  TLQT_Reset();
}

// ---- parameters and result ----

TEST(CommandTableAccess, ResultCellIsAFullLong) {
  // The cell starts with its upper half filled. SetShort(-2) must extend the sign over it, giving
  // FFFFFFFE and not 1234FFFE. A boolean is stored as 0 or 1, so 7 becomes 1.
  CXResult cell;
  cell.fLong = 0x12345678;
  cell.SetShort(-2);
  EXPECT_EQ((uint32_t)cell.fLong, 0xFFFFFFFEu);
  cell.SetBoolean(7);
  EXPECT_EQ(cell.fLong, 1);
  cell.SetBoolean(0);
  EXPECT_EQ(cell.fLong, 0);

  // For a text the cell holds the address of the buffer, and the characters go there. The length
  // byte is a literal of its own because a, b and c would otherwise be read as more hex digits.
  unsigned char text[256] = {};
  cell.fAddress = text;
  cell.SetString((const unsigned char*)"\x03" "abc");
  EXPECT_EQ(PascalToString(text), "abc");
}

TEST(CommandTableAccess, ParameterSlots) {
  short s = -3;
  long l = 0x7F000001;
  double d = 1.25;
  unsigned char str[256];
  SetPascal(str, "name");
  // A slot holds the address of a value, not the value, so the setters further down change l and d
  // themselves.
  CXParam slots[4] = {{&s}, {&l}, {&d}, {str}};
  EXPECT_EQ(slots[0].GetShort(), -3);
  EXPECT_EQ(slots[1].GetLong(), 0x7F000001);
  EXPECT_EQ(slots[2].GetNativeReal(), 1.25);
  Str255 copy;
  slots[3].GetString(copy);
  EXPECT_EQ(PascalToString(copy), "name");
  slots[1].SetLong(-9);
  EXPECT_EQ(l, -9);
  slots[2].SetNativeReal(3.5);
  EXPECT_EQ(d, 3.5);
}

TEST(CommandTableAccess, PointerParameterFollowsCompiledMode) {
  CScriptedHost host(0x0800);
  UInt32 target = 0x12345678;
  ValueBlock pointer = {};
  pointer.fKind = kValuePointer;
  // The block holds the target's address. In compiled mode the answer is what is stored there,
  // 12345678, so two steps are followed: slot to block, block to target. In interpreted mode the
  // slot's own content is returned. A wrong kind or an address of 0 gives null before anything is
  // read through it.
  pointer.fLong = (SInt32)(uintptr_t)&target;
  ValueBlock wrongKind = pointer;
  wrongKind.fKind = kValueLongint;
  CXParam slot = {&pointer};
  CXParam wrong = {&wrongKind};

  FourD::fProgramInfo = 0;  // interpreted: the slot's content
  EXPECT_EQ(slot.GetPointerPtr(), (void*)&pointer);
  FourD::fProgramInfo = kFDProgram_Compiled;
  EXPECT_EQ(slot.GetPointerPtr(), (void*)(uintptr_t)0x12345678);
  EXPECT_EQ(wrong.GetPointerPtr(), nullptr);
  pointer.fLong = 0;
  EXPECT_EQ(slot.GetPointerPtr(), nullptr);
  // The mode is a global of the framework and is set back so that it does not leak into other
  // tests.
  FourD::fProgramInfo = 0;
}

// ---- versions ----

TEST(PlugVersions, VersionText) {
  // The first two bytes are packed digits: 01 55 gives 1.5.5, and a last digit of 0 is dropped, as
  // in 1.5. The third byte is the stage, where 20, 40 and 60 give d, a and b followed by the
  // number in the fourth byte, even when it is 0. With 80, and also with 50, nothing is added.
  struct Case {
    UInt32 version;
    const char* text;
  } cases[] = {
      {0x01558000, "1.5.5"}, {0x01508000, "1.5"},   {0x01556003, "1.5.5b3"}, {0x01502001, "1.5d1"},
      {0x01554000, "1.5.5a0"}, {0x10008000, "10.0"}, {0x07665000, "7.6.6"},
  };
  for (const Case& c : cases) {
    Str255 text;
    FourDPlug::GetVersionString(c.version, text);
    EXPECT_EQ(PascalToString(text), c.text) << std::hex << c.version;
    char ctext[32];
    FourDPlug::GetVersionCString(c.version, ctext);
    EXPECT_STREQ(ctext, c.text);
  }
}

TEST(PlugVersions, ProductNames) {
  PlugInfo info = MakeInfo(gTestTable, 4);
  CTestPlug plug(&info);
  Str255 text;
  plug.Get4DStyleVersion(text);
  // The letter F and the version's first two bytes as digits, filled up with zeros to seven
  // places.
  EXPECT_EQ(PascalToString(text), "F0000155");
  plug.GetProductFullName(text);
  EXPECT_EQ(PascalToString(text), "Tavlin v.1.5.5");
  plug.zGetProductName(text);
  EXPECT_EQ(PascalToString(text), "Tavlin");
  Str255 first, second;
  // Old content in the first text shows that GetVersion overwrites it; the two outputs match the
  // two calls above.
  SetPascal(first, "anything");
  plug.GetVersion(first, second);
  EXPECT_EQ(PascalToString(first), "F0000155");
  EXPECT_EQ(PascalToString(second), "Tavlin v.1.5.5");
}

// ---- the per-process temporary folder ----

TEST_F(PlugFixture, TempFolderNameFromSerialNumber) {
  PlugInfo info = MakeInfo(gTestTable, 4);
  CTestPlug plug(&info);
  gFourDPlug = &plug;
  // With a high half of 0 the name has just the eight digits of the low half; otherwise both
  // halves are written, eight digits each, high half first.
  struct Case {
    UInt32 high, low;
    const char* name;
  } cases[] = {{0, 0x1234, "Tavlin_00001234"}, {1, 0xABCDEF, "Tavlin_0000000100ABCDEF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLProc_SetCurrentProcess(c.high, c.low);
    FSSpec theSpec;
    // With true the folder is made if it is absent; with false it is only looked up, so the second
    // call proves that the first one created it.
    EXPECT_EQ(FourDPlug::GetTempFolderSpec(&theSpec, true), noErr);
    EXPECT_EQ(PascalToString(theSpec.name), c.name);
    EXPECT_EQ(FourDPlug::GetTempFolderSpec(&theSpec, false), noErr);
    // A file inside; shut-down deletes the folder with it.
    FSSpec file;
    // The code fnfErr is the good answer here: the name is free and the spec is filled in, ready
    // for FSpCreate.
    EXPECT_EQ(FourDPlug::GetTempFileSpec(&file, "clip", "mov"), fnfErr);
    EXPECT_EQ(PascalToString(file.name), "clip.mov");
    EXPECT_EQ(FSpCreate(&file, 'TVOD', 'MooV', 0), noErr);
    plug.Deinit();
    EXPECT_EQ(FourDPlug::GetTempFolderSpec(&theSpec, false), fnfErr);
    EXPECT_EQ(PascalToString(theSpec.name), c.name);  // a valid FSSpec of the absent folder
  }
}

TEST_F(PlugFixture, TempFolderPathEndsInsideTheBuffer) {
  PlugInfo info = MakeInfo(gTestTable, 4);
  CTestPlug plug(&info);
  gFourDPlug = &plug;
  char full[1024];
  ASSERT_EQ(FourDPlug::GetTempFolderPath(full, sizeof full, true), noErr);
  std::string path = full;
  // Checked first because the next line subtracts 17, the length of ":Tavlin_00001234:", from an
  // unsigned size; a shorter path would wrap round.
  ASSERT_GT(path.size(), 16u);
  EXPECT_EQ(path.substr(path.size() - 17), ":Tavlin_00001234:");

  // The last size is the path's own length, one too small because the terminator needs a place as
  // well. Even on failure the buffer ends in a zero byte at size - 1, and the Q behind it must
  // survive. That includes size 1, where only the terminator fits.
  for (long size : {1L, 2L, 8L, (long)path.size()}) {
    SCOPED_TRACE(size);
    char buffer[1100];
    memset(buffer, 'Q', sizeof buffer);
    EXPECT_EQ(FourDPlug::GetTempFolderPath(buffer, size, false), paramErr);
    EXPECT_EQ(buffer[size - 1], 0);
    EXPECT_EQ(buffer[size], 'Q');  // nothing written past the buffer
  }
  char exact[1100];
  memset(exact, 'Q', sizeof exact);
  // One more than the length is the smallest size that works.
  long size = (long)path.size() + 1;
  EXPECT_EQ(FourDPlug::GetTempFolderPath(exact, size, false), noErr);
  EXPECT_EQ(std::string(exact), path);
  EXPECT_EQ(exact[size], 'Q');

  char file[1100];
  memset(file, 'Q', sizeof file);
  // The path of a file inside the folder keeps to the same rule as that of the folder.
  EXPECT_EQ(FourDPlug::GetTempFilePath(file, 8, "a", "b"), paramErr);
  EXPECT_EQ(file[7], 0);
  EXPECT_EQ(file[8], 'Q');
  plug.Deinit();
}

TEST_F(PlugFixture, TempResourceFileFailureIsReported) {
  PlugInfo info = MakeInfo(gTestTable, 4);
  CQuickTimePlug plug(&info);
  gFourDPlug = &plug;
  FSSpec made;
  // Success answers -43, like the FSSpec of the free name it was made from.
  ASSERT_EQ(plug.CreateTempQTMLResFile(&made, "res", "rsrc"), fnfErr);
  EXPECT_EQ(PascalToString(made.name), "res.rsrc");
  FSSpec again;
  ASSERT_EQ(plug.CreateTempQTMLResFile(&again, "res", "rsrc"), fnfErr);
  // The name was taken by the first file, so a number is put in front of the extension; the next
  // free one will be 2, which the blocked name below relies on.
  EXPECT_EQ(PascalToString(again.name), "res.1.rsrc");

  // A folder where the next file's resource fork must go makes the creation fail.
  char folder[1024];
  ASSERT_EQ(FourDPlug::GetTempFolderPath(folder, sizeof folder, false), noErr);
  char posix[1024];
  ASSERT_EQ(TLFS_HFSPathToPosixPath(folder, posix, sizeof posix), noErr);
  std::string blocker = std::string(posix) + "/._res.2.rsrc";
  ASSERT_EQ(mkdir(blocker.c_str(), 0755), 0);
  FSSpec failed;
  // Preset so that the check for 0 shows the failing call cleared the spec.
  failed.parID = 5;
  short err = plug.CreateTempQTMLResFile(&failed, "res", "rsrc");
  // Both codes have to be excluded, since fnfErr is what this method answers on success.
  EXPECT_NE(err, noErr);
  EXPECT_NE(err, fnfErr);
  EXPECT_EQ(long(failed.parID), 0L);
  rmdir(blocker.c_str());
  plug.Deinit();
}

TEST_F(PlugFixture, MakerAndLogsFolders) {
  PlugInfo info = MakeInfo(gTestTable, 4);
  CTestPlug plug(&info);
  gFourDPlug = &plug;
  std::string base = fRoot + "/folders";
  // The empty entry comes first because it makes the base folder that the other three are created
  // in.
  for (const char* dir : {"", "/prefs", "/plugin", "/structure"}) mkdir((base + dir).c_str(), 0755);
  // The result code is ignored on purpose: the spec is also wanted for the bundle path, which this
  // test does not create.
  auto specOf = [](const std::string& posix) {
    FSSpec theSpec = {};
    TLFS_MakeFSSpecFromPath(posix.c_str(), &theSpec);
    return theSpec;
  };
  FourD::fPrefsFolderSpec = specOf(base + "/prefs");
  FourD::fStructureFolderSpec = specOf(base + "/structure");
  FourD::fProgramInfo = 0;
  // The bundle itself need not exist; its parent folder is where the search beside the plug-in
  // looks.
  gPluginFileSpec = specOf(base + "/plugin/Tavlin.bundle");

  FSSpec ostrel;
  EXPECT_EQ(FourDPlug::GetOstrelFolderSpec(&ostrel, false), fnfErr);
  EXPECT_EQ(FourDPlug::GetOstrelFolderSpec(&ostrel, true), noErr);
  // An empty name means that parID is the Ostrel folder itself. The logs spec names TLLogs within
  // its parent, so comparing the two parIDs below shows which folder it was found in.
  EXPECT_EQ(ostrel.name[0], 0);  // the folder's inside
  struct stat info2;
  EXPECT_EQ(stat((base + "/prefs/Ostrel").c_str(), &info2), 0);

  FSSpec logs;
  EXPECT_EQ(FourDPlug::GetLogsFolderSpec(&logs), fnfErr);  // nowhere yet
  mkdir((base + "/prefs/Ostrel/TLLogs").c_str(), 0755);
  EXPECT_EQ(FourDPlug::GetLogsFolderSpec(&logs), noErr);
  EXPECT_EQ(long(logs.parID), long(ostrel.parID));
  // A file named like the folder beside the plug-in does not stop the search.
  FILE* file = fopen((base + "/plugin/TLLogs").c_str(), "w");
  fclose(file);
  // Now both the structure folder and Ostrel hold a TLLogs folder, and the one beside the
  // structure must win.
  mkdir((base + "/structure/TLLogs").c_str(), 0755);
  EXPECT_EQ(FourDPlug::GetLogsFolderSpec(&logs), noErr);
  FSSpec structureLogs = specOf(base + "/structure/TLLogs");
  EXPECT_EQ(long(logs.parID), long(structureLogs.parID));
  // On 4D Client the structure is skipped.
  FourD::fProgramInfo = kFDProgram_Client;
  EXPECT_EQ(FourDPlug::GetLogsFolderSpec(&logs), noErr);
  EXPECT_EQ(long(logs.parID), long(ostrel.parID));
  // The program information and the plug-in's location are globals, so both are cleared for later
  // tests.
  FourD::fProgramInfo = 0;
  gPluginFileSpec = FSSpec{};
}
