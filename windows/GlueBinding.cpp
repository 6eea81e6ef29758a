// The QuickTime for Windows binding over Win32: the glue library's search, load and table fill,
// and the late-bound entries of "QTMLClient.dll".
#include "GlueBinding.h"

#include <windows.h>

#include <string.h>

#include <new>

extern "C" {
void* gQTMLGlueTable[tlwin::kGlueTableBytes / 4];

// Where an empty slot's thunk goes: an error for entries that answer one, null for the rest.
long tl_glue_unbound_error(void) { return tlwin::kLateBoundMissingErr; }
void* tl_glue_unbound_null(void) { return nullptr; }
}

namespace tlwin {

namespace {

HMODULE gGlueLibrary = nullptr;
bool gBound = false;

typedef long (*InitGlueProc)(void* table);
typedef void (*DeinitGlueProc)(void);

void ClearTable() { memset(gQTMLGlueTable, 0, sizeof gQTMLGlueTable); }

bool EndsWithBackslash(const char* s) {
  const size_t n = strlen(s);
  return n > 0 && s[n - 1] == '\\';
}

// Code is loaded by full path only, and what the library itself imports is looked up beside it,
// never in the current folder.
HMODULE LoadByFullPath(const char* path) { return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH); }

// The folder part of a candidate, cut back to the backslash before its last component (the
// trailing backslash itself is kept): "D:\A\B\" -> "D:\A\". False when nothing is left.
bool CutOneLevel(char* folder) {
  size_t n = strlen(folder);
  if (n < 2) return false;
  n -= 1;  // the trailing backslash
  while (n > 0 && folder[n - 1] != '\\') --n;
  if (n == 0) return false;
  folder[n] = 0;
  return true;
}

}  // namespace

void** GlueTable() { return gBound ? gQTMLGlueTable : nullptr; }

void* GlueEntry(uint32_t offset) {
  if (!gBound || offset % 4 || offset < 8 || offset >= kGlueTableBytes) return nullptr;
  return gQTMLGlueTable[offset / 4];
}

void* GlueLibrary() { return gGlueLibrary; }

void* LoadQTMLGlueFromFolder(const char* folder) {
  char path[512];
  const size_t n = strlen(folder);
  const char* sep = EndsWithBackslash(folder) ? "" : "\\";
  if (n + strlen(sep) + strlen("QTMLGLUE.DLL") >= sizeof path) return nullptr;
  strcpy(path, folder);
  strcat(path, sep);
  strcat(path, "QTMLGLUE.DLL");
  return LoadByFullPath(path);
}

void* LoadQTMLGlueFromSubfolders(const char* folder) {
  static const char* const kSubfolders[] = {"", "Plugins\\", "Win4DX\\", "Resources\\", "Extras\\"};
  char base[512];
  const size_t n = strlen(folder);
  if (n + 2 >= sizeof base) return nullptr;
  strcpy(base, folder);
  if (!EndsWithBackslash(base)) strcat(base, "\\");
  for (const char* sub : kSubfolders) {
    char candidate[512];
    if (strlen(base) + strlen(sub) >= sizeof candidate) continue;
    strcpy(candidate, base);
    strcat(candidate, sub);
    if (void* m = LoadQTMLGlueFromFolder(candidate)) return m;
  }
  return nullptr;
}

long BindGlue(const char* plugInFolder) {
  if (gGlueLibrary) return 0;
  static const char kBundleTail[] = ".bundle\\Contents\\Windows\\";
  const size_t tail = sizeof kBundleTail - 1;  // 25
  const size_t n = strlen(plugInFolder);
  HMODULE library = nullptr;
  if (n > tail && n < 512 && _stricmp(plugInFolder + n - tail, kBundleTail) == 0) {
    // Inside a bundle: the folder that holds the folder holding the bundle, then its Database
    // and Server Database folders, then its parent.
    char base[512];
    memcpy(base, plugInFolder, n - tail);
    base[n - tail] = 0;
    char* slash = strrchr(base, '\\');
    if (slash) {
      slash[1] = 0;  // the folder holding the bundle
      if (CutOneLevel(base)) {
        library = static_cast<HMODULE>(LoadQTMLGlueFromSubfolders(base));
        static const char* const kDataFolders[] = {"Database\\", "Server Database\\"};
        for (const char* sub : kDataFolders) {
          if (library) break;
          char candidate[512];
          if (strlen(base) + strlen(sub) >= sizeof candidate) continue;
          strcpy(candidate, base);
          strcat(candidate, sub);
          library = static_cast<HMODULE>(LoadQTMLGlueFromSubfolders(candidate));
        }
        if (!library && CutOneLevel(base)) library = static_cast<HMODULE>(LoadQTMLGlueFromSubfolders(base));
      }
    }
  }
  if (!library && n > 0) library = static_cast<HMODULE>(LoadQTMLGlueFromFolder(plugInFolder));
  // The system's own places: the host's folder and the system folders, never the current
  // folder nor PATH (a folder anyone may write to).
  if (!library) library = LoadLibraryExA("QTMLGLUE.DLL", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!library) return kNoGlueLibraryErr;
  gGlueLibrary = library;
  InitGlueProc init = reinterpret_cast<InitGlueProc>(reinterpret_cast<void*>(GetProcAddress(library, "__InitQTMLGlue")));
  if (!init) return kNoGlueInitErr;
  ClearTable();
  gQTMLGlueTable[0] = reinterpret_cast<void*>(static_cast<uintptr_t>(kGlueTableFormat));
  gQTMLGlueTable[1] = reinterpret_cast<void*>(static_cast<uintptr_t>(kGlueTableBytes));
  const long err = init(gQTMLGlueTable);
  if (err != 0) {
    ClearTable();
    return err;
  }
  gBound = true;
  return 0;
}

