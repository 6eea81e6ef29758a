// Core Foundation strings, file URLs and bundles.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "CFBundle.h"
#include "Files.h"
#include "Gestalt.h"
#include "MacOSTesting.h"
#include "ScratchFiles.h"

namespace {

std::string Utf8(CFStringRef s) {
  char buffer[1024];
  return CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<none>";
}

std::string PathOf(CFURLRef url) {
  UInt8 buffer[1024];
  return CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer) ? reinterpret_cast<char*>(buffer)
                                                                            : "<none>";
}

// Every test releases what it creates.
class CFTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(TLCF_LiveObjects(), fLive); }
  // Taken during construction, so before SetUp and the test body. Constants from CFSTR are never
  // released, so a test that makes one passes only if such constants stay out of this count.
  long fLive = TLCF_LiveObjects();
};

TEST_F(CFTest, StringsConvertBetweenEncodings) {
  // The byte 8E is é in MacRoman, U+00E9 as a character and the two bytes C3 A9 in UTF-8, so the
  // four characters take four or five bytes depending on the encoding.
  CFStringRef s = CFStringCreateWithCString(nullptr, "caf\x8E", kCFStringEncodingMacRoman);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CFStringGetLength(s), 4);
  EXPECT_EQ(CFStringGetCharacterAtIndex(s, 3), 0x00E9);
  EXPECT_EQ(Utf8(s), "caf\xC3\xA9");
  char small[8];
  EXPECT_FALSE(CFStringGetCString(s, small, sizeof small, kCFStringEncodingASCII));  // é has no ASCII form
  EXPECT_FALSE(CFStringGetCString(s, small, 5, kCFStringEncodingUTF8));               // 5 bytes and a NUL
  // Four MacRoman bytes and the NUL fill the 5 bytes exactly.
  EXPECT_TRUE(CFStringGetCString(s, small, 5, kCFStringEncodingMacRoman));
  Str255 pascal;
  EXPECT_TRUE(CFStringGetPascalString(s, pascal, sizeof pascal, CFStringGetSystemEncoding()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pascal + 1), pascal[0]), "caf\x8E");

  UInt8 bytes[16];
  CFIndex used = 0;
  // The result counts characters converted, while used counts bytes written. With '?' as the loss
  // byte all 4 characters are converted.
  EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 4), kCFStringEncodingASCII, '?', false, bytes, sizeof bytes, &used), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), used), "caf?");
  // A loss byte of 0 allows no substitute, so conversion stops before é and answers 3.
  EXPECT_EQ(CFStringGetBytes(s, CFRangeMake(0, 4), kCFStringEncodingASCII, 0, false, bytes, sizeof bytes, &used), 3);

  EXPECT_EQ(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>("\xC3"), 1, kCFStringEncodingUTF8, false),
            nullptr);  // malformed UTF-8
  CFStringRef upper = CFStringCreateWithCString(nullptr, "CAF\xC3\x89", kCFStringEncodingUTF8);
  // The first characters decide: 'c' (0x63) sorts after 'C' (0x43).
  EXPECT_EQ(CFStringCompare(s, upper, 0), kCFCompareGreaterThan);
  EXPECT_EQ(CFStringCompare(s, upper, kCFCompareCaseInsensitive), kCFCompareEqualTo);
  EXPECT_FALSE(CFEqual(s, upper));
  CFStringRef copy = CFStringCreateCopy(nullptr, s);
  EXPECT_TRUE(CFEqual(s, copy));

  EXPECT_EQ(CFSTR("key"), CFSTR("key"));  // constants are made once and never released
  CFRelease(CFSTR("key"));
  EXPECT_EQ(Utf8(CFSTR("key")), "key");

  CFRetain(s);
  // The count of 2 also shows that copy is a separate object, because a copy that only retained s
  // would have made it 3.
  EXPECT_EQ(CFGetRetainCount(s), 2);
  CFRelease(s);
  CFRelease(s);
  CFRelease(s);  // no longer live: ignored
  CFRelease(upper);
  CFRelease(copy);
  CFRelease(nullptr);
}

