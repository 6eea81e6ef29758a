// The colour window-manager port, the scrap and Apple Event FSSpecs.
#include "ToolboxGlue.h"

#include "AEDataModel.h"
#include "QDOffscreen.h"
#include "Scrap.h"

namespace {

// Made on first use and kept for the life of the plug-in.
CGrafPtr gColorWMgrPort = nullptr;

}  // namespace

void GlueGetCWMgrPort(CGrafPtr* port) {
  if (gColorWMgrPort == nullptr) {
    Rect bounds;
    bounds.top = 0;
    bounds.left = 0;
    bounds.bottom = 32;
    bounds.right = 32;
    GWorldPtr world = nullptr;
    // A failed creation leaves the port null; the next call tries again.
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) == noErr) gColorWMgrPort = world;
  }
  if (port != nullptr) *port = gColorWMgrPort;
}

OSStatus GluePutScrap(long size, OSType flavorType, const void* data) {
  ScrapRef scrap = nullptr;
  OSStatus err = GetCurrentScrap(&scrap);
  if (err == noErr) err = PutScrapFlavor(scrap, flavorType, kScrapFlavorMaskNone, size, data);
  return err;
}

OSErr GetFSSpecFromAEDesc(const AEDesc* desc, FSSpec* theSpec) {
  if (desc == nullptr || theSpec == nullptr) return paramErr;
  if (desc->descriptorType == typeFSS) {
    // A shorter descriptor would leave the end of the FSSpec unset.
    if (AEGetDescDataSize(desc) < static_cast<Size>(sizeof(FSSpec))) return paramErr;
    return AEGetDescData(desc, theSpec, sizeof(FSSpec));
  }
  AEDesc coerced;
  coerced.descriptorType = typeNull;
  coerced.dataHandle = nullptr;
  OSErr err = AECoerceDesc(desc, typeFSS, &coerced);
  if (err == noErr) {
    if (AEGetDescDataSize(&coerced) <= 0) err = paramErr;
    else (void)AEGetDescData(&coerced, theSpec, sizeof(FSSpec));
  }
  AEDisposeDesc(&coerced);
  return err;
}
