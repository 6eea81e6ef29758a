// Folder Manager, FSRefs, path conversions and aliases of the File Manager stand-in.
#include "Aliases.h"
#include "FilesTestSupport.h"
#include "MacMemory.h"
#include "MacOSTesting.h"

namespace {

using Folders = CScratchFolder;
using Refs = CScratchFolder;
using Aliases = CScratchFolder;

// Turns a folder's number pair into its path on disk. A null name makes the spec stand for the
// folder dirID itself. Either failure gives "", so a caller's comparison fails instead of reading
// a buffer that was never filled.
std::string PosixOfFolder(short vRefNum, long dirID) {
  FSSpec theSpec;
  if (FSMakeFSSpec(vRefNum, dirID, nullptr, &theSpec) != noErr) return "";
  char path[1024];
  return TLFS_PosixPathOfSpec(&theSpec, path, sizeof path) == noErr ? path : "";
}

TEST_F(Folders, SpecialFoldersLiveUnderTheRoot) {
  const struct {
    OSType type;
    const char* name;
  } cases[] = {{kTemporaryFolderType, "Temporary Items"},
               {kChewableItemsFolderType, "Cleanup At Startup"},
               {kPreferencesFolderType, "Preferences"},
               {kDesktopFolderType, "Desktop"},
               {kDocumentsFolderType, "Documents"}};
  for (const auto& c : cases) {
    // Both outputs start at 1 so that the zero checked after the failed lookup must have been
    // written by FindFolder.
    short vRefNum = 1;
    long dirID = 1;
    EXPECT_EQ(FindFolder(kOnSystemDisk, c.type, kDontCreateFolder, &vRefNum, &dirID), fnfErr) << c.name;
    EXPECT_EQ(dirID, 0);
    ASSERT_EQ(FindFolder(kOnSystemDisk, c.type, kCreateFolder, &vRefNum, &dirID), noErr) << c.name;
    EXPECT_EQ(vRefNum, kTLFSBootVRefNum);
    EXPECT_EQ(PosixOfFolder(vRefNum, dirID), Path(std::string("root/") + c.name));
    long again = 0;
    // The user domain, asked without permission to create, finds the folder just made through the
    // system disk: both domains lead to the same directory ID.
    ASSERT_EQ(FindFolder(kUserDomain, c.type, kDontCreateFolder, &vRefNum, &again), noErr);
    EXPECT_EQ(again, dirID);
  }
  short vRefNum;
  long dirID;
  EXPECT_EQ(FindFolder(kOnSystemDisk, 'zzzz', kCreateFolder, &vRefNum, &dirID), fnfErr);
  // The folder type is a known one here, so the error comes from the volume number alone.
  EXPECT_EQ(FindFolder(-5, kTemporaryFolderType, kCreateFolder, &vRefNum, &dirID), nsvErr);

  FSRef ref;
  ASSERT_EQ(FSFindFolder(-32767 /* the appropriate disk */, kFrameworksFolderType, kCreateFolder, &ref), noErr);
  char path[1024];
  ASSERT_EQ(FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path), sizeof path), noErr);
  EXPECT_EQ(std::string(path), Path("root/Frameworks"));

  // Another root takes effect at once.
  ASSERT_EQ(TLFS_SetFolderRoot(Path("second/root").c_str()), noErr);
  // This test never makes "second" or "second/root" itself, so the folder can only turn up if its
  // missing parents are made as well.
  ASSERT_EQ(FindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &vRefNum, &dirID), noErr);
  EXPECT_EQ(PosixOfFolder(vRefNum, dirID), Path("second/root/Temporary Items"));
  EXPECT_EQ(std::string(TLFS_FolderRoot()), Path("second/root"));
}