TEST_F(CFTest, FileURLs) {
  const char* raw = "/tmp/a/../b//c/";
  // The "a/.." pair cancels out, the double slash collapses and the trailing slash goes, which
  // leaves /tmp/b/c.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(raw),
                                                         static_cast<CFIndex>(std::strlen(raw)), true);
  EXPECT_EQ(PathOf(url), "/tmp/b/c");
  EXPECT_TRUE(CFURLHasDirectoryPath(url));
  CFStringRef last = CFURLCopyLastPathComponent(url);
  EXPECT_EQ(Utf8(last), "c");
  CFStringRef posix = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  EXPECT_EQ(Utf8(posix), "/tmp/b/c");

  // Three components off an executable's path give its bundle.
  CFStringRef exePath = CFSTR("/x/Tavlin.bundle/Contents/MacOS/Tavlin");
  CFURLRef u = CFURLCreateWithFileSystemPath(nullptr, exePath, kCFURLPOSIXPathStyle, false);
  for (int i = 0; i < 3; ++i) {
    // The parent is derived from u, so u may be released only afterwards. The steps drop Tavlin,
    // MacOS and Contents in turn, and only the last URL is left to release.
    CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(nullptr, u);
    CFRelease(u);
    u = parent;
  }
  EXPECT_EQ(PathOf(u), "/x/Tavlin.bundle");
  CFURLRef appended = CFURLCreateCopyAppendingPathComponent(nullptr, u, CFSTR("Contents"), true);
  EXPECT_EQ(PathOf(appended), "/x/Tavlin.bundle/Contents");

  UInt8 tiny[4];
  // "/tmp/b/c" needs 8 bytes and a NUL, so 4 must give a failure and not a shortened path.
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, tiny, sizeof tiny));
  EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(""), 0, false), nullptr);

  // HFS paths and FSRefs come from the File Manager's volume table.
  CFURLRef hfs = CFURLCreateWithFileSystemPath(nullptr, CFSTR("Macintosh HD:tmp:"), kCFURLHFSPathStyle, true);
  EXPECT_EQ(PathOf(hfs), "/tmp");
  FSRef ref;
  // An FSRef stands for an existing item, so this relies on /tmp being there.
  EXPECT_TRUE(CFURLGetFSRef(hfs, &ref));
  CFURLRef back = CFURLCreateFromFSRef(nullptr, &ref);
  EXPECT_TRUE(CFEqual(back, hfs));
  EXPECT_FALSE(CFURLGetFSRef(u, &ref));  // /x/Tavlin.bundle does not exist

  // The casts give the braced list a single element type. exePath is left out because it is a
  // constant.
  for (CFTypeRef cf : {(CFTypeRef)url, (CFTypeRef)last, (CFTypeRef)posix, (CFTypeRef)u, (CFTypeRef)appended,
                       (CFTypeRef)hfs, (CFTypeRef)back})
    CFRelease(cf);
}

// A bundle folder made for the test, removed afterwards.
class BundleTest : public CFTest {
 protected:
  void SetUp() override {
    // With an empty root the paths below would begin at the top of the file system, so set-up
    // stops before it creates anything.
    ASSERT_FALSE(fRoot.empty());
    fBundle = fRoot + "/Fake.bundle";
    mkdir(fBundle.c_str(), 0755);
    mkdir((fBundle + "/Contents").c_str(), 0755);
    mkdir((fBundle + "/Contents/MacOS").c_str(), 0755);
    // The unnamed stream is closed at the end of this statement, so the file is complete before a
    // test reads it. The commented and nested ThreadingModel entries come before the top-level
    // one, so a plain search for the first match would find the wrong value.
    std::ofstream(fBundle + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x\">\n"
           "<plist version=\"1.0\"><dict>\n"
           "  <key>CFBundleIdentifier</key><string>com.example.fake</string>\n"
           "  <!-- <key>ThreadingModel</key><string>commented</string> -->\n"
           "  <key>Nested</key><dict><key>ThreadingModel</key><string>inner</string></dict>\n"
           "  <key>Flag</key><true/>\n"
           "  <key>List</key><array><string>one</string></array>\n"
           "  <key>ThreadingModel</key>\n  <string>longjmp</string>\n"
           "  <key>Quoted</key><string>a &amp; b &lt;c&gt;</string>\n"
           "  <key>Empty</key><string/>\n"
           "</dict></plist>\n";
  }
  void TearDown() override {
    // The tests never release the main bundle themselves, so it is reset before the base class
    // compares the live count. This also keeps later tests from seeing a path to a deleted folder.
    TLCF_SetMainBundlePath(nullptr);
    std::string command = "rm -rf '" + fRoot + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    CFTest::TearDown();
  }
  // Answers null if there is no folder at the path; otherwise the caller releases the bundle. The
  // URL is released here in both cases.
  CFBundleRef Create(const std::string& path) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                                                           static_cast<CFIndex>(path.size()), true);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    return bundle;
  }
  // The key is created here and so released, but the value comes from a Get call and still belongs
  // to the bundle. The cast to a string relies on the lookup answering null for other types, which
  // the Flag and List cases check.
  static std::string Value(CFBundleRef bundle, const char* key) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef v = CFBundleGetValueForInfoDictionaryKey(bundle, k);
    CFRelease(k);
    return v ? Utf8(static_cast<CFStringRef>(v)) : "<absent>";
  }
  tltest::CScratchFolder fScratch;
  // Initialized from fScratch, which therefore has to be declared first.
  const std::string fRoot = fScratch.Path();
  std::string fBundle;
};

