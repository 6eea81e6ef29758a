// The host's main window: the window whose class is the longest prefix of the host's path, else
// the active window.
#include <gtest/gtest.h>

#include <windows.h>

#include "WinState.h"

namespace {

// A window class name may contain backslashes, so a folder path can serve as one. Registering the
// same class again fails and leaves the first registration in force, so the window is still
// created. Callers check the handle for null.
HWND MakeWindowOfClass(const char* className) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  return CreateWindowExA(0, className, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, wc.hInstance,
                         nullptr);
}

TEST(MainWindow, LongestPathPrefixThatIsAWindowClassWins) {
  HWND folder = MakeWindowOfClass("C:\\Tavlin Host");
  HWND sub = MakeWindowOfClass("C:\\Tavlin Host\\Bin");
  ASSERT_NE(folder, nullptr);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(tlwin::FindHostMainWindow("C:\\Tavlin Host\\Bin\\4D.exe"), sub);
  // No class is named after Other, so the match falls back to the shorter prefix, C:\Tavlin Host.
  EXPECT_EQ(tlwin::FindHostMainWindow("C:\\Tavlin Host\\Other\\4D.exe"), folder);
  DestroyWindow(sub);
  // Destroying the window leaves its class registered, so a prefix counts only while a window of
  // that class exists.
  EXPECT_EQ(tlwin::FindHostMainWindow("C:\\Tavlin Host\\Bin\\4D.exe"), folder);
  DestroyWindow(folder);
}

TEST(MainWindow, NoClassOfThePathGivesTheActiveWindow) {
  // GetActiveWindow may be null on this thread; the comparison holds then too.
  EXPECT_EQ(tlwin::FindHostMainWindow("C:\\Nowhere Registered\\4D.exe"), GetActiveWindow());
  // An over-long path is cut to the buffer, never overrun.
  EXPECT_EQ(tlwin::FindHostMainWindow(std::string(2000, 'x').c_str()), GetActiveWindow());
}

TEST(MainWindow, ProcessAttachRecordsModuleFolderAndHost) {
  HMODULE self = GetModuleHandleA(nullptr);
  tlwin::RecordModule(self);
  const tlwin::CModuleState& s = tlwin::ModuleState();
  char path[MAX_PATH];
  GetModuleFileNameA(self, path, sizeof path);
  EXPECT_STREQ(s.fHostPath, path);
  std::string folder = path;
  // The + 1 keeps the trailing backslash, so C:\A\t.exe gives C:\A\.
  folder = folder.substr(0, folder.find_last_of('\\') + 1);
  EXPECT_EQ(std::string(s.fPlugInFolder), folder);
  EXPECT_EQ(s.fInstance, self);
}

}  // namespace