void UnbindGlue() {
  if (!gGlueLibrary) return;
  DeinitGlueProc deinit =
      reinterpret_cast<DeinitGlueProc>(reinterpret_cast<void*>(GetProcAddress(gGlueLibrary, "__DeinitQTMLGlue")));
  if (deinit) deinit();
  FreeLibrary(gGlueLibrary);
  gGlueLibrary = nullptr;
  // A QuickTime call after shut-down (a static destructor at unload) answers an error instead
  // of jumping into a freed library.
  gBound = false;
  ClearTable();
}

void* ParentWindow(void* window) { return window ? GetParent(static_cast<HWND>(window)) : nullptr; }

namespace {

enum : uint32_t {
  kGlueAssociateWindow = 0x0008,
  kGlueDissociateWindow = 0x000C,
  kGlueGestalt = 0x0A6C,
  kQuickTimeSelector = 0x7174696D,  // 'qtim'
  kQuickTimeVRSelector = 0x71747676,  // 'qtvv'
};

typedef short (*GestaltProc)(uint32_t selector, long* response);
typedef long (*AssociateProc)(void* window);
typedef void (*DissociateProc)(long association);

long gWindowAssociation = 0;

}  // namespace

long BindQuickTime(const char* plugInFolder, unsigned short hostVersion, void* (*frontNativeWindow)(),
                   uint32_t* quickTimeVersion, uint32_t* vrVersion) {
  long err = BindGlue(plugInFolder);
  if (err != 0) return err;
  GestaltProc gestalt = reinterpret_cast<GestaltProc>(GlueEntry(kGlueGestalt));
  long version = 0;
  err = gestalt ? gestalt(kQuickTimeSelector, &version) : kLateBoundMissingErr;
  *quickTimeVersion = static_cast<uint32_t>(version);
  if (err == 0) {
    long vr = 0;
    (void)gestalt(kQuickTimeVRSelector, &vr);
    *vrVersion = static_cast<uint32_t>(vr);
  }
  if (err == 0 && hostVersion < 0x1100) {
    AssociateProc associate = reinterpret_cast<AssociateProc>(GlueEntry(kGlueAssociateWindow));
    if (associate) gWindowAssociation = associate(ParentWindow(frontNativeWindow ? frontNativeWindow() : nullptr));
  }
  return err;
}

void UnbindQuickTime() {
  if (!GlueLibrary()) return;
  if (gWindowAssociation != 0) {
    DissociateProc dissociate = reinterpret_cast<DissociateProc>(GlueEntry(kGlueDissociateWindow));
    if (dissociate) dissociate(gWindowAssociation);
    gWindowAssociation = 0;
  }
  UnbindGlue();
}

long WindowAssociation() { return gWindowAssociation; }

}  // namespace tlwin

// ---- the nine late-bound entries ----

namespace {

HMODULE gClientLibrary = nullptr;

// The entry of that name: the library loaded on first use (again on each call while it is
// missing), the entry looked up until found.
FARPROC LateBound(FARPROC* entry, const char* name) {
  if (*entry) return *entry;
  if (!gClientLibrary) gClientLibrary = LoadLibraryExA("QTMLClient.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!gClientLibrary) return nullptr;
  *entry = GetProcAddress(gClientLibrary, name);
  return *entry;
}

}  // namespace

#define TL_LATE_BOUND(name, params, args)                                            \
  extern "C" long QTMLClient_##name params {                                         \
    static FARPROC entry = nullptr;                                                  \
    FARPROC p = LateBound(&entry, #name);                                            \
    if (!p) return tlwin::kLateBoundMissingErr;                                      \
    return reinterpret_cast<long(*) params>(reinterpret_cast<void*>(p)) args;       \
  }

TL_LATE_BOUND(SetMovieAudioVolumeMeteringEnabled, (void* movie, uint32_t mix, unsigned char enabled),
              (movie, mix, enabled))
TL_LATE_BOUND(GetMovieAudioVolumeLevels, (void* movie, uint32_t mix, void* average, void* peak),
              (movie, mix, average, peak))
TL_LATE_BOUND(SetMovieAudioFrequencyMeteringNumBands, (void* movie, uint32_t mix, uint32_t* bands),
              (movie, mix, bands))
TL_LATE_BOUND(GetMovieAudioFrequencyMeteringBandFrequencies,
              (void* movie, uint32_t mix, uint32_t bands, void* frequencies), (movie, mix, bands, frequencies))
TL_LATE_BOUND(GetMovieAudioFrequencyLevels, (void* movie, uint32_t mix, void* levels), (movie, mix, levels))
TL_LATE_BOUND(QTGetMoviePropertyInfo,
              (void* movie, uint32_t propClass, uint32_t id, void* type, void* size, void* flags),
              (movie, propClass, id, type, size, flags))
TL_LATE_BOUND(QTGetMovieProperty,
              (void* movie, uint32_t propClass, uint32_t id, uint32_t size, void* value, void* used),
              (movie, propClass, id, size, value, used))
TL_LATE_BOUND(QTSoundDescriptionGetProperty,
              (void* desc, uint32_t propClass, uint32_t id, uint32_t size, void* value, void* used),
              (desc, propClass, id, size, value, used))
TL_LATE_BOUND(QTSoundDescriptionGetPropertyInfo,
              (void* desc, uint32_t propClass, uint32_t id, void* type, void* size, void* flags),
              (desc, propClass, id, type, size, flags))
