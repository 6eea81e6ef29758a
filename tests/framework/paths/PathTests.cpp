// Path texts <-> FSSpecs on a temporary tree.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Files.h"
#include "MacMemory.h"
#include "PathConversions.h"
#include "TextBlock.h"

namespace {

// /tmp/tavlin-paths-PID/Docs/clip.mov, removed afterwards.
class PathTree : public ::testing::Test {
 protected:
  // The process id keeps the trees of simultaneous runs apart. A failed ASSERT here skips the test
  // body, but TearDown still runs and removes what was made.
  void SetUp() override {
    fRoot = "/tmp/tavlin-paths-" + std::to_string(getpid());
    std::filesystem::create_directories(fRoot + "/Docs");
    FILE* f = fopen((fRoot + "/Docs/clip.mov").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("movie", f);
    fclose(f);
    fHFSRoot = HFS(fRoot);
  }
  void TearDown() override { std::filesystem::remove_all(fRoot); }

  // The check is an EXPECT because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns a string.
  static std::string HFS(const std::string& posix) {
    char hfs[1024];
    EXPECT_EQ(TLFS_PosixPathToHFSPath(posix.c_str(), hfs, sizeof hfs), noErr);
    return hfs;
  }
  // The name is a Pascal string: byte 0 holds the length and the text starts at byte 1.
  static std::string Name(const FSSpec& theSpec) { return std::string((const char*)theSpec.name + 1, theSpec.name[0]); }

  std::string fRoot;
  std::string fHFSRoot;  // "Macintosh HD:tmp:tavlin-paths-N"
};

}  // namespace

TEST_F(PathTree, TextsBecomeFSSpecsOfExistingAndAbsentItems) {
  // The two leaves sit on either side of the 31-character limit for a name: 31 is accepted as an
  // absent item, 32 gives bdNamErr.
  const std::string leaf31(31, 'a');
  const std::string leaf32(32, 'a');
  struct Case {
    std::string path;
    short err;
    // Null means that the FSSpec is not looked at. The pointer into leaf31 stays good because that
    // string outlives the table.
    const char* name;  // of the FSSpec, when valid
  } cases[] = {
      {fHFSRoot + ":Docs:clip.mov", noErr, "clip.mov"},
      {fHFSRoot + ":Docs:", noErr, "Docs"},
      {fHFSRoot + ":Docs:new.mov", fnfErr, "new.mov"},
      {fHFSRoot + ":Docs:" + leaf31, fnfErr, leaf31.c_str()},
      {fHFSRoot + ":Docs:" + leaf32, bdNamErr, nullptr},
      {fHFSRoot + ":Nowhere:new.mov", dirNFErr, nullptr},
      {fHFSRoot + ":Docs:clip.mov:inside", dirNFErr, nullptr},
  };
  FSSpec clip;  // an item inside Docs: absent items there share its parent
  ASSERT_EQ(TLFS_MakeFSSpecFromPath((fRoot + "/Docs/clip.mov").c_str(), &clip), noErr);
  for (const Case& c : cases) {
    CTextBlock text(c.path.c_str());
    FSSpec theSpec = {};
    EXPECT_EQ(CTextBlockToFSSpec(&text, &theSpec), c.err) << c.path;
    if (c.name) {
      EXPECT_EQ(Name(theSpec), c.name) << c.path;
      // fnfErr still comes with a usable FSSpec: the folder was found and only the leaf is
      // missing, so the parent must be Docs. A missing folder, or a file used as one, gives
      // dirNFErr instead.
      if (c.err == fnfErr) {
        EXPECT_EQ((long)theSpec.parID, (long)clip.parID) << c.path;
      }
    }
    EXPECT_EQ(HGetState(text.fText) & kHandleLockedMask, 0) << "the text is unlocked again";
    text.SetLength(0);
  }
  FSSpec theSpec;
  // A text that was never filled is answered like a null one, with nsvErr.
  CTextBlock empty;
  EXPECT_EQ(CTextBlockToFSSpec(nullptr, &theSpec), nsvErr);
  EXPECT_EQ(CTextBlockToFSSpec(&empty, &theSpec), nsvErr);
  EXPECT_EQ(P_FSpLocationFromFullPath(-1, "x", &theSpec), paramErr);
}

TEST_F(PathTree, FSSpecsBecomeFullPathTexts) {
  // A folder's text ends in a colon, a file's does not. An absent item gets its full text as well,
  // together with fnfErr.
  struct Case {
    std::string posix;
    short err;
    std::string path;
  } cases[] = {
      {fRoot + "/Docs/clip.mov", noErr, fHFSRoot + ":Docs:clip.mov"},
      {fRoot + "/Docs", noErr, fHFSRoot + ":Docs:"},
      {fRoot + "/Docs/later.mov", fnfErr, fHFSRoot + ":Docs:later.mov"},
  };
  for (const Case& c : cases) {
    FSSpec theSpec;
    // The same result is expected from all three conversions: POSIX path to FSSpec, FSSpec to
    // text, and text back to FSSpec.
    ASSERT_EQ(TLFS_MakeFSSpecFromPath(c.posix.c_str(), &theSpec), c.err) << c.posix;
    CTextBlock text;
    EXPECT_EQ(FSSpecToCTextBlock(&theSpec, &text), c.err) << c.posix;
    // Fatal, because the next check dereferences the handle.
    ASSERT_NE((Handle)text.fText, nullptr);
    EXPECT_EQ(std::string(*text.fText, text.fLength), c.path);
    // and back again
    FSSpec again;
    EXPECT_EQ(CTextBlockToFSSpec(&text, &again), c.err);
    EXPECT_EQ((long)again.parID, (long)theSpec.parID);
    EXPECT_EQ(Name(again), Name(theSpec));
    text.SetLength(0);
  }
}

TEST_F(PathTree, FullPathHandlesOfItemsAndVolumes) {
  FSSpec file;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath((fRoot + "/Docs/clip.mov").c_str(), &file), noErr);
  // Starts at -1, a length no path can have, so the checks below depend on the call having set it.
  short length = -1;
  Handle path = nullptr;
  ASSERT_EQ(P_FSpGetFullPath(&file, &length, &path), noErr);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(*path, length), fHFSRoot + ":Docs:clip.mov");
  // The handle holds exactly the path's bytes with no terminator, so its text must be read
  // together with the length.
  EXPECT_EQ(GetHandleSize(path), length);
  // The handle belongs to the caller, who disposes of it after each successful call.
  DisposeHandle(path);

  FSSpec volume;
  // A volume is named as a child of fsRtParID, the parent of root directories. \x0C is the Pascal
  // length, 12 for "Macintosh HD"; the escape ends there because M is not a hex digit.
  ASSERT_EQ(FSMakeFSSpec(file.vRefNum, fsRtParID, (const unsigned char*)"\x0CMacintosh HD", &volume), noErr);
  ASSERT_EQ(P_FSpGetFullPath(&volume, &length, &path), noErr);
  EXPECT_EQ(std::string(*path, length), "Macintosh HD:");
  DisposeHandle(path);

  FSSpec absent;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath((fRoot + "/Docs/none").c_str(), &absent), fnfErr);
  // Both outputs start with junk, so the checks show that a failing call resets them to 0 and
  // null. There is then nothing to dispose of.
  length = 5;
  path = (Handle)1;
  EXPECT_EQ(P_FSpGetFullPath(&absent, &length, &path), fnfErr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(path, nullptr);
}