TEST_F(BundleTest, InfoDictionaryValues) {
  CFBundleRef bundle = Create(fBundle);
  ASSERT_NE(bundle, nullptr);
  struct Case {
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"ThreadingModel", "longjmp"},   // the top-level value, not the nested or commented one
      {"CFBundleIdentifier", "com.example.fake"},
      {"Quoted", "a & b <c>"},
      {"Empty", ""},
      {"Flag", "<absent>"},            // not a string
      {"List", "<absent>"},
      {"threadingmodel", "<absent>"},  // keys are case-sensitive
  };
  for (const Case& c : cases) EXPECT_EQ(Value(bundle, c.key), c.value) << c.key;
  EXPECT_EQ(Utf8(CFBundleGetIdentifier(bundle)), "com.example.fake");

  CFURLRef url = CFBundleCopyBundleURL(bundle);
  EXPECT_EQ(PathOf(url), fBundle);
  CFURLRef exe = CFBundleCopyExecutableURL(bundle);
  // The Info.plist names no executable, so the name comes from the bundle folder without its
  // extension. The URL is given although no such file exists yet.
  EXPECT_EQ(PathOf(exe), fBundle + "/Contents/MacOS/Fake");
  CFRelease(url);
  CFRelease(exe);
  CFRelease(bundle);

  // Nothing was created, so there is nothing to release.
  EXPECT_EQ(Create(fRoot + "/Missing.bundle"), nullptr);
  // A bundle without an Info.plist has no values.
  CFBundleRef bare = Create(fRoot);
  EXPECT_EQ(Value(bare, "ThreadingModel"), "<absent>");
  CFRelease(bare);
}

TEST_F(BundleTest, MainBundleAndExecutable) {
  TLCF_SetMainBundlePath(fBundle.c_str());
  CFBundleRef main = CFBundleGetMainBundle();
  // Asking again gives the same object, not a new one for the caller to release.
  EXPECT_EQ(main, CFBundleGetMainBundle());
  EXPECT_EQ(Value(main, "ThreadingModel"), "longjmp");
  // Setting another path replaces the main bundle, so the pointer held in main is not used after
  // this.
  TLCF_SetMainBundlePath(fRoot.c_str());
  EXPECT_EQ(Value(CFBundleGetMainBundle(), "ThreadingModel"), "<absent>");

  CFBundleRef bundle = Create(fBundle);
  EXPECT_FALSE(CFBundleLoadExecutable(bundle));  // Contents/MacOS/Fake is missing
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("Gestalt")), nullptr);
  // Without this variable the loading checks are skipped and the test covers only the missing
  // executable.
  const char* build = std::getenv("TAVLIN_BUILD");
  if (build) {
    std::string lib = std::string(build) + "/lib/libTavlinMacOS.so";
    // The link is named Fake because that is the executable name the bundle looks for.
    ASSERT_EQ(symlink(lib.c_str(), (fBundle + "/Contents/MacOS/Fake").c_str()), 0);
    EXPECT_TRUE(CFBundleLoadExecutable(bundle));
    EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle));
    // The addresses match only if the link leads to the same loaded library that this program
    // calls Gestalt from, not to a second copy of it.
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("Gestalt")), reinterpret_cast<void*>(&Gestalt));
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, CFSTR("NoSuchFunction")), nullptr);
    CFBundleUnloadExecutable(bundle);
    EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle));
  }
  CFRelease(bundle);
}

}  // namespace
