// Native paths <-> FSSpecs, full paths in handles and host texts.
#include <functional>

#include "FileLocations.h"
#include "FilesTestSupport.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "TextBlock.h"

namespace {

using NativePaths = CScratchFolder;

// These tests turn colon-separated full paths into FSSpecs and back again, and compare the answers
// with real items in a scratch folder. A test first makes folders and files through POSIX paths,
// then names the same items by HFS path or by spec. The folder's ID, fDirID, ties the specs to the
// paths. The table kConverters sends the same cases through both functions that turn a spec into a
// path. The later tests cover a path returned in a handle and paths carried in text blocks.
TEST_F(NativePaths, PathsBecomeSpecsByWhatExists) {
  mkdir(Path("Docs").c_str(), 0755);
  WriteFile(Path("Docs/clip.mov"), "");
  WriteFile(Path("Docs/Caf\xC3\xA9.mov"), "");  // é on disk is 0x8E in the system encoding
  const long docs = FolderID("Docs");
  // The error tells how much of the path was found. If just the last part is missing, the answer
  // is fnfErr and the spec is still filled in, ready for creating the item. A missing folder, a
  // file used as a folder or a last name of 32 characters gives no spec; 31 characters still pass.
  // A colon at the end makes no difference to the spec.
  const struct {
    std::string path;  // relative HFS path under the scratch folder
    OSErr err;
    long parID;  // 0: the scratch folder
    std::string name;
  } cases[] = {
      {"Docs:clip.mov", noErr, docs, "clip.mov"},
      {"Docs:Caf\x8E.mov", noErr, docs, "Caf\x8E.mov"},
      {"Docs:", noErr, 0, "Docs"},
      {"Docs", noErr, 0, "Docs"},
      {"Docs:new.mov", fnfErr, docs, "new.mov"},
      {"Docs:New Folder:", fnfErr, docs, "New Folder"},
      {"Docs:a/b.mov", fnfErr, docs, "a/b.mov"},
      {"Docs:" + std::string(31, 'x'), fnfErr, docs, std::string(31, 'x')},
      {"Docs:" + std::string(32, 'x'), bdNamErr, -1, ""},
      {"Missing:new.mov", dirNFErr, -1, ""},
      {"Docs:clip.mov:x", dirNFErr, -1, ""},
  };
  const std::string folder = HFSPath("");  // ends in ":"
  for (const auto& c : cases) {
    const std::string path = folder + c.path;
    FSSpec theSpec;
    // The fill pattern is not zero, so zeros found after a refusal must have been written by the
    // converter.
    std::memset(&theSpec, 0x77, sizeof theSpec);
    EXPECT_EQ(NativePathToFileSpec(path.data(), static_cast<long>(path.size()), &theSpec), c.err) << path;
    // A parent ID of -1 marks the rows that expect no spec. Both the parent and the name's length
    // byte must then be zero.
    if (c.parID < 0) {
      EXPECT_EQ(long(theSpec.parID), 0) << "cleared: " << path;
      EXPECT_EQ(theSpec.name[0], 0) << path;
      continue;
    }
    // The scratch folder's ID is not written in the table; a 0 there is replaced by fDirID.
    EXPECT_EQ(long(theSpec.parID), c.parID ? c.parID : fDirID) << path;
    EXPECT_EQ(Str(theSpec.name), c.name) << path;
  }
  // The theSpec of a "/" name creates the file whose disk name has ":".
  FSSpec slash;
  const std::string path = folder + "Docs:a/b.mov";
  // fnfErr is the answer needed here: the folder was found and the name is free, so FSpCreate can
  // make the file.
  ASSERT_EQ(NativePathToFileSpec(path.data(), static_cast<long>(path.size()), &slash), fnfErr);
  ASSERT_EQ(FSpCreate(&slash, 0, 0, -1), noErr);
  EXPECT_TRUE(PathExists(Path("Docs/a:b.mov")));

  EXPECT_TRUE(IsFolderPath(HFSPath("Docs:").c_str()));
  EXPECT_TRUE(IsFolderPath(HFSPath("Docs").c_str()));
  EXPECT_FALSE(IsFolderPath(HFSPath("Docs:clip.mov").c_str()));
  // A colon at the end does not make a path a folder path; the folder must exist.
  EXPECT_FALSE(IsFolderPath(HFSPath("Docs:absent:").c_str()));
  EXPECT_FALSE(IsFolderPath(nullptr));
}

// Both converters follow the same length rule.
using Converter = std::function<OSErr(const FSSpec*, char*, long*)>;
// The name goes into the failure messages, since the loops run the same checks for both functions.
const struct {
  const char* name;
  Converter convert;
} kConverters[] = {{"XFileSpecToNativePath", XFileSpecToNativePath}, {"FileSpecToNativePath", FileSpecToNativePath}};

TEST_F(NativePaths, SpecsBecomeFullPathsFoldersEndingInColon) {
  mkdir(Path("Docs").c_str(), 0755);
  WriteFile(Path("Docs/clip.mov"), "");
  // A folder's path gets a final colon that its spec does not carry. For an absent item the path
  // is written in full although the answer is fnfErr.
  const struct {
    const char* relative;
    OSErr err;
    std::string path;
  } cases[] = {
      {":Docs:clip.mov", noErr, HFSPath("Docs:clip.mov")},
      {":Docs", noErr, HFSPath("Docs:")},
      {":Docs:new.mov", fnfErr, HFSPath("Docs:new.mov")},
  };
  for (const auto& conv : kConverters) {
    for (const auto& c : cases) {
      FSSpec theSpec = SpecAt(c.relative);
      char buffer[1100];
      // The length carries the buffer's size in and the path's length out, so it must be set again
      // before the next call.
      long length = sizeof buffer;
      ASSERT_EQ(conv.convert(&theSpec, buffer, &length), c.err) << conv.name << " " << c.relative;
      EXPECT_EQ(std::string(buffer, length), c.path) << conv.name;
    }
    FSSpec root;
    ASSERT_EQ(FSMakeFSSpec(kTLFSBootVRefNum, fsRtDirID, nullptr, &root), noErr);
    char buffer[64];
    long length = sizeof buffer;
    ASSERT_EQ(conv.convert(&root, buffer, &length), noErr);
    EXPECT_EQ(std::string(buffer, length), kTLFSBootVolumeName ":") << conv.name;
    FSSpec lost = SpecAt("x");
    // The spec is valid until its parent is replaced by an ID meant to belong to no folder.
    // Without a parent there is no path to build.
    lost.parID = 999999;
    length = sizeof buffer;
    EXPECT_EQ(conv.convert(&lost, buffer, &length), dirNFErr) << conv.name;
  }
}

// The name of an absent item is put after its folder's HFS-style path, not into the POSIX path
// before the conversion: there a name ".." would have become the folder's parent.
TEST_F(NativePaths, DotAndDotDotInAPathAreNamesNeverTheWayUp_MendedFault) {
  mkdir(Path("Docs").c_str(), 0755);
  mkdir(Path("Docs/b").c_str(), 0755);
  WriteFile(Path("Docs/clip.mov"), "");
  const long docs = FolderID("Docs");
  // The first row would reach the existing Docs:clip.mov if ".." meant the parent, so dirNFErr
  // tells the two readings apart. In the third row the empty part between the colons leads from b
  // back to Docs, where the file is found.
  const struct {
    std::string path;  // relative HFS path under the scratch folder
    OSErr err;
    std::string name;
  } cases[] = {
      {"Docs:b:..:clip.mov", dirNFErr, ""},  // b holds no folder named ".."
      {"Docs:.:clip.mov", dirNFErr, ""},
      {"Docs:b::clip.mov", noErr, "clip.mov"},  // "::" is the way up
      {"Docs:..", fnfErr, ".."},
      {"Docs:.", fnfErr, "."},
  };
  for (const auto& c : cases) {
    const std::string path = HFSPath("") + c.path;
    FSSpec theSpec;
    EXPECT_EQ(NativePathToFileSpec(path.data(), static_cast<long>(path.size()), &theSpec), c.err) << path;
    EXPECT_EQ(Str(theSpec.name), c.name) << path;
    if (!c.name.empty()) {
      EXPECT_EQ(long(theSpec.parID), docs) << path;
    }
  }
  // The full path of an item named "..", absent or made, names it and not Docs' parent.
  for (const auto& conv : kConverters) {
    FSSpec dotDot = SpecAt(":Docs:..");
    // The order matters: the first pass sees the item absent and creates it at its end, and the
    // second sees it present. The spec and the expected path are the same in both.
    for (OSErr expected : {OSErr(fnfErr), OSErr(noErr)}) {
      char buffer[1100];
      long length = sizeof buffer;
      EXPECT_EQ(conv.convert(&dotDot, buffer, &length), expected) << conv.name;
      EXPECT_EQ(std::string(buffer, length), HFSPath("Docs:..")) << conv.name;
      if (expected == fnfErr) {
        ASSERT_EQ(FSpCreate(&dotDot, 0, 0, -1), noErr);
      }
    }
    // The next converter must start with the item absent again.
    ASSERT_EQ(FSpDelete(&dotDot), noErr);
  }
}

TEST_F(NativePaths, PathCopiesNeverPassTheGivenLength) {
  mkdir(Path("a-folder-with-a-long-name").c_str(), 0755);
  WriteFile(Path("a-folder-with-a-long-name/clip.mov"), "");
  FSSpec theSpec = SpecAt(":a-folder-with-a-long-name:clip.mov");
  const std::string full = HFSPath("a-folder-with-a-long-name:clip.mov");
  const long n = static_cast<long>(full.size());
  ASSERT_GT(n, 40);
  const struct {
    long capacity;
    bool withBuffer;
    long copied;
  } cases[] = {
      {10, true, 10},      // cut to the capacity, the full length reported
      {n, true, n},        //
      {n + 50, true, n},   //
      {0, true, 0},        // 0 measures only (it used to copy the whole path)
      {-5, true, 0},       //
      {0, false, 0},       // no buffer: measures
  };
  for (const auto& conv : kConverters) {
    for (const auto& c : cases) {
      char buffer[2048];
      // A byte that is still '#' after the call was not written.
      std::memset(buffer, '#', sizeof buffer);
      long length = c.capacity;
      ASSERT_EQ(conv.convert(&theSpec, c.withBuffer ? buffer : nullptr, &length), noErr) << conv.name;
      // The full length comes back even when the copy was cut, and the error is still noErr. A
      // caller learns of the cut by comparing this length with its capacity.
      EXPECT_EQ(length, n) << conv.name << " capacity " << c.capacity;
      EXPECT_EQ(std::string(buffer, c.copied), full.substr(0, c.copied)) << conv.name;
      // With n + 50 bytes of room the byte after the path is still untouched, so no terminating
      // zero is added.
      EXPECT_EQ(buffer[c.copied], '#') << conv.name << " wrote past " << c.copied;
    }
    // A buffer with no length to bound it receives nothing.
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(conv.convert(&theSpec, buffer, nullptr), paramErr) << conv.name;
    EXPECT_EQ(buffer[0], '#');
  }
}

TEST_F(NativePaths, PathLongerThanTheWorkBufferIsRefused) {
  // 34 folders of 30 characters: a POSIX path over 1026 bytes.
  std::string relative;
  for (int k = 0; k < 34; ++k) {
    // Names are 30 characters, within the limit of 31. With 33 slashes the relative path has 34 *
    // 30 + 33 = 1053 characters, already over 1026. From k = 26 the letters repeat, but in a
    // deeper folder.
    relative += (k ? "/" : "") + std::string(29, 'd') + char('A' + k % 26);
    ASSERT_EQ(mkdir(Path(relative).c_str(), 0755), 0);
  }
  ASSERT_GT(Path(relative).size(), 1026u);
  FSSpec deep;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(Path(relative + "/f.mov").c_str(), &deep), fnfErr);
  // The caller's buffer is large enough, so the refusal does not come from its size.
  char buffer[2048];
  long length = sizeof buffer;
  EXPECT_EQ(XFileSpecToNativePath(&deep, buffer, &length), paramErr);
  EXPECT_EQ(length, 0);
}

