// The Windows bodies of the commands' path step and of the plug-in's temporary folder (the Mac OS
// X build's are framework/PathConversions.cpp and framework/PlugTempFolder.cpp, which the Windows
// build leaves out). 4D on Windows hands commands native paths ("Z:\folder\file.mov") and takes
// native paths back; they go through QuickTime for Windows' own conversions.
#include "FileLocations.h"
#include "FourDPlug.h"
#include "PathConversions.h"
#include "WinFileLocations.h"
#include "WinState.h"

short CTextBlockToFSSpec(CTextBlock* text, FSSpec* out) { return tlwin::CTextBlockToFileSpec(text, out); }

short FSSpecToCTextBlock(FSSpec* theSpec, CTextBlock* text) { return tlwin::FileSpecToCTextBlock(theSpec, text); }

short P_FSpLocationFromFullPath(short length, const void* path, FSSpec* out) {
  return tlwin::P_FSpLocationFromFullPath(length, path, out);
}

short P_FSpGetFullPath(const FSSpec* theSpec, short* length, Handle* path) {
  return zGetFullPath(theSpec, length, path);
}

// "<product>_%08X" of the host's main window in the system's temporary folder.
short FourDPlug::GetTempFolderSpec(FSSpec* out, bool create) {
  if (!out) return paramErr;
  *out = FSSpec{};
  const PlugInfo* info = gFourDPlug ? gFourDPlug->fPlugInfo : nullptr;
  if (!info || !info->productName) return paramErr;
  return tlwin::GetTempFolderSpec(info->productName, tlwin::ModuleState().fMainWindow, out, create);
}
