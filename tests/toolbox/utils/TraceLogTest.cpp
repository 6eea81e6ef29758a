// The trace log (to a file in a temporary folder) and the image type marks in user data.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Files.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "TraceLog.h"

namespace {

// The trace log is state of the whole process, so each test starts it itself and TearDown resets
// it. Tests write through the Dbg calls and read the file back with Log, Masked or Body.
class TraceLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders.
    fFolder = ::testing::TempDir() + "tavlin-trace-" + std::to_string(getpid());
    std::filesystem::create_directories(fFolder);
    fPath = fFolder + "/trace log.txt";
    char hfs[2048];
    // DbgInit takes an HFS path while the C++ streams take a POSIX one, so the fixture keeps both
    // forms of the same name.
    ASSERT_EQ(TLFS_PosixPathToHFSPath(fPath.c_str(), hfs, sizeof hfs), noErr);
    fHFSPath = hfs;
  }
  void TearDown() override {
    // Stops the log before its folder is removed. Several tests have already stopped it, so a
    // second DbgDeinit must do no harm.
    DbgDeinit();
    DbgInit(0, 0, nullptr);  // no output for whatever runs next
    std::filesystem::remove_all(fFolder);
  }
  std::string Log() const {
    std::ifstream in(fPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The log with every digit shown as 9, so that the banners' dates and times compare equal.
  std::string Masked() const {
    std::string log = Log();
    // Each digit is replaced by one character, so every offset in the masked text is also valid in
    // the real log. Body relies on this.
    for (char& c : log)
      if (c >= '0' && c <= '9') c = '9';
    return log;
  }
  static std::string Banner(const std::string& word) {
    const std::string rule(60, '=');
    return "\n\n" + rule + "\n" + word + " debug trace on 9999.99.99 99:99:99\n" + rule + "\n\n\n";
  }
  // The log without its banners: found in the masked log, cut from both at the same places.
  std::string Body() const {
    // Both copies lose the same ranges and stay aligned. Digits in the traces survive: "level 2"
    // reads "level 9" in the masked copy but is returned as written.
    std::string body = Log(), masked = Masked();
    for (const std::string& banner : {Banner("Started"), Banner("Stopped")})
      for (size_t at; (at = masked.find(banner)) != std::string::npos;) {
        masked.erase(at, banner.size());
        body.erase(at, banner.size());
      }
    return body;
  }
  void Start(long level = 5) { DbgInit(level, kDbgOutputFile, fHFSPath.c_str()); }

  std::string fFolder, fPath, fHFSPath;
};

TEST_F(TraceLog, BannersFrameTheTracesAndTheFileIsAppended) {
  // The temporary stream closes at the end of the statement, so the old text is in the file before
  // the log opens it.
  std::ofstream(fPath) << "before\n";
  Start();
  DbgTraceV("%d%%|%s\n", 42, "x");
  std::string started = Log();  // complete after each write
  DbgDeinit();
  EXPECT_EQ(Masked(), "before\n" + Banner("Started") + "99%|x\n" + Banner("Stopped")) << Log();
  EXPECT_EQ(started.substr(started.size() - 6), "42%|x\n");
}

TEST_F(TraceLog, LinesAreIndentedByTheNestingDepth) {
  Start();
  // Depth 2 gives six spaces, three for each level. Only a line's start is indented: "b" leaves
  // its line open, so "c" joins it as "bc". An empty text writes nothing, an empty line inside a
  // text still gets its indent, and a negative depth counts as none.
  DbgSetNestingDepth(2);
  DbgTraceOut("a\nb");
  DbgTraceOut("c\n");
  DbgTraceOut("");
  DbgTraceOut("d\n\ne\n");
  DbgSetNestingDepth(-4);
  DbgTraceOut("f\n");
  EXPECT_EQ(Body(), "      a\n      bc\n      d\n      \n      e\nf\n");
}

TEST_F(TraceLog, LevelsAndDomainsFilter) {
  // A trace must pass both filters. Level 2 drops level 3, even in domain 5 once that is on;
  // domain 6 stays off whatever the level. Domain 0 is on from the start, and numbers such as -1,
  // 256 and 300 are ignored.
  Start(2);
  DbgTraceVL(3, "level 3\n");
  DbgTraceVL(2, "level 2\n");
  DbgDomainTraceV(0, "domain 0\n");
  DbgDomainTraceV(5, "domain 5 off\n");
  DbgDomainTraceV(-1, "domain -1\n");
  DbgDomainTraceV(256, "domain 256\n");
  DbgSetDomain(5, true);
  DbgSetDomain(300, true);
  DbgDomainTraceV(5, "domain 5 on\n");
  DbgDomainTraceVL(5, 3, "domain 5 level 3\n");
  DbgDomainTraceVL(5, 1, "domain 5 level 1\n");
  DbgDomainTraceVL(6, 1, "domain 6 level 1\n");
  EXPECT_EQ(Body(), "level 2\ndomain 0\ndomain 5 on\ndomain 5 level 1\n");
}

TEST_F(TraceLog, TextsAreNeverFormats) {
  Start();
  // Read as a format, "%s" and "%n" would fetch arguments that were not passed, and "%n" would
  // write through one.
  DbgTraceOut("100% %s %n\n");
  DbgTraceV("%s\n", "50% %d");
  EXPECT_EQ(Body(), "100% %s %n\n50% %d\n");
}

TEST_F(TraceLog, NoOutputOrNoFileDropsTraces) {
  DbgInit(5, 3, fHFSPath.c_str());  // an unknown kind writes nothing, not even a banner
  DbgTraceV("dropped\n");
  DbgDeinit();
  EXPECT_FALSE(std::filesystem::exists(fPath));
  std::string missing = fHFSPath + ":no folder:x.log";  // inside a file: cannot be opened
  DbgInit(5, kDbgOutputFile, missing.c_str());
  DbgTraceV("dropped too\n");
  DbgDeinit();
  EXPECT_FALSE(std::filesystem::exists(fPath));
}

TEST_F(TraceLog, ARestartWritesToTheFileNamedThen) {
  Start();
  DbgTraceV("first\n");
  std::string second = fFolder + "/second.txt";
  char hfs[2048];
  ASSERT_EQ(TLFS_PosixPathToHFSPath(second.c_str(), hfs, sizeof hfs), noErr);
  // No DbgDeinit comes first: starting again must itself leave the old file, which keeps only
  // "first".
  DbgInit(5, kDbgOutputFile, hfs);
  DbgTraceV("second\n");
  DbgInit(5, kDbgOutputFile, nullptr);  // keeps the name
  DbgTraceV("third\n");
  DbgDeinit();
  EXPECT_EQ(Body(), "first\n");
  std::ifstream in(second);
  std::stringstream s;
  s << in.rdbuf();
  // Body reads only the first log, so this file is searched instead. Finding both lines shows that
  // the third start appended.
  EXPECT_NE(s.str().find("second\n"), std::string::npos);
  EXPECT_NE(s.str().find("third\n"), std::string::npos);
}

// ---- image type marks ----

TEST(ImageIndexInfo, RoundTripsThroughUserData) {
  UserData data = nullptr;
  ASSERT_EQ(NewUserData(&data), noErr);
  // Starts as true, so the false below must come from the call.
  Boolean found = true;
  EXPECT_EQ(UserDataHasImageType(data, 'PNGf', &found), noErr);
  EXPECT_FALSE(found);
  ASSERT_EQ(SetImageIndexInfo(data, 'PNGf'), noErr);
  ASSERT_EQ(SetImageIndexInfo(data, 'JPEG'), noErr);
  // An item that holds several codes.
  Handle several = NewHandle(8);
  // Two four-byte codes in one item: finding 'GIFf' means looking past the first code.
  memcpy(*several, "TIFFGIFf", 8);
  ASSERT_EQ(AddUserData(data, several, kImageIndexInfoType), noErr);
  DisposeHandle(several);

  Handle item = NewHandle(0);
  ASSERT_EQ(GetUserData(data, item, kImageIndexInfoType, 1), noErr);
  EXPECT_EQ(std::string(*item, (size_t)GetHandleSize(item)), "PNGf");  // big-endian
  DisposeHandle(item);
  long handles = TLMem_LiveHandles();
  // 'PNG ' differs from the stored 'PNGf' in its last byte alone, so all four bytes must count.
  struct Case {
    OSType type;
    bool found;
  } cases[] = {{'PNGf', true}, {'JPEG', true}, {'TIFF', true}, {'GIFf', true}, {'BMPf', false}, {'PNG ', false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Preset to the wrong answer, so a call that leaves it alone fails.
    found = !c.found;
    EXPECT_EQ(UserDataHasImageType(data, c.type, &found), noErr);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(TLMem_LiveHandles(), handles);
  }
  TLMem_FailAllocation(1);
  EXPECT_EQ(SetImageIndexInfo(data, 'BMPf'), memFullErr);
  TLMem_FailAllocation(0);
  // PNGf, JPEG and the double item make three; the failed call must add nothing, not even an empty
  // item.
  EXPECT_EQ(CountUserDataType(data, kImageIndexInfoType), 3);
  DisposeUserData(data);
}

TEST(ImageIndexInfo, BadArguments) {
  Boolean found = true;
  // The result is cleared even when the arguments are refused, so a caller that ignores the error
  // reads "not found".
  EXPECT_EQ(IsIndexedImageOfType(nullptr, 'PNGf', &found), paramErr);
  EXPECT_FALSE(found);
  EXPECT_EQ(UserDataHasImageType(nullptr, 'PNGf', &found), paramErr);
  EXPECT_EQ(ReportIndexedImageTypes(), noErr);
}

}  // namespace
