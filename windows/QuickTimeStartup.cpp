// QTML_Init and QTML_Deinit of the Windows build: bind the glue table, read the QuickTime
// versions through it, and on hosts before 0x1100 associate the host's main frame with QuickTime.
#include "FourD.h"
#include "Gestalt.h"
#include "GlueBinding.h"
#include "Movies.h"
#include "SystemUtils.h"
#include "WinState.h"

namespace {

enum : uint32_t {
  kGlueGestalt = 0x0A6C,
  kGlueAssociateWindow = 0x0008,
  kGlueDissociateWindow = 0x000C,
};

typedef OSErr (*GestaltProc)(OSType selector, long* response);
typedef long (*AssociateProc)(void* window);
typedef void (*DissociateProc)(long association);

long gWindowAssociation = 0;

// The host's native window of its frontmost window (host call 161).
void* FrontNativeWindow() {
  WindowRef front = FourD::GetFrontmostWindow();
  if (!front) return nullptr;
  ParameterBlock block = {};
  block.fHandle = front;
  FourD::CallFourD(kFDSel_GetNativeWindow, block);
  return block.fError == 0 ? block.fHandle : nullptr;
}

}  // namespace

long QTML_Init(void) {
  long err = tlwin::BindGlue(tlwin::ModuleState().fPlugInFolder);
  if (err != 0) return err;
  GestaltProc gestalt = reinterpret_cast<GestaltProc>(tlwin::GlueEntry(kGlueGestalt));
  long version = 0;
  err = gestalt ? gestalt(gestaltQuickTimeVersion, &version) : tlwin::kLateBoundMissingErr;
  gQuickTimeVersion = static_cast<UInt32>(version);
  if (err == 0) {
    long vrVersion = 0;
    (void)gestalt(gestaltQTVRMgrVers, &vrVersion);
    gQuickTimeVRVersion = static_cast<UInt32>(vrVersion);
  }
  if (err == 0 && FourD::HostVersion() < 0x1100) {
    AssociateProc associate = reinterpret_cast<AssociateProc>(tlwin::GlueEntry(kGlueAssociateWindow));
    if (associate) gWindowAssociation = associate(tlwin::ParentWindow(FrontNativeWindow()));
  }
  return err;
}

void QTML_Deinit(void) {
  if (!tlwin::GlueLibrary()) return;
  if (gWindowAssociation != 0) {
    DissociateProc dissociate = reinterpret_cast<DissociateProc>(tlwin::GlueEntry(kGlueDissociateWindow));
    if (dissociate) dissociate(gWindowAssociation);
    gWindowAssociation = 0;
  }
  tlwin::UnbindGlue();
}

// The QuickTime 7 audio metering and property entries are not in the glue table: they go to
// "QTMLClient.dll", bound on first use.
OSStatus SetMovieAudioVolumeMeteringEnabled(Movie m, OSType mix, Boolean enabled) {
  return QTMLClient_SetMovieAudioVolumeMeteringEnabled(m, mix, enabled);
}
OSStatus GetMovieAudioVolumeLevels(Movie m, OSType mix, QTAudioVolumeLevels* average, QTAudioVolumeLevels* peak) {
  return QTMLClient_GetMovieAudioVolumeLevels(m, mix, average, peak);
}
OSStatus SetMovieAudioFrequencyMeteringNumBands(Movie m, OSType mix, UInt32* bands) {
  return QTMLClient_SetMovieAudioFrequencyMeteringNumBands(m, mix, bands);
}
OSStatus GetMovieAudioFrequencyMeteringBandFrequencies(Movie m, OSType mix, UInt32 bands, Float32* frequencies) {
  return QTMLClient_GetMovieAudioFrequencyMeteringBandFrequencies(m, mix, bands, frequencies);
}
OSStatus GetMovieAudioFrequencyLevels(Movie m, OSType mix, QTAudioFrequencyLevels* levels) {
  return QTMLClient_GetMovieAudioFrequencyLevels(m, mix, levels);
}
OSStatus QTGetMoviePropertyInfo(Movie m, OSType propClass, OSType propID, OSType* propType, UInt32* size,
                                UInt32* flags) {
  return QTMLClient_QTGetMoviePropertyInfo(m, propClass, propID, propType, size, flags);
}
OSStatus QTGetMovieProperty(Movie m, OSType propClass, OSType propID, UInt32 size, void* value, UInt32* used) {
  return QTMLClient_QTGetMovieProperty(m, propClass, propID, size, value, used);
}
OSStatus QTSoundDescriptionGetPropertyInfo(SoundDescriptionHandle desc, OSType propClass, OSType propID,
                                           OSType* propType, UInt32* size, UInt32* flags) {
  return QTMLClient_QTSoundDescriptionGetPropertyInfo(desc, propClass, propID, propType, size, flags);
}
OSStatus QTSoundDescriptionGetProperty(SoundDescriptionHandle desc, OSType propClass, OSType propID, UInt32 size,
                                       void* value, UInt32* used) {
  return QTMLClient_QTSoundDescriptionGetProperty(desc, propClass, propID, size, value, used);
}
