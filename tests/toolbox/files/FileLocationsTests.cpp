// FSSpecs: folders, temporary names, copies and safe output.
#include <dirent.h>

#include <algorithm>
#include <vector>

#include "FileLocations.h"
#include "FilesTestSupport.h"

namespace {

using FileSpecs = CScratchFolder;
using TempNames = CScratchFolder;
using SafeOutput = CScratchFolder;

// Answers sorted names because readdir promises no order, so a test can compare the result with a
// literal vector. The "._" companions that hold Finder info are listed like other names, which
// lets a test notice stray ones. A folder that can't be opened gives an empty list, the same as an
// empty folder.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FileSpecs, FoldersAndTheirInsides) {
  mkdir(Path("Docs").c_str(), 0755);
  WriteFile(Path("Docs/clip.mov"), "");
  FSSpec docs = SpecAt("Docs"), clip = SpecAt(":Docs:clip.mov"), absent = SpecAt(":Docs:new.mov");

  FSSpec parent;
  // The item itself need not exist. The answer describes Docs from outside: its name, with the ID
  // of the folder that holds it in parID.
  ASSERT_EQ(GetParentFolderSpec(&absent, &parent), noErr);
  EXPECT_EQ(Str(parent.name), "Docs");
  EXPECT_EQ(long(parent.parID), fDirID);
  ASSERT_EQ(GetParentQTMLFolderSpec(&clip, &parent), noErr);
  EXPECT_EQ(Str(parent.name), "Docs");

  // A folder has two forms here. From outside it is its parent's ID plus its own name; from inside
  // it is its own ID with an empty name. Going inside turns the first form into the second and
  // leaves the second alone.
  FSSpec inside = docs;
  ASSERT_EQ(GoInsideFolder(&inside), noErr);
  EXPECT_EQ(long(inside.parID), FolderID("Docs"));
  EXPECT_EQ(inside.name[0], 0);
  ASSERT_EQ(GoInsideFolderSpec(&inside), noErr) << "an inside stays an inside";
  EXPECT_EQ(long(inside.parID), FolderID("Docs"));
  FSSpec file = clip;
  EXPECT_EQ(GoInsideFolder(&file), dirNFErr) << "a file has no inside";
  // A refused call must leave the caller's FSSpec byte for byte as it was, since the same variable
  // is both input and output.
  EXPECT_EQ(std::memcmp(&file, &clip, sizeof file), 0);
  file = absent;
  EXPECT_EQ(GoInsideFolder(&file), fnfErr);

  Boolean isFolder = true;
  EXPECT_EQ(IsFolder(&clip, &isFolder), noErr);
  EXPECT_FALSE(isFolder);
  EXPECT_EQ(IsFolder(&absent, &isFolder), fnfErr);
  EXPECT_TRUE(IsFolderSpec(&docs));
  EXPECT_TRUE(IsFolderSpec(&inside));
  EXPECT_FALSE(IsFolderSpec(&clip));

  // The error alone doesn't tell whether the result is usable. A missing item in an existing
  // folder answers fnfErr with the FSSpec filled in, ready for creating the file, while a missing
  // folder answers fnfErr with it cleared.
  const struct {
    const FSSpec* folder;
    const char* name;
    OSErr err;
    bool filled;
  } cases[] = {{&docs, "clip.mov", noErr, true}, {&inside, "clip.mov", noErr, true}, {&docs, "new.mov", fnfErr, true},
               {&docs, "", paramErr, false},     {&clip, "x", dirNFErr, false},       {&absent, "x", fnfErr, false},
               {&docs, ":x", bdNamErr, false},   {&docs, "Disk:x", bdNamErr, false}};
  for (const auto& c : cases) {
    FSSpec out;
    // The 0x33 fill makes a cleared result distinguishable from one the call never touched.
    std::memset(&out, 0x33, sizeof out);
    EXPECT_EQ(MakeFSSpecInFolder(c.folder, P(c.name), &out), c.err) << c.name;
    if (c.filled) {
      EXPECT_EQ(long(out.parID), FolderID("Docs"));
      EXPECT_EQ(Str(out.name), c.name);
    } else {
      EXPECT_EQ(long(out.parID), 0) << "cleared";
    }
  }

  // Names: a damaged length byte never carries the copy past the 63 bytes of the name.
  FSSpec bad = clip;
  // The length byte claims 200 characters, but the name field has room for 63.
  bad.name[0] = 200;
  Str255 pascal;
  GetFileSpecName(&bad, pascal);
  EXPECT_EQ(pascal[0], 63);
  char c[64 + 8];
  // The '#' bytes show how far the C copy writes. 63 characters fill c[0] to c[62], the terminator
  // lands in c[63], and c[64] must still be '#'.
  std::memset(c, '#', sizeof c);
  GetQTMLFileSpecNameC(&bad, c);
  EXPECT_EQ(c[63], '\0');
  EXPECT_EQ(c[64], '#');
  GetFileSpecNameC(&clip, c);
  EXPECT_EQ(std::string(c), "clip.mov");

