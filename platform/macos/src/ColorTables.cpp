// The system colour tables and colour table seeds.
#include "MacMemory.h"
#include "QuickDraw.h"
#include "QuickDrawInternal.h"

namespace {

// Seeds given to changed tables start above every system table id.
SInt32 gNextSeed = 1024;

CTabHandle GreyTable(short depth) {
  const int entries = 1 << depth;
  Handle h = NewHandleClear(8 + 8 * entries);
  if (!h) return nullptr;
  CTabHandle table = reinterpret_cast<CTabHandle>(h);
  (**table).ctSize = static_cast<SInt16>(entries - 1);
  for (int i = 0; i < entries; ++i) {
    const UInt16 v = static_cast<UInt16>(0xFFFF - static_cast<long>(i) * 0xFFFF / (entries - 1));
    (**table).ctTable[i].value = static_cast<SInt16>(i);
    (**table).ctTable[i].rgb = RGBColor{v, v, v};
  }
  return table;
}

}  // namespace

CTabHandle GetCTable(short ctID) {
  CTabHandle table = nullptr;
  switch (ctID) {
    case 1: case 2: case 4: case 8:
      table = tlqd::NewStandardTable(ctID);
      break;
    case 65: case 66: case 68: case 72:  // the colour tables of depth id - 64 for highlighting
      table = tlqd::NewStandardTable(static_cast<short>(ctID - 64));
      break;
    case 33: case 34: case 36: case 40:
      table = GreyTable(static_cast<short>(ctID - 32));
      break;
    default:
      tlqd::SetQDError(resNotFound);
      return nullptr;
  }
  if (!table) {
    tlqd::SetQDError(memFullErr);
    return nullptr;
  }
  (**table).ctSeed = ctID;
  (**table).ctFlags = 0;
  tlqd::SetQDError(noErr);
  return table;
}

long GetCTSeed(void) {
  const long seed = gNextSeed++;
  if (gNextSeed < 1024) gNextSeed = 1024;  // wrapped: stay clear of the system ids
  return seed;
}

void CTabChanged(CTabHandle ctab) {
  if (ctab == nullptr || *ctab == nullptr) return;
  (**ctab).ctSeed = static_cast<SInt32>(GetCTSeed());
}
