// Gestalt: selectors with fixed values, kept in a table that tests can change.
#include "Gestalt.h"
#include "MacOSTesting.h"

#include <map>
#include <new>

namespace {

// Values and call counts are kept apart, so resetting the counts leaves the selectors as they are.
struct CGestaltTable {
  std::map<OSType, long> fValues{{gestaltSystemVersion, 0x1049}};
  std::map<OSType, long> fCalls;
};

CGestaltTable& Table() {
  // Never freed, so the table still works for calls made while static objects are destroyed at
  // exit.
  static CGestaltTable* table = new CGestaltTable;
  return *table;
}

}  // namespace

OSErr Gestalt(OSType selector, long* response) {
  CGestaltTable& table = Table();
  try {
    // Unknown selectors are counted too. Running out of memory here loses the count, not the
    // answer.
    ++table.fCalls[selector];
  } catch (const std::bad_alloc&) {
  }
  auto it = table.fValues.find(selector);
  if (it == table.fValues.end()) return gestaltUndefSelectorErr;
  if (!response) return paramErr;
  *response = it->second;
  return noErr;
}

// Adds only: an existing selector is refused. ReplaceGestaltValue is the opposite and needs one,
// while SetGestaltValue takes either case.
OSErr NewGestaltValue(OSType selector, long newValue) {
  CGestaltTable& table = Table();
  if (table.fValues.count(selector)) return gestaltDupSelectorErr;
  try {
    table.fValues[selector] = newValue;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

OSErr ReplaceGestaltValue(OSType selector, long replacementValue) {
  auto it = Table().fValues.find(selector);
  if (it == Table().fValues.end()) return gestaltUndefSelectorErr;
  it->second = replacementValue;
  return noErr;
}

OSErr SetGestaltValue(OSType selector, long newValue) {
  try {
    Table().fValues[selector] = newValue;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

OSErr DeleteGestaltValue(OSType selector) {
  return Table().fValues.erase(selector) ? OSErr(noErr) : OSErr(gestaltUndefSelectorErr);
}

long TLGestalt_CallCount(OSType selector) {
  // Uses find, as indexing the map would add an entry for each selector asked about.
  auto it = Table().fCalls.find(selector);
  return it == Table().fCalls.end() ? 0 : it->second;
}

void TLGestalt_ResetCallCounts(void) { Table().fCalls.clear(); }
