// The handle-backed dynamic array.
#include "DynArray.h"

#include <stdint.h>
#include <string.h>

#include "MacMemory.h"

// Keeps fixed-size items packed in one relocatable handle and reaches them by 1-based index.
// Inserting, appending and removing change the length through SetSize, which resizes the handle
// first and updates the count only once that has succeeded. Copies and shifts run between Lock and
// Unlock, because a raw address into the block is good only while the block cannot move.
CDynArray::CDynArray(long itemSize)
    : fCount(0), fItemSize(itemSize < 0 ? 0 : itemSize), fItems(nullptr), fLockDepth(0) {}

CDynArray::~CDynArray() {
  if (fItems) DisposeHandle(fItems);
}

short CDynArray::SetSize(long n) {
  if (n < 0 || n == fCount) return noErr;
  // The product is taken in 64 bits so that it cannot wrap before the limit test: 600,000,000
  // items of 4 bytes give 2,400,000,000, above INT32_MAX, and nothing is changed.
  const int64_t bytes = (int64_t)n * fItemSize;
  if (bytes > INT32_MAX) return memFullErr;
  if (!fItems) {
    Handle h = NewHandle((Size)bytes);
    if (!h) {
      OSErr err = MemError();
      return err != noErr ? err : (short)memFullErr;
    }
    // Lock can only lock a handle that exists, so one created while the depth is already above 0
    // has to catch up here.
    if (fLockDepth > 0) HLock(h);
    fItems = h;
  } else {
    SetHandleSize(fItems, (Size)bytes);
    OSErr err = MemError();
    if (err != noErr) return err;
  }
  fCount = n;
  return noErr;
}

short CDynArray::DeleteAll() {
  if (!fItems) return noErr;
  SetHandleSize(fItems, 0);
  OSErr err = MemError();
  // The emptied handle is kept, so the next SetSize resizes it instead of making a new one.
  if (err == noErr) fCount = 0;
  return err;
}

void CDynArray::Lock() {
  if (++fLockDepth == 1 && fItems) HLock(fItems);
}

void CDynArray::Unlock() {
  // An unmatched call is ignored; a negative depth would stop the next Lock from reaching 1 and
  // locking the handle.
  if (fLockDepth <= 0) return;
  if (--fLockDepth == 0 && fItems) HUnlock(fItems);
}

void* CDynArray::GetItemPtr(long n) const {
  if (!fItems || n < 1 || n > fCount) return nullptr;
  return *fItems + (n - 1) * fItemSize;
}

void CDynArray::CopyItem(void* to, const void* from) const {
  if (fItemSize == 4) {
    uint32_t value;  // four-byte items travel as one 32-bit value
    memcpy(&value, from, 4);
    memcpy(to, &value, 4);
  } else if (fItemSize > 0) {
    memcpy(to, from, (size_t)fItemSize);
  }
}

short CDynArray::GetNthItem(long n, void* out) {
  if (n < 1 || n > fCount || !fItems) return kDynArrayIndexErr;
  if (!out) return paramErr;
  Lock();
  CopyItem(out, GetItemPtr(n));
  Unlock();
  return noErr;
}

short CDynArray::SetNthItem(long n, const void* in) {
  if (n < 1 || n > fCount || !fItems) return kDynArrayIndexErr;
  if (!in) return paramErr;
  Lock();
  CopyItem(GetItemPtr(n), in);
  Unlock();
  return noErr;
}

short CDynArray::InsertItem(long* n, const void* item) {
  if (!n || !item) return paramErr;
  long position = *n;
  if (position <= 0) position = 1;
  if (position > fCount) position = fCount + 1;
  *n = position;
  const long oldCount = fCount;
  short err = SetSize(fCount + 1);
  if (err != noErr) return err;
  Lock();
  char* at = (char*)GetItemPtr(position);
  // With 5 items and position 2, 4 items (2 to 5) move up one place; at position 6 nothing moves.
  // The ranges overlap, hence memmove.
  memmove(at + fItemSize, at, (size_t)((oldCount - position + 1) * fItemSize));
  CopyItem(at, item);
  Unlock();
  return noErr;
}

short CDynArray::AppendItem(const void* item) {
  if (!item) return paramErr;
  short err = SetSize(fCount + 1);
  if (err != noErr) return err;
  Lock();
  CopyItem(GetItemPtr(fCount), item);
  Unlock();
  return noErr;
}

short CDynArray::RemoveItem(long n) {
  if (n < 1 || n > fCount || !fItems) return kDynArrayIndexErr;
  Lock();
  char* at = (char*)GetItemPtr(n);
  // Removing item 2 of 5 moves the 3 items after it down; removing the last moves 0 bytes.
  memmove(at, at + fItemSize, (size_t)((fCount - n) * fItemSize));
  Unlock();
  // The items have moved down already: should the handle not shrink, the count still drops
  // (the spare bytes at the end are harmless).
  if (SetSize(fCount - 1) != noErr) fCount -= 1;
  return noErr;
}
