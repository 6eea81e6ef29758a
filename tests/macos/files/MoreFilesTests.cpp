// The MoreFiles subset: full paths, file copies and deleting folders with their contents.
#include "FilesTestSupport.h"
#include "MacMemory.h"
#include "MoreFiles.h"

namespace {

using MoreFiles = CScratchFolder;

std::string FullPath(const FSSpec& theSpec, OSErr expected) {
  short length = -1;
  Handle path = nullptr;
  EXPECT_EQ(FSpGetFullPath(&theSpec, &length, &path), expected);
  if (!path) return "<none>";
  EXPECT_EQ(length, GetHandleSize(path));
  std::string text(*path, static_cast<size_t>(length));
  DisposeHandle(path);
  return text;
}

TEST_F(MoreFiles, FullPathsOfFilesFoldersAbsentItemsAndTheVolume) {
  mkdir(Path("Docs").c_str(), 0755);
  WriteFile(Path("Docs/clip.mov"), "");
  FSSpec clip, docs, inside, absent, root;
  ASSERT_EQ(Make(":Docs:clip.mov", &clip), noErr);
  ASSERT_EQ(Make("Docs", &docs), noErr);
  // docs names the folder within its parent, while inside is made from the folder's own ID. Both
  // must give the same path, with the colon that ends a folder's path.
  ASSERT_EQ(FSMakeFSSpec(kTLFSBootVRefNum, FolderID("Docs"), nullptr, &inside), noErr);
  ASSERT_EQ(Make(":Docs:new.mov", &absent), fnfErr);
  ASSERT_EQ(FSMakeFSSpec(kTLFSBootVRefNum, fsRtDirID, nullptr, &root), noErr);
  EXPECT_EQ(FullPath(clip, noErr), HFSPath("Docs:clip.mov"));
  EXPECT_EQ(FullPath(docs, noErr), HFSPath("Docs:"));
  EXPECT_EQ(FullPath(inside, noErr), HFSPath("Docs:"));
  EXPECT_EQ(FullPath(absent, fnfErr), HFSPath("Docs:new.mov"));
  EXPECT_EQ(FullPath(root, noErr), kTLFSBootVolumeName ":");
  // The name is kept but the parent ID leads nowhere. An absent file still has a path through its
  // parent; without the parent there is nothing to build one from.
  FSSpec lost = absent;
  lost.parID = 999999;
  EXPECT_EQ(FullPath(lost, dirNFErr), "<none>");
}

TEST_F(MoreFiles, FileCopyTakesBothForksAndTheFinderInfo) {
  FSSpec source = SpecAt("source.mov");
  ASSERT_EQ(FSpCreate(&source, 'TVOD', 'MooV', -1), noErr);
  std::string data(200000, '\0');
  // Cut to a byte, i * 7 runs through all 256 values before it repeats, since 7 is odd. A block
  // copied to the wrong place therefore shows, unless it is off by a multiple of 256.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  // Replaces only the data. The type and creator given to FSpCreate must outlast this, as the copy
  // is checked for them.
  WriteFile(Path("source.mov"), data);
  short ref;
  ASSERT_EQ(FSpOpenRF(&source, fsRdWrPerm, &ref), noErr);
  long count = 4;
  ASSERT_EQ(FSWrite(ref, &count, "rsrc"), noErr);
  ASSERT_EQ(FSClose(ref), noErr);
  mkdir(Path("out").c_str(), 0755);
  FSSpec out = SpecAt("out");

  // A null buffer of size 0 leaves the choice of buffer to the copy routine.
  ASSERT_EQ(FSpFileCopy(&source, &out, P("copy.mov"), nullptr, 0, true), noErr);
  EXPECT_EQ(ReadFile(Path("out/copy.mov")), data);
  FSSpec copy;
  ASSERT_EQ(Make(":out:copy.mov", &copy), noErr);
  FInfo info;
  ASSERT_EQ(FSpGetFInfo(&copy, &info), noErr);
  EXPECT_EQ(info.fdType, 'MooV');
  EXPECT_EQ(info.fdCreator, 'TVOD');
  ASSERT_EQ(FSpOpenRF(&copy, fsRdPerm, &ref), noErr);
  char buffer[8];
  // Asks for 8 bytes of a 4-byte fork: the read reports eofErr, yet delivers what there is and
  // sets count to 4, which the next check uses as the length.
  count = sizeof buffer;
  EXPECT_EQ(FSRead(ref, &count, buffer), eofErr);
  EXPECT_EQ(std::string(buffer, count), "rsrc");
  ASSERT_EQ(FSClose(ref), noErr);

  // Under the source's name, with a small buffer, into the folder's inside form.
  FSSpec inside;
  ASSERT_EQ(FSMakeFSSpec(kTLFSBootVRefNum, FolderID("out"), nullptr, &inside), noErr);
  char small[100];
  // With 100 bytes at a time, the 200000 bytes take 2000 rounds, so the copy loop is really
  // exercised.
  ASSERT_EQ(FSpFileCopy(&source, &inside, nullptr, small, sizeof small, false), noErr);
  EXPECT_EQ(ReadFile(Path("out/source.mov")), data);
  // Without a new name for it, an existing file is refused, and the next check makes sure that it
  // was not emptied on the way.
  EXPECT_EQ(FSpFileCopy(&source, &out, P("copy.mov"), nullptr, 0, false), dupFNErr);
  EXPECT_EQ(ReadFile(Path("out/copy.mov")), data);
  // Here the destination is a file, and in the next call the source is a folder; each has its own
  // error.
  EXPECT_EQ(FSpFileCopy(&source, &source, P("x"), nullptr, 0, false), dirNFErr);
  EXPECT_EQ(FSpFileCopy(&out, &out, P("x"), nullptr, 0, false), notAFileErr);
}

TEST_F(MoreFiles, DeleteDirectoryRemovesTheTreeButNeverFollowsLinks) {
  mkdir(Path("tree").c_str(), 0755);
  mkdir(Path("tree/a").c_str(), 0755);
  mkdir(Path("tree/a/b").c_str(), 0755);
  WriteFile(Path("tree/a/b/deep.txt"), "1");
  WriteFile(Path("tree/top.txt"), "2");
  FSSpec typed;
  ASSERT_EQ(Make(":tree:typed.mov", &typed), fnfErr);
  ASSERT_EQ(FSpCreate(&typed, 'TVOD', 'MooV', -1), noErr);  // leaves a side file
  // A side file without a main file must be deleted too, or the folder would not be empty and
  // could not be removed.
  WriteFile(Path("tree/._orphan"), "side file of nothing");
  mkdir(Path("keep").c_str(), 0755);
  WriteFile(Path("keep/precious.txt"), "3");
  // Only the link itself may go. Were it followed, precious.txt in the folder beside the tree
  // would be lost.
  ASSERT_EQ(symlink(Path("keep").c_str(), Path("tree/a/link").c_str()), 0);

  ASSERT_EQ(DeleteDirectory(kTLFSBootVRefNum, fDirID, P("tree")), noErr);
  EXPECT_FALSE(PathExists(Path("tree")));
  EXPECT_EQ(ReadFile(Path("keep/precious.txt")), "3");

  // An open file stays, with everything that holds it, and its error is answered.
  mkdir(Path("busy").c_str(), 0755);
  WriteFile(Path("busy/open.txt"), "");
  WriteFile(Path("busy/other.txt"), "");
  FSSpec open;
  ASSERT_EQ(Make(":busy:open.txt", &open), noErr);
  short ref;
  ASSERT_EQ(FSpOpenDF(&open, fsRdPerm, &ref), noErr);
  EXPECT_EQ(DeleteDirectory(kTLFSBootVRefNum, fDirID, P("busy")), fBsyErr);
  EXPECT_TRUE(PathExists(Path("busy/open.txt")));
  // The failure on open.txt does not stop the work on its neighbours, in whichever order the two
  // are met.
  EXPECT_FALSE(PathExists(Path("busy/other.txt")));
  ASSERT_EQ(FSClose(ref), noErr);

  // A null name with the root's ID means the volume itself; the next call names the same volume
  // from its parent. Both ways must be refused.
  EXPECT_EQ(DeleteDirectory(kTLFSBootVRefNum, fsRtDirID, nullptr), fBsyErr) << "never the volume";
  EXPECT_EQ(DeleteDirectory(kTLFSBootVRefNum, fsRtParID, P(kTLFSBootVolumeName)), fBsyErr);
  EXPECT_EQ(DeleteDirectory(kTLFSBootVRefNum, fDirID, P("missing")), fnfErr);
  WriteFile(Path("plain"), "");
  EXPECT_EQ(DeleteDirectory(kTLFSBootVRefNum, fDirID, P("plain")), dirNFErr);
}

}  // namespace