  FInfo info;
  ASSERT_EQ(GetFileSpecInfo(&clip, &info), noErr);
  EXPECT_EQ(info.fdType, 'MooV');

  FSSpec qtml;
  // As elsewhere, fnfErr for an absent file still comes with a filled-in FSSpec.
  EXPECT_EQ(FileSpecToQTMLFileSpec(&absent, &qtml), fnfErr);
  EXPECT_EQ(Str(qtml.name), "new.mov");
  EXPECT_EQ(QTMLFileSpecToFileSpec(&clip, &qtml), noErr);
}

TEST_F(FileSpecs, CopyAndDeleteFolders) {
  mkdir(Path("tree").c_str(), 0755);
  mkdir(Path("tree/sub").c_str(), 0755);
  WriteFile(Path("tree/sub/f.txt"), "x");
  FSSpec tree = SpecAt("tree");
  // The tree is not empty, so the deletion has to work down through sub and f.txt before the
  // folder itself can go.
  ASSERT_EQ(DeleteDirSpec(&tree), noErr);
  EXPECT_FALSE(PathExists(Path("tree")));

  FSSpec source = SpecAt("source.mov");
  // Created through the File Manager first so that the source has a creator and type; the contents
  // are written into the existing file afterwards.
  ASSERT_EQ(FSpCreate(&source, 'TVOD', 'MooV', -1), noErr);
  WriteFile(Path("source.mov"), "new contents");
  WriteFile(Path("dest.mov"), "previous contents");
  FSSpec dest = SpecAt("dest.mov"), fresh = SpecAt("fresh.mov");

  EXPECT_EQ(CopyFileSpec(&source, &dest, false), dupFNErr);
  EXPECT_EQ(ReadFile(Path("dest.mov")), "previous contents");
  ASSERT_EQ(CopyQTMLFileSpec(&source, &fresh, false), noErr);
  EXPECT_EQ(ReadFile(Path("fresh.mov")), "new contents");
  ASSERT_EQ(CopyFileSpec(&source, &dest, true), noErr);
  EXPECT_EQ(ReadFile(Path("dest.mov")), "new contents");
  FInfo info;
  ASSERT_EQ(FSpGetFInfo(&dest, &info), noErr);
  // dest.mov was made without a creator, so 'TVOD' can only have come over with the copy.
  EXPECT_EQ(info.fdCreator, 'TVOD');
  // A replacing copy that removed its destination first would destroy the source here.
  ASSERT_EQ(CopyFileSpec(&source, &source, true), noErr) << "onto itself";
  EXPECT_EQ(ReadFile(Path("source.mov")), "new contents");
  // The full listing also proves that no temporary file of a replacing copy stays behind. Each
  // "._" name belongs to a file that carries Finder info.
  EXPECT_EQ(Listing(fDir), (std::vector<std::string>{"._dest.mov", "._fresh.mov", "._source.mov", "dest.mov",
                                                     "fresh.mov", "root", "source.mov"}));
}

TEST_F(FileSpecs, FailedReplacingCopyLeavesThePreviousFile) {
  WriteFile(Path("dest.mov"), "previous contents");
  mkdir(Path("folder").c_str(), 0755);
  FSSpec dest = SpecAt("dest.mov"), absent = SpecAt("absent.mov"), folder = SpecAt("folder");
  // Both sources fail for different reasons, one absent and one a folder, and neither may cost the
  // destination its contents.
  EXPECT_EQ(CopyFileSpec(&absent, &dest, true), fnfErr);
  EXPECT_EQ(CopyFileSpec(&folder, &dest, true), notAFileErr);
  EXPECT_EQ(ReadFile(Path("dest.mov")), "previous contents");
  WriteFile(Path("source.mov"), "new");
  FSSpec source = SpecAt("source.mov");
  EXPECT_EQ(CopyFileSpec(&source, &folder, true), notAFileErr) << "a folder is not replaced by a file";
  EXPECT_TRUE(PathExists(Path("folder")));
  EXPECT_EQ(Listing(fDir), (std::vector<std::string>{"dest.mov", "folder", "root", "source.mov"}));
}

