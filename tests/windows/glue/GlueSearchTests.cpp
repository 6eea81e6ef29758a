// The glue library's search, load and table fill over the real loader: which copy wins in each
// arrangement of folders, what a missing or failing library answers, and the table's state
// before, during and after the binding.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>

#include "GlueBinding.h"
#include "GlueFolders.h"

namespace {

using tlwintest::CScratchTree;
using tlwintest::ModulePath;

const char kBundle[] = "App\\Win4DX\\Tavlin.bundle\\Contents\\Windows\\";

struct SUnbind {
  ~SUnbind() { tlwin::UnbindGlue(); }
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

struct CSearchCase {
  const char* name;
  const char* plugInFolder;         // relative to the scratch root
  std::vector<const char*> copies;  // folders holding a copy of the glue library
  const char* winner;               // the folder whose copy is loaded; null when none is
};

class GlueSearch : public testing::TestWithParam<CSearchCase> {};

TEST_P(GlueSearch, TheFirstFolderInTheOrderWins) {
  const CSearchCase& c = GetParam();
  CScratchTree tree;
  const std::string plugIn = tree.Folder(c.plugInFolder);
  for (const char* folder : c.copies) tree.PutGlue(folder);
  SUnbind unbind;
  const long err = tlwin::BindGlue(plugIn.c_str());
  if (!c.winner) {
    EXPECT_EQ(err, tlwin::kNoGlueLibraryErr);
    EXPECT_EQ(tlwin::GlueLibrary(), nullptr);
    return;
  }
  ASSERT_EQ(err, 0);
  const std::string expected = std::string(c.winner).empty() ? tree.Root() : tree.Folder(c.winner);
  EXPECT_EQ(Lower(ModulePath(tlwin::GlueLibrary())), Lower(expected + "QTMLGLUE.DLL"));
}

INSTANTIATE_TEST_SUITE_P(
    Order, GlueSearch,
    testing::Values(
        CSearchCase{"BaseBeforeItsSubfolders", kBundle, {"App\\", "App\\Plugins\\", kBundle}, "App\\"},
        CSearchCase{"PluginsBeforeExtras", kBundle, {"App\\Plugins\\", "App\\Extras\\"}, "App\\Plugins\\"},
        CSearchCase{"Win4DX", kBundle, {"App\\Win4DX\\", "App\\Resources\\"}, "App\\Win4DX\\"},
        CSearchCase{"ResourcesBeforeExtras", kBundle, {"App\\Resources\\", "App\\Extras\\"}, "App\\Resources\\"},
        CSearchCase{"Extras", kBundle, {"App\\Extras\\", "App\\Database\\"}, "App\\Extras\\"},
        CSearchCase{"DatabaseBeforeServerDatabase", kBundle, {"App\\Database\\", "App\\Server Database\\"},
                    "App\\Database\\"},
        CSearchCase{"DatabaseSubfolder", kBundle, {"App\\Database\\Extras\\", "App\\Server Database\\"},
                    "App\\Database\\Extras\\"},
        CSearchCase{"ServerDatabaseBeforeParent", kBundle, {"App\\Server Database\\", ""}, "App\\Server Database\\"},
        CSearchCase{"ParentBeforePlugInFolder", kBundle, {"", kBundle}, ""},
        CSearchCase{"ParentSubfolder", kBundle, {"Plugins\\", kBundle}, "Plugins\\"},
        CSearchCase{"PlugInFolderLast", kBundle, {kBundle}, kBundle},
        CSearchCase{"BundleEndingInAnyCase", "App\\Win4DX\\Tavlin.BUNDLE\\contents\\WINDOWS\\", {"App\\"}, "App\\"},
        CSearchCase{"OutsideABundleOnlyThePlugInFolder", "App\\Win4DX\\", {"App\\", ""}, nullptr},
        CSearchCase{"OutsideABundleThePlugInFolder", "App\\Win4DX\\", {"App\\Win4DX\\"}, "App\\Win4DX\\"},
        CSearchCase{"NowhereAtAll", kBundle, {}, nullptr}),
    [](const testing::TestParamInfo<CSearchCase>& info) { return std::string(info.param.name); });

// The current folder is never searched: a library dropped into it (a database folder users can
// write to, say) is not loaded, where the system's own search path would have taken it.
TEST(GlueBinding, CurrentFolderIsNeverSearched_MendedFault) {
  CScratchTree tree;
  const std::string plugIn = tree.Folder("Host\\Plugins\\");
  const std::string current = tree.Folder("Data\\");
  tree.PutGlue("Data\\");
  char previous[MAX_PATH];
  GetCurrentDirectoryA(sizeof previous, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(current.c_str()));
  SUnbind unbind;
  const long err = tlwin::BindGlue(plugIn.c_str());
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(err, tlwin::kNoGlueLibraryErr);
  EXPECT_EQ(tlwin::GlueLibrary(), nullptr);
}

// The system's places still count: the host program's own folder.
TEST(GlueBinding, HostProgramFolderIsSearchedLast) {
  CScratchTree tree;
  const std::string plugIn = tree.Folder("Host\\Plugins\\");
  const std::string own = tlwintest::ProgramFolder();
  const char* const kNames[] = {"QTMLGLUE.DLL", "QTMLClient.dll", "ASINTPPC.dll"};
  for (const char* name : kNames)
    ASSERT_TRUE(CopyFileA((tlwintest::StandInFolder() + name).c_str(), (own + name).c_str(), FALSE));
  {
    SUnbind unbind;
    EXPECT_EQ(tlwin::BindGlue(plugIn.c_str()), 0);
    EXPECT_EQ(Lower(ModulePath(tlwin::GlueLibrary())), Lower(own + "QTMLGLUE.DLL"));
  }
  for (const char* name : kNames) DeleteFileA((own + name).c_str());
}

TEST(GlueBinding, BoundTableHasHeaderAndEntriesAndIsEmptiedAtUnbind_MendedFault) {
  CScratchTree tree;
  tree.PutGlue(kBundle);
  ASSERT_EQ(tlwin::BindGlue(tree.Folder(kBundle).c_str()), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(gQTMLGlueTable[0]), 0x00060000u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(gQTMLGlueTable[1]), 0x2E90u);
  ASSERT_NE(tlwin::GlueTable(), nullptr);
  for (uint32_t offset : {0x0028u, 0x00C0u, 0x0324u, 0x0A6Cu, 0x13A0u, 0x10C0u})
    EXPECT_NE(tlwin::GlueEntry(offset), nullptr) << std::hex << offset;
  EXPECT_EQ(tlwin::GlueEntry(0), nullptr);  // the header is not an entry
  EXPECT_EQ(tlwin::GlueEntry(0x2E90), nullptr);
  EXPECT_EQ(tlwin::GlueEntry(0x0A6E), nullptr);
  const std::string path = ModulePath(tlwin::GlueLibrary());
  tlwin::UnbindGlue();
  // Nothing jumps into the freed library afterwards: the slots are empty and the thunks answer
  // an error instead.
  EXPECT_EQ(tlwin::GlueTable(), nullptr);
  EXPECT_EQ(gQTMLGlueTable[0x0A6C / 4], nullptr);
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
  tlwin::UnbindGlue();  // a second time does nothing
}

TEST(GlueBinding, FailedInitKeepsTheLibraryUntilUnbindAndLeavesTheTableEmpty) {
  CScratchTree tree;
  tree.PutGlue(kBundle);
  _putenv("TAVLIN_GLUE_INIT_ERROR=-2093");
  const long err = tlwin::BindGlue(tree.Folder(kBundle).c_str());
  _putenv("TAVLIN_GLUE_INIT_ERROR=");
  EXPECT_EQ(err, -2093);
  ASSERT_NE(tlwin::GlueLibrary(), nullptr);
  EXPECT_EQ(tlwin::GlueTable(), nullptr);
  EXPECT_EQ(gQTMLGlueTable[0x0A6C / 4], nullptr);
  const std::string path = ModulePath(tlwin::GlueLibrary());
  tlwin::UnbindGlue();
  EXPECT_EQ(tlwin::GlueLibrary(), nullptr);
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
}

TEST(GlueBinding, LibraryWithoutInitEntryAnswers0x10002AndStaysLoaded) {
  CScratchTree tree;
  const std::string plugIn = tree.Folder(kBundle);
  // A DLL of that name that exports no __InitQTMLGlue.
  ASSERT_TRUE(CopyFileA((tlwintest::StandInFolder() + "ASINTPPC.dll").c_str(), (plugIn + "QTMLGLUE.DLL").c_str(),
                        FALSE));
  SUnbind unbind;
  EXPECT_EQ(tlwin::BindGlue(plugIn.c_str()), tlwin::kNoGlueInitErr);
  EXPECT_NE(tlwin::GlueLibrary(), nullptr);
}

TEST(GlueBinding, FolderHelpersAddTheBackslash) {
  CScratchTree tree;
  tree.PutGlue("A\\Extras\\");
  std::string folder = tree.Folder("A\\");
  folder.pop_back();  // no trailing backslash
  void* m = tlwin::LoadQTMLGlueFromSubfolders(folder.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Lower(ModulePath(m)), Lower(tree.Folder("A\\Extras\\") + "QTMLGLUE.DLL"));
  FreeLibrary(static_cast<HMODULE>(m));
  folder = tree.Folder("A\\Extras\\");
  folder.pop_back();
  m = tlwin::LoadQTMLGlueFromFolder(folder.c_str());
  EXPECT_NE(m, nullptr);
  if (m) FreeLibrary(static_cast<HMODULE>(m));
  EXPECT_EQ(tlwin::LoadQTMLGlueFromFolder(tree.Folder("A\\").c_str()), nullptr);
  // A folder too long for the 512-byte candidate is no candidate, never an overflow.
  EXPECT_EQ(tlwin::LoadQTMLGlueFromFolder(std::string(600, 'x').c_str()), nullptr);
  EXPECT_EQ(tlwin::LoadQTMLGlueFromSubfolders(std::string(600, 'x').c_str()), nullptr);
}

}  // namespace
