/*
 * Binds the glue through a global test environment, before the first test and until after the
 * last. A scratch object makes its root folder when constructed, builds items under it on request,
 * and empties and removes it when destroyed. The free functions keep Win32 types behind strings
 * and void pointers, so the header needs no windows.h. An open file goes back through Release, a
 * region through DeleteGdi.
 */
#include "CrossingFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "GlueBinding.h"
#include "WinPaths.h"

namespace tlwintest {

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  // Keeps the last backslash: "Z:\a\t.exe" gives "Z:\a\".
  return p.substr(0, p.find_last_of('\\') + 1);
}

class CBoundGlue : public testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(tlwin::BindGlue(ProgramFolder().c_str()), 0); }
  void TearDown() override { tlwin::UnbindGlue(); }
};

// Registered during static initialization, ahead of the test run; the test framework owns and
// deletes the object.
const testing::Environment* const gGlue = testing::AddGlobalTestEnvironment(new CBoundGlue);

}  // namespace

CScratch::CScratch() {
  const char* build = getenv("TAVLIN_BUILD");
  std::string root = std::string("Z:") + (build ? build : "/tmp");
  for (char& c : root)
    if (c == '/') c = '\\';
  // The counter separates several scratch folders of one process, as the process id separates
  // processes.
  static int n = 0;
  fRoot = root + "\\crossings-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++n) + "\\";
  CreateDirectoryA(fRoot.c_str(), nullptr);
}

CScratch::~CScratch() {
  // RemoveDirectoryA takes only an empty folder, so the contents go first.
  tlwin::DeleteFolderContents(fRoot.c_str());
  RemoveDirectoryA(fRoot.c_str());
}

std::string CScratch::Folder(const std::string& relative) const {
  const std::string path = fRoot + relative;
  // Makes the last folder only; its parents must exist already.
  CreateDirectoryA(path.c_str(), nullptr);
  return path + "\\";
}

std::string CScratch::File(const std::string& relative) const {
  const std::string path = fRoot + relative;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD put = 0;
  WriteFile(h, "bytes", 5, &put, nullptr);
  CloseHandle(h);
  return path;
}

std::string ShortForm(const std::string& path) {
  char out[MAX_PATH * 2];
  const DWORD n = GetShortPathNameA(path.c_str(), out, sizeof out);
  // Failure gives 0, and a short buffer gives the size needed; both answer an empty string.
  return n > 0 && n < sizeof out ? std::string(out, n) : "";
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

void* HoldOpen(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

void Release(void* file) { CloseHandle(static_cast<HANDLE>(file)); }

void SetVariable(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void* GdiRegionOf(const std::vector<std::array<int, 4>>& rects) {
  // CombineRgn needs an existing destination, so the union starts from an empty region, which is
  // also the answer for no rectangles.
  HRGN all = CreateRectRgn(0, 0, 0, 0);
  for (const auto& r : rects) {
    HRGN one = CreateRectRgn(r[0], r[1], r[2], r[3]);
    CombineRgn(all, all, one, RGN_OR);
    DeleteObject(one);
  }
  return all;
}

bool GdiEqual(void* a, void* b) { return a && b && EqualRgn(static_cast<HRGN>(a), static_cast<HRGN>(b)); }

void DeleteGdi(void* region) {
  if (region) DeleteObject(static_cast<HGDIOBJ>(region));
}

void EmptyClip() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

void PutQTPict(const std::string& bytes) {
  const UINT format = RegisterClipboardFormatA("QT_PICT");
  // The clipboard requires movable memory.
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  memcpy(GlobalLock(g), bytes.data(), bytes.size());
  GlobalUnlock(g);
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    // On success the system owns the memory, so it is not freed here.
    SetClipboardData(format, g);
    CloseClipboard();
  }
}

}  // namespace tlwintest
