/*
 * Checks the filter string and the result codes of an image open dialog, running real dialogs with
 * nobody at the screen. The filter cases compare whole byte strings, inner zeros included. The
 * dialog cases share a fixture that builds a filter and an empty .bmp file; where input is needed,
 * a script set before Run receives the dialog's window and posts the command that closes it. The
 * codes checked are 0 for a chosen file, -128 for a cancel, -50 for bad arguments or failure and
 * -108 for lack of memory.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include <commdlg.h>

#include "ImageDialog.h"

namespace {

using Importers = std::vector<std::pair<std::string, std::string>>;

// The length is passed because these strings hold zeros; building from the pointer alone would
// stop at the first.
std::string Bytes(const char* s, size_t n) { return std::string(s, n); }

TEST(ImageFilter, NoImporterWithExtensionsGivesAllFilesOnly) {
  std::string f;
  ASSERT_EQ(tlwin::BuildImageFilter({}, &f), 0);
  // 15 characters of label, a zero, 3 of pattern, a zero and the zero that ends the list make 21.
  EXPECT_EQ(f, Bytes("All Files (*.*)\0*.*\0\0", 21));
  ASSERT_EQ(tlwin::BuildImageFilter({{"Photoshop", ""}}, &f), 0);
  EXPECT_EQ(f, Bytes("All Files (*.*)\0*.*\0\0", 21));
}

TEST(ImageFilter, OneImporterWithTwoExtensions) {
  std::string f;
  ASSERT_EQ(tlwin::BuildImageFilter({{"JPEG", "JPG,jpeg"}}, &f), 0);
  const char kExpected[] =
      "All Readable Files\0*.jpg;*.jpeg\0"
      "JPEG (*.jpg;*.jpeg)\0*.jpg;*.jpeg\0"
      "All Files (*.*)\0*.*\0";
  EXPECT_EQ(f, Bytes(kExpected, sizeof kExpected));  // the literal's own zero is the final one
}

TEST(ImageFilter, TwoImportersAndOneWithout) {
  std::string f;
  // The importer without extensions adds neither a line of its own nor a pattern to the joined
  // first line, and PIC comes out in lower case.
  ASSERT_EQ(tlwin::BuildImageFilter({{"BMP", "bmp"}, {"None", ""}, {"PICT", "pict,pct,PIC"}}, &f), 0);
  const char kExpected[] =
      "All Readable Files\0*.bmp;*.pict;*.pct;*.pic\0"
      "BMP (*.bmp)\0*.bmp\0"
      "PICT (*.pict;*.pct;*.pic)\0*.pict;*.pct;*.pic\0"
      "All Files (*.*)\0*.*\0";
  EXPECT_EQ(f, Bytes(kExpected, sizeof kExpected));
}

TEST(ImageFilter, ExtensionPattern) {
  std::string p;
  EXPECT_EQ(tlwin::MakeExtensionPattern("*", "TIF", &p, false), 0);
  EXPECT_EQ(p, "*.tif");
  EXPECT_EQ(tlwin::MakeExtensionPattern("photo.jpeg", "PNG", &p, true), 0);
  EXPECT_EQ(p, "photo.png");
  EXPECT_EQ(tlwin::MakeExtensionPattern(".profile", "x", &p, true), 0);  // a leading dot is no extension
  EXPECT_EQ(p, ".profile.x");
  EXPECT_EQ(tlwin::MakeExtensionPattern(nullptr, "x", &p, false), -50);
  EXPECT_EQ(tlwin::MakeExtensionPattern("*", nullptr, &p, false), -50);
  EXPECT_EQ(tlwin::MakeExtensionPattern("*", "x", nullptr, false), -50);
}

class ImageDialog : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tlwin::BuildImageFilter({{"BMP", "bmp"}}, &fFilter), 0);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    fFile = std::string(temp) + "tavlin-dialog-" + std::to_string(GetCurrentProcessId()) + ".bmp";
    HANDLE h = CreateFileA(fFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Opened with share mode 0, the file stays closed to other opens until this handle is
    // released.
    CloseHandle(h);
    gChosen = fFile;
  }
  void TearDown() override {
    tlwin::SetDialogScript(nullptr);
    DeleteFileA(fFile.c_str());
  }
  short Run(char* path) {
    return tlwin::RunImageOpenDialog(nullptr, GetModuleHandleA(nullptr), "Choose", fFilter, path, MAX_PATH);
  }
  // Static because the scripts are lambdas without captures, which cannot reach the fixture's
  // ordinary members.
  static std::string gChosen;
  std::string fFilter, fFile;
};
std::string ImageDialog::gChosen;

TEST_F(ImageDialog, CancelAnswers128) {
  // Posting only queues the command, so the script returns before the dialog acts on it.
  tlwin::SetDialogScript([](void* dialog) { PostMessageA(static_cast<HWND>(dialog), WM_COMMAND, IDCANCEL, 0); });
  char path[MAX_PATH] = "stale";
  EXPECT_EQ(Run(path), -128);
}

TEST_F(ImageDialog, TypedNameAndOKGiveThatFile) {
  tlwin::SetDialogScript([](void* dialog) {
    SetDlgItemTextA(static_cast<HWND>(dialog), 1152, gChosen.c_str());
    PostMessageA(static_cast<HWND>(dialog), WM_COMMAND, IDOK, 0);
  });
  char path[MAX_PATH] = {};
  ASSERT_EQ(Run(path), 0);
  EXPECT_STREQ(path, gChosen.c_str());
}

// A dialog that cannot open is a failure, not the person cancelling: a real failure of
// GetOpenFileNameA (a structure of no size) and the extended errors it can leave.
TEST(ImageDialogAnswer, FailureIsNotACancel_MendedFault) {
  OPENFILENAMEA broken = {};
  char file[MAX_PATH] = {};
  broken.lpstrFile = file;
  broken.nMaxFile = sizeof file;
  const BOOL ok = GetOpenFileNameA(&broken);
  // Read straight after the failed call, since another common dialog call could replace the value.
  const DWORD extended = CommDlgExtendedError();
  EXPECT_FALSE(ok);
  EXPECT_NE(extended, 0u);
  EXPECT_EQ(tlwin::OpenDialogAnswer(ok, extended), -50);
  EXPECT_EQ(tlwin::OpenDialogAnswer(false, CDERR_FINDRESFAILURE), -50);
  EXPECT_EQ(tlwin::OpenDialogAnswer(false, CDERR_MEMALLOCFAILURE), -108);
  // A false result with no extended error is the one combination that means a cancel.
  EXPECT_EQ(tlwin::OpenDialogAnswer(false, 0), -128);
  EXPECT_EQ(tlwin::OpenDialogAnswer(true, 0), 0);
}

TEST_F(ImageDialog, BadArgumentsAnswer50WithoutADialog) {
  char path[MAX_PATH];
  // One argument is bad in each call: an empty filter, a 10-byte buffer, a null buffer. No script
  // is set, so a dialog that did open would wait for a person.
  EXPECT_EQ(tlwin::RunImageOpenDialog(nullptr, GetModuleHandleA(nullptr), "", "", path, MAX_PATH), -50);
  EXPECT_EQ(tlwin::RunImageOpenDialog(nullptr, GetModuleHandleA(nullptr), "", fFilter, path, 10), -50);
  EXPECT_EQ(tlwin::RunImageOpenDialog(nullptr, GetModuleHandleA(nullptr), "", fFilter, nullptr, MAX_PATH), -50);
}

// Memory running out inside the hook closes the dialog with -108; the exception never crosses
// comdlg32's frames.
TEST_F(ImageDialog, OutOfMemoryInTheHookAnswers108_MendedFault) {
  tlwin::FailNextHookMessage();
  char path[MAX_PATH];
  EXPECT_EQ(Run(path), -108);
  // The buffer starts uninitialized, so the empty string must have been written by the failed run.
  EXPECT_STREQ(path, "");
}

TEST_F(ImageDialog, ShowPreviewChoiceOutlivesTheDialog) {
  const bool before = tlwin::ShowPreview();
  tlwin::SetDialogScript([](void* dialog) {
    // Control 1000 is not looked up on the dialog itself but on its direct children, walked in
    // sibling order until one holds it.
    HWND child = FindWindowExA(static_cast<HWND>(dialog), nullptr, nullptr, nullptr);
    for (; child; child = GetWindow(child, GW_HWNDNEXT))
      if (GetDlgItem(child, 1000)) break;
    // Sent rather than posted, so the click is fully handled before the cancel is queued.
    if (child) SendMessageA(child, WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 0);
    PostMessageA(static_cast<HWND>(dialog), WM_COMMAND, IDCANCEL, 0);
  });
  char path[MAX_PATH];
  EXPECT_EQ(Run(path), -128);
  EXPECT_EQ(tlwin::ShowPreview(), !before);
}

}  // namespace
