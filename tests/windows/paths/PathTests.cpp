/*
 * Checks the error mapping, long-name expansion, folder deletion and temporary folder naming on
 * real files. The tests that touch the disk build their items in a scratch folder of their own,
 * which is emptied and removed when the test ends. That cleanup uses DeleteFolderContents, itself
 * under test here, so a failure in it can also leave folders behind. Paths are compared in lower
 * case because the case that comes back may differ from the case given.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "WinPaths.h"

namespace {

// The cast to unsigned char matters: tolower is undefined for the negative values a plain char may
// hold.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// A scratch folder under the temporary folder, removed with everything in it.
class CScratch {
 public:
  CScratch() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    static int n = 0;
    // The process id keeps concurrent runs apart and the counter keeps scratch folders within one
    // run apart. The trailing backslash lets relative names be appended directly.
    fRoot = std::string(temp) + "tavlin-paths-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++n) + "\\";
    CreateDirectoryA(fRoot.c_str(), nullptr);
  }
  ~CScratch() {
    // RemoveDirectoryA removes only an empty folder, so the contents must go first.
    tlwin::DeleteFolderContents(fRoot.c_str());
    RemoveDirectoryA(fRoot.c_str());
  }
  // Creates or overwrites the file and returns its full path. The parent folder must exist
  // already. The handle is closed before returning, so the file is not held open.
  std::string File(const std::string& relative, const char* bytes = "x") const {
    const std::string path = fRoot + relative;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(h, bytes, DWORD(strlen(bytes)), &put, nullptr);
    CloseHandle(h);
    return path;
  }
  // Creates a single level, so parents must be made before their children. The path comes back
  // without a trailing backslash unless one was passed.
  std::string Folder(const std::string& relative) const {
    const std::string path = fRoot + relative;
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
  }
  const std::string& Root() const { return fRoot; }

 private:
  std::string fRoot;
};

TEST(Win32Errors, MapToMacErrors) {
  struct {
    DWORD win32;
    short mac;
  } const kCases[] = {{0, 0},     {2, -43},  {3, -43},   {5, -54},   {32, -54}, {15, -35},
                      {39, -34},  {80, -48}, {183, -36}, {1, -36},   {87, -36}};
  for (const auto& c : kCases) {
    // Set directly before the call, because the function reads the thread's last error and another
    // API call in between could change it.
    SetLastError(c.win32);
    EXPECT_EQ(tlwin::LastWin32ErrorToOSErr(), c.mac) << c.win32;
  }
}

TEST(LongPaths, ShortNamesComeBackLong) {
  CScratch s;
  const std::string folder = s.Folder("A Long Folder Name");
  const std::string file = s.File("A Long Folder Name\\A Long File Name.txt");
  char shortPath[MAX_PATH];
  ASSERT_GT(GetShortPathNameA(file.c_str(), shortPath, sizeof shortPath), 0u);
  // Without a distinct 8.3 name there would be nothing to expand, and the checks below would prove
  // nothing.
  ASSERT_NE(Lower(shortPath), Lower(file)) << "the file system gave no 8.3 name";
  char built[MAX_PATH], system[MAX_PATH];
  const unsigned long n = tlwin::BuildLongPathName(shortPath, built, sizeof built);
  ASSERT_GT(n, 0u);
  // On success the result is the length without the terminating null.
  EXPECT_EQ(n, strlen(built));
  ASSERT_GT(GetLongPathNameA(shortPath, system, sizeof system), 0u);
  EXPECT_EQ(Lower(built), Lower(system));  // Wine keeps the case it was given
  EXPECT_EQ(Lower(built), Lower(file));
  char compat[MAX_PATH];
  EXPECT_GT(tlwin::GetLongPathNameCompat(shortPath, compat, sizeof compat), 0u);
  EXPECT_EQ(Lower(compat), Lower(file));
}

TEST(LongPaths, ForwardSlashesDrivesAndAbsentItems) {
  CScratch s;
  const std::string file = s.File("f.txt");
  std::string slashes = file;
  for (char& c : slashes)
    if (c == '\\') c = '/';
  char built[MAX_PATH];
  ASSERT_GT(tlwin::BuildLongPathName(slashes.c_str(), built, sizeof built), 0u);
  EXPECT_EQ(Lower(built), Lower(file));
  // A bare drive has no component to look up and comes back as it is, with or without its
  // backslash.
  EXPECT_EQ(tlwin::BuildLongPathName("C:", built, sizeof built), 2u);
  EXPECT_STREQ(built, "C:");
  EXPECT_EQ(tlwin::BuildLongPathName("C:\\", built, sizeof built), 3u);
  EXPECT_EQ(tlwin::BuildLongPathName((s.Root() + "absent.txt").c_str(), built, sizeof built), 0u);
  EXPECT_EQ(tlwin::BuildLongPathName(nullptr, built, sizeof built), 0u);
}

// The answer follows GetLongPathNameA: a buffer too small (or none) gets the size needed and
// nothing; each result lives in its caller's buffer, so a second call leaves the first alone.
TEST(LongPaths, BufferContractAndNoSharedBuffer_MendedFault) {
  CScratch s;
  const std::string a = s.File("first.txt"), b = s.File("second.txt");
  char first[MAX_PATH], second[MAX_PATH], tiny[5] = "keep";
  const unsigned long n = tlwin::BuildLongPathName(a.c_str(), first, sizeof first);
  // The size needed counts the terminating null, hence n + 1, while a success answers n.
  EXPECT_EQ(tlwin::BuildLongPathName(a.c_str(), nullptr, 0), n + 1);
  EXPECT_EQ(tlwin::BuildLongPathName(a.c_str(), tiny, sizeof tiny), n + 1);
  EXPECT_STREQ(tiny, "keep");
  // One byte short: the n characters would fit but not the null. The earlier content of first must
  // survive, which is checked further down.
  EXPECT_EQ(tlwin::BuildLongPathName(a.c_str(), first, n), n + 1);
  ASSERT_GT(tlwin::BuildLongPathName(b.c_str(), second, sizeof second), 0u);
  EXPECT_EQ(Lower(first), Lower(a));
  EXPECT_EQ(Lower(second), Lower(b));
}

// A deep path near MAX_PATH is expanded whole; a path beyond what the system takes answers 0,
// never an overrun of a fixed 260-byte copy of the input.
TEST(LongPaths, DeepAndOverlongPaths_MendedFault) {
  CScratch s;
  std::string path = s.Root();
  const std::string component(40, 'd');
  // Each round adds 41 characters and the path stays under 240, within what CreateDirectoryA
  // accepts. A root of 50 characters grows to 91, 132, 173 and 214, then stops because 255 would
  // be too long.
  while (path.size() + component.size() + 1 < 240) {
    path += component + "\\";
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
  }
  std::string out(1024, '\0');
  const unsigned long n = tlwin::BuildLongPathName(path.c_str(), &out[0], 1024);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(Lower(out.substr(0, n)), Lower(path));
  EXPECT_EQ(tlwin::BuildLongPathName(path.c_str(), &out[0], 200), n + 1);
  std::string overlong = path;
  while (overlong.size() < 2000) overlong += ".\\";
  EXPECT_EQ(tlwin::BuildLongPathName(overlong.c_str(), &out[0], 1024), 0u);
  // Asking for the size gives 0 as well, so an unusable path is not mistaken for a small buffer.
  EXPECT_EQ(tlwin::BuildLongPathName(overlong.c_str(), nullptr, 0), 0u);
}

TEST(Folders, IsFolderPath) {
  CScratch s;
  EXPECT_TRUE(tlwin::IsFolderPath(s.Folder("sub").c_str()));
  EXPECT_FALSE(tlwin::IsFolderPath(s.File("file").c_str()));
  EXPECT_FALSE(tlwin::IsFolderPath((s.Root() + "absent").c_str()));
  EXPECT_FALSE(tlwin::IsFolderPath(""));
  EXPECT_FALSE(tlwin::IsFolderPath(nullptr));
}

TEST(Folders, DeleteFolderContentsEmptiesNestedFoldersAndKeepsAnOpenFile) {
  CScratch s;
  const std::string top = s.Folder("top");
  s.Folder("top\\a");
  s.Folder("top\\a\\b");
  s.File("top\\a\\b\\deep.txt");
  s.File("top\\one.txt");
  const std::string held = s.File("top\\held.txt");
  // A share mode of 0 keeps others from opening the file for deletion while this handle is open.
  HANDLE h = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // True although the held file stays: the result does not promise that the folder is now empty.
  EXPECT_TRUE(tlwin::DeleteFolderContents(top.c_str()));
  EXPECT_EQ(GetFileAttributesA((top + "\\a").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA((top + "\\one.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA(held.c_str()), INVALID_FILE_ATTRIBUTES);
  // Fails because the held file is still inside.
  EXPECT_FALSE(RemoveDirectoryA(top.c_str()));
  CloseHandle(h);
  // With the handle closed, a second pass removes what the first had to leave.
  EXPECT_TRUE(tlwin::DeleteFolderContents(top.c_str()));
  EXPECT_TRUE(RemoveDirectoryA(top.c_str()));
}

// An empty or missing path lists nothing: never the root of the current drive ("\*.*").
TEST(Folders, EmptyPathDeletesNothing_MendedFault) {
  EXPECT_FALSE(tlwin::DeleteFolderContents(""));
  EXPECT_FALSE(tlwin::DeleteFolderContents(nullptr));
}

TEST(TempFolder, NamedAfterTheMainWindowElseTheProcess_MendedFault) {
  char name[64];
  // The window handle is written as eight hex digits, so 0x1A2B gives 00001A2B. The process id,
  // 77, is not used when there is a window.
  ASSERT_TRUE(tlwin::TempFolderName("Tavlin", reinterpret_cast<void*>(0x1A2B), 77, name, sizeof name));
  EXPECT_STREQ(name, "Tavlin_00001A2B");
  // Without a main window, two processes must not share one folder.
  ASSERT_TRUE(tlwin::TempFolderName("Tavlin", nullptr, 0xBEEF, name, sizeof name));
  EXPECT_STREQ(name, "Tavlin_0000BEEF");
  char tiny[8];
  // The name needs 6 + 1 + 8 characters and a null, 16 bytes in all, so 8 bytes are refused.
  EXPECT_FALSE(tlwin::TempFolderName("Tavlin", nullptr, 1, tiny, sizeof tiny));
}

}  // namespace