TEST_F(TempNames, FirstFreeNameCountsInHexadecimal) {
  // The name is the base, a counter if the plain name is taken, then the extension; a null or
  // empty extension adds no dot. After clip.9.mov comes clip.A.mov, not clip.10.mov. Names stop at
  // 31 characters and only the base is shortened: 29 + 2 for ".1", or 27 + 4 for ".mov".
  struct Case {
    std::vector<std::string> existing;
    std::string base;
    const char* ext;
    std::string expected;
  } cases[] = {
      {{}, "clip", "mov", "clip.mov"},
      {{"clip.mov", "clip.1.mov"}, "clip", "mov", "clip.2.mov"},
      {{"clip.mov", "clip.1.mov", "clip.2.mov", "clip.3.mov", "clip.4.mov", "clip.5.mov", "clip.6.mov",
        "clip.7.mov", "clip.8.mov", "clip.9.mov"},
       "clip", "mov", "clip.A.mov"},
      {{"clip"}, "clip", "", "clip.1"},
      {{}, "clip", nullptr, "clip"},
      {{std::string(31, 'b')}, std::string(31, 'b'), "", std::string(29, 'b') + ".1"},
      {{}, std::string(40, 'c'), "mov", std::string(27, 'c') + ".mov"},
  };
  int k = 0;
  for (const Case& c : cases) {
    // Each case gets a folder of its own, so files from one case can't occupy a name that another
    // expects to be free.
    const std::string folder = "f" + std::to_string(k++);
    mkdir(Path(folder).c_str(), 0755);
    for (const std::string& name : c.existing) WriteFile(Path(folder + "/" + name), "");
    FSSpec folderSpec = SpecAt(folder), out;
    // Success is fnfErr, not noErr: it says that the name found is still free.
    ASSERT_EQ(GetTempFileSpecInFolder(&out, &folderSpec, c.base.c_str(), c.ext), fnfErr) << c.expected;
    EXPECT_EQ(Str(out.name), c.expected);
    EXPECT_EQ(long(out.parID), FolderID(folder));
  }
  // Missing folders and files as folders.
  FSSpec out;
  FSSpec missing = SpecAt("missing");
  EXPECT_EQ(GetTempQTMLFileSpecInFolder(&out, &missing, "clip", "mov"), dirNFErr);
  EXPECT_EQ(long(out.parID), 0);
  WriteFile(Path("plain"), "");
  FSSpec plain = SpecAt("plain");
  EXPECT_EQ(GetTempFileSpecInFolder(&out, &plain, "clip", "mov"), dirNFErr);
  // The folder is unusable here too, yet the null base name decides the answer: paramErr, not
  // dirNFErr.
  EXPECT_EQ(GetTempFileSpecInFolder(&out, &plain, nullptr, "mov"), paramErr);
}

TEST_F(TempNames, TemporaryFolderIsTheChewableItemsFolder) {
  FSSpec folder;
  ASSERT_EQ(GetTempFolderSpec(&folder), noErr);
  char path[1024];
  ASSERT_EQ(TLFS_PosixPathOfSpec(&folder, path, sizeof path), noErr);
  EXPECT_EQ(std::string(path), Path("root/Cleanup At Startup"));
  FSSpec file;
  ASSERT_EQ(GetTempFileSpec(&file, "Tavlin", "tmp"), fnfErr);
  EXPECT_EQ(Str(file.name), "Tavlin.tmp");
  // The file does not exist yet, so the path is filled in along with fnfErr.
  ASSERT_EQ(TLFS_PosixPathOfSpec(&file, path, sizeof path), fnfErr);
  EXPECT_EQ(std::string(path), Path("root/Cleanup At Startup/Tavlin.tmp"));
}

// Writes the new contents into the temporary file.
void Write(const FSSpec* theSpec, const std::string& data) {
  // Fails if the file already exists, so the FSSpec passed in must name a free place. The creator
  // set here is what later shows whose Finder info a replaced target has.
  ASSERT_EQ(FSpCreate(theSpec, 'TVOD', 'MooV', -1), noErr);
  short ref;
  ASSERT_EQ(FSpOpenDF(theSpec, fsRdWrPerm, &ref), noErr);
  long count = static_cast<long>(data.size());
  ASSERT_EQ(FSWrite(ref, &count, data.data()), noErr);
  ASSERT_EQ(FSClose(ref), noErr);
}

TEST_F(SafeOutput, AbsentTargetIsWrittenDirectly) {
  FSSpec target = SpecAt("movie.mov"), temp;
  // With nothing to protect, the temporary FSSpec is the target itself. Cleanup then has to
  // recognise that both are one file and leave it in place.
  ASSERT_EQ(CreateSafeOutputFileSpec(&target, &temp), fnfErr);
  EXPECT_EQ(long(temp.parID), long(target.parID));
  EXPECT_EQ(Str(temp.name), "movie.mov");
  Write(&temp, "new");
  ASSERT_EQ(CleanupSafeOutputFileSpec(noErr, &target, &temp), noErr);
  EXPECT_EQ(ReadFile(Path("movie.mov")), "new");
}

