// The host binding and the host-service wrappers, against a scripted host.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ScriptedHost.h"
#include "FileLocations.h"
#include "Files.h"
#include "FourD.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "ValueBlock.h"
#include "Windows.h"

namespace {

// An arbitrary error code that the scripted host returns. Rows that compare against it prove the
// wrapper passes the host's own error through and does not replace it.
const int16_t kInjected = -5000;

// Copies four raw bytes at a byte offset of the parameter block, so a test can pin the position
// the host reads from, whatever the field there is called. memcpy keeps the read valid for any
// alignment.
UInt32 Word(const CScriptedCall* call, size_t offset) {
  UInt32 value;
  memcpy(&value, (const char*)&call->block + offset, 4);
  return value;
}

std::string String2(const CScriptedCall* call) { return PascalToString(call->block.fString2); }
std::string String1(const CScriptedCall* call) { return PascalToString(call->block.fString1); }

// Needed only for its address, which the NewProcess request must carry in fHandle.
void TestProcess() {}

// The HFS path of a real folder made for the test.
std::string MakeFolder(const char* leaf) {
  // The process id keeps test programs running at the same time out of each other's folders.
  std::string posix = std::string("/tmp/tavlin-entry-") + std::to_string(getpid()) + "-" + leaf;
  mkdir(posix.c_str(), 0755);
  char hfs[512];
  TLFS_PosixPathToHFSPath(posix.c_str(), hfs, sizeof hfs);
  return hfs;
}

// With volume and directory both 0, FSMakeFSSpec resolves the full HFS path by itself. The spec of
// a folder holds the parent's directory id and the folder's name, not the folder's own id.
FSSpec SpecOfFolder(const std::string& hfs) {
  Str255 path;
  SetPascal(path, hfs.c_str());
  FSSpec theSpec = {};
  FSMakeFSSpec(0, 0, path, &theSpec);
  return theSpec;
}

}  // namespace

// ---- binding ----

