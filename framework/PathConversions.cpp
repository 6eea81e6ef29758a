// Path texts and FSSpecs of the Mac OS X build: HFS-style paths. The Windows build leaves this
// file out and takes native paths (windows/WinPlugFiles.cpp).
#include "PathConversions.h"

#include "FileLocations.h"
#include "MacMemory.h"
#include "ScopeGuards.h"
#include "TextBlock.h"

short CTextBlockToFSSpec(CTextBlock* text, FSSpec* out) {
  if (!text || text->fLength <= 0 || !text->fText) return nsvErr;
  SHandleLocker lock(text->fText);
  return P_FSpLocationFromFullPath(text->fLength, *text->fText, out);
}

short FSSpecToCTextBlock(FSSpec* theSpec, CTextBlock* text) {
  return XFileSpecToCTextBlock(theSpec, text);
}

short P_FSpLocationFromFullPath(short length, const void* path, FSSpec* out) {
  if (!out || !path || length < 0) return paramErr;
  return NativePathToFileSpec((const char*)path, length, out);
}

short P_FSpGetFullPath(const FSSpec* theSpec, short* length, Handle* path) {
  return zGetFullPath(theSpec, length, path);
}
