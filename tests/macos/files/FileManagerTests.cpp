// File Manager stand-in: FSSpecs, directory ids, names, Finder information, forks.
#include <signal.h>
#include <sys/resource.h>

#include <vector>

#include "FilesTestSupport.h"
#include "PipeWatchdog.h"

namespace {

using FileManager = CScratchFolder;

// The names a folder lists by index, each checked for its length and its parent.
std::vector<std::string> CatalogNames(long dirID) {
  std::vector<std::string> names;
  // Indexes start at 1 and the loop has no limit of its own. fnfErr is the normal end; any other
  // error fails the test and also stops, so a failing lookup cannot repeat without end.
  for (short index = 1;; ++index) {
    Str63 name = {0};
    // The call answers in the block it was asked with, the folder id in ioDirID included, so each
    // index gets a fresh block and name buffer.
    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = kTLFSBootVRefNum;
    pb.hFileInfo.ioDirID = dirID;
    pb.hFileInfo.ioFDirIndex = index;
    const OSErr err = PBGetCatInfoSync(&pb);
    if (err == fnfErr) break;
    EXPECT_EQ(err, noErr);
    if (err != noErr) break;
    EXPECT_LE(name[0], 31);
    EXPECT_EQ(long(pb.hFileInfo.ioFlParID), dirID);
    names.push_back(Str(name));
  }
  return names;
}

// Asks for the file's id and answers 0 when the call fails. The request is filled in as a FIDParam
// and then copied into the HParamBlockRec union, which is what the call takes and where it leaves
// the id.
long FileID(const FSSpec& theSpec) {
  FIDParam pb{};
  pb.ioNamePtr = const_cast<StringPtr>(theSpec.name);
  pb.ioVRefNum = theSpec.vRefNum;
  pb.ioSrcDirID = theSpec.parID;
  HParamBlockRec block;
  block.fidParam = pb;
  return PBCreateFileIDRefSync(&block) == noErr ? long(block.fidParam.ioFileID) : 0;
}

TEST_F(FileManager, MakeFSSpecAnswersByWhatExists) {
  mkdir(Path("sub").c_str(), 0755);
  WriteFile(Path("sub/clip.mov"), "data");
  WriteFile(Path("file.txt"), "x");
  // The two sides of the name limit: 31 characters are accepted and merely not found (fnfErr),
  // while 32 are refused as a name (bdNamErr), also at the end of a path.
  const std::string name31(31, 'n'), name32(32, 'n');
  struct Case {
    std::string name;  // relative to the scratch folder; "@" stands for its full HFS path
    OSErr err;
    std::string leaf;  // the theSpec's name for 0 and -43
  } cases[] = {
      {"@:sub:clip.mov", noErr, "clip.mov"},
      {"@:sub:new.mov", fnfErr, "new.mov"},
      {"@:missing:new.mov", dirNFErr, ""},
      {"@:file.txt:new.mov", dirNFErr, ""},  // a file on the way
      {"@:sub:", noErr, "sub"},               // a folder's path ends in ":"
      {"@:file.txt:", dirNFErr, ""},
      {":sub:clip.mov", noErr, "clip.mov"},  // partial path from the folder id
      {":sub::file.txt", noErr, "file.txt"},  // "::" goes up one folder
      {"clip.mov", fnfErr, "clip.mov"},
      {name31, fnfErr, name31},
      {name32, bdNamErr, ""},
      {":sub:" + name32, bdNamErr, ""},
      {"Other Disk:tmp:x", nsvErr, ""},
  };
  const std::string folder = HFSPath("");  // ends in ":"
  for (const Case& c : cases) {
    // substr(2) drops both "@" and the ":" after it, because folder already ends in ":".
    // "@:sub:new.mov" becomes folder + "sub:new.mov"; keeping the colon would make an empty
    // component, which goes up one folder.
    const std::string name = c.name[0] == '@' ? folder + c.name.substr(2) : c.name;
    FSSpec theSpec;
    // The junk fill makes the parID check below mean something: a zero there must have been
    // written by the call and cannot be left over from the stack.
    std::memset(&theSpec, 0x5A, sizeof theSpec);
    EXPECT_EQ(Make(name, &theSpec), c.err) << name;
    // fnfErr still yields a usable spec: the parent was found and only the last name is absent,
    // which is what a caller needs to create the file. The other errors yield none.
    if (c.err == noErr || c.err == fnfErr) {
      EXPECT_EQ(Str(theSpec.name), c.leaf) << name;
      EXPECT_EQ(theSpec.vRefNum, kTLFSBootVRefNum) << name;
    } else {
      EXPECT_EQ(long(theSpec.parID), 0) << name;  // cleared on error
    }
  }
}

TEST_F(FileManager, DotAndDotDotAreOrdinaryNamesAndOnlyEmptyComponentsGoUp) {
  mkdir(Path("a").c_str(), 0755);
  mkdir(Path("a/b").c_str(), 0755);
  WriteFile(Path("a/victim.mov"), "kept");
  // Passed to the disk unchanged, the two names would mean the folder itself and its parent. They
  // are stored under these other characters instead, so each can be a real entry.
  const std::string dot = "\xE2\x80\xA4", dotDot = "\xE2\x80\xA5";  // on disk
  const std::string folder = HFSPath("");
  // Each lookup is made as a partial path from the scratch folder and as a full path from the
  // volume, so both ways of resolving a name are held to the same rule.
  for (const std::string& prefix : {std::string(":"), folder}) {
    SCOPED_TRACE(prefix);
    FSSpec theSpec;
    // If ".." reached the disk as it is, a/b/../victim.mov would lead to a/victim.mov, which
    // exists, and the call would answer noErr.
    EXPECT_EQ(Make(prefix + "a:b:..:victim.mov", &theSpec), dirNFErr) << "b holds no folder named ..";
    EXPECT_EQ(Make(prefix + "a:.:victim.mov", &theSpec), dirNFErr);
    // The empty component after b goes up to a, so this does find the file. Deleting it through
    // the spec shows which file was meant; it is then written again for the next prefix and for
    // the checks after the loop.
    ASSERT_EQ(Make(prefix + "a:b::victim.mov", &theSpec), noErr);
    EXPECT_EQ(long(theSpec.parID), FolderID("a"));
    EXPECT_EQ(FSpDelete(&theSpec), noErr);
    WriteFile(Path("a/victim.mov"), "kept");
    // As the last component ".." is a missing item inside b, so the parent is b itself and not a.
    ASSERT_EQ(Make(prefix + "a:b:..", &theSpec), fnfErr);
    EXPECT_EQ(Str(theSpec.name), "..");
    EXPECT_EQ(long(theSpec.parID), FolderID("a/b"));
  }

  // Items named "." and "..": made, found, listed and named back like any other.
  FSSpec dotDotFile = SpecAt(":a:..");
  ASSERT_EQ(FSpCreate(&dotDotFile, 'TVOD', 'MooV', -1), noErr);
  EXPECT_EQ(ReadFile(Path("a/victim.mov")), "kept");
  EXPECT_TRUE(PathExists(Path("a/" + dotDot)));
  EXPECT_TRUE(PathExists(Path("a/._" + dotDot)));
  FSSpec dotFolder = SpecAt(":a:.");
  long dotID = 0;
  ASSERT_EQ(FSpDirCreate(&dotFolder, -1, &dotID), noErr);
  EXPECT_TRUE(IsFolderAt(Path("a/" + dot)));
  FSSpec inside;
  ASSERT_EQ(Make(":a:.:x.mov", &inside), fnfErr);
  EXPECT_EQ(long(inside.parID), dotID);
  char posix[1024];
  // The path is filled in even though the answer is fnfErr; a caller about to create the file can
  // use it.
  EXPECT_EQ(TLFS_PosixPathOfSpec(&inside, posix, sizeof posix), fnfErr);
  EXPECT_EQ(std::string(posix), Path("a/" + dot + "/x.mov"));
  FSSpec back;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(Path("a/" + dotDot).c_str(), &back), noErr);
  EXPECT_EQ(Str(back.name), "..");
  std::vector<std::string> names = CatalogNames(FolderID("a"));
  // Sorting keeps the test independent of the order in which the folder lists its items. The side
  // file of ".." must not show up, so exactly four names are left.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "b", "victim.mov"}));
  FSRef ref;
  ASSERT_EQ(FSpMakeFSRef(&dotDotFile, &ref), noErr);
  HFSUniStr255 unicode;
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &unicode, nullptr, nullptr), noErr);
  // Two units, the second a plain full stop: the Unicode name is the Mac name again and not the
  // single character stored on disk.
  EXPECT_EQ(unicode.length, 2);
  EXPECT_EQ(unicode.unicode[1], '.');
  ASSERT_EQ(FSpRename(&dotDotFile, P(".")), dupFNErr) << "the folder named . is there";
  ASSERT_EQ(FSpDelete(&dotDotFile), noErr);
  EXPECT_FALSE(PathExists(Path("a/._" + dotDot)));
  ASSERT_EQ(FSpDelete(&dotFolder), noErr);
  EXPECT_EQ(ReadFile(Path("a/victim.mov")), "kept");
}