TEST_F(SafeOutput, ExistingTargetIsReplacedOnlyAfterASuccessfulWrite) {
  const std::string longName(31, 'm');
  // The counter goes after the whole name, extension included. movie.mov gives movie.mov.1, while
  // the 31-character name is cut to 29 to make room for ".1".
  for (const std::string& name : {std::string("movie.mov"), longName}) {
    WriteFile(Path(name), "previous");
    FSSpec target = SpecAt(name), temp;
    ASSERT_EQ(CreateSafeOutputQTMLFileSpec(&target, &temp), fnfErr) << name;
    ASSERT_LE(temp.name[0], 31);
    EXPECT_EQ(Str(temp.name), name == longName ? std::string(29, 'm') + ".1" : "movie.mov.1");

    // A failed write: the temporary file goes, the target stays.
    Write(&temp, "half");
    // Cleanup takes the result of the write and hands that error back, so a caller can return its
    // answer directly.
    EXPECT_EQ(CleanupSafeOutputFileSpec(dskFulErr, &target, &temp), dskFulErr);
    EXPECT_EQ(ReadFile(Path(name)), "previous");
    EXPECT_FALSE(PathExists(Path(Str(temp.name))));

    // A good write replaces it, with the new file's Finder info.
    Write(&temp, "new");
    // The same temporary FSSpec serves again, because the failed round removed its file and freed
    // the name.
    ASSERT_EQ(CleanupSafeOutputQTMLFileSpec(noErr, &target, &temp), noErr);
    EXPECT_EQ(ReadFile(Path(name)), "new");
    EXPECT_FALSE(PathExists(Path(Str(temp.name))));
    FInfo info;
    ASSERT_EQ(FSpGetFInfo(&target, &info), noErr);
    EXPECT_EQ(info.fdCreator, 'TVOD');
  }
  // Neither the temporary files nor their "._" companions may remain.
  EXPECT_EQ(Listing(fDir), (std::vector<std::string>{"._" + longName, "._movie.mov", longName, "movie.mov", "root"}));
}

TEST_F(SafeOutput, FailedSwapKeepsTheTarget) {
  // A target that cannot be exchanged (a folder): the error is answered, the target is untouched.
  mkdir(Path("target").c_str(), 0755);
  WriteFile(Path("target/inside.txt"), "kept");
  FSSpec target = SpecAt("target"), temp;
  ASSERT_EQ(CreateSafeOutputFileSpec(&target, &temp), fnfErr);
  Write(&temp, "new");
  EXPECT_EQ(CleanupSafeOutputFileSpec(noErr, &target, &temp), notAFileErr);
  EXPECT_EQ(ReadFile(Path("target/inside.txt")), "kept");
  EXPECT_FALSE(PathExists(Path("target.1")));

  // A write that reported success but left no file: the target keeps its contents.
  WriteFile(Path("keep.mov"), "previous");
  FSSpec keep = SpecAt("keep.mov");
  ASSERT_EQ(CreateSafeOutputFileSpec(&keep, &temp), fnfErr);
  // Nothing was written after the name was chosen, so the exchange finds no new file and must not
  // touch the target.
  EXPECT_EQ(CleanupSafeOutputFileSpec(noErr, &keep, &temp), fnfErr);
  EXPECT_EQ(ReadFile(Path("keep.mov")), "previous");

  // A target that is open (a movie reads it): busy, kept, and the new file goes.
  ASSERT_EQ(CreateSafeOutputFileSpec(&keep, &temp), fnfErr);
  Write(&temp, "new");
  short reader = 0;
  // The reader has to stay open across the cleanup, since the open file is what makes the target
  // busy.
  ASSERT_EQ(FSpOpenDF(&keep, fsRdPerm, &reader), noErr);
  EXPECT_EQ(CleanupSafeOutputFileSpec(noErr, &keep, &temp), fBsyErr);
  ASSERT_EQ(FSClose(reader), noErr);
  EXPECT_EQ(ReadFile(Path("keep.mov")), "previous");
  EXPECT_FALSE(PathExists(Path(Str(temp.name))));

  // A target that vanished while the file was written: the new file takes its name.
  WriteFile(Path("gone.mov"), "previous");
  FSSpec gone = SpecAt("gone.mov");
  ASSERT_EQ(CreateSafeOutputFileSpec(&gone, &temp), fnfErr);
  Write(&temp, "new");
  // Removed only after the temporary name was chosen, so the new contents are in gone.mov.1 and
  // cleanup has to rename that file instead of exchanging two.
  unlink(Path("gone.mov").c_str());
  ASSERT_EQ(CleanupSafeOutputFileSpec(noErr, &gone, &temp), noErr);
  EXPECT_EQ(ReadFile(Path("gone.mov")), "new");
}

}  // namespace
