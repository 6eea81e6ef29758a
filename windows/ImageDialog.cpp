/*
 * Builds the file-type filter and runs the common open dialog with a child template and a hook.
 * RunImageOpenDialog resets the state of one run, then GetOpenFileNameA sends the child's messages
 * to HookProc, which hands them to HandleMessage and turns exceptions into gHookError. Hook and
 * caller meet only through the globals here, so the code counts on one dialog at a time. The
 * preview choice and the test script outlive a run.
 */
#include "ImageDialog.h"

#include <windows.h>
#include <commdlg.h>

#include <string.h>

#include <new>

namespace tlwin {

namespace {

bool gShowPreview = true;
// Nonzero while the child's timer runs. The timer is stopped by its window and id 1, so this value
// only says whether there is one to stop.
UINT_PTR gTimer = 0;
// The path the timer saw last; the child is repainted only when the selection differs from it.
char gLastPath[MAX_PATH];
// Set when a hook message threw. It outranks the dialog's own answer, because the IDCANCEL that
// HookProc posts would otherwise read as a person's cancel.
short gHookError = 0;
DialogScript gScript = nullptr;
bool gFailNext = false;

// The state of the dialog's child that a message changes; every handler runs under the guard.
UINT_PTR HandleMessage(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
  if (gFailNext) {
    // Cleared before the throw, so that one message fails and the messages that close the dialog
    // get through.
    gFailNext = false;
    throw std::bad_alloc();
  }
  // An Explorer-style hook is given the child made from the template; the open dialog itself is
  // its parent.
  HWND dialog = GetParent(child);
  if (!dialog) return 0;
  switch (message) {
    case WM_INITDIALOG:
      CheckDlgButton(child, kShowPreviewCheckBox, gShowPreview ? BST_CHECKED : BST_UNCHECKED);
      gTimer = SetTimer(child, 1, 200, nullptr);
      return 0;
    case WM_TIMER: {
      char path[MAX_PATH];
      const LRESULT n = SendMessageA(dialog, CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path));
      // The answer counts the zero byte and, for a buffer that is too small, is the size needed;
      // an error is negative. So "C:\a" answers 5, and copying 5 bytes brings its zero along.
      if (n > 1 && n <= static_cast<LRESULT>(sizeof path) && strcmp(path, gLastPath) != 0) {
        InvalidateRect(child, nullptr, TRUE);
        memcpy(gLastPath, path, static_cast<size_t>(n));
      }
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kShowPreviewCheckBox && HIWORD(wParam) == BN_CLICKED) {
        gShowPreview = !gShowPreview;
        CheckDlgButton(child, kShowPreviewCheckBox, gShowPreview ? BST_CHECKED : BST_UNCHECKED);
        InvalidateRect(child, nullptr, TRUE);
      }
      return 0;
    case WM_NOTIFY: {
      const OFNOTIFYA* note = reinterpret_cast<const OFNOTIFYA*>(lParam);
      if (note && note->hdr.code == CDN_INITDONE && gScript) gScript(dialog);
      return 0;
    }
    case WM_DESTROY:
      if (gTimer) KillTimer(child, 1);
      gTimer = 0;
      return 0;
  }
  return 0;
}

// No C++ exception leaves the hook into comdlg32's frames: memory running out closes the dialog
// and the dialog answers -108.
UINT_PTR CALLBACK HookProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return HandleMessage(child, message, wParam, lParam);
  } catch (const std::bad_alloc&) {
    gHookError = kMemFullErr;
  } catch (...) {
    gHookError = kParamErr;
  }
  // Posted, not sent, so the dialog closes after this message has been dealt with.
  if (HWND dialog = GetParent(child)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

}  // namespace

short MakeExtensionPattern(const char* base, const char* extension, std::string* out, bool replace) {
  if (!base || !extension || !out) return kParamErr;
  try {
    std::string s = base;
    if (replace) {
      const size_t dot = s.find_last_of('.');
      // A dot in first place stays: ".cfg" with "PNG" gives ".cfg.png", while "a.b.tif" gives
      // "a.b.png".
      if (dot != std::string::npos && dot >= 1) s.erase(dot);
    }
    s += '.';
    for (const char* p = extension; *p; ++p) s += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    *out = std::move(s);
    return 0;
  } catch (const std::bad_alloc&) {
    return kMemFullErr;
  }
}

short BuildImageFilter(const std::vector<std::pair<std::string, std::string>>& importers, std::string* filter) {
  if (!filter) return kParamErr;
  try {
    std::string pairs, all;
    for (const auto& [name, extensions] : importers) {
      std::string patterns;
      size_t at = 0;
      // Empty pieces are skipped: "jpg,,png" gives pieces at 0, 4 and 5, then at becomes 9, past
      // the size of 8, and the loop ends.
      while (at <= extensions.size()) {
        size_t comma = extensions.find(',', at);
        if (comma == std::string::npos) comma = extensions.size();
        const std::string ext = extensions.substr(at, comma - at);
        at = comma + 1;
        if (ext.empty()) continue;
        std::string pattern;
        const short err = MakeExtensionPattern("*", ext.c_str(), &pattern, false);
        if (err != 0) return err;
        if (!patterns.empty()) patterns += ';';
        patterns += pattern;
        if (!all.empty()) all += ';';
        all += pattern;
      }
      if (patterns.empty()) continue;
      pairs += name + " (" + patterns + ")";
      pairs += '\0';
      pairs += patterns;
      pairs += '\0';
    }
    std::string result;
    if (!all.empty()) {
      result += "All Readable Files";
      result += '\0';
      result += all;
      result += '\0';
    }
    result += pairs;
    // The count is explicit because the text holds zero bytes: 15 characters and a zero, then 3
    // and a zero.
    result.append("All Files (*.*)\0*.*\0", 20);
    result += '\0';
    *filter = std::move(result);
    return 0;
  } catch (const std::bad_alloc&) {
    return kMemFullErr;
  }
}

short RunImageOpenDialog(void* owner, void* instance, const char* title, const std::string& filter, char* path,
                         unsigned long pathSize) {
  // nMaxFile below is always MAX_PATH, so a smaller buffer could be overrun.
  if (!path || pathSize < MAX_PATH || filter.empty()) return kParamErr;
  gTimer = 0;
  gLastPath[0] = 0;
  gHookError = 0;
  // The dialog reads this buffer as the initial file name; an empty one means none.
  path[0] = 0;
  OPENFILENAMEA ofn;
  memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;  // the 76-byte structure
  ofn.hwndOwner = static_cast<HWND>(owner);
  ofn.hInstance = static_cast<HINSTANCE>(instance);
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrTitle = title && *title ? title : nullptr;
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
  ofn.lpTemplateName = MAKEINTRESOURCEA(kPreviewTemplateID);
  ofn.lpfnHook = HookProc;
  const BOOL ok = GetOpenFileNameA(&ofn);
  if (gHookError != 0) {
    path[0] = 0;
    return gHookError;
  }
  return OpenDialogAnswer(ok, ok ? 0 : CommDlgExtendedError());
}

short OpenDialogAnswer(bool ok, unsigned long extended) {
  if (ok) return 0;
  // A person's cancel leaves no extended error; anything else is the dialog failing.
  if (extended == 0) return kUserCanceledErr;
  return extended == CDERR_MEMALLOCFAILURE || extended == CDERR_MEMLOCKFAILURE ? kMemFullErr : kParamErr;
}

bool ShowPreview() { return gShowPreview; }
void SetDialogScript(DialogScript script) { gScript = script; }
void FailNextHookMessage() { gFailNext = true; }

}  // namespace tlwin
