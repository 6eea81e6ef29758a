// QTML_Init and QTML_Deinit of the Windows build: bind the glue table, read the QuickTime
// versions through it, and on hosts before 0x1100 associate the host's main frame with QuickTime.
#include "FourD.h"
#include "Gestalt.h"
#include "GlueBinding.h"
#include "Movies.h"
#include "SystemUtils.h"
#include "WinState.h"

namespace {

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
  uint32_t version = gQuickTimeVersion, vrVersion = gQuickTimeVRVersion;
  const long err = tlwin::BindQuickTime(tlwin::ModuleState().fPlugInFolder, FourD::HostVersion(), FrontNativeWindow,
                                        &version, &vrVersion);
  gQuickTimeVersion = version;
  gQuickTimeVRVersion = vrVersion;
  return err;
}

void QTML_Deinit(void) { tlwin::UnbindQuickTime(); }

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