TEST_F(FileManager, DirectoryIdsAreStableAndChainToTheRoot) {
  mkdir(Path("a").c_str(), 0755);
  mkdir(Path("a/b").c_str(), 0755);
  const long b = FolderID("a/b");
  // Ids up to fsRtDirID are taken by the root and its parent, so an ordinary folder must get a
  // larger one.
  ASSERT_GT(b, fsRtDirID);
  EXPECT_EQ(FolderID("a/b"), b);

  // The root is 2 and names the volume; its parent is 1.
  FSSpec root;
  ASSERT_EQ(FSMakeFSSpec(kTLFSBootVRefNum, fsRtDirID, nullptr, &root), noErr);
  EXPECT_EQ(long(root.parID), fsRtParID);
  EXPECT_EQ(Str(root.name), kTLFSBootVolumeName);
  // The root can also be named from above: parent 1 plus the volume's name. Here the volume
  // reference is 0, the default volume, instead of the boot volume's own number.
  ASSERT_EQ(FSMakeFSSpec(0, fsRtParID, P(kTLFSBootVolumeName), &root), noErr);
  EXPECT_EQ(long(root.parID), fsRtParID);

  // The inside of a folder (its id, an empty name) gives the folder's own theSpec.
  FSSpec inside;
  ASSERT_EQ(FSMakeFSSpec(kTLFSBootVRefNum, b, P(""), &inside), noErr);
  EXPECT_EQ(Str(inside.name), "b");
  EXPECT_EQ(long(inside.parID), FolderID("a"));

  // Walking up by id reaches the root, whose parent is 1.
  std::string path;
  long id = b;
  // The guard ends the climb after 64 steps should the parent ids ever form a loop; the path
  // comparison below then fails instead of the test hanging.
  for (int guard = 0; guard < 64; ++guard) {
    Str63 name = {0};
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = kTLFSBootVRefNum;
    pb.dirInfo.ioDrDirID = id;
    // With index -1 the call looks up the folder whose id is in ioDrDirID and uses the name buffer
    // only for its answer. The block then holds the folder's own id, its name and its parent.
    pb.dirInfo.ioFDirIndex = -1;
    ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
    EXPECT_EQ(long(pb.dirInfo.ioDrDirID), id);
    EXPECT_TRUE(pb.dirInfo.ioFlAttrib & ioDirMask);
    // Each name goes in front of what is already there: "b:", then "a:b:", and at last the
    // volume's name. Every step adds a colon, hence the one at the end of the expected path.
    path = Str(name) + ":" + path;
    if (id == fsRtDirID) {
      EXPECT_EQ(long(pb.dirInfo.ioDrParID), fsRtParID);
      break;
    }
    id = pb.dirInfo.ioDrParID;
  }
  EXPECT_EQ(path, HFSPath("a/b:"));

  // Unknown ids and other volumes.
  FSSpec theSpec;
  EXPECT_EQ(FSMakeFSSpec(kTLFSBootVRefNum, 999999, P("x"), &theSpec), dirNFErr);
  EXPECT_EQ(FSMakeFSSpec(-7, fDirID, P("x"), &theSpec), nsvErr);
}

