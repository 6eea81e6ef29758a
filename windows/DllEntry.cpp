// The DLL's entry points: DllMain forwards every reason to FourDDllMain, which on process attach
// records the module, the plug-in folder, the host executable and the host's main window.
#include <windows.h>

#include <string.h>

#include "WinState.h"

namespace tlwin {

CModuleState& ModuleState() {
  static CModuleState state;
  return state;
}

void* FindHostMainWindow(const char* hostPath) {
  // Hosts register their frame class under (a prefix of) their own path.
  char prefix[kModulePathBytes];
  const size_t length = strnlen(hostPath, sizeof prefix - 1);
  memcpy(prefix, hostPath, length);
  for (size_t n = length; n > 0; --n) {
    prefix[n] = 0;
    if (HWND w = FindWindowA(prefix, nullptr)) return w;
  }
  return GetActiveWindow();
}

void RecordModule(void* instance) {
  CModuleState& s = ModuleState();
  s.fInstance = instance;
  char path[kModulePathBytes];
  DWORD n = GetModuleFileNameA(static_cast<HMODULE>(instance), path, sizeof path);
  if (n > 0 && n < sizeof path) {
    char* slash = strrchr(path, '\\');
    if (slash) slash[1] = 0;
    memcpy(s.fPlugInFolder, path, strlen(path) + 1);
  }
  n = GetModuleFileNameA(GetModuleHandleA(nullptr), path, sizeof path);
  if (n > 0 && n < sizeof path) memcpy(s.fHostPath, path, n + 1);
  s.fMainWindow = FindHostMainWindow(s.fHostPath);
}

}  // namespace tlwin

extern "C" BOOL WINAPI FourDDllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) tlwin::RecordModule(instance);
  return TRUE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return FourDDllMain(instance, reason, reserved);
}
