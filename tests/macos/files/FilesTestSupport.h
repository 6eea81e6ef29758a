// A scratch folder on the real disk for File Manager tests, and small helpers.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Files.h"
#include "Folders.h"
#include "MacOSTesting.h"

// A Pascal string that lives for the statement.
struct P {
  Str255 s;
  explicit P(const std::string& text) {
    // The length has to fit in one byte. Without the cap a text of 300 characters would store 300
    // - 256 = 44. Names of 32 characters pass unchanged, so the calls under test get to refuse
    // them themselves.
    s[0] = static_cast<unsigned char>(text.size() > 255 ? 255 : text.size());
    std::memcpy(s + 1, text.data(), s[0]);
  }
  operator const unsigned char*() const { return s; }
  operator unsigned char*() { return s; }
};

inline std::string Str(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

inline void WriteFile(const std::string& path, const std::string& data) {
  // Replaces the contents of an existing file. The temporary stream closes at the end of the
  // statement, so the data can be read as soon as this returns.
  std::ofstream(path, std::ios::binary) << data;
}

// A missing file reads as "", just like an empty one; use PathExists where the difference matters.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool PathExists(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, so a link whose target is missing still counts as present.
  return lstat(path.c_str(), &st) == 0;
}

inline bool IsFolderAt(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class CScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/tlfsXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    char real[4096];
    ASSERT_NE(realpath(templ, real), nullptr);
    // The resolved path is kept because /tmp may itself be a link, and the tests compare paths as
    // text.
    fDir = real;
    ASSERT_EQ(TLFS_SetFolderRoot((fDir + "/root").c_str()), noErr);
    FSSpec theSpec;
    ASSERT_EQ(TLFS_MakeFSSpecFromPath(fDir.c_str(), &theSpec), noErr);
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = theSpec.name;
    pb.dirInfo.ioVRefNum = theSpec.vRefNum;
    pb.dirInfo.ioDrDirID = theSpec.parID;
    ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
    // The field went in as the parent's id and comes back as the scratch folder's own.
    fDirID = pb.dirInfo.ioDrDirID;
  }
  void TearDown() override {
    EXPECT_EQ(TLFS_OpenForkCount(), 0) << "a fork was left open";
    TLFS_SetFolderRoot(nullptr);
    std::string command = "rm -rf '" + fDir + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
  std::string Path(const std::string& relative) const { return fDir + "/" + relative; }
  // The full HFS path of an item under the scratch folder.
  std::string HFSPath(const std::string& relative) const {
    std::string out = kTLFSBootVolumeName;
    const std::string posix = Path(relative);
    // The leading "/" turns into the colon after the volume's name. Path("") ends in "/", so
    // HFSPath("") ends in ":".
    for (char c : posix) out += (c == '/') ? ':' : c;
    return out;
  }
  OSErr Make(const std::string& name, FSSpec* theSpec) const { return FSMakeFSSpec(kTLFSBootVRefNum, fDirID, P(name), theSpec); }
  FSSpec SpecAt(const std::string& name) const {
    FSSpec theSpec{};
    const OSErr err = Make(name, &theSpec);
    // A missing item is fine, since tests need specs for files they are about to create.
    EXPECT_TRUE(err == noErr || err == fnfErr) << name << " " << err;
    return theSpec;
  }
  long FolderID(const std::string& relative) const {
    FSSpec theSpec;
    // 0 stands for failure; it is no folder's id, as the root's parent is already 1.
    if (TLFS_MakeFSSpecFromPath(Path(relative).c_str(), &theSpec) != noErr) return 0;
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = theSpec.name;
    pb.dirInfo.ioVRefNum = theSpec.vRefNum;
    pb.dirInfo.ioDrDirID = theSpec.parID;
    if (PBGetCatInfoSync(&pb) != noErr) return 0;
    return pb.dirInfo.ioDrDirID;
  }

  std::string fDir;
  long fDirID = 0;
};
