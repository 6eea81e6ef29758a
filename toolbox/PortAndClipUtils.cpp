// Control drawing, clipboard reading and port tests.
#include "PortAndClipUtils.h"

#include "HandleUtils.h"
#include "MacMemory.h"
#include "QDOffscreen.h"
#include "Scrap.h"
#include "ScopeGuards.h"

// The control is drawn where it lives, which is the current port whenever this is called.
void DoDraw1Control(ControlRef control) { Draw1Control(control); }

OSStatus GetFromClip(OSType flavorType, Handle* dataHandle) {
  if (dataHandle != nullptr) *dataHandle = nullptr;
  ScrapRef scrap = nullptr;
  OSStatus err = GetCurrentScrap(&scrap);
  if (err != noErr) return err;
  ScrapFlavorFlags flags = 0;
  err = GetScrapFlavorFlags(scrap, flavorType, &flags);
  if (err != noErr) return err;
  Size size = 0;
  err = GetScrapFlavorSize(scrap, flavorType, &size);
  if (err != noErr || dataHandle == nullptr) return err;  // without a variable: a presence test
  err = ResizeOrNewHandle(dataHandle, size);
  if (err != noErr) return err;
  {
    SHandleLocker locker(*dataHandle);
    err = GetScrapFlavorData(scrap, flavorType, &size, **dataHandle);
  }
  if (err != noErr) {
    // The caller gets no handle with an error, so none is left behind.
    DisposeHandle(*dataHandle);
    *dataHandle = nullptr;
  }
  return err;
}

Boolean IsColorGrafPort(CGrafPtr port) {
  if (port == nullptr) GetPort(&port);
  return port != nullptr && IsPortColor(port);
}

short GetPortPixelDepth(CGrafPtr port) {
  if (port == nullptr) GetPort(&port);
  if (port == nullptr || !IsPortColor(port)) return 1;
  PixMapHandle pixMap = GetPortPixMap(port);
  if (pixMap == nullptr || *pixMap == nullptr) return 1;
  return (**pixMap).pixelSize;
}
