// The QuickTime for Windows binding: the glue table the plug-in owns, the search for
// "QTMLGLUE.DLL" and the nine entries bound late from "QTMLClient.dll". Plain types only (see
// WinState.h).
#pragma once

#include <stdint.h>

extern "C" {
// The glue table: two header words, then one function pointer per 4-byte slot. Every QuickTime
// entry of the plug-in jumps through its slot (GlueThunks.S); an empty slot answers an error.
extern void* gQTMLGlueTable[];
}

namespace tlwin {

constexpr uint32_t kGlueTableFormat = 0x00060000;
constexpr uint32_t kGlueTableBytes = 0x2E90;
constexpr long kNoGlueLibraryErr = 0x10001;
constexpr long kNoGlueInitErr = 0x10002;
constexpr long kLateBoundMissingErr = -2094;

// The table while bound (after __InitQTMLGlue answered 0), else null.
void** GlueTable();
// The entry at a byte offset of the bound table, or null (unbound, or an empty slot).
void* GlueEntry(uint32_t offset);

// "<folder>\QTMLGLUE.DLL" (a backslash added when missing), loaded by its full path.
void* LoadQTMLGlueFromFolder(const char* folder);
// The folder, then its Plugins\, Win4DX\, Resources\ and Extras\ subfolders: the first that loads.
void* LoadQTMLGlueFromSubfolders(const char* folder);

// Finds and loads the glue library from the plug-in folder (steps of the search in the source),
// fills the table. Answers 0, kNoGlueLibraryErr, kNoGlueInitErr or __InitQTMLGlue's error.
long BindGlue(const char* plugInFolder);
// Calls __DeinitQTMLGlue, frees the library and empties the table; nothing when none is loaded.
void UnbindGlue();
// The glue library's module, or null.
void* GlueLibrary();

// The parent of a native window (GetParent), or null.
void* ParentWindow(void* window);

// QTML_Init's steps over plain types: BindGlue, then Gestalt 'qtim' into *quickTimeVersion (its
// error, widened, is the answer) and, when that worked, 'qtvv' into *vrVersion (its error
// ignored); then, on hosts before 0x1100, the parent of the frontmost window's native window
// (frontNativeWindow, asked only then) is associated with QuickTime (glue entry 0x0008). The
// versions are written only once the table is bound.
long BindQuickTime(const char* plugInFolder, unsigned short hostVersion, void* (*frontNativeWindow)(),
                   uint32_t* quickTimeVersion, uint32_t* vrVersion);
// QTML_Deinit's: the association undone (0x000C), then UnbindGlue; nothing when no glue library
// is loaded.
void UnbindQuickTime();
// What entry 0x0008 answered, or 0 when there is no association.
long WindowAssociation();

}  // namespace tlwin

extern "C" {
long QTMLClient_SetMovieAudioVolumeMeteringEnabled(void* movie, uint32_t mix, unsigned char enabled);
long QTMLClient_GetMovieAudioVolumeLevels(void* movie, uint32_t mix, void* average, void* peak);
long QTMLClient_SetMovieAudioFrequencyMeteringNumBands(void* movie, uint32_t mix, uint32_t* bands);
long QTMLClient_GetMovieAudioFrequencyMeteringBandFrequencies(void* movie, uint32_t mix, uint32_t bands,
                                                              void* frequencies);
long QTMLClient_GetMovieAudioFrequencyLevels(void* movie, uint32_t mix, void* levels);
long QTMLClient_QTGetMoviePropertyInfo(void* movie, uint32_t propClass, uint32_t id, void* type, void* size,
                                       void* flags);
long QTMLClient_QTGetMovieProperty(void* movie, uint32_t propClass, uint32_t id, uint32_t size, void* value,
                                   void* used);
long QTMLClient_QTSoundDescriptionGetProperty(void* desc, uint32_t propClass, uint32_t id, uint32_t size,
                                              void* value, void* used);
long QTMLClient_QTSoundDescriptionGetPropertyInfo(void* desc, uint32_t propClass, uint32_t id, void* type,
                                                  void* size, void* flags);
}
