// The entries of QuickTime for Windows that the glue table holds and the Mac OS QuickTime has
// not: native paths <-> FSSpecs, regions <-> GDI regions, QuickTime's own regions, and the
// association of a native window. QuickTime's regions are marked as QuickTime's in the host
// layer (ASIHostLayer.h): its region entries refuse the host's regions, and the host's refuse
// QuickTime's.
#include <stdint.h>
#include <string.h>

#include <map>
#include <new>

#include "ASIHostLayer.h"
#include "QTMLWindows.h"
#include "QuickDraw.h"

namespace {

bool IsQuickTimeRegion(RgnHandle rgn) { return TLWin_IsQuickTimeHandle(reinterpret_cast<Handle>(rgn)); }

// association id -> the native window it was made for
std::map<long, void*>& Associations() {
  static auto* associations = new std::map<long, void*>;
  return *associations;
}
long gNextAssociation = 0x5100;

}  // namespace

OSErr NativePathNameToFSSpec(const char* path, FSSpec* theSpec, long) { return TLWin_SpecOfNativePath(path, theSpec); }

OSErr FSSpecToNativePathName(const FSSpec* theSpec, char* path, long size, long) {
  // An absent item of an existing folder has a path too (a file about to be made).
  const OSErr err = TLWin_NativePathOfSpec(theSpec, path, size);
  return err == fnfErr ? OSErr(noErr) : err;
}

RgnHandle QTMLWin_NewRgn(void) {
  RgnHandle rgn = NewRgn();
  TLWin_SetQuickTimeHandle(reinterpret_cast<Handle>(rgn), true);
  if (rgn && !IsQuickTimeRegion(rgn)) {
    DisposeRgn(rgn);
    return nullptr;
  }
  return rgn;
}

void QTMLWin_DisposeRgn(RgnHandle rgn) {
  if (!IsQuickTimeRegion(rgn)) return;  // not QuickTime's to dispose of
  TLWin_SetQuickTimeHandle(reinterpret_cast<Handle>(rgn), false);
  DisposeRgn(rgn);
}

void* QTMLWin_RgnToHRGN(RgnHandle rgn) { return IsQuickTimeRegion(rgn) ? TLWin_RegionToHRGN(rgn) : nullptr; }

RgnHandle QTMLWin_HRGNToRgn(void* hrgn) {
  if (!hrgn) return nullptr;
  RgnHandle rgn = QTMLWin_NewRgn();
  if (rgn && TLWin_SetRegionFromHRGN(rgn, hrgn) != noErr) {
    QTMLWin_DisposeRgn(rgn);
    return nullptr;
  }
  return rgn;
}

long QTMLWin_AssociateWindow(void* window) {
  try {
    const long id = ++gNextAssociation;
    Associations()[id] = window;
    return id;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void QTMLWin_DissociateWindow(long association) { Associations().erase(association); }

Boolean TLQTML_IsWindowAssociated(long association, void** window) {
  const auto found = Associations().find(association);
  if (window) *window = found == Associations().end() ? nullptr : found->second;
  return found != Associations().end();
}

long TLQTML_WindowAssociationCount(void) { return long(Associations().size()); }
