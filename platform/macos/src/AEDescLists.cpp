// Descriptor lists and event dispatch of the Apple Event Manager stand-in (see AEDescLists.h and
// AppleEvents.h).
#include "AEDescLists.h"

#include <string.h>

#include <vector>

#include "AppleEvents.h"
#include "MacMemory.h"
#include "MacOSTesting.h"

namespace {

// One decoded list element. It owns a copy of its bytes, so it stays valid when the list's handle
// is resized or disposed of.
struct Item {
  DescType type;
  std::vector<char> data;
};

// Widening each byte before the shift keeps a high byte of 0x80 or more out of the sign bit of an
// int. The bytes 00 00 01 02 give 258.
UInt32 ReadBE(const unsigned char* p) {
  return static_cast<UInt32>(p[0]) << 24 | static_cast<UInt32>(p[1]) << 16 | static_cast<UInt32>(p[2]) << 8 | p[3];
}

void WriteBE(unsigned char* p, UInt32 v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// Reads the items of a list; false when it is not a list or its data are damaged.
bool ReadItems(const AEDescList* list, std::vector<Item>* items) {
  // The handle holds the items back to back, each a big-endian type, a big-endian length and then
  // the data, without padding or an item count. An item with 3 data bytes therefore takes 11.
  items->clear();
  if (!list || list->descriptorType != typeAEList) return false;
  if (!list->dataHandle) return true;
  Size size = GetHandleSize(list->dataHandle);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(*list->dataHandle);
  Size at = 0;
  while (at < size) {
    if (size - at < 8) return false;
    Item item;
    item.type = ReadBE(p + at);
    UInt32 length = ReadBE(p + at + 4);
    at += 8;
    // Comparing with the bytes left, instead of adding length to `at`, cannot overflow, even for a
    // length of 0xFFFFFFFF.
    if (length > static_cast<UInt32>(size - at)) return false;
    item.data.assign(p + at, p + at + length);
    at += static_cast<Size>(length);
    items->push_back(std::move(item));
  }
  return true;
}

// Rewrites the whole list in the layout ReadItems expects. Items of 3 and 0 data bytes make a
// total of 11 + 8 = 19.
OSErr WriteItems(AEDescList* list, const std::vector<Item>& items) {
  Size total = 0;
  for (const Item& item : items) total += 8 + static_cast<Size>(item.data.size());
  Handle h = list->dataHandle;
  // An empty list is stored as a null handle, the same state AECreateList produces and ReadItems
  // accepts.
  if (total == 0) {
    if (h) DisposeHandle(h);
    list->dataHandle = nullptr;
    return noErr;
  }
  if (h) {
    SetHandleSize(h, total);
  } else {
    h = NewHandle(total);
  }
  // MemError describes the latest Memory Manager call, so it is read before anything else can
  // replace the result of the resize or allocation.
  OSErr err = MemError();
  if (!h || err != noErr) return err != noErr ? err : OSErr(memFullErr);
  list->dataHandle = h;
  // The handle is dereferenced after the resize, which may have moved the block.
  unsigned char* p = reinterpret_cast<unsigned char*>(*h);
  for (const Item& item : items) {
    WriteBE(p, item.type);
    WriteBE(p + 4, static_cast<UInt32>(item.data.size()));
    if (!item.data.empty()) memcpy(p + 8, item.data.data(), item.data.size());
    p += 8 + item.data.size();
  }
  return noErr;
}

// Item index as a descriptor of the desired type (a new descriptor the caller disposes of).
OSErr NthDesc(const AEDescList* list, long index, DescType desiredType, DescType* originalType, AEDesc* result) {
  std::vector<Item> items;
  if (!ReadItems(list, &items)) return paramErr;
  if (index < 1 || index > static_cast<long>(items.size())) return errAEIllegalIndex;
  const Item& item = items[static_cast<size_t>(index - 1)];
  if (originalType) *originalType = item.type;
  AEDesc raw = {typeNull, nullptr};
  OSErr err = AECreateDesc(item.type, item.data.data(), static_cast<Size>(item.data.size()), &raw);
  if (err != noErr) return err;
  // No conversion is needed, so ownership of raw's handle passes to the result and raw must not be
  // disposed of here.
  if (desiredType == typeWildCard || desiredType == item.type) {
    *result = raw;
    return noErr;
  }
  err = AECoerceDesc(&raw, desiredType, result);
  // The coerced result has its own data, so the intermediate descriptor is freed whether or not
  // the coercion succeeded.
  AEDisposeDesc(&raw);
  return err;
}

long gProcessedEvents = 0;

}  // namespace

extern "C" {

TL_API OSErr AECreateList(const void*, Size factoredSize, Boolean isRecord, AEDescList* resultList) {
  if (!resultList) return paramErr;
  resultList->descriptorType = typeNull;
  resultList->dataHandle = nullptr;
  // Records and factored lists are refused; the result has already been made null by then. A
  // successful call allocates nothing, as the first item put in creates the handle.
  if (isRecord || factoredSize != 0) return paramErr;
  resultList->descriptorType = typeAEList;
  return noErr;
}

TL_API OSErr AECountItems(const AEDescList* theAEDescList, long* theCount) {
  if (!theCount) return paramErr;
  *theCount = 0;
  std::vector<Item> items;
  if (!ReadItems(theAEDescList, &items)) return paramErr;
  *theCount = static_cast<long>(items.size());
  return noErr;
}

// Decodes the list, changes one element and writes everything back, so each call costs time in
// proportion to the whole list.
TL_API OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr, Size dataSize) {
  if (dataSize < 0 || (dataSize > 0 && !dataPtr)) return paramErr;
  std::vector<Item> items;
  if (!ReadItems(theAEDescList, &items)) return paramErr;
  long count = static_cast<long>(items.size());
  // Index 0 and count + 1 both append. With two items, 0 and 3 append, 1 and 2 replace, and 4 is
  // refused.
  if (index < 0 || index > count + 1) return errAEIllegalIndex;
  Item item;
  item.type = typeCode;
  const char* bytes = static_cast<const char*>(dataPtr);
  // The bytes are copied before WriteItems touches the handle, so dataPtr may point into the
  // list's own data.
  if (dataSize > 0) item.data.assign(bytes, bytes + dataSize);
  if (index == 0 || index == count + 1) {
    items.push_back(std::move(item));
  } else {
    items[static_cast<size_t>(index - 1)] = std::move(item);
  }
  return WriteItems(theAEDescList, items);
}

// Stores the descriptor's bytes as an item of its own type. A descriptor that is itself a list is
// stored as its flat bytes, which AEGetNthDesc returns as a list again.
TL_API OSErr AEPutDesc(AEDescList* theAEDescList, long index, const AEDesc* theAEDesc) {
  if (!theAEDesc) return paramErr;
  Size size = AEGetDescDataSize(theAEDesc);
  std::vector<char> data(static_cast<size_t>(size));
  if (size > 0) {
    OSErr err = AEGetDescData(theAEDesc, data.data(), size);
    if (err != noErr) return err;
  }
  return AEPutPtr(theAEDescList, index, theAEDesc->descriptorType, data.data(), size);
}

TL_API OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                         DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  if (maximumSize < 0 || (maximumSize > 0 && !dataPtr)) return paramErr;
  // Plain list items carry no keyword, so the wildcard is answered in its place.
  if (theAEKeyword) *theAEKeyword = typeWildCard;
  AEDesc desc = {typeNull, nullptr};
  OSErr err = NthDesc(theAEDescList, index, desiredType, nullptr, &desc);
  if (err != noErr) return err;
  if (typeCode) *typeCode = desc.descriptorType;
  Size size = AEGetDescDataSize(&desc);
  // This is the full size after coercion, not the number copied. A caller with a 4-byte buffer and
  // a 10-byte item gets 4 bytes and an actualSize of 10, which shows the truncation. A maximumSize
  // of 0 asks for the size alone.
  if (actualSize) *actualSize = size;
  if (maximumSize > 0 && size > 0) err = AEGetDescData(&desc, dataPtr, maximumSize);
  AEDisposeDesc(&desc);
  return err;
}

TL_API OSErr AEGetNthDesc(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                          AEDesc* result) {
  if (!result) return paramErr;
  // Cleared before the lookup, so a bad index or a failed coercion leaves a descriptor that can be
  // disposed of.
  result->descriptorType = typeNull;
  result->dataHandle = nullptr;
  if (theAEKeyword) *theAEKeyword = typeWildCard;
  return NthDesc(theAEDescList, index, desiredType, nullptr, result);
}

// Counts high-level events without calling a handler; other kinds of event are refused and leave
// the count unchanged.
TL_API OSErr AEProcessAppleEvent(const EventRecord* theEventRecord) {
  if (!theEventRecord) return paramErr;
  if (theEventRecord->what != kHighLevelEvent) return errAEEventNotHandled;
  ++gProcessedEvents;
  return noErr;
}

TL_API long TLAE_ProcessedEventCount(void) { return gProcessedEvents; }
TL_API void TLAE_ResetProcessedEvents(void) { gProcessedEvents = 0; }

}  // extern "C"