// The ref is taken while the file is called clip.mov and must still lead to it after the rename,
// which theSpec, holding the old name, cannot do.
TEST_F(Refs, FSRefsNameExistingItemsAndFollowRenames) {
  WriteFile(Path("clip.mov"), "x");
  FSSpec theSpec = SpecAt("clip.mov");
  FSRef ref;
  ASSERT_EQ(FSpMakeFSRef(&theSpec, &ref), noErr);
  FSSpec absent = SpecAt("absent.mov");
  FSRef none;
  EXPECT_EQ(FSpMakeFSRef(&absent, &none), fnfErr);

  FSCatalogInfo info;
  FSSpec back;
  FSRef parent;
  HFSUniStr255 name;
  // The expected values come from the setup: the file holds the single byte "x", so its size is 1,
  // and "clip.mov" has 8 characters.
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoGettableInfo, &info, &name, &back, &parent), noErr);
  EXPECT_EQ(long(back.parID), long(theSpec.parID));
  EXPECT_EQ(Str(back.name), "clip.mov");
  EXPECT_EQ(info.parentDirID, static_cast<UInt32>(fDirID));
  EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
  EXPECT_EQ(info.dataLogicalSize, 1u);
  ASSERT_EQ(name.length, 8);
  EXPECT_EQ(name.unicode[0], 'c');
  char path[1024];
  ASSERT_EQ(TLFS_PosixPathOfFSRef(&parent, path, sizeof path), noErr);
  EXPECT_EQ(std::string(path), fDir);

  // File ids are node ids: the same before and after a rename.
  auto fileID = [&](const char* leaf, OSErr expected) {
    // The block is zeroed first, so ioFileID reads as 0 when the call fails without setting it.
    // The folder case below relies on 0 being returned with notAFileErr.
    HParamBlockRec pb{};
    P name(leaf);
    pb.fidParam.ioNamePtr = name;
    pb.fidParam.ioVRefNum = kTLFSBootVRefNum;
    pb.fidParam.ioSrcDirID = fDirID;
    EXPECT_EQ(PBCreateFileIDRefSync(&pb), expected) << leaf;
    return long(pb.fidParam.ioFileID);
  };
  const long id = fileID("clip.mov", noErr);
  EXPECT_EQ(long(info.nodeID), id);

  // theSpec is not updated by the rename. From here on the file is reached through ref or by its
  // new name.
  ASSERT_EQ(FSpRename(&theSpec, P("renamed.mov")), noErr);
  EXPECT_EQ(fileID("renamed.mov", noErr), id);
  mkdir(Path("folder").c_str(), 0755);
  EXPECT_EQ(fileID("folder", notAFileErr), 0);
  ASSERT_EQ(FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path), sizeof path), noErr);
  EXPECT_EQ(std::string(path), Path("renamed.mov"));
  // "renamed.mov" alone is 11 characters, so no full path fits in 8 bytes. The call must report
  // that and leave an empty string, not a truncated path.
  char small[8];
  EXPECT_EQ(FSRefMakePath(&ref, reinterpret_cast<UInt8*>(small), sizeof small), paramErr);
  EXPECT_EQ(small[0], '\0');

  Boolean isDirectory = 0;
  FSRef folderRef;
  // The trailing slash must be accepted for a folder. The temporary string lives until the end of
  // the full expression, so its c_str() is valid during the call.
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((fDir + "/").c_str()), &folderRef, &isDirectory), noErr);
  EXPECT_TRUE(isDirectory);
  // Only the node ID is requested, so no other field of info may be relied on after this call. For
  // a folder that ID equals its directory ID.
  ASSERT_EQ(FSGetCatalogInfo(&folderRef, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);
  EXPECT_EQ(info.nodeID, static_cast<UInt32>(fDirID));
  EXPECT_EQ(TLFS_MakeFSRefFromPath(Path("absent").c_str(), &none), fnfErr);
  FSRef garbage{};
  EXPECT_EQ(FSRefMakePath(&garbage, reinterpret_cast<UInt8*>(path), sizeof path), errFSBadFSRef);
}

// Each row is converted in both directions. In "Macintosh HD:tmp:a/b" the boot volume becomes the
// leading "/", each colon becomes a slash and the slash inside the name becomes a colon, giving
// "/tmp/a:b". Other volumes go under /Volumes, a leading colon marks a relative path, and an empty
// component becomes "..".
TEST(PathConversions, HFSAndPosixPathsConvertBothWays) {
  const struct {
    const char* hfs;
    const char* posix;
  } cases[] = {
      {"Macintosh HD:tmp:x:file.mov", "/tmp/x/file.mov"},
      {"Macintosh HD:tmp:x:", "/tmp/x/"},
      {"Macintosh HD", "/"},
      {"Macintosh HD:tmp:a/b", "/tmp/a:b"},  // "/" in a Mac name is ":" on disk
      {"Other Disk:Movies:m.mov", "/Volumes/Other Disk/Movies/m.mov"},
      {":sub:file", "sub/file"},
      {":sub::file", "sub/../file"},
      // "." and ".." are names, written on disk with the one- and two-dot leaders.
      {"Macintosh HD:tmp:..:etc:passwd", "/tmp/\xE2\x80\xA5/etc/passwd"},
      {"Macintosh HD:tmp:.:x", "/tmp/\xE2\x80\xA4/x"},
      {"..:etc", "/Volumes/\xE2\x80\xA5/etc"},
      {":..:x", "\xE2\x80\xA5/x"},
  };
  for (const auto& c : cases) {
    char out[256];
    // The bare volume name is checked only as the result for "/". The other direction is checked
    // after the loop, with the colon that marks a full path.
    if (std::string(c.hfs) != "Macintosh HD") {
      ASSERT_EQ(TLFS_HFSPathToPosixPath(c.hfs, out, sizeof out), noErr) << c.hfs;
      EXPECT_EQ(std::string(out), c.posix) << c.hfs;
    }
    ASSERT_EQ(TLFS_PosixPathToHFSPath(c.posix, out, sizeof out), noErr) << c.posix;
    EXPECT_EQ(std::string(out), c.hfs) << c.posix;
  }
  char out[256];
  ASSERT_EQ(TLFS_HFSPathToPosixPath("Macintosh HD:", out, sizeof out), noErr);
  EXPECT_EQ(std::string(out), "/");
  // "/tmp" needs 5 bytes with its terminator, one more than there is room for.
  char tiny[4];
  EXPECT_EQ(TLFS_HFSPathToPosixPath("Macintosh HD:tmp", tiny, sizeof tiny), paramErr);
  EXPECT_EQ(tiny[0], '\0');
  // Only empty components go up, and never above a volume's root.
  ASSERT_EQ(TLFS_HFSPathToPosixPath("Macintosh HD:tmp::etc", out, sizeof out), noErr);
  EXPECT_EQ(std::string(out), "/tmp/../etc");
  // Each path climbs one level too far or more. "Macintosh HD:tmp:::etc" has two empty components
  // but only one folder to leave, while "Macintosh HD:tmp::etc" above stops exactly at the root.
  for (const char* above : {"Macintosh HD::", "Macintosh HD:::etc:passwd", "Macintosh HD:tmp:::etc", "Other:::x"})
    EXPECT_EQ(TLFS_HFSPathToPosixPath(above, out, sizeof out), dirNFErr) << above;
}

