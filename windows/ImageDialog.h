// The image open dialog of the Windows build: the filter string of the image files QuickTime can
// read, and the common open-file dialog with the plug-in's child template 3301 and its hook.
// Plain types only (see WinState.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tlwin {

constexpr short kUserCanceledErr = -128;
constexpr short kParamErr = -50;
constexpr short kMemFullErr = -108;
constexpr int kPreviewTemplateID = 3301;
constexpr int kShowPreviewCheckBox = 1000;

// base, then "." and the extension in lower case; with replace, the base's last extension (a "."
// after its first character) is cut first. -50 for a null argument.
short MakeExtensionPattern(const char* base, const char* extension, std::string* out, bool replace);

// The Windows filter: "All Readable Files" with every pattern (when there is one), one pair per
// importer that names extensions ("Name (*.a;*.b)" and "*.a;*.b"), "All Files (*.*)" with "*.*",
// each text ended by a zero byte and the whole by one more. Importers are (name, comma-separated
// extensions). -108 when memory runs out.
short BuildImageFilter(const std::vector<std::pair<std::string, std::string>>& importers, std::string* filter);

// GetOpenFileNameA with the template and the hook, owned by the window. 0 with the chosen path
// (260 bytes); -128 when the person cancels; when the dialog fails instead, the failure (-50, or
// -108 for memory), never a cancel; -108 too when the hook ran out of memory (the dialog is then
// closed; no exception leaves the hook or the timer).
short RunImageOpenDialog(void* owner, void* instance, const char* title, const std::string& filter, char* path,
                         unsigned long pathSize);

// The answer of GetOpenFileNameA's result: 0 on OK; -128 only for a person's cancel (no extended
// error); for a failing dialog -108 when memory ran out, else -50.
short OpenDialogAnswer(bool ok, unsigned long extendedError);

// The show-preview choice, kept from one dialog to the next.
bool ShowPreview();

// What the person does, for tests: called with the open-file dialog once it is ready.
typedef void (*DialogScript)(void* openFileDialog);
void SetDialogScript(DialogScript script);
// For tests: the hook's next message throws std::bad_alloc as an out-of-memory would.
void FailNextHookMessage();

}  // namespace tlwin