TEST_F(NativePaths, FullPathInAHandleNeedsAnExistingItem) {
  mkdir(Path("Docs").c_str(), 0755);
  WriteFile(Path("Docs/clip.mov"), "");
  FSSpec root;
  ASSERT_EQ(FSMakeFSSpec(kTLFSBootVRefNum, fsRtDirID, nullptr, &root), noErr);
  // Counted before the calls, so the equal count at the end shows that the refused row left no
  // handle and the others gave one each, disposed of in the loop.
  const long handles = TLMem_LiveHandles();
  const struct {
    FSSpec theSpec;
    OSErr err;
    std::string path;
  } cases[] = {
      {SpecAt(":Docs:clip.mov"), noErr, HFSPath("Docs:clip.mov")},
      {SpecAt("Docs"), noErr, HFSPath("Docs:")},
      {root, noErr, kTLFSBootVolumeName ":"},
      {SpecAt(":Docs:new.mov"), fnfErr, ""},
  };
  for (const auto& c : cases) {
    // Neither start value is a valid answer, so the zero and the null after a failure must have
    // been set by the call.
    short length = -1;
    Handle path = reinterpret_cast<Handle>(1);
    ASSERT_EQ(zGetFullPath(&c.theSpec, &length, &path), c.err) << c.path;
    if (c.err != noErr) {
      EXPECT_EQ(length, 0);
      EXPECT_EQ(path, nullptr);
      continue;
    }
    EXPECT_EQ(std::string(*path, length), c.path);
    DisposeHandle(path);
  }
  EXPECT_EQ(TLMem_LiveHandles(), handles);
}

