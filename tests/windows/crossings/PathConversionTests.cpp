// Text paths <-> QuickTime FSSpecs (glue entries 0x1F44 and 0x1F40) and native paths <-> host
// FSSpecs (host ordinals 115, 116, 165, 955 and 1176) over Wine's file system: long and short
// names, missing items and folders, paths near and past the lengths the buffers take, folder
// removal and the temporary folder.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "ASIHostLayer.h"
#include "CrossingFixture.h"
#include "FourDPlug.h"
#include "PathConversions.h"
#include "TextBlock.h"
#include "WinFileLocations.h"
#include "WinState.h"

namespace {

using tlwintest::CScratch;
using tlwintest::Lower;

std::string TextOf(const CTextBlock& t) { return t.fText && t.fLength > 0 ? std::string(*t.fText, t.fLength) : ""; }

FSSpec SpecOf(const std::string& path) {
  FSSpec theSpec = {};
  CTextBlock text(path.c_str());
  tlwin::CTextBlockToFileSpec(&text, &theSpec);
  return theSpec;
}

bool SameSpec(const FSSpec& a, const FSSpec& b) {
  return a.vRefNum == b.vRefNum && a.parID == b.parID && a.name[0] == b.name[0] &&
         memcmp(a.name + 1, b.name + 1, a.name[0]) == 0;
}

std::string Name(const FSSpec& theSpec) { return std::string(reinterpret_cast<const char*>(theSpec.name + 1), theSpec.name[0]); }

TEST(TextPaths, ShortNamesComeBackLongThroughQuickTimesSpec) {
  CScratch s;
  s.Folder("A Long Folder Name");
  const std::string file = s.File("A Long Folder Name\\A Long File Name.txt");
  const std::string shortPath = tlwintest::ShortForm(file);
  ASSERT_NE(Lower(shortPath), Lower(file)) << "the file system gave no 8.3 name";
  CTextBlock text(shortPath.c_str());
  FSSpec theSpec;
  ASSERT_EQ(tlwin::CTextBlockToFileSpec(&text, &theSpec), noErr);
  EXPECT_EQ(Name(theSpec), "A Long File Name.txt");
  CTextBlock back("stale");
  ASSERT_EQ(tlwin::FileSpecToCTextBlock(&theSpec, &back), noErr);
  EXPECT_EQ(Lower(TextOf(back)), Lower(file));
  // Native paths do not mind case: the same file, whatever case the text has.
  std::string upper = file;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  CTextBlock shouted(upper.c_str());
  FSSpec same;
  ASSERT_EQ(tlwin::CTextBlockToFileSpec(&shouted, &same), noErr);
  EXPECT_TRUE(SameSpec(same, theSpec));
  // A wildcard is a name, never a pattern that picks some file.
  CTextBlock pattern((s.Root() + "A Long Folder Name\\*").c_str());
  EXPECT_EQ(tlwin::CTextBlockToFileSpec(&pattern, &same), fnfErr);
}

TEST(TextPaths, MissingItemsEmptyAndOverlongTexts) {
  CScratch s;
  s.Folder("Here");
  struct {
    std::string text;
    OSErr err;
  } const kCases[] = {
      {s.Root() + "Here\\Not Yet.mov", fnfErr},        // a file about to be made: its FSSpec is valid
      {s.Root() + "Missing\\Not Yet.mov", dirNFErr},   // its folder is missing too
      {"", nsvErr},                                     // an empty text
      {std::string(1024, 'a'), nsvErr},                 // too long for the conversion buffer
      {s.Root() + std::string(300, 'b'), bdNamErr},     // past MAX_PATH: refused, never cut
  };
  for (const auto& c : kCases) {
    CTextBlock text(c.text.c_str(), static_cast<short>(c.text.size()));
    FSSpec theSpec;
    EXPECT_EQ(tlwin::CTextBlockToFileSpec(&text, &theSpec), c.err) << c.text.size() << " " << c.text;
  }
  FSSpec theSpec;
  EXPECT_EQ(tlwin::CTextBlockToFileSpec(nullptr, &theSpec), nsvErr);
  // The absent file's FSSpec gives its path back, to be made there.
  const FSSpec absent = SpecOf(s.Root() + "Here\\Not Yet.mov");
  EXPECT_EQ(Name(absent), "Not Yet.mov");
  CTextBlock back;
  ASSERT_EQ(tlwin::FileSpecToCTextBlock(&absent, &back), noErr);
  EXPECT_EQ(Lower(TextOf(back)), Lower(s.Root() + "Here\\Not Yet.mov"));
}

TEST(TextPaths, HostAndNativeCharacterSetsMeetInThePath) {
  CScratch s;
  const std::string native = s.File("caf\xE9.txt");  // é in Windows-1252
  CTextBlock text((s.Root() + "caf\x8E.txt").c_str());  // é in Mac Roman
  FSSpec theSpec;
  ASSERT_EQ(tlwin::CTextBlockToFileSpec(&text, &theSpec), noErr);
  CTextBlock back;
  ASSERT_EQ(tlwin::FileSpecToCTextBlock(&theSpec, &back), noErr);
  EXPECT_EQ(TextOf(back).substr(TextOf(back).size() - 8), "caf\x8E.txt");
  char host[4], nat[4];
  EXPECT_EQ(ASINativeToHostText("\xE9\x81x", host, 3), 3);  // 0x81 is no character of 1252
  EXPECT_EQ(std::string(host, 3), "\x8E?x");
  EXPECT_EQ(ASIHostToNativeText("\x8E\xF0x", nat, 3, 1), 3);  // the Apple logo has no 1252 form
  EXPECT_EQ(std::string(nat, 3), "\xE9?x");
}

TEST(NativePaths, DriveAloneIsItsRootAndAbsentItemsKeepTheirSpec) {
  FSSpec root, rootSlash;
  ASSERT_EQ(tlwin::NativePathToFileSpec("Z:", 2, &root), noErr);
  ASSERT_EQ(tlwin::NativePathToFileSpec("Z:\\", 3, &rootSlash), noErr);
  EXPECT_TRUE(SameSpec(root, rootSlash));
  CScratch s;
  const std::string absent = s.Root() + "Absent.txt";
  FSSpec theSpec;
  EXPECT_EQ(tlwin::NativePathToFileSpec(absent.c_str(), long(absent.size()), &theSpec), fnfErr);
  EXPECT_EQ(Name(theSpec), "Absent.txt");
  EXPECT_EQ(tlwin::NativePathToFileSpec(absent.c_str(), 0, &theSpec), paramErr);
  // An absent item whose path is longer than a Pascal string; past MAX_PATH, Windows' own error.
  const std::string longPath = s.Root() + std::string(258 - s.Root().size(), 'c');
  EXPECT_EQ(tlwin::NativePathToFileSpec(longPath.c_str(), long(longPath.size()), &theSpec), paramErr);
  const std::string pastMaxPath = s.Root() + std::string(300, 'c');
  EXPECT_EQ(tlwin::NativePathToFileSpec(pastMaxPath.c_str(), long(pastMaxPath.size()), &theSpec), ioErr);
  const std::string missing = s.Root() + "No Folder\\x.txt";
  EXPECT_EQ(tlwin::NativePathToFileSpec(missing.c_str(), long(missing.size()), &theSpec), dirNFErr);
}

TEST(NativePaths, XFileSpecGivesLongPathsFoldersWithBackslashAndCopiesByLength) {
  CScratch s;
  const std::string folder = s.Folder("Some Long Folder");
  const std::string file = s.File("Some Long Folder\\Some Long File.dat");
  FSSpec folderSpec, fileSpec, absentSpec;
  ASSERT_EQ(tlwin::NativePathToFileSpec(folder.c_str(), long(folder.size()), &folderSpec), noErr);
  ASSERT_EQ(tlwin::NativePathToFileSpec(file.c_str(), long(file.size()), &fileSpec), noErr);
  const std::string absent = folder + "Later.dat";
  ASSERT_EQ(tlwin::NativePathToFileSpec(absent.c_str(), long(absent.size()), &absentSpec), fnfErr);
  struct {
    const FSSpec* theSpec;
    std::string path;
  } const kCases[] = {{&folderSpec, folder}, {&fileSpec, file}, {&absentSpec, absent}};
  for (const auto& c : kCases) {
    long n = 0;
    ASSERT_EQ(tlwin::XFileSpecToNativePath(c.theSpec, nullptr, &n), noErr) << c.path;
    std::string out(size_t(n), '\0');
    ASSERT_EQ(tlwin::XFileSpecToNativePath(c.theSpec, &out[0], &n), noErr);
    EXPECT_EQ(Lower(out), Lower(c.path));
  }
  char ten[16];
  memset(ten, '#', sizeof ten);
  long length = 10;
  ASSERT_EQ(tlwin::XFileSpecToNativePath(&fileSpec, ten, &length), noErr);
  EXPECT_EQ(length, long(file.size()));
  EXPECT_EQ(Lower(std::string(ten, 10)), Lower(file.substr(0, 10)));
  EXPECT_EQ(ten[10], '#');
  // A buffer without its size is refused rather than filled blindly.
  EXPECT_EQ(tlwin::XFileSpecToNativePath(&fileSpec, ten, nullptr), paramErr);
  // The host's own full path, a folder's with its backslash, into a buffer that must hold it.
  char path[1100];
  ASSERT_EQ(tlwin::ASIFileSpecToNativePath(&folderSpec, path, sizeof path), noErr);
  EXPECT_EQ(Lower(path), Lower(folder));
  EXPECT_EQ(tlwin::ASIFileSpecToNativePath(&folderSpec, path, 8), paramErr);
}

TEST(NativePaths, AbsentItemOfAMissingFolderIsAnErrorNotAnEmptySuccess_MendedFault) {
  CScratch s;
  const std::string folder = s.Folder("Gone");
  const std::string absent = folder + "x.dat";
  FSSpec theSpec;
  ASSERT_EQ(tlwin::NativePathToFileSpec(absent.c_str(), long(absent.size()), &theSpec), fnfErr);
  ASSERT_EQ(tlwin::DeleteDirSpec(&theSpec), dirNFErr);  // not a folder: nothing is deleted
  // The folder goes away under the FSSpec.
  FSSpec folderSpec;
  ASSERT_EQ(tlwin::NativePathToFileSpec(folder.c_str(), long(folder.size()), &folderSpec), noErr);
  ASSERT_EQ(tlwin::DeleteDirSpec(&folderSpec), noErr);
  long n = 77;
  char out[8] = "keep";
  EXPECT_NE(tlwin::XFileSpecToNativePath(&theSpec, out, &n), noErr);
  EXPECT_STREQ(out, "keep");
}

TEST(FullPaths, CanonicalSpecAndPathsPast255Refused_MendedFault) {
  CScratch s;
  const std::string file = s.File("Canonical.txt");
  FSSpec bySteps, byPath;
  ASSERT_EQ(tlwin::NativePathToFileSpec(file.c_str(), long(file.size()), &bySteps), noErr);
  ASSERT_EQ(tlwin::FSMakeFSSpecByFullPath(bySteps.vRefNum, bySteps.parID, bySteps.name, &byPath), noErr);
  EXPECT_TRUE(SameSpec(bySteps, byPath));
  ASSERT_EQ(tlwin::P_FSpLocationFromFullPath(short(file.size()), file.c_str(), &byPath), noErr);
  EXPECT_TRUE(SameSpec(bySteps, byPath));
  EXPECT_EQ(tlwin::P_FSpLocationFromFullPath(256, std::string(256, 'a').c_str(), &byPath), nsvErr);
  // A folder whose full path is longer than 255 characters (but within MAX_PATH): its FSSpec is
  // refused instead of being made from the first 255 characters, which name another item.
  std::string relative;
  while (s.Root().size() + relative.size() + 21 < 257) relative += std::string(20, 'd') + "\\";
  relative += std::string(257 - s.Root().size() - relative.size(), 'e');
  std::string deep;
  for (size_t at = relative.find('\\'); at != std::string::npos; at = relative.find('\\', at + 1))
    s.Folder(relative.substr(0, at));
  deep = s.Folder(relative);
  deep.pop_back();
  ASSERT_EQ(deep.size(), 257u);
  FSSpec deepSpec;
  ASSERT_EQ(tlwin::NativePathToFileSpec(deep.c_str(), long(deep.size()), &deepSpec), noErr) << deep.size();
  EXPECT_EQ(tlwin::FSMakeFSSpecByFullPath(deepSpec.vRefNum, deepSpec.parID, deepSpec.name, &byPath), bdNamErr);
}

TEST(Folders, DeleteDirSpecRemovesNestedContentAndRefusesWhatIsNotOurs_MendedFault) {
  CScratch s;
  const std::string top = s.Folder("Top");
  s.Folder("Top\\Inner");
  s.File("Top\\Inner\\a.txt");
  s.File("Top\\b.txt");
  FSSpec theSpec;
  ASSERT_EQ(tlwin::NativePathToFileSpec(top.c_str(), long(top.size()), &theSpec), noErr);
  EXPECT_EQ(tlwin::DeleteDirSpec(&theSpec), noErr);
  EXPECT_FALSE(tlwintest::Exists(top));
  // A cleared FSSpec (what a temporary folder that was never found leaves) deletes nothing.
  const FSSpec cleared = {};
  EXPECT_EQ(tlwin::DeleteDirSpec(&cleared), paramErr);
  FSSpec root;
  ASSERT_EQ(tlwin::NativePathToFileSpec("Z:\\", 3, &root), noErr);
  EXPECT_EQ(tlwin::DeleteDirSpec(&root), paramErr);
  // A file held open stays, and so does its folder, whose removal fails (not empty: ioErr).
  const std::string held = s.Folder("Held");
  void* file = tlwintest::HoldOpen(s.File("Held\\open.txt"));
  ASSERT_EQ(tlwin::NativePathToFileSpec(held.c_str(), long(held.size()), &theSpec), noErr);
  EXPECT_EQ(tlwin::DeleteDirSpec(&theSpec), ioErr);
  EXPECT_TRUE(tlwintest::Exists(held + "open.txt"));
  tlwintest::Release(file);
}

TEST(Folders, TemporaryFolderIsNamedMadeAndFound) {
  CScratch s;
  const std::string temp = s.Folder("Temp");
  tlwintest::SetVariable("TMP", temp.c_str());
  FSSpec theSpec;
  const void* window = reinterpret_cast<const void*>(0x1A2B);
  EXPECT_EQ(tlwin::GetTempFolderSpec("Tavlin", window, &theSpec, false), fnfErr);
  EXPECT_EQ(Name(theSpec), "Tavlin_00001A2B");
  EXPECT_EQ(tlwin::GetTempFolderSpec("Tavlin", window, &theSpec, true), noErr);
  EXPECT_TRUE(tlwintest::Exists(temp + "Tavlin_00001A2B"));
  EXPECT_EQ(tlwin::GetTempFolderSpec("Tavlin", window, &theSpec, false), noErr);
  EXPECT_EQ(tlwin::DeleteDirSpec(&theSpec), noErr);
  // A temporary path too long for the 262-byte buffer is no temporary folder (never a cleared
  // FSSpec answered as found).
  tlwintest::SetVariable("TMP", (temp + std::string(280, 't')).c_str());
  EXPECT_EQ(tlwin::GetTempFolderSpec("Tavlin", window, &theSpec, true), dirNFErr);
  EXPECT_EQ(theSpec.parID, 0);
  tlwintest::SetVariable("TMP", nullptr);
}

}  // namespace