TEST_F(FileManager, NamesAreMacRomanAtTheApiAndUtf8OnDisk) {
  // "Café/1" in MacRoman (é is 0x8E) is "Café:1" in UTF-8 on disk.
  FSSpec theSpec = SpecAt("Caf\x8E/1");
  ASSERT_EQ(FSpCreate(&theSpec, 0, 0, -1), noErr);
  // The two separators trade places: "/" is an ordinary character in a Mac name and ":" is one in
  // a disk name, so each is written as the other.
  EXPECT_TRUE(PathExists(Path("Caf\xC3\xA9:1")));
  char posix[1024];
  EXPECT_EQ(TLFS_PosixPathOfSpec(&theSpec, posix, sizeof posix), noErr);
  EXPECT_EQ(std::string(posix), Path("Caf\xC3\xA9:1"));

  // Items made on disk: a UTF-8 name, a long one, one MacRoman cannot spell.
  WriteFile(Path("na\xC3\xAFve.txt"), "1");
  // 44 bytes, 13 more than a catalog name can hold, so it has to be listed under a shortened name.
  const std::string longName = "a-name-that-is-much-longer-than-31-bytes.mov";
  WriteFile(Path(longName), "2");
  WriteFile(Path("\xE6\x97\xA5\xE6\x9C\xAC.txt"), "3");
  WriteFile(Path("._na\xC3\xAFve.txt"), "side file");  // hidden from the catalog
  const std::vector<std::string> names = CatalogNames(fDirID);
  // "root" is the folder that SetUp hands to TLFS_SetFolderRoot inside the scratch folder. The
  // "._" file written above is not counted.
  ASSERT_EQ(names.size(), 5u) << "root, Café/1, naïve.txt, the long and the Japanese name";
  EXPECT_NE(std::find(names.begin(), names.end(), "Caf\x8E/1"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "na\x95ve.txt"), names.end());
  // The mangled names find their items back.
  int mangled = 0;
  for (const std::string& name : names) {
    // None of the names spelled out in this test contains "#", so the character picks out exactly
    // the names the File Manager had to make up.
    if (name.find('#') == std::string::npos) continue;
    ++mangled;
    FSSpec found;
    ASSERT_EQ(Make(name, &found), noErr) << name;
    ASSERT_EQ(TLFS_PosixPathOfSpec(&found, posix, sizeof posix), noErr);
    EXPECT_TRUE(std::string(posix) == Path(longName) || std::string(posix) == Path("\xE6\x97\xA5\xE6\x9C\xAC.txt"));
    if (std::string(posix) == Path(longName)) {
      // The extension has to survive the shortening because a file without Finder information gets
      // its type from it.
      EXPECT_EQ(name.substr(name.size() - 4), ".mov");
    }
  }
  EXPECT_EQ(mangled, 2);
}

// The bytes of a side file's entry (id), or empty when the file has none.
std::string Entry(const std::string& side, UInt32 id) {
  const std::string bytes = ReadFile(side);
  // Numbers are big-endian in the file whatever the host's order is. The UInt8 casts keep bytes of
  // 0x80 and above from being sign-extended into the higher bits.
  auto u32 = [&](size_t at) {
    return (UInt32(UInt8(bytes[at])) << 24) | (UInt32(UInt8(bytes[at + 1])) << 16) | (UInt32(UInt8(bytes[at + 2])) << 8) |
           UInt8(bytes[at + 3]);
  };
  if (bytes.size() < 26 || u32(0) != 0x00051607 || u32(4) != 0x00020000) return "";
  const size_t count = (UInt8(bytes[24]) << 8) | UInt8(bytes[25]);
  for (size_t k = 0; k < count; ++k)
    if (u32(26 + 12 * k) == id) return bytes.substr(u32(30 + 12 * k), u32(34 + 12 * k));
  return "";
}

TEST_F(FileManager, FinderInfoAndResourceForkLiveInAppleDoubleFiles) {
  FSSpec theSpec = SpecAt("movie.mov");
  ASSERT_EQ(FSpCreate(&theSpec, 'TVOD', 'MooV', -1), noErr);
  const std::string side = Path("._movie.mov");
  // FSpCreate takes the creator before the type, but the Finder information stores the type first.
  EXPECT_EQ(Entry(side, 9).substr(0, 8), "MooVTVOD");

  // Resource fork written through the File Manager.
  short ref = 0;
  ASSERT_EQ(FSpOpenRF(&theSpec, fsRdWrPerm, &ref), noErr);
  long count = 11;
  ASSERT_EQ(FSWrite(ref, &count, "hello world"), noErr);
  // Eleven bytes go in and the fork is cut to five, so the side file must follow a shrinking fork
  // and not keep " world" after it.
  ASSERT_EQ(SetEOF(ref, 5), noErr);
  ASSERT_EQ(FSClose(ref), noErr);
  EXPECT_EQ(Entry(side, 2), "hello");
  EXPECT_TRUE(ReadFile(Path("movie.mov")).empty()) << "the data fork is untouched";

  // The catalog gives both forks' lengths.
  CInfoPBRec pb{};
  pb.hFileInfo.ioNamePtr = theSpec.name;
  pb.hFileInfo.ioVRefNum = theSpec.vRefNum;
  pb.hFileInfo.ioDirID = theSpec.parID;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(long(pb.hFileInfo.ioFlRLgLen), 5);
  EXPECT_EQ(long(pb.hFileInfo.ioFlLgLen), 0);
  WriteFile(Path("plain.txt"), "abc");
  FSSpec plain = SpecAt("plain.txt");
  // The block still holds the first file's answers. Name and folder id are set again, and the fork
  // length of 5 left from before must be replaced by 0, not just left alone.
  pb.hFileInfo.ioNamePtr = plain.name;
  pb.hFileInfo.ioDirID = plain.parID;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(long(pb.hFileInfo.ioFlRLgLen), 0) << "no side file, no resource fork";
  EXPECT_EQ(long(pb.hFileInfo.ioFlLgLen), 3);

  // Finder flags change in place; the fork stays.
  FInfo info;
  ASSERT_EQ(FSpGetFInfo(&theSpec, &info), noErr);
  EXPECT_EQ(info.fdType, 'MooV');
  EXPECT_EQ(info.fdCreator, 'TVOD');
  info.fdFlags = kIsInvisible;
  ASSERT_EQ(FSpSetFInfo(&theSpec, &info), noErr);
  FInfo again;
  ASSERT_EQ(FSpGetFInfo(&theSpec, &again), noErr);
  EXPECT_EQ(again.fdFlags, kIsInvisible);
  EXPECT_EQ(Entry(side, 2), "hello");

  ASSERT_EQ(FSpOpenRF(&theSpec, fsRdPerm, &ref), noErr);
  char buffer[16] = {};
  count = sizeof buffer;
  // Reading 16 bytes from a 5-byte fork delivers what there is, sets count to 5 and answers
  // eofErr: a short read is reported as an error although its data is good.
  EXPECT_EQ(FSRead(ref, &count, buffer), eofErr);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  ASSERT_EQ(FSClose(ref), noErr);

  // The side file goes with the item.
  ASSERT_EQ(FSpRename(&theSpec, P("renamed.mov")), noErr);
  EXPECT_FALSE(PathExists(side));
  // A spec holds a name, not the file, so theSpec still says "movie.mov" after the rename and a
  // new one is needed.
  FSSpec renamed = SpecAt("renamed.mov");
  ASSERT_EQ(FSpGetFInfo(&renamed, &again), noErr);
  EXPECT_EQ(again.fdCreator, 'TVOD');
  ASSERT_EQ(FSpDelete(&renamed), noErr);
  EXPECT_FALSE(PathExists(Path("._renamed.mov")));
  EXPECT_FALSE(PathExists(Path("renamed.mov")));
}