TEST_F(NativePaths, HostTextsCarryPaths) {
  mkdir(Path("Docs").c_str(), 0755);
  CTextBlock empty;
  FSSpec theSpec;
  EXPECT_EQ(CTextBlockToFileSpec(&empty, &theSpec), paramErr);
  EXPECT_EQ(CTextBlockToQTMLFileSpec(nullptr, &theSpec), paramErr);

  CTextBlock text(HFSPath("Docs:new.mov").c_str());
  // The spec filled in here names an absent item until FSpCreate below; the conversions in between
  // depend on that.
  ASSERT_EQ(CTextBlockToFileSpec(&text, &theSpec), fnfErr);
  EXPECT_EQ(Str(theSpec.name), "new.mov");
  EXPECT_FALSE(HGetState(text.fText) & kHandleLockedMask) << "the text's lock state is put back";

  // The path of an absent item goes into a text; the MoreFiles form refuses it and keeps the text.
  CTextBlock out("previous");
  ASSERT_EQ(XFileSpecToCTextBlock(&theSpec, &out), fnfErr);
  char chars[1100];
  out.CopyTo(chars);
  EXPECT_EQ(std::string(chars), HFSPath("Docs:new.mov"));
  CTextBlock kept("previous");
  EXPECT_EQ(FileSpecToCTextBlock(&theSpec, &kept), fnfErr);
  kept.CopyTo(chars);
  EXPECT_EQ(std::string(chars), "previous");
  ASSERT_EQ(FSpCreate(&theSpec, 0, 0, -1), noErr);
  // Now that the item exists, its path replaces the text that the refusal left in place.
  ASSERT_EQ(QTMLFileSpecToCTextBlock(&theSpec, &kept), noErr);
  kept.CopyTo(chars);
  EXPECT_EQ(std::string(chars), HFSPath("Docs:new.mov"));
  text.SetLength(0);
  out.SetLength(0);
  kept.SetLength(0);
}

}  // namespace