// The step by which every command turns its path text into an FSSpec, and an FSSpec back into
// the text it gives 4D, takes Windows paths in the Windows build: a path in the Mac OS X build's
// HFS style names nothing here.
TEST(CommandPaths, CommandsTakeAndGiveNativePaths) {
  CScratch s;
  const std::string file = s.File("clip.mov");
  CTextBlock text(file.c_str());
  FSSpec theSpec;
  ASSERT_EQ(CTextBlockToFSSpec(&text, &theSpec), noErr);
  EXPECT_EQ(Name(theSpec), "clip.mov");
  CTextBlock back("stale");
  ASSERT_EQ(FSSpecToCTextBlock(&theSpec, &back), noErr);
  EXPECT_EQ(Lower(TextOf(back)), Lower(file));
  // A file about to be made: its folder exists, the path comes back the same.
  CTextBlock absent((s.Root() + "new.mov").c_str());
  ASSERT_EQ(CTextBlockToFSSpec(&absent, &theSpec), fnfErr);
  ASSERT_EQ(FSSpecToCTextBlock(&theSpec, &back), noErr);
  EXPECT_EQ(Lower(TextOf(back)), Lower(s.Root() + "new.mov"));
  CTextBlock hfs("Macintosh HD:tmp:clip.mov");
  EXPECT_NE(CTextBlockToFSSpec(&hfs, &theSpec), noErr);
  CTextBlock empty("");
  EXPECT_EQ(CTextBlockToFSSpec(&empty, &theSpec), nsvErr);
}