TEST(FourDInit, VersionWriteBackAndSecondEntry) {
  // The versions do not sort as plain numbers. 0x00030500 is larger than 0x00001100, yet it gets
  // neither the write-back nor the second entry, so one numeric threshold cannot decide both. The
  // rows sit on the borders: write-back starts between 0x00030500 and 0x00030600, the second entry
  // between 0x10FF and 0x1100.
  struct Case {
    uint32_t version;
    uint32_t writtenBack;
    bool secondEntry;
  } cases[] = {
      {0x00030500, 0, false},
      {0x00030600, 0x00030600, false},
      {0x000010FF, 0x000010FF, false},
      {0x00001100, 0x00001100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CScriptedHost host;
    CScriptedHost::fCurrent = &host;
    PackInitBlock init = {};
    init.fVersion = c.version;
    init.fCallBack = &CScriptedHost::Entry;
    // Offered for every version, so a null fCallBack11Address afterwards shows that Init refused
    // the pointer and not that it was missing.
    init.fCallBack11 = &CScriptedHost::Entry11;
    FourD::Init(&init);
    EXPECT_EQ(init.fVersionBack, c.writtenBack);
    EXPECT_EQ(FourD::fVersion, c.version);
    EXPECT_EQ(FourD::fCallBack11Address != nullptr, c.secondEntry);
  }
}

// Init asks the host these questions and keeps the answers in FourD's statics. Each scripted
// answer below is followed to the static that holds it.
TEST(FourDInit, CachesHostFacts) {
  std::string structure = MakeFolder("structure");
  std::string prefs = MakeFolder("prefs");
  CScriptedHost host;
  // Only the low 16 bits are the resource id: 0x00072D2E must be kept as 0x2D2E.
  host.On(kFDSel_GetProcResID, [](ParameterBlock& pb) { pb.fLong1 = 0x00072D2E; });
  host.On(kFDSel_GetProgramInfo, [](ParameterBlock& pb) {
    pb.fLong1 = kFDProgram_Messages;
    SetPascal(pb.fString1, "Base.4DB");
  });
  host.On(kFDSel_GetStructureFolderPath, [&](ParameterBlock& pb) { SetPascal(pb.fString1, structure.c_str()); });
  // The request carries 'PATH', a buffer address and a capacity of 255. The host writes bare
  // characters with neither length byte nor terminator, so Init has to take the length from
  // fLong4.
  host.On(kFDSel_GetFolderPath, [&](ParameterBlock& pb) {
    ASSERT_EQ(pb.fLong2, (int32_t)'PATH');
    ASSERT_EQ(pb.fLong4, 255);
    // The address travels in a 32-bit field, which holds it whole only where pointers are 32 bits
    // wide.
    char* buffer = (char*)(uintptr_t)pb.fLong3;
    memcpy(buffer, prefs.data(), prefs.size());
    pb.fLong4 = 0x7700 | (int32_t)prefs.size();  // only the low byte is the length
  });
  host.On(kFDSel_CurrentProcess, [](ParameterBlock& pb) { pb.fLong1 = 4; });
  PackInitBlock init = {};
  init.fVersion = 0x1100;
  init.fCallBack = &CScriptedHost::Entry;
  FourD::Init(&init);

  EXPECT_EQ(FourD::fProcResId, 0x2D2E);
  EXPECT_EQ(FourD::fProgramInfo, (UInt32)kFDProgram_Messages);
  EXPECT_EQ(FourD::fStartupProcess, 4);
  FSSpec folder = SpecOfFolder(structure);
  EXPECT_EQ(long(FourD::fStructureFolderSpec.parID), long(folder.parID));
  EXPECT_EQ(PascalToString(FourD::fStructureFolderSpec.name), PascalToString(folder.name));
  // A file's parID is the id of the folder that contains it, so the folder's spec must be moved
  // inside itself before its parID can be compared with the structure file's. Base.4DB is never
  // created; its spec is checked by parent and name alone.
  FSSpec inside = folder;
  ASSERT_EQ(GoInsideFolder(&inside), noErr);
  EXPECT_EQ(long(FourD::fStructureFileSpec.parID), long(inside.parID));
  EXPECT_EQ(PascalToString(FourD::fStructureFileSpec.name), "Base.4DB");
  FSSpec prefsSpec = SpecOfFolder(prefs);
  EXPECT_EQ(long(FourD::fPrefsFolderSpec.parID), long(prefsSpec.parID));
  EXPECT_EQ(PascalToString(FourD::fPrefsFolderSpec.name), PascalToString(prefsSpec.name));
  char posix[1024];
  // HFS paths have to be turned back into POSIX paths before the folders can be removed. A path
  // that does not convert is skipped.
  for (const std::string* hfs : {&structure, &prefs})
    if (TLFS_HFSPathToPosixPath(hfs->c_str(), posix, sizeof posix) == noErr) std::filesystem::remove_all(posix);
}

// A client must not ask for the structure folder at all. The handler for that selector would
// answer with a usable path, so the empty call list and the zeroed specs together show the
// question was skipped.
TEST(FourDInit, ClientHasNoStructure) {
  CScriptedHost host;
  host.On(kFDSel_GetProgramInfo, [](ParameterBlock& pb) {
    pb.fLong1 = kFDProgram_Client;
    SetPascal(pb.fString1, "Base.4DB");
  });
  host.On(kFDSel_GetStructureFolderPath, [](ParameterBlock& pb) { SetPascal(pb.fString1, "Macintosh HD:tmp:"); });
  // A stale value, so that the zero check below proves Init clears the spec and does not merely
  // leave it untouched.
  FourD::fStructureFileSpec.parID = 99;
  PackInitBlock init = {};
  init.fVersion = 0x1100;
  init.fCallBack = &CScriptedHost::Entry;
  FourD::Init(&init);
  EXPECT_TRUE(FourD::Is4DClient());
  EXPECT_TRUE(host.Calls(kFDSel_GetStructureFolderPath).empty());
  FSSpec zero = {};
  EXPECT_EQ(memcmp(&FourD::fStructureFolderSpec, &zero, sizeof zero), 0);
  EXPECT_EQ(memcmp(&FourD::fStructureFileSpec, &zero, sizeof zero), 0);
}

// Selectors are negative. If a 16-bit -507 were widened without its sign, the host would receive
// 65029. The call counts also show that each binding function uses its own entry and not both.
TEST(FourDBinding, SelectorsAreWidenedWithTheirSign) {
  CScriptedHost host;
  ParameterBlock pb = {};
  FourD::CallFourD(kFDSel_GetCommandName, pb);
  FDEngineBlock eb = {};
  FourD::CallFourD11(kFDEngSel_DisposePicture, eb);
  ASSERT_EQ(host.fCalls.size(), 1u);
  EXPECT_EQ(host.fCalls[0].selector, -507);
  ASSERT_EQ(host.fEngineCalls.size(), 1u);
  EXPECT_EQ(host.fEngineCalls[0].selector, -620);
}

TEST(FourDBinding, UnboundEntriesCallNothing) {
  FourD::fCallBackAddress = nullptr;
  FourD::fCallBack11Address = nullptr;
  // With the version at 0x1100 the engine entry would normally be used, so only the null pointers
  // can stop these calls.
  FourD::fVersion = 0x1100;
  ParameterBlock pb = {};
  FourD::CallFourD(kFDSel_CurrentProcess, pb);
  // The caller learns of the missing entry from the block's own error field, just as it would
  // learn of a host error.
  EXPECT_EQ(pb.fError, unimpErr);
  EXPECT_EQ(FourD::NewHandleV11(10), nullptr);
  EXPECT_FALSE(FourD::IsCompiled());
}

// The version sits in the upper 16 bits, here 0x9811: the low byte 0x11 is the major number, the
// next four bits give minor 8 and the top four give fix 9. The top bit is set, so a signed shift
// would turn the 9 into -7.
TEST(FourDBinding, VersionDigitsAreUnsigned) {
  CScriptedHost host;
  host.On(kFDSel_GetProgramInfo, [](ParameterBlock& pb) { pb.fLong2 = (int32_t)0x98110000; });
  long major = -1, minor = -1, fix = -1;
  FourD::Get4DVersion(&major, &minor, &fix);
  EXPECT_EQ(major, 0x11);
  EXPECT_EQ(minor, 8);
  EXPECT_EQ(fix, 9);
  EXPECT_EQ((UInt16)FourD::Get4DVersionBCD(), 0x9811);
}

TEST(FourDBinding, AppTypeStartsUnknown) { EXPECT_EQ(FourD::fAppType, -1); }

// ---- error convention: with a host error, outputs keep their defined values ----

TEST(FourDWrappers, HostErrorLeavesDefinedOutputs) {
  // One failing request per row: the selector to fail, which of the two entries it belongs to, and
  // a check of what the wrapper answers then. The defaults are not always zero: an unreachable
  // printer counts as busy, and an unknown process has state -1.
  struct Row {
    const char* name;
    int32_t selector;
    bool engine;
    std::function<void()> check;
  };
  EventRecord event = {};
  // Made-up addresses. Wrappers may only hand them on; reading through one would probably crash
  // the test.
  WindowRef window = (WindowRef)(uintptr_t)0x1000;
  FDPictureBlock* picture = (FDPictureBlock*)(uintptr_t)0x2000;
  const unsigned char* message = (const unsigned char*)"\x02hi";
  std::vector<Row> rows = {
      {"CurrentProcess", kFDSel_CurrentProcess, false, [] { EXPECT_EQ(FourD::CurrentProcess(), 0); }},
      {"GetProcessState", kFDSel_GetProcessInfo, false, [] { EXPECT_EQ(FourD::GetProcessState(3), -1); }},
      {"GetProcessName", kFDSel_GetProcessInfo, false,
       [] {
         Str255 name;
         FourD::GetProcessName(3, name);  // the host's name comes back even with an error
         EXPECT_EQ(PascalToString(name), "ZZZZZ");
       }},
      {"GetNumProcesses", kFDSel_GetNumProcesses, false,
       [] {
         EXPECT_EQ(FourD::GetNumProcesses(), 0);
         EXPECT_EQ(FourD::GetNumActiveProcesses(), 0);
       }},
      {"CheckFreeStack", kFDSel_CheckFreeStack, false,
       [] {
         // The preset 77 must survive. CheckFreeStack writes its output only on success, while
         // NewXProcess and GetProcEditTEHandle below clear theirs when the host fails.
         long free = 77;
         EXPECT_EQ(FourD::CheckFreeStack(0, &free), kInjected);
         EXPECT_EQ(free, 77);
       }},
      {"GetNextEvent", kFDSel_GetNextEvent, false, [&] { EXPECT_EQ(FourD::GetNextEvent(0xFFFF, &event), 0); }},
      {"PostProcessEvent", kFDSel_PostProcessEvent, false,
       [&] { EXPECT_EQ(FourD::PostProcessEvent(2, &event), kInjected); }},
      {"NewXProcess", kFDSel_NewProcess, false,
       [] {
         // 55 must become 0, so a caller that ignores the error does not go on with a stale
         // process number.
         long process = 55;
         EXPECT_EQ(FourD::NewXProcess(TestProcess, (const unsigned char*)"\x01P", 4096, &process), kInjected);
         EXPECT_EQ(process, 0);
       }},
      {"IsProcessDying", kFDSel_IsProcessDying, false, [] { EXPECT_FALSE(FourD::IsProcessDying()); }},
      {"GetWindowProcess", kFDSel_GetWindowProcess, false, [&] { EXPECT_EQ(FourD::GetWindowProcess(window), 0); }},
      {"IsWindowFocused", kFDSel_IsWindowFocused, false, [&] { EXPECT_FALSE(FourD::IsWindowFocused(window)); }},
      {"GetFocusedWindow", kFDSel_GetFocusedWindow, false, [] { EXPECT_EQ(FourD::GetFocusedWindow(), nullptr); }},
      {"GetProcEditTEHandle", kFDSel_GetProcEditTE, false,
       [&] {
         TEHandle te = (TEHandle)(uintptr_t)1;
         EXPECT_EQ(FourD::GetProcEditTEHandle(window, &te), kInjected);
         EXPECT_EQ(te, nullptr);
         EXPECT_EQ(FourD::GetProcEditTE(window), nullptr);
       }},
      {"GetFourDDialogFromWindow", kFDSel_GetDialogFromWindow, false,
       [&] { EXPECT_EQ(FourD::GetFourDDialogFromWindow(window), nullptr); }},
      {"GetWindowFromFourDDialog", kFDSel_GetWindowFromDialog, false,
       [] { EXPECT_EQ(FourD::GetWindowFromFourDDialog((FourDDialog*)(uintptr_t)8), nullptr); }},
      {"Confirm", kFDSel_Confirm, false, [&] { EXPECT_FALSE(FourD::Confirm(message)); }},
      {"TipsEnabled", kFDSel_TipsEnabled, false, [] { EXPECT_EQ(FourD::TipsEnabled(), 0); }},
      {"GetCurrentTE", kFDSel_GetCurrentTE, false, [] { EXPECT_EQ(FourD::GetCurrentTE(), nullptr); }},
      {"IsPrinterBusy", kFDSel_IsPrinterBusy, false, [] { EXPECT_TRUE(FourD::IsPrinterBusy()); }},
      {"AcquirePrinter", kFDSel_AcquirePrinter, false, [] { EXPECT_FALSE(FourD::AcquirePrinter()); }},
      {"ProgramInfo", kFDSel_GetProgramInfo, false,
       [] {
         EXPECT_FALSE(FourD::GetMessages());
         EXPECT_EQ(FourD::Get4DProgram(), 0);
         EXPECT_EQ(FourD::GetVersion(), 0);
         EXPECT_EQ(FourD::Get4DVersionBCD(), 0);
       }},
      {"Reals64", kFDSel_Reals64, false, [] { EXPECT_FALSE(FourD::Reals64()); }},
      {"SwapReal80To64", kFDSel_SwapReal80To64, false,
       [] {
         REAL_U real = {};
         // The conversion works in place, so an error must leave the caller's number as it was.
         real.fDouble = 2.5;
         EXPECT_EQ(FourD::SwapReal80To64(&real), kInjected);
         EXPECT_EQ(real.fDouble, 2.5);
       }},
      {"StringsEqual", kFDSel_StringsEqual, false, [&] { EXPECT_FALSE(FourD::StringsEqual(message, message)); }},
      {"EditPict", kFDSel_EditPict, false,
       [] {
         // Counted before the picture is made, so that after its disposal the totals match only if
         // EditPict released its own copy too.
         long live = TLMem_LiveHandles();
         PicHandle picture = (PicHandle)NewHandle(12);
         PicHandle before = picture;
         EXPECT_FALSE(FourD::EditPict(&picture, (const unsigned char*)"\x01T"));
         EXPECT_EQ(picture, before);
         DisposeHandle((Handle)picture);
         EXPECT_EQ(TLMem_LiveHandles(), live);  // the lent copy is not leaked
       }},
      {"EditFormula", kFDSel_EditFormula, false,
       [] {
         Handle text = NewHandle(3);
         memcpy(*text, "abc", 3);
         EXPECT_FALSE(FourD::EditFormula(&text, 1));
         EXPECT_EQ(GetHandleSize(text), 3);
         EXPECT_EQ(memcmp(*text, "abc", 3), 0);
         DisposeHandle(text);
       }},
      {"IsCompiled", kFDEngSel_GetCompiledFlags, true,
       [] {
         EXPECT_FALSE(FourD::IsCompiled());
         EXPECT_FALSE(FourD::IsV11HostCompiled());
         EXPECT_FALSE(FourD::IsV11CallerCompiled());
       }},
      {"SetFDString", kFDEngSel_SetFDString, true,
       [] {
         static const UniChar text[] = {'a', 0};
         // Length and host words start out non-zero, which shows that a failed call does not
         // overwrite a string the caller already holds.
         FDStringBlock block = {7, nullptr, {1, 2}};
         EXPECT_EQ(FourD::SetFDString(&block, text), kInjected);
         EXPECT_EQ(block.fLength, 7u);
         EXPECT_EQ(block.fHost[1], 2u);
       }},
      {"GetPictureInfo", kFDEngSel_GetPictureRep, true,
       [&] {
         FDStringBlock description = {9, nullptr, {0, 0}};
         EXPECT_EQ(FourD::GetPictureInfo(picture, 1, &description), kInjected);
         EXPECT_EQ(description.fLength, 9u);
         // The cast only supplies a non-null handle, since null is refused with paramErr before
         // the host is asked. Once the host has failed, GetPictureData must not touch it as a
         // handle.
         EXPECT_EQ(FourD::GetPictureData(picture, 1, (Handle)&description), kInjected);
       }},
      {"CreateNativeBitmapImage", kFDEngSel_CreateNativeBitmap, true,
       [&] { EXPECT_EQ(FourD::CreateNativeBitmapImage(picture), nullptr); }},
      {"HostMemory", kFDEngSel_HostMemory, true,
       [] {
         EXPECT_EQ(FourD::NewHandleV11(10), nullptr);
         EXPECT_EQ(FourD::GetHandleSizeV11((Handle)(uintptr_t)4), 0);
         EXPECT_FALSE(FourD::SetHandleSizeV11((Handle)(uintptr_t)4, 3));
       }},
      {"TokenizeProcV12", kFDEngSel_TokenizeProc, true,
       [] {
         FDStringBlock statement = {};
         // Starts as a non-null value to prove that the output is cleared and not just left alone.
         Handle tokens = (Handle)(uintptr_t)1;
         EXPECT_EQ(FourD::TokenizeProcV12(&statement, &tokens), kInjected);
         EXPECT_EQ(tokens, nullptr);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new host for each row keeps one row's failure out of the next. Version 0x1100 is high
    // enough for the version-gated wrappers to send their request and for the engine entry to be
    // in use.
    CScriptedHost host(0x1100);
    if (row.engine) host.FailEngine(row.selector, kInjected);
    else host.Fail(row.selector, kInjected);
    row.check();
    // Without this a wrapper that returned its default and never asked the host would pass. Some
    // rows call several wrappers on one selector, hence at least one call and not exactly one.
    size_t calls = row.engine ? host.EngineCalls(row.selector).size() : host.Calls(row.selector).size();
    EXPECT_GE(calls, 1u);
  }
}

// ---- inputs at their offsets ----

TEST(FourDWrappers, InputsGoToTheirOffsets) {
  CScriptedHost host;
  EventRecord event = {};
  char longName[101];
  memset(longName, 'n', 100);
  longName[100] = 0;
  Str255 name;
  SetPascal(name, longName);

  // The null last argument also shows that a caller may leave out the process number.
  FourD::NewXProcess(TestProcess, name, 32768, nullptr);
  const CScriptedCall* call = host.Last(kFDSel_NewProcess);
  ASSERT_TRUE(call);
  EXPECT_EQ((void*)call->block.fHandle, (void*)&TestProcess);
  EXPECT_EQ(String2(call), std::string(81, 'n'));  // the field ends before +392
  // 32768 is one more than a signed 16-bit value can hold, so the stack size must travel as a full
  // long.
  EXPECT_EQ(call->block.fLong3, 32768);
  EXPECT_EQ(call->block.fLong1, (int32_t)'MACH');

  FourD::GetNextEvent(0xFFFF, &event);
  call = host.Last(kFDSel_GetNextEvent);
  // The mask must arrive as 65535; widened with its sign it would be -1.
  EXPECT_EQ(call->block.fLong1, 0xFFFF);
  EXPECT_EQ(call->block.fLong2, 3);
  EXPECT_EQ(call->block.fLong3, 0);
  EXPECT_EQ((void*)call->block.fHandle, (void*)&event);

  WindowRef window = (WindowRef)(uintptr_t)0x4444;
  FourD::GetFourDDialogFromWindow(window);
  // The window goes where the host reads fLong2, as the dialog handler in the ServerMainWindow
  // test does.
  EXPECT_EQ(Word(host.Last(kFDSel_GetDialogFromWindow), 276), 0x4444u);

  Rect rect = {1, 2, 3, 4};
  // A Point stores the vertical coordinate first, so this is v 7, h 9. The request wants them the
  // other way round: h in fLong3 and v in fLong4.
  Point where = {7, 9};
  char tip[256];
  memset(tip, 't', 255);
  tip[255] = 0;
  Str255 tipText;
  SetPascal(tipText, tip);
  FourD::CreateTip(&rect, &where, tipText);
  call = host.Last(kFDSel_CreateTip);
  // The text has 255 characters, but the tip's string field takes 247, so the wrapper shortens it
  // and stores the shortened length.
  EXPECT_EQ(call->block.fString1[0], 247);
  EXPECT_EQ(Word(call, 272), (UInt32)(uintptr_t)&rect);
  EXPECT_EQ(call->block.fLong2, (int32_t)'WHER');
  EXPECT_EQ(call->block.fLong3, 9);
  EXPECT_EQ(call->block.fLong4, 7);
  EXPECT_EQ(call->block.fValue, (int32_t)'TIPS');
  // Without a point the 'WHER' mark must be absent as well. Zero coordinates alone would look the
  // same as a real position at 0,0.
  FourD::CreateTip(&rect, nullptr, tipText);
  call = host.Last(kFDSel_CreateTip);
  EXPECT_EQ(call->block.fLong2, 0);
  EXPECT_EQ(call->block.fLong3, 0);
  EXPECT_EQ(call->block.fLong4, 0);

  char out[8];
  FourD::MacToAnsiCString("abc", out);
  call = host.Last(kFDSel_ConvertCharset);
  EXPECT_EQ(call->block.fLong1, 2);
  // Three characters plus the terminating zero, so the converted text is a complete C string.
  EXPECT_EQ(call->block.fLong2, 4);
  EXPECT_EQ(Word(call, 284), (UInt32)(uintptr_t)out);
  FourD::AnsiToMacCString("abc", out);
  EXPECT_EQ(host.Last(kFDSel_ConvertCharset)->block.fLong1, 3);

  // The first argument travels in fString2 and the second in fString1, the reverse of what the
  // field numbers suggest.
  FourD::StringsEqual((const unsigned char*)"\x03one", (const unsigned char*)"\x03two");
  call = host.Last(kFDSel_StringsEqual);
  EXPECT_EQ(String2(call), "one");
  EXPECT_EQ(String1(call), "two");

  FourD::Reals64();
  EXPECT_EQ(host.Last(kFDSel_Reals64)->block.fValue, (int32_t)'real');

  int marker = 0;
  FourD::ExecuteOnMainThreadV11([](void* data) { (void)data; }, &marker);
  const CScriptedEngineCall* engine = host.EngineCalls(kFDEngSel_ExecuteOnMainThread).back();
  EXPECT_NE(engine->block.fProc, nullptr);
  EXPECT_EQ(engine->block.fProcData, &marker);
}

TEST(FourDWrappers, AnswersReadOnSuccess) {
  CScriptedHost host;
  host.On(kFDSel_CheckFreeStack, [](ParameterBlock& pb) { pb.fLong2 = 6000; });
  // One request answers both counts: the total comes from fLong1 and the active ones from fLong2.
  // Different numbers expose a mix-up.
  host.On(kFDSel_GetNumProcesses, [](ParameterBlock& pb) {
    pb.fLong1 = 7;
    pb.fLong2 = 5;
  });
  long free = 0;
  EXPECT_EQ(FourD::CheckFreeStack(0, &free), noErr);
  EXPECT_EQ(free, 6000);
  // The output pointer is optional, and a null one must not be written through.
  EXPECT_EQ(FourD::CheckFreeStack(0, nullptr), noErr);
  EXPECT_EQ(FourD::GetNumProcesses(), 7);
  EXPECT_EQ(FourD::GetNumActiveProcesses(), 5);

  // Only button 1 means yes. Both 2 and 0 must read as no, so testing for non-zero would be wrong.
  for (int32_t button : {1, 2, 0}) {
    host.On(kFDSel_Confirm, [button](ParameterBlock& pb) { pb.fLong2 = button; });
    EXPECT_EQ(FourD::Confirm("%s", "go?"), button == 1);
  }
  // A name longer than its field is cut where the field ends.
  host.On(kFDSel_GetProcessInfo, [](ParameterBlock& pb) {
    // The field is filled to its end and its length byte then claims 200 characters. A copy that
    // trusted that byte would run on into the fields behind it, so the result has to stop at 81.
    memset(pb.fString2, 'p', sizeof pb.fString2);
    pb.fString2[0] = 200;
  });
  Str255 name;
  FourD::GetProcessName(1, name);
  EXPECT_EQ(PascalToString(name), std::string(81, 'p'));

  host.On(kFDSel_Reals64, [](ParameterBlock& pb) { pb.fShort = 8; });
  EXPECT_TRUE(FourD::Reals64());

  // This request returns its result in fError, so 12 is the answer and not a failure.
  host.On(kFDSel_CalcProcEditLine, [](ParameterBlock& pb) { pb.fError = 12; });
  EXPECT_EQ(FourD::CalcProcEditLine(nullptr), 12);

  FourD::SetupMacOSEnv();
  EXPECT_TRUE(FourD::fInMacEnv);
  FourD::Setup4DEnv();
  EXPECT_FALSE(FourD::fInMacEnv);
}

// Process numbers start at 1. The search for WORKER passes number 2, whose name matches but whose
// state is -1, and settles on number 3, which matches despite its lower case. 0 means that no
// process was found.
TEST(FourDWrappers, FindProcessSkipsEndedProcesses) {
  CScriptedHost host;
  struct Process {
    const char* name;
    int32_t state;
  };
  // Static, so that the handlers can reach it without capturing anything.
  static const Process processes[] = {{"Design", 0}, {"Worker", -1}, {"worker", 2}, {"Other", 0}};
  host.On(kFDSel_GetNumProcesses, [](ParameterBlock& pb) { pb.fLong1 = 4; });
  host.On(kFDSel_GetProcessInfo, [](ParameterBlock& pb) {
    const Process& p = processes[pb.fLong1 - 1];
    SetPascal(pb.fString2, p.name);
    pb.fLong2 = p.state;
  });
  EXPECT_EQ(FourD::FindProcess((const unsigned char*)"\x06WORKER"), 3);
  EXPECT_EQ(FourD::FindProcess((const unsigned char*)"\x04None"), 0);
}

// 0x0670 is the first version that receives these four requests. Older hosts must receive none,
// and IsProcessDying then answers false by itself.
TEST(FourDWrappers, VersionGates) {
  struct Case {
    uint32_t version;
    bool sent;
  } cases[] = {{0x066F, false}, {0x0670, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CScriptedHost host(c.version);
    // The host always says yes, so a false answer can only come from the version gate.
    host.On(kFDSel_IsProcessDying, [](ParameterBlock& pb) { pb.fFlag1 = 1; });
    EXPECT_EQ(FourD::IsProcessDying(), c.sent);
    FourD::IsWindowFocusable(nullptr);
    FourD::SetWindowFocused(nullptr, true);
    FourD::GetFocusedWindow();
    EXPECT_EQ(host.CallCount(), c.sent ? 4u : 0u);
  }
  // Compiled mode: program flags before 0x1100, the engine's flags from then on.
  for (uint32_t version : {0x10FFu, 0x1100u}) {
    SCOPED_TRACE(version);
    CScriptedHost host(version);
    // Both sources report compiled mode, so the result alone cannot tell which one was read. The
    // engine call count can: none at 0x10FF, one at 0x1100.
    FourD::fProgramInfo = kFDProgram_Compiled;
    host.OnEngine(kFDEngSel_GetCompiledFlags, [](FDEngineBlock& eb) { eb.fLong1 = 1 << 23; });
    EXPECT_TRUE(FourD::IsCompiled());
    EXPECT_EQ(host.EngineCallCount(), version == 0x1100 ? 1u : 0u);
  }
}

// ---- engine block ----

namespace {

// Host memory on the fake's engine entry: plain handles.
void ServeHostMemory(CScriptedHost& host) {
  // fLong1 selects the action, fHandle carries the block and fLong2 the size, which is an input
  // for New and an output for GetSize. Because these are ordinary handles, the tests can follow
  // host memory with the same leak counters as their own.
  host.OnEngine(kFDEngSel_HostMemory, [](FDEngineBlock& eb) {
    switch (eb.fLong1) {
      case kFDHostMem_New:
        eb.fHandle = NewHandle(eb.fLong2);
        if (!eb.fHandle) eb.fError = memFullErr;
        break;
      case kFDHostMem_Dispose: DisposeHandle((Handle)eb.fHandle); break;
      case kFDHostMem_GetSize: eb.fLong2 = GetHandleSize((Handle)eb.fHandle); break;
      default: break;
    }
  });
}

}  // namespace

// The host reports a missing representation as either 1 or -1, and both become -8960. Success and
// real errors such as -50 pass through unchanged.
TEST(FourDEngine, PictureDataNotFoundAnswers) {
  struct Case {
    int16_t host;
    long expected;
  } cases[] = {{1, -8960}, {-1, -8960}, {0, 0}, {-50, -50}};
  for (const Case& c : cases) {
    CScriptedHost host;
    host.OnEngine(kFDEngSel_GetPictureRep, [&](FDEngineBlock& eb) { eb.fError = c.host; });
    Handle data = NewHandle(0);
    EXPECT_EQ(FourD::GetPictureData((FDPictureBlock*)(uintptr_t)16, 2, data), c.expected) << c.host;
    EXPECT_EQ(host.EngineCalls(kFDEngSel_GetPictureRep)[0]->block.fLong1, 2);
    DisposeHandle(data);
  }
  CScriptedHost host;
  // Null arguments are refused before anything is sent, which the final count of zero confirms.
  EXPECT_EQ(FourD::GetPictureData(nullptr, 1, (Handle)&host), paramErr);
  EXPECT_EQ(FourD::GetPictureData((FDPictureBlock*)(uintptr_t)16, 1, nullptr), paramErr);
  EXPECT_EQ(host.EngineCallCount(), 0u);
}

// The host's tokens live in host memory. The wrapper must copy them into a handle of the caller's
// own and give the host's back, even when the copy cannot be made.
TEST(FourDEngine, TokenizeCopiesAndReleasesHostTokens) {
  for (bool failCopy : {false, true}) {
    SCOPED_TRACE(failCopy);
    CScriptedHost host;
    ServeHostMemory(host);
    Handle hostTokens = NewHandle(3);
    memcpy(*hostTokens, "TOK", 3);
    host.OnEngine(kFDEngSel_TokenizeProc, [&](FDEngineBlock& eb) { eb.fLong1 = (int32_t)(uintptr_t)hostTokens; });
    FDStringBlock statement = {};
    Handle tokens = nullptr;
    // Armed only now, after the host's tokens exist, so that the allocation that fails is the
    // wrapper's copy.
    if (failCopy) TLMem_FailAllocation(1);
    long err = FourD::TokenizeProcV12(&statement, &tokens);
    // Switched off before the checks so that nothing later in the test program meets the failure.
    TLMem_FailAllocation(0);
    EXPECT_FALSE(TLMem_IsHandle(hostTokens));  // released in both cases
    if (failCopy) {
      EXPECT_EQ(err, memFullErr);
      EXPECT_EQ(tokens, nullptr);
    } else {
      EXPECT_EQ(err, noErr);
      ASSERT_TRUE(tokens);
      EXPECT_NE(tokens, hostTokens);
      EXPECT_EQ(GetHandleSize(tokens), 3);
      EXPECT_EQ(memcmp(*tokens, "TOK", 3), 0);
      DisposeHandle(tokens);
    }
  }
}

// Here the copy goes the other way: the host must get tokens in its own memory, never the caller's
// handle, and that copy must be released after the call.
TEST(FourDEngine, ExecTokenizedFuncSendsAHostCopy) {
  CScriptedHost host;
  ServeHostMemory(host);
  long live = TLMem_LiveHandles();
  Handle tokens = NewHandle(4);
  memcpy(*tokens, "ABCD", 4);
  ValueBlock result = {};
  std::string seen;
  host.OnEngine(kFDEngSel_ExecTokenizedFunc, [&](FDEngineBlock& eb) {
    Handle copy = (Handle)eb.fHandle;
    // The bytes are saved during the call because the host copy is gone once the wrapper returns.
    seen.assign(*copy, GetHandleSize(copy));
    EXPECT_NE(copy, tokens);
    EXPECT_EQ(eb.fLong1, (int32_t)(uintptr_t)&result);
  });
  EXPECT_EQ(FourD::ExecTokenizedFuncV12(tokens, &result), noErr);
  EXPECT_EQ(seen, "ABCD");
  DisposeHandle(tokens);
  EXPECT_EQ(TLMem_LiveHandles(), live);  // the host copy went back
  EXPECT_EQ(FourD::ExecTokenizedFuncV12(nullptr, &result), paramErr);
}

TEST(FourDEngine, PictureRepresentationsByType) {
  // These names are counted, not zero-terminated, and the type code can stand anywhere in them:
  // "image PNGf" ends with it and "JPEG data" starts with it.
  static const UniChar png[] = {'i', 'm', 'a', 'g', 'e', ' ', 'P', 'N', 'G', 'f'};
  static const UniChar jpeg[] = {'J', 'P', 'E', 'G', ' ', 'd', 'a', 't', 'a'};
  static const UniChar gif[] = {'G', 'I', 'F', '8', '9'};
  struct Rep {
    const UniChar* chars;
    uint32_t length;
  };
  static const Rep reps[] = {{png, 10}, {jpeg, 9}, {gif, 5}};
  CScriptedHost host;
  host.OnEngine(kFDEngSel_GetPictureRep, [](FDEngineBlock& eb) {
    // Representations are numbered from 1. The error for number 4 is what ends the count at 3.
    if (eb.fLong1 < 1 || eb.fLong1 > 3) {
      eb.fError = -1;
      return;
    }
    eb.fString = FDStringBlock{reps[eb.fLong1 - 1].length, (UniChar*)reps[eb.fLong1 - 1].chars, {0, 0}};
  });
  FDPictureBlock* picture = (FDPictureBlock*)(uintptr_t)0x30;
  EXPECT_EQ(FourD::CountPictureReps(picture), 3);
  EXPECT_EQ(FourD::CountPictureReps(nullptr), 0);

  struct Case {
    OSType type;
    long rep;
  } cases[] = {{'JPEG', 2}, {'GIF ', 3}, {'PNGf', 1}, {'PICT', 0}};
  for (const Case& c : cases) {
    // Starts at 1 so that the failed search for 'PICT' shows the output being cleared to 0.
    OSType found = 1;
    EXPECT_EQ(FourD::FindFDPictureReprForType(picture, &c.type, 1, &found), c.rep);
    EXPECT_EQ(found, c.rep ? c.type : 0u);
  }
  // 'GIF ' comes before 'JPEG' in the list but is representation 3, while JPEG is 2. The picture's
  // order decides, not the caller's.
  OSType list[] = {'TIFF', 'GIF ', 'JPEG'};
  OSType found = 0;
  EXPECT_EQ(FourD::FindFDPictureReprForType(picture, list, 3, &found), 2);  // first representation wins
  EXPECT_EQ(found, (OSType)'JPEG');

  // Room for four characters and the terminator, so "JPEG data" is cut to "JPEG". A number that
  // does not exist gives an empty string.
  char text[5];
  FourD::GetFDPictureReprInfoCString(picture, 2, text, sizeof text);
  EXPECT_STREQ(text, "JPEG");
  FourD::GetFDPictureReprInfoCString(picture, 9, text, sizeof text);
  EXPECT_STREQ(text, "");
}

TEST(FourDEngine, HostStringConversions) {
  CScriptedHost host;
  UniChar units[8];
  EXPECT_EQ(FourD::CopyCharsToUniChars("caf\x8E", units), noErr);  // MacRoman e acute
  EXPECT_EQ(units[3], 0x00E9);
  EXPECT_EQ(units[4], 0);
  char back[8];
  EXPECT_EQ(FourD::CopyUniCharsToChars(units, back), noErr);
  EXPECT_STREQ(back, "caf\x8E");
  // The four units do not fit into three bytes. The copy keeps two characters and the terminator
  // and still reports success; only a size of 0, with no room even for the terminator, is an
  // error.
  FDStringBlock block = {4, units, {0, 0}};
  char cut[3];
  EXPECT_EQ(FourD::CopyFDStringToCString(&block, cut, sizeof cut), noErr);
  EXPECT_STREQ(cut, "ca");
  EXPECT_EQ(FourD::CopyFDStringToCString(&block, cut, 0), paramErr);
  EXPECT_EQ(FourD::CopyCharsBuffToUniChars("x", -1, units), paramErr);

  // A non-empty C string becomes a host string too.
  std::vector<UniChar> sent;
  host.OnEngine(kFDEngSel_SetFDString, [&](FDEngineBlock& eb) {
    // The host is given no length here, so the wrapper must pass the characters zero-terminated or
    // this loop would not stop.
    for (const UniChar* u = (const UniChar*)eb.fHandle; *u; u++) sent.push_back(*u);
    eb.fString.fLength = (uint32_t)sent.size();
  });
  FDStringBlock made = {};
  EXPECT_EQ(FourD::CopyCStringToFDString("ok", &made), noErr);
  EXPECT_EQ(sent, (std::vector<UniChar>{'o', 'k'}));
  EXPECT_EQ(made.fLength, 2u);
}

// ---- alerts ----

namespace {

// Reads NAME("literal") as the host's tokenizer would: the literal ends at the first quote not
// preceded by a backslash; escapes decode. Answers false when anything follows other than ")".
bool ParseAlert(const std::string& statement, std::string* name, std::string* text) {
  size_t open = statement.find("(\"");
  if (open == std::string::npos) return false;
  *name = statement.substr(0, open);
  text->clear();
  // Skips the parenthesis and the opening quote to reach the first character of the text.
  size_t i = open + 2;
  for (; i < statement.size(); i++) {
    char c = statement[i];
    if (c == '"') break;
    if (c == '\\' && i + 1 < statement.size()) {
      char e = statement[++i];
      *text += e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
    } else {
      *text += c;
    }
  }
  // In ALERT("a") the closing quote is at index 8 of 10 characters, so 8 + 2 equals the size and
  // index 9 is the parenthesis. If no closing quote is found, i equals the size and the first test
  // fails before the index is used.
  return i + 2 == statement.size() && statement[i + 1] == ')';
}

}  // namespace

// Each message is turned into a statement, read back by ParseAlert and compared with the original.
// An unescaped quote would end the literal early and let the rest of the message run as commands.
TEST(FourDAlert, MessageCannotLeaveItsLiteral) {
  const char* messages[] = {
      "Saved.",
      "He said \"hi\"",
      "\"); QUIT 4D; ALERT(\"",
      "ends with a backslash\\",
      "\\\"); QUIT 4D //",
      "two\rlines\nand\ttab",
      "",
  };
  for (const char* message : messages) {
    SCOPED_TRACE(message);
    CScriptedHost host(0x1100);
    host.On(kFDSel_GetCommandName, [](ParameterBlock& pb) {
      // The wrapper asks for the name of command 41 and does not spell it out itself. Any other
      // number would get an empty name.
      if (pb.fShort == 41) SetPascal(pb.fString2, "ALERT");
    });
    std::string statement;
    host.On(kFDSel_TokenizeProc, [&](ParameterBlock& pb) {
      Handle text = (Handle)pb.fHandle;
      statement.assign(*text, GetHandleSize(text));
      // A token handle has to come back, or the wrapper would not go on to execute.
      pb.fLong1 = (int32_t)(uintptr_t)NewHandle(1);
    });
    Str255 pascal;
    SetPascal(pascal, message);
    EXPECT_EQ(FourD::Alert(pascal), noErr);
    std::string name, text;
    ASSERT_TRUE(ParseAlert(statement, &name, &text)) << statement;
    EXPECT_EQ(name, "ALERT");
    EXPECT_EQ(text, message);
    EXPECT_EQ(host.Calls(kFDSel_ExecTokenizedProc).size(), 1u);
  }
}

TEST(FourDAlert, OldHostsWithoutEscapes) {
  CScriptedHost host(0x0801);
  host.On(kFDSel_GetCommandName, [](ParameterBlock& pb) { SetPascal(pb.fString2, "ALERT"); });
  std::string statement;
  host.On(kFDSel_TokenizeProc, [&](ParameterBlock& pb) {
    Handle text = (Handle)pb.fHandle;
    statement.assign(*text, GetHandleSize(text));
  });
  // At this version the text cannot be escaped, so it is altered: double quotes become single ones
  // and the return becomes a space. The backslash stays, because it has no special meaning to such
  // a host.
  FourD::Alert((const unsigned char*)"\x09\"); x(\"\r\\");
  EXPECT_EQ(statement, "ALERT(\"'); x(' \\\")");
  EXPECT_TRUE(host.Calls(kFDSel_ExecTokenizedProc).empty());  // no tokens came back
}

// The failures come in the order Alert works: no command name stops it before tokenizing, then
// memory runs out, then the host refuses the statement. Each case needs the steps before it to
// succeed.
TEST(FourDAlert, Failures) {
  CScriptedHost host(0x1100);
  EXPECT_EQ(FourD::Alert((const unsigned char*)"\x01x"), -1);  // the command has no name
  EXPECT_TRUE(host.Calls(kFDSel_TokenizeProc).empty());
  host.On(kFDSel_GetCommandName, [](ParameterBlock& pb) { SetPascal(pb.fString2, "ALERT"); });
  TLMem_FailAllocation(1);
  EXPECT_EQ(FourD::Alert((const unsigned char*)"\x01x"), memFullErr);
  TLMem_FailAllocation(0);
  host.Fail(kFDSel_TokenizeProc, kInjected);
  EXPECT_EQ(FourD::Alert((const unsigned char*)"\x01x"), kInjected);
}

TEST(FourDAlert, FormattedAlertIsCutTo255) {
  CScriptedHost host;
  std::string shown;
  // fLong1 holds the address of a Pascal string, which is copied during the call because it need
  // not outlive it.
  host.On(kFDSel_AlertV6, [&](ParameterBlock& pb) { shown = PascalToString((const unsigned char*)(uintptr_t)pb.fLong1); });
  // The formatted text would be 401 characters. A Pascal string's length byte stops at 255, so the
  // exclamation mark is lost as well.
  std::string longText(400, 'x');
  FourD::AlertV6("%s!", longText.c_str());
  EXPECT_EQ(shown, std::string(255, 'x'));
  FourD::AlertV6("%d files", 3);
  EXPECT_EQ(shown, "3 files");
}

// ---- windows ----

namespace {

// A host that knows command 445 and runs "kind(window)" as a function answering a longint.
void ServeWindowKinds(CScriptedHost& host, std::vector<std::string>* statements, std::function<long(long)> kindOf) {
  host.On(kFDSel_GetCommandName, [](ParameterBlock& pb) {
    if (pb.fShort == 445) SetPascal(pb.fString2, "Window kind");
  });
  host.On(kFDSel_TokenizeProc, [statements](ParameterBlock& pb) {
    Handle text = (Handle)pb.fHandle;
    statements->emplace_back(*text, GetHandleSize(text));
    Handle tokens = NewHandle((Size)statements->back().size());
    memcpy(*tokens, statements->back().data(), statements->back().size());
    pb.fLong1 = (int32_t)(uintptr_t)tokens;
  });
  host.On(kFDSel_ExecTokenizedFunc, [kindOf](ParameterBlock& pb) {
    Handle tokens = (Handle)pb.fHandle;
    std::string statement(*tokens, GetHandleSize(tokens));
    // Parses the digits after the parenthesis: "Window kind(1234)" gives 1234.
    long window = atol(statement.c_str() + statement.find('(') + 1);
    // The caller's result block is passed by address in fLong1. Both its kind and its value must
    // be set for the answer to be read as a longint.
    ValueBlock* result = (ValueBlock*)(uintptr_t)pb.fLong1;
    result->fKind = kValueLongint;
    result->fLong = (SInt32)kindOf(window);
  });
}

}  // namespace

TEST(FourDWindows, KindsThroughTheHostCommand) {
  Rect bounds = {40, 40, 140, 240};
  // Passing -1 as the window behind puts the new one in front of all others, so the second window
  // made becomes the front one. The length byte is a separate literal because B is a hex digit and
  // would be taken into the escape.
  WindowRef back = NewCWindow(nullptr, &bounds, (const unsigned char*)"\x04" "Back", true, documentProc, (WindowRef)-1, false, 0);
  WindowRef front = NewCWindow(nullptr, &bounds, (const unsigned char*)"\x05" "Front", true, documentProc, (WindowRef)-1, false, 0);
  ASSERT_TRUE(back && front);
  ASSERT_EQ(FourD::GetFrontmostWindow(), front);
  long frontRef = (long)(uintptr_t)front;

  CScriptedHost host(0x0801);  // from 0x0801 on the command's name comes from the host
  std::vector<std::string> statements;
  // Kind 14 marks a floating window and 8 a regular one, so the search for the front non-floating
  // window has to pass over the first and find the second.
  ServeWindowKinds(host, &statements, [frontRef](long w) { return w == frontRef ? 14 : 8; });
  EXPECT_EQ(FourD::WindowKind(nullptr), 0);
  EXPECT_TRUE(statements.empty());  // nothing runs for no window
  EXPECT_EQ(FourD::WindowKind(front), 14);
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0], "Window kind(" + std::to_string(frontRef) + ")");
  EXPECT_TRUE(FourD::IsFloatingWindow(front));
  EXPECT_TRUE(FourD::IsRegularWindow(back));
  EXPECT_EQ(FourD::GetFrontmostNonFloatingWindow(), back);
  EXPECT_TRUE(FourD::IsWindow(back));
  EXPECT_FALSE(FourD::IsWindow((WindowRef)&host));

  // Older hosts take the system's kind and send nothing.
  CScriptedHost old(0x067F);
  // The system's kind is now 9 while the first host would still answer 14, so the result shows
  // which source was used.
  SetWindowKind(front, 9);
  EXPECT_EQ(FourD::WindowKind(front), 9);
  EXPECT_TRUE(FourD::IsModalDialog(front));
  EXPECT_EQ(old.CallCount(), 0u);

  RgnHandle region = NewRgn();
  FourD::GetWindowContentRegion(front, region);
  Rect box;
  GetRegionBounds(region, &box);
  // The bounds run from 40 to 240 across and 40 to 140 down. The region comes back in the window's
  // own coordinates, so it starts at 0,0 and measures 200 by 100.
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 200);
  EXPECT_EQ(box.bottom, 100);
  DisposeRgn(region);
  DisposeWindow(front);
  DisposeWindow(back);
}

TEST(FourDWindows, ServerMainWindow) {
  Rect bounds = {40, 40, 140, 240};
  WindowRef plain = NewCWindow(nullptr, &bounds, (const unsigned char*)"\x01" "A", true, documentProc, (WindowRef)-1, false, 0);
  // A null window behind places this one at the back, so the search cannot succeed by just
  // returning the front window.
  WindowRef main = NewCWindow(nullptr, &bounds, (const unsigned char*)"\x01" "B", true, documentProc, nullptr, false, 0);
  long mainRef = (long)(uintptr_t)main;
  CScriptedHost host(0x1100);
  std::vector<std::string> statements;
  ServeWindowKinds(host, &statements, [](long) { return 8; });
  host.On(kFDSel_GetWindowProcess, [](ParameterBlock& pb) { pb.fLong1 = 1; });
  // Both windows have kind 8 and belong to process 1. Only this one has a dialog, which is the
  // fact that singles it out.
  host.On(kFDSel_GetDialogFromWindow, [mainRef](ParameterBlock& pb) { pb.fLong1 = pb.fLong2 == mainRef ? 0x99 : 0; });
  EXPECT_EQ(FourD::Get4DServerMainWindow(), nullptr);  // not 4D Server
  FourD::fProgramInfo = kFDProgram_Server;
  EXPECT_EQ(FourD::Get4DServerMainWindow(), main);
  // fProgramInfo is static and would make later tests look as if they ran in 4D Server.
  FourD::fProgramInfo = 0;
  DisposeWindow(plain);
  DisposeWindow(main);
}