TEST_F(FileManager, ForeignAppleDoubleFileIsReadAndRewrittenWithTheForkLast) {
  // A side file in another writer's layout: resource fork first, Finder info after it.
  std::string image(26, '\0');
  image[0] = 0x00, image[1] = 0x05, image[2] = 0x16, image[3] = 0x07, image[5] = 0x02;
  image[25] = 2;
  auto put32 = [&](UInt32 v) {
    for (int s = 24; s >= 0; s -= 8) image.push_back(char(v >> s));
  };
  // Each line is one descriptor: id, offset, length. The entries start at 50 = 26 + 2 * 12; the
  // fork's three bytes fill 50 to 52, so the Finder information begins at 53 and runs for 32
  // bytes.
  put32(2), put32(50), put32(3);
  put32(9), put32(53), put32(32);
  image += "RSC";
  image += std::string("TEXTttxt") + std::string(24, '\0');
  WriteFile(Path("old.txt"), "text");
  WriteFile(Path("._old.txt"), image);
  FSSpec theSpec = SpecAt("old.txt");
  FInfo info;
  ASSERT_EQ(FSpGetFInfo(&theSpec, &info), noErr);
  EXPECT_EQ(info.fdCreator, 'ttxt');
  short ref = 0;
  ASSERT_EQ(FSpOpenRF(&theSpec, fsRdWrPerm, &ref), noErr);
  // Appending is the hard case in this layout: the fork grows from 3 to 5 bytes and would run into
  // the Finder information at 53 unless the file is laid out anew.
  ASSERT_EQ(SetFPos(ref, fsFromLEOF, 0), noErr);
  long count = 2;
  ASSERT_EQ(FSWrite(ref, &count, "!!"), noErr);
  ASSERT_EQ(FSClose(ref), noErr);
  EXPECT_EQ(Entry(Path("._old.txt"), 2), "RSC!!");
  EXPECT_EQ(Entry(Path("._old.txt"), 9).substr(0, 8), "TEXTttxt");

  // A damaged side file is never overwritten by a fork write.
  WriteFile(Path("._old.txt"), "not an AppleDouble file");
  // The refusal comes when the fork is opened for writing, so no FSWrite ever gets a reference to
  // the damaged file.
  EXPECT_EQ(FSpOpenRF(&theSpec, fsRdWrPerm, &ref), ioErr);
  EXPECT_EQ(ReadFile(Path("._old.txt")), "not an AppleDouble file");
}

// A side file with a Finder-info entry (id 9) and a resource fork (id 2) at the given places.
std::string SideFile(UInt32 infoAt, UInt32 infoLength, UInt32 forkAt, UInt32 forkLength, size_t size) {
  std::string image(size, '\0');
  auto put32 = [&](size_t at, UInt32 v) {
    for (int k = 0; k < 4; ++k) image[at + k] = char(v >> (24 - 8 * k));
  };
  put32(0, 0x00051607), put32(4, 0x00020000);
  image[25] = 2;
  put32(26, 9), put32(30, infoAt), put32(34, infoLength);
  put32(38, 2), put32(42, forkAt), put32(46, forkLength);
  if (infoAt + 8 <= size) image.replace(infoAt, 8, "TEXTttxt");
  return image;
}