// The plug-in's own temporary folder is the Windows one: "<product>_%08X" of the host's main
// window in the system's temporary folder, which shut-down removes.
TEST(Folders, ThePlugInsTemporaryFolderIsNamedAfterTheMainWindow) {
  PlugInfo info = {};
  info.productName = "Tavlin";
  FourDPlug plug(&info);
  FourDPlug* const product = gFourDPlug;
  gFourDPlug = &plug;
  CScratch s;
  const std::string temp = s.Folder("Temp");
  tlwintest::SetVariable("TMP", temp.c_str());
  void* const kept = tlwin::ModuleState().fMainWindow;
  tlwin::ModuleState().fMainWindow = reinterpret_cast<void*>(0x1A2B);
  const std::string folder = "Tavlin_00001A2B";
  FSSpec theSpec;
  EXPECT_EQ(FourDPlug::GetTempFolderSpec(&theSpec, false), fnfErr);
  EXPECT_EQ(Name(theSpec), folder);
  EXPECT_EQ(FourDPlug::GetTempFolderSpec(&theSpec, true), noErr);
  EXPECT_TRUE(tlwintest::Exists(temp + folder));
  FSSpec file;
  EXPECT_EQ(FourDPlug::GetTempFileSpec(&file, "clip", "mov"), fnfErr);
  EXPECT_EQ(Name(file), "clip.mov");
  EXPECT_EQ(tlwin::DeleteDirSpec(&theSpec), noErr);
  EXPECT_FALSE(tlwintest::Exists(temp + folder));
  tlwin::ModuleState().fMainWindow = kept;
  tlwintest::SetVariable("TMP", nullptr);
  gFourDPlug = product;
}
