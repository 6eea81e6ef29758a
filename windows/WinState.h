// Module state of the Windows build recorded by the DLL entry point and used by the QuickTime
// binding, the paths and the dialogs. Only plain types here: this header is included both by
// sources that see <windows.h> and by sources that see the Mac OS Toolbox headers.
#pragma once

#include <stdint.h>

namespace tlwin {

constexpr unsigned kModulePathBytes = 512;

struct CModuleState {
  void* fInstance = nullptr;               // this DLL's HINSTANCE
  char fPlugInFolder[kModulePathBytes] = {};  // the module file's folder, with a trailing backslash
  char fHostPath[kModulePathBytes] = {};      // the host executable's full path
  void* fMainWindow = nullptr;             // the host's main window (HWND), or null
};

CModuleState& ModuleState();

// Records the DLL's instance and what it can learn of its host (process attach).
void RecordModule(void* instance);

// The host's main window: FindWindowA with each prefix of the executable path as class name,
// longest first, else the active window. Exposed for tests.
void* FindHostMainWindow(const char* hostPath);

}  // namespace tlwin
