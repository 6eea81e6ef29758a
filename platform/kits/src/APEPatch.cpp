// The function-patching kit over the stand-ins' patch hooks.
#include "APEPatch.h"

#include "MacMemory.h"

namespace {

// A routine that can be patched: its address, its original behaviour (the reentry) and the
// hook that installs a replacement.
struct CPatchable {
  const void* fRoutine;
  // This pointer is also the patch's identity: APEPatchCreate hands it out and APEPatchSetAddress
  // finds the entry by comparing it, so no two entries may share one.
  void* fReentry;
  void (*fInstall)(const void* replacement);
  bool fPatched;
};

void InstallStackSpace(const void* replacement) {
  TLMem_SetStackSpacePatch(reinterpret_cast<TLMemStackSpaceProc>(const_cast<void*>(replacement)));
}

CPatchable* Patchables(size_t* count) {
  // Static, so fPatched keeps its value between calls and both public functions work on the same
  // entries.
  static CPatchable table[] = {
      {reinterpret_cast<const void*>(&StackSpace), reinterpret_cast<void*>(&TLMem_UnpatchedStackSpace),
       InstallStackSpace, false},
  };
  *count = sizeof table / sizeof table[0];
  return table;
}

}  // namespace

OSStatus APEPatchCreate(const void* original, const void* replacement, void** reentry) {
  // Cleared before the other checks, so a refused call leaves null in the caller's variable.
  if (reentry) *reentry = nullptr;
  if (!original || !replacement || !reentry) return paramErr;
  size_t count;
  CPatchable* table = Patchables(&count);
  for (size_t i = 0; i < count; ++i) {
    if (table[i].fRoutine != original) continue;
    // A routine takes one patch at a time; a second create is refused until the first is lifted.
    if (table[i].fPatched) return paramErr;
    table[i].fInstall(replacement);
    table[i].fPatched = true;
    *reentry = table[i].fReentry;
    return noErr;
  }
  return paramErr;
}

OSStatus APEPatchSetAddress(void* patch, const void* replacement) {
  size_t count;
  CPatchable* table = Patchables(&count);
  for (size_t i = 0; i < count; ++i) {
    if (!patch || table[i].fReentry != patch || !table[i].fPatched) continue;
    table[i].fInstall(replacement);
    // A null replacement still goes to the hook first; clearing the mark then lets APEPatchCreate
    // patch the routine again.
    if (!replacement) table[i].fPatched = false;
    return noErr;
  }
  return paramErr;
}