TEST_F(FileManager, OverlappingAppleDoubleEntriesAreDamageAndNeverWritten) {
  WriteFile(Path("clip.mov"), "movie");
  FSSpec theSpec = SpecAt("clip.mov");
  // The descriptors end at 50. Apart: 50 to 82 and 82 to 86. Then the fork at 60 to 64 lies within
  // the information at 50 to 82, the information at 54 to 62 lies within the fork at 50 to 86, and
  // the fork at 40 to 44 lies on the descriptors. An empty fork covers no bytes, so its offset 0
  // collides with nothing.
  const struct {
    const char* label;
    std::string image;
    OSType type;  // what FSpGetFInfo answers
  } cases[] = {
      {"entries apart", SideFile(50, 32, 82, 4, 86), 'TEXT'},
      {"the fork inside the Finder info", SideFile(50, 32, 60, 4, 86), 'MooV'},
      {"the Finder info inside the fork", SideFile(54, 8, 50, 36, 86), 'MooV'},
      {"the fork across the descriptors", SideFile(50, 32, 40, 4, 86), 'MooV'},
      {"an empty fork anywhere", SideFile(50, 32, 0, 0, 82), 'TEXT'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(Path("._clip.mov"), c.image);
    // Every image says 'TEXT' while the file is called clip.mov, so 'MooV' can only come from the
    // extension, which means the side file was rejected.
    const bool damaged = c.type == 'MooV';
    FInfo info;
    ASSERT_EQ(FSpGetFInfo(&theSpec, &info), noErr);
    EXPECT_EQ(info.fdType, c.type) << "damaged: the type follows the extension";
    short ref = 0;
    const OSErr opened = FSpOpenRF(&theSpec, fsRdWrPerm, &ref);
    EXPECT_EQ(opened, damaged ? OSErr(ioErr) : OSErr(noErr));
    if (opened == noErr) {
      long count = 2;
      EXPECT_EQ(FSWrite(ref, &count, "!!"), noErr);
      EXPECT_EQ(FSClose(ref), noErr);
      ASSERT_EQ(FSpGetFInfo(&theSpec, &info), noErr);
      EXPECT_EQ(info.fdType, 'TEXT') << "a fork write leaves the Finder info";
    }
    info.fdCreator = 'TVOD';
    EXPECT_EQ(FSpSetFInfo(&theSpec, &info), damaged ? OSErr(ioErr) : OSErr(noErr));
    if (damaged) {
      EXPECT_TRUE(ReadFile(Path("._clip.mov")) == c.image) << "kept as it was";
    }
  }
}

// Writing a fork creates a side file where there was none. If the blank Finder information in it
// counted as an answer, the type would turn to 0 and the file would no longer be known as a movie
// or a sound.
TEST_F(FileManager, WritingAResourceForkKeepsTheTypeOfTheExtension) {
  for (const char* name : {"clip.mov", "tone.aif"}) {
    SCOPED_TRACE(name);
    WriteFile(Path(name), "data");
    FSSpec theSpec = SpecAt(name);
    FInfo before, after;
    ASSERT_EQ(FSpGetFInfo(&theSpec, &before), noErr);
    // Without this the comparison at the end could pass with two zero types.
    ASSERT_NE(before.fdType, 0u);
    short ref = 0;
    ASSERT_EQ(FSpOpenRF(&theSpec, fsRdWrPerm, &ref), noErr);
    long count = 4;
    ASSERT_EQ(FSWrite(ref, &count, "rsrc"), noErr);
    ASSERT_EQ(FSClose(ref), noErr);
    EXPECT_EQ(Entry(Path(std::string("._") + name), 2), "rsrc");
    ASSERT_EQ(FSpGetFInfo(&theSpec, &after), noErr);
    EXPECT_EQ(after.fdType, before.fdType);
    EXPECT_EQ(after.fdCreator, 0u);
  }
}

TEST_F(FileManager, TypeFollowsTheExtensionWithoutFinderInfo) {
  const struct {
    const char* name;
    OSType type;
  } cases[] = {{"a.mov", 'MooV'}, {"a.JPG", 'JPEG'}, {"a.png", 'PNGf'}, {"a.aif", 'AIFF'}, {"a.wav", 'WAVE'},
               {"a.txt", 'TEXT'}, {"a.pict", 'PICT'}, {"a.xyz", 0},     {"noext", 0}};
  for (const auto& c : cases) {
    // The files are empty, so the type can come only from the name. Upper case counts too (a.JPG),
    // and an unknown or absent extension gives type 0 with noErr.
    WriteFile(Path(c.name), "");
    FSSpec theSpec = SpecAt(c.name);
    FInfo info;
    ASSERT_EQ(FSpGetFInfo(&theSpec, &info), noErr) << c.name;
    EXPECT_EQ(info.fdType, c.type) << c.name;
    EXPECT_EQ(info.fdCreator, 0u) << c.name;
  }
  mkdir(Path("folder").c_str(), 0755);
  FSSpec folder = SpecAt("folder");
  FInfo info;
  EXPECT_EQ(FSpGetFInfo(&folder, &info), notAFileErr);
}

// For its scope, every write past `bytes` into a file fails (EFBIG, as a full disk fails it).
class SFileSizeLimit {
 public:
  // Passing the limit raises SIGXFSZ, which by default ends the process; ignored, it lets write
  // return EFBIG instead. The limit holds for the whole process, so keep the scope down to the
  // calls under test.
  explicit SFileSizeLimit(rlim_t bytes) : fHandler(signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &fSaved);
    rlimit limit = fSaved;
    // Only the soft limit is lowered. A process without privileges cannot raise its hard limit
    // again, so lowering that one would make the destructor's restore fail.
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~SFileSizeLimit() {
    // The limit goes back before the signal handler, so there is no moment when the low limit
    // applies and the signal can end the process.
    setrlimit(RLIMIT_FSIZE, &fSaved);
    signal(SIGXFSZ, fHandler);
  }

 private:
  rlimit fSaved{};
  sighandler_t fHandler;
};

TEST_F(FileManager, AWriteThatFailsLeavesNoSideFileBehind) {
  WriteFile(Path("plain.mov"), "data");
  WriteFile(Path("kept.mov"), "data");
  FSSpec made = SpecAt("made.mov"), plain = SpecAt("plain.mov"), kept = SpecAt("kept.mov");
  FInfo info{};
  info.fdType = 'MooV';
  info.fdCreator = 'TVOD';
  ASSERT_EQ(FSpSetFInfo(&kept, &info), noErr);
  const std::string side = ReadFile(Path("._kept.mov"));
  {
    // 38 is the 26-byte header plus one 12-byte descriptor, so at 30 even an empty side file fails
    // partway. The four-byte data files are below the limit.
    SFileSizeLimit full(30);  // the smallest side file has 38 bytes
    EXPECT_EQ(FSpCreate(&made, 'TVOD', 'MooV', -1), dskFulErr);
    EXPECT_EQ(FSpSetFInfo(&plain, &info), dskFulErr);
    short ref = 0;
    // The open itself answers dskFulErr, before any FSWrite: opening a fork for writing already
    // needs the side file on disk.
    EXPECT_EQ(FSpOpenRF(&plain, fsRdWrPerm, &ref), dskFulErr);
    FInfo other = info;
    other.fdCreator = 'ttxt';
    EXPECT_EQ(FSpSetFInfo(&kept, &other), dskFulErr);
  }
  // FSpCreate makes a data file and a side file, so when the second fails the first has to be
  // taken away again.
  EXPECT_FALSE(PathExists(Path("made.mov")));
  EXPECT_FALSE(PathExists(Path("._made.mov")));
  EXPECT_FALSE(PathExists(Path("._plain.mov")));
  EXPECT_TRUE(ReadFile(Path("._kept.mov")) == side) << "a side file that was there stays";
}

TEST_F(FileManager, ForkReadsWritesAndPositions) {
  WriteFile(Path("data.bin"), "0123456789");
  FSSpec theSpec = SpecAt("data.bin");
  short ref = 0, other = 0;
  ASSERT_EQ(FSpOpenDF(&theSpec, fsRdWrPerm, &ref), noErr);
  // A fork has at most one writer. A second open for writing is refused, while a reader may join,
  // with a mark of its own.
  EXPECT_EQ(FSpOpenDF(&theSpec, fsRdWrPerm, &other), opWrErr);
  ASSERT_EQ(FSpOpenDF(&theSpec, fsRdPerm, &other), noErr);
  EXPECT_EQ(FSpDelete(&theSpec), fBsyErr);

  char buffer[8];
  long count = 4;
  ASSERT_EQ(FSRead(ref, &count, buffer), noErr);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // The order matters, as each move starts where the last one ended, in a file of 10 bytes: 2,
  // then 2 + 3 = 5, then 10 - 1 = 9. Offset 11 is past the end, so the mark stops at 10 with
  // eofErr. 10 - 11 would be -1, which is refused with posErr and leaves the mark where it was.
  const struct {
    short mode;
    long offset;
    OSErr err;
    long mark;
  } moves[] = {{fsFromStart, 2, noErr, 2},   {fsFromMark, 3, noErr, 5},   {fsFromLEOF, -1, noErr, 9},
               {fsAtMark, 0, noErr, 9},      {fsFromStart, 11, eofErr, 10}, {fsFromMark, -11, posErr, 10}};
  for (const auto& m : moves) {
    EXPECT_EQ(SetFPos(ref, m.mode, m.offset), m.err) << m.mode << " " << m.offset;
    long mark = -1;
    ASSERT_EQ(GetFPos(ref, &mark), noErr);
    EXPECT_EQ(mark, m.mark) << m.mode << " " << m.offset;
  }
  // The mark is at the end, 10, so the three bytes extend the file to 13.
  count = 3;
  ASSERT_EQ(FSWrite(ref, &count, "abc"), noErr);
  long eof = 0;
  ASSERT_EQ(GetEOF(ref, &eof), noErr);
  EXPECT_EQ(eof, 13);
  count = 8;
  // The reader sees what the writer added while both are open: of the 8 bytes asked for from
  // offset 8, only 13 - 8 = 5 exist.
  ASSERT_EQ(SetFPos(other, fsFromStart, 8), noErr);
  EXPECT_EQ(FSRead(other, &count, buffer), eofErr);
  EXPECT_EQ(std::string(buffer, count), "89abc");
  count = 1;
  EXPECT_EQ(FSWrite(other, &count, "x"), wrPermErr);
  EXPECT_EQ(SetEOF(other, 0), wrPermErr);
  ASSERT_EQ(SetEOF(ref, 4), noErr);
  // eof receives the mark here. It stood at 13 and must come down to 4 with the end.
  ASSERT_EQ(GetFPos(ref, &eof), noErr);
  EXPECT_EQ(eof, 4) << "the mark follows a shorter end";
  EXPECT_EQ(FSClose(ref), noErr);
  EXPECT_EQ(FSClose(other), noErr);
  EXPECT_EQ(FSClose(ref), rfNumErr);
  EXPECT_EQ(ReadFile(Path("data.bin")), "0123");
  // The current permission writes when it can.
  ASSERT_EQ(FSpOpenDF(&theSpec, fsCurPerm, &ref), noErr);
  count = 1;
  EXPECT_EQ(FSWrite(ref, &count, "X"), noErr);
  EXPECT_EQ(FSClose(ref), noErr);
  // The mark starts at 0 and opening does not empty the file, so only the first byte changes.
  EXPECT_EQ(ReadFile(Path("data.bin")), "X123");
  mkdir(Path("folder").c_str(), 0755);
  FSSpec folder = SpecAt("folder");
  EXPECT_EQ(FSpOpenDF(&folder, fsRdPerm, &ref), notAFileErr);
  FSSpec absent = SpecAt("absent");
  EXPECT_EQ(FSpOpenDF(&absent, fsRdPerm, &ref), fnfErr);
}

TEST_F(FileManager, OnlyRegularFilesOpenAsForksAndNothingWaitsOnAPipe) {
  ASSERT_EQ(mkfifo(Path("pipe.mov").c_str(), 0644), 0);
  // The link is itself no device, but opening it leads to one, so the check has to look at what is
  // actually opened.
  ASSERT_EQ(symlink("/dev/null", Path("device.mov").c_str()), 0);
  WriteFile(Path("movie.mov"), "data");
  ASSERT_EQ(mkfifo(Path("._movie.mov").c_str(), 0644), 0);  // a pipe where its side file would be
  // Opening a pipe for reading normally waits until something opens the other end, and nothing
  // here does. The watchdog gets both pipes and is asked at the end whether a call got stuck.
  tltest::CPipeWatchdog watchdog({Path("pipe.mov"), Path("._movie.mov")});
  FSSpec pipe = SpecAt("pipe.mov"), device = SpecAt("device.mov"), movie = SpecAt("movie.mov");
  for (SInt8 permission : {fsRdPerm, fsRdWrPerm, fsCurPerm}) {
    SCOPED_TRACE(int(permission));
    // A nonzero start shows that a failed open sets the reference to 0 rather than leaving it
    // alone.
    short ref = 7;
    EXPECT_EQ(FSpOpenDF(&pipe, permission, &ref), notAFileErr);
    EXPECT_EQ(ref, 0);
    EXPECT_EQ(FSpOpenDF(&device, permission, &ref), notAFileErr);
    EXPECT_EQ(FSpOpenRF(&movie, permission, &ref), notAFileErr);
  }
  // The pipe holds no Finder information: the type follows the extension, and none is written.
  FInfo info;
  ASSERT_EQ(FSpGetFInfo(&movie, &info), noErr);
  EXPECT_EQ(info.fdType, 'MooV');
  EXPECT_EQ(FSpSetFInfo(&movie, &info), notAFileErr);
  short ref = 0;
  ASSERT_EQ(FSpOpenDF(&movie, fsRdPerm, &ref), noErr) << "the data fork is a regular file";
  EXPECT_EQ(FSClose(ref), noErr);
  EXPECT_FALSE(watchdog.Fired()) << "a call waited in open on a pipe";
}

TEST_F(FileManager, CreateDeleteRenameAndMoveAnswerTheirErrors) {
  FSSpec folder = SpecAt("folder");
  long dirID = 0;
  ASSERT_EQ(FSpDirCreate(&folder, -1, &dirID), noErr);
  EXPECT_EQ(dirID, FolderID("folder"));
  EXPECT_EQ(FSpDirCreate(&folder, -1, &dirID), dupFNErr);
  FSSpec file;
  // fnfErr is the wanted answer: the folder exists and the file does not yet, which is the state
  // FSpCreate needs.
  ASSERT_EQ(FSMakeFSSpec(kTLFSBootVRefNum, dirID, P("f.txt"), &file), fnfErr);
  ASSERT_EQ(FSpCreate(&file, 'ttxt', 'TEXT', -1), noErr);
  EXPECT_EQ(FSpCreate(&file, 0, 0, -1), dupFNErr);
  EXPECT_EQ(FSpDelete(&folder), fBsyErr) << "not empty";

  WriteFile(Path("other.txt"), "");
  FSSpec other = SpecAt("other.txt");
  EXPECT_EQ(FSpRename(&other, P("folder")), dupFNErr);
  EXPECT_EQ(FSpRename(&other, P(std::string(32, 'x'))), bdNamErr);
  // A colon separates the parts of a path, so it cannot be in a name; accepted here, it would
  // produce an item no path could reach.
  EXPECT_EQ(FSpRename(&other, P("a:b")), bdNamErr);

  // A move keeps the item's Finder info and its folder's id.
  EXPECT_EQ(FSpCatMove(&file, &other), dirNFErr) << "a file is no folder";
  FSSpec top;
  // The target of a move is given as the folder's own spec; a null name with the folder's id
  // yields it.
  ASSERT_EQ(FSMakeFSSpec(kTLFSBootVRefNum, fDirID, nullptr, &top), noErr);
  ASSERT_EQ(FSpCatMove(&file, &top), noErr);
  // file still has the old parent id after the move, so the item is looked up afresh at its new
  // place.
  FSSpec moved = SpecAt("f.txt");
  FInfo info;
  ASSERT_EQ(FSpGetFInfo(&moved, &info), noErr);
  EXPECT_EQ(info.fdCreator, 'ttxt');
  EXPECT_EQ(FSpCatMove(&folder, &folder), -122) << "into itself";

  ASSERT_EQ(FSpDelete(&folder), noErr);
  EXPECT_EQ(FSpDelete(&folder), fnfErr);
  FSSpec root;
  ASSERT_EQ(FSMakeFSSpec(kTLFSBootVRefNum, fsRtDirID, nullptr, &root), noErr);
  EXPECT_EQ(FSpDelete(&root), fBsyErr);
  EXPECT_EQ(FSpRename(&root, P("x")), wPrErr);
}

TEST_F(FileManager, ExchangeSwapsContentsAndFinderInfoButNotNames) {
  FSSpec a = SpecAt("a.mov"), b = SpecAt("b.mov");
  ASSERT_EQ(FSpCreate(&a, 'TVOD', 'MooV', -1), noErr);
  // This replaces the data only; the side file made by FSpCreate stays, so a has Finder
  // information to swap and b has none.
  WriteFile(Path("a.mov"), "new data");
  WriteFile(Path("b.mov"), "old data");
  const long idA = FileID(a);
  ASSERT_EQ(FSpExchangeFiles(&a, &b), noErr);
  EXPECT_EQ(ReadFile(Path("b.mov")), "new data");
  EXPECT_EQ(ReadFile(Path("a.mov")), "old data");
  // The id goes with the name and not with the contents, so whatever refers to a by id finds the
  // new data there after an exchange.
  EXPECT_EQ(FileID(a), idA) << "names and ids stay";
  FInfo info;
  ASSERT_EQ(FSpGetFInfo(&b, &info), noErr);
  EXPECT_EQ(info.fdCreator, 'TVOD');
  ASSERT_EQ(FSpGetFInfo(&a, &info), noErr);
  // b had no side file, so a must end without a creator: the exchange also has to carry over that
  // nothing was there.
  EXPECT_EQ(info.fdCreator, 0u);
  // Takes b away for the last check, where exchanging with a missing file must answer fnfErr.
  ASSERT_EQ(FSpDelete(&b), noErr);

  mkdir(Path("folder").c_str(), 0755);
  FSSpec folder = SpecAt("folder");
  EXPECT_EQ(FSpExchangeFiles(&a, &folder), notAFileErr);
  EXPECT_EQ(FSpExchangeFiles(&a, &b), fnfErr);
}

// Opens a fork and closes it at the end of the scope.
struct SOpenFork {
  // 0 means no fork is open; the destructor then has nothing to close.
  short fRef = 0;
  SOpenFork(const FSSpec& theSpec, bool resource, SInt8 permission) {
    const OSErr err = resource ? FSpOpenRF(&theSpec, permission, &fRef) : FSpOpenDF(&theSpec, permission, &fRef);
    EXPECT_EQ(err, noErr) << Str(theSpec.name);
  }
  ~SOpenFork() {
    if (fRef) FSClose(fRef);
  }
};

TEST_F(FileManager, AFileWithAnOpenForkIsNeitherDeletedNorExchanged) {
  // The target is relative and does not exist yet; the link dangles until the loop writes
  // movie.mov.
  ASSERT_EQ(symlink("movie.mov", Path("link.mov").c_str()), 0);
  const struct {
    const char* label;
    const char* opened;  // the name the fork is opened under
    bool resource;
    SInt8 permission;
  } cases[] = {
      {"data fork read", "movie.mov", false, fsRdPerm},
      {"data fork written", "movie.mov", false, fsRdWrPerm},
      {"resource fork read", "movie.mov", true, fsRdPerm},
      {"resource fork written", "movie.mov", true, fsRdWrPerm},
      {"data fork read through a symbolic link", "link.mov", false, fsRdPerm},
      {"data fork read through a hard link", "hard.mov", false, fsRdPerm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(Path("movie.mov"), "read by a movie");
    WriteFile(Path("other.mov"), "another movie");
    // Each round ends by deleting movie.mov, so an old hard link would still lead to the previous
    // round's file. In the first round there is nothing to unlink, and that failure does not
    // matter.
    unlink(Path("hard.mov").c_str());
    ASSERT_EQ(link(Path("movie.mov").c_str(), Path("hard.mov").c_str()), 0);
    FSSpec movie = SpecAt("movie.mov"), other = SpecAt("other.mov");
    {
      // The fork may be opened under another name than the one deleted below. Open files must
      // therefore be recognised by the file itself; comparing paths would miss both the symbolic
      // and the hard link.
      SOpenFork open(SpecAt(c.opened), c.resource, c.permission);
      // The busy file is tried in both places, since an exchange changes both of its files.
      EXPECT_EQ(FSpExchangeFiles(&other, &movie), fBsyErr);
      EXPECT_EQ(FSpExchangeFiles(&movie, &other), fBsyErr);
      EXPECT_EQ(FSpDelete(&movie), fBsyErr);
      EXPECT_EQ(ReadFile(Path("movie.mov")), "read by a movie");
      EXPECT_EQ(ReadFile(Path("other.mov")), "another movie");
      FSSpec symbolic = SpecAt("link.mov");
      EXPECT_EQ(FSpDelete(&other), noErr) << "other files are free";
      if (!c.resource) {
        EXPECT_EQ(FSpDelete(&symbolic), noErr) << "a link is not the file it leads to";
        // Put back because a later round opens the fork through this link.
        ASSERT_EQ(symlink("movie.mov", Path("link.mov").c_str()), 0);
      }
    }
    // Closed, the file is free again.
    WriteFile(Path("other.mov"), "another movie");
    // The exchange and both deletes also clear the folder for the next round.
    EXPECT_EQ(FSpExchangeFiles(&other, &movie), noErr);
    EXPECT_EQ(ReadFile(Path("movie.mov")), "another movie");
    EXPECT_EQ(FSpDelete(&other), noErr);
    EXPECT_EQ(FSpDelete(&movie), noErr);
  }
}

TEST_F(FileManager, TemporarySiblingsAreHiddenFitAndDifferPerTarget) {
  FSSpec sibling;
  FSSpec clip = SpecAt("clip.mov");
  ASSERT_EQ(TLFS_TemporarySiblingSpec(&clip, &sibling), fnfErr);
  EXPECT_EQ(Str(sibling.name), ".tlqt-clip.mov.part");
  EXPECT_EQ(long(sibling.parID), fDirID);

  // Every valid name has one, and names that share their start have different ones.
  std::vector<std::string> seen;
  // ".tlqt-" and ".part" take 11 of the 31 characters, which leaves 20. Longer targets cannot keep
  // their whole name, so the lengths on both sides of 20 are covered.
  for (size_t length = 1; length <= 31; ++length) {
    // The two names differ only in their last character, which is the part lost if a long name
    // were simply cut off.
    for (char last : {'1', '2'}) {
      const std::string name = std::string(length - 1, 'n') + last;
      FSSpec target = SpecAt(name);
      ASSERT_EQ(TLFS_TemporarySiblingSpec(&target, &sibling), fnfErr) << name;
      const std::string leaf = Str(sibling.name);
      EXPECT_LE(leaf.size(), 31u) << name;
      EXPECT_EQ(leaf[0], '.') << name;
      EXPECT_EQ(std::find(seen.begin(), seen.end(), leaf), seen.end()) << name << " -> " << leaf;
      seen.push_back(leaf);
    }
  }
  // For the 31-character target the sibling is 6 characters of prefix, 11 of the name, 9 that tell
  // targets apart, and 5 of ".part": 31 in all. The 9 start at 17 and are not fixed by the test.
  EXPECT_EQ(seen.back().substr(0, 17), ".tlqt-nnnnnnnnnnn");
  EXPECT_EQ(seen.back().substr(26), ".part");

  // A leftover of that name is found; a folder has none; the target's errors are answered.
  FSSpec leftover;
  ASSERT_EQ(TLFS_TemporarySiblingSpec(&clip, &leftover), fnfErr);
  ASSERT_EQ(FSpCreate(&leftover, 0, 0, -1), noErr);
  EXPECT_EQ(TLFS_TemporarySiblingSpec(&clip, &sibling), noErr);
  mkdir(Path("folder").c_str(), 0755);
  // lost keeps a good name but gets a parent id that belongs to no folder, so only the folder
  // lookup can fail.
  FSSpec folder = SpecAt("folder"), lost = clip;
  lost.parID = 999999;
  EXPECT_EQ(TLFS_TemporarySiblingSpec(&folder, &sibling), notAFileErr);
  EXPECT_EQ(TLFS_TemporarySiblingSpec(&lost, &sibling), dirNFErr);
  EXPECT_EQ(TLFS_TemporarySiblingSpec(&clip, nullptr), paramErr);
}

TEST_F(FileManager, SymbolicLinksAreFilesOfTheirOwn) {
  mkdir(Path("outside").c_str(), 0755);
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("link").c_str()), 0);
  FSSpec link = SpecAt("link");
  FInfo info;
  ASSERT_EQ(FSpGetFInfo(&link, &info), noErr);
  // The type describes the link, although it leads to a folder, for which FSpGetFInfo would answer
  // notAFileErr.
  EXPECT_EQ(info.fdType, 'slnk');
  ASSERT_EQ(FSpDelete(&link), noErr);
  // Deleting must not follow the link: the folder it leads to stays.
  EXPECT_TRUE(PathExists(Path("outside")));
}

}  // namespace