TEST_F(Aliases, AliasesResolveToTheirTargetAlsoBeforeItExists) {
  // Every handle made below must be disposed again, as the last check compares the count with this
  // one.
  const long handles = TLMem_LiveHandles();
  FSSpec theSpec = SpecAt("later.mov");
  AliasHandle alias = nullptr;
  // The error and the handle are separate answers: fnfErr comes together with a usable alias that
  // the caller owns.
  ASSERT_EQ(QTNewAlias(&theSpec, &alias, true), fnfErr) << "an absent target still gives an alias";
  ASSERT_NE(alias, nullptr);
  // This points into the handle's block, so it is good only until the block is resized or
  // disposed.
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*alias);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 6), 4), "TLal");
  // The record stores its own size at offset 4, high byte first. A record of 300 bytes would hold
  // 1 and 44, as 1 * 256 + 44 = 300.
  EXPECT_EQ((bytes[4] << 8) | bytes[5], GetHandleSize(reinterpret_cast<Handle>(alias)));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 18)), Path("later.mov"));

  FSSpec target;
  Boolean changed = 1;
  // The target is filled in even with fnfErr, so a caller can create the file there. changed
  // starts at 1 to show that it is really cleared.
  EXPECT_EQ(ResolveAlias(nullptr, alias, &target, &changed), fnfErr);
  EXPECT_EQ(Str(target.name), "later.mov");
  EXPECT_EQ(long(target.parID), fDirID);
  EXPECT_FALSE(changed);
  ASSERT_EQ(FSpCreate(&theSpec, 0, 0, -1), noErr);
  EXPECT_EQ(ResolveAlias(nullptr, alias, &target, &changed), noErr);
  EXPECT_EQ(long(target.parID), long(theSpec.parID));

  // Damaged records are refused, never read past their handle.
  Handle h = reinterpret_cast<Handle>(alias);
  const Size size = GetHandleSize(h);
  // Offset 6 spoils the "TLal" tag and offset 5 the low byte of the stored size. Offsets 15 and 17
  // lie between the tag and the path, which starts at 18.
  const struct {
    long at;
    UInt8 value;
  } damages[] = {{6, 'X'}, {5, 0xFF}, {15, 0xF0}, {17, 0xF0}};
  for (const auto& d : damages) {
    // HandToHand replaces copy with a handle to a duplicate, so each round damages a fresh record
    // and h stays intact.
    Handle copy = h;
    ASSERT_EQ(HandToHand(&copy), noErr);
    reinterpret_cast<UInt8*>(*copy)[d.at] = d.value;
    EXPECT_EQ(ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(copy), &target, &changed), paramErr) << d.at;
    DisposeHandle(copy);
  }
  // Ten bytes keep the size field and the whole tag but end before the path at offset 18.
  SetHandleSize(h, 10);
  EXPECT_EQ(ResolveAlias(nullptr, alias, &target, &changed), paramErr);
  // Growing the block does not promise the old bytes back, so the alias is only disposed after
  // this.
  SetHandleSize(h, size);
  DisposeHandle(h);

  // A missing folder gives no alias; a full HFS path gives one without looking.
  FSSpec lost;
  lost.vRefNum = kTLFSBootVRefNum;
  lost.parID = 999999;
  // A Pascal string: the length byte 3 and three characters, four bytes with no terminator.
  std::memcpy(lost.name, "\003abc", 4);
  AliasHandle none = nullptr;
  EXPECT_EQ(NewAliasMinimal(&lost, &none), dirNFErr);
  EXPECT_EQ(none, nullptr);
  const std::string hfs = HFSPath("later.mov");
  // alias still holds the handle disposed through h and is overwritten here. The file exists by
  // now, so this alias resolves without an error.
  ASSERT_EQ(NewAliasMinimalFromFullPath(static_cast<short>(hfs.size()), hfs.data(), nullptr, nullptr, &alias), noErr);
  EXPECT_EQ(ResolveAlias(nullptr, alias, &target, &changed), noErr);
  EXPECT_EQ(Str(target.name), "later.mov");
  DisposeHandle(reinterpret_cast<Handle>(alias));
  EXPECT_EQ(TLMem_LiveHandles(), handles);
}

}  // namespace
