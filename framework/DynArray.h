// A growable array of fixed-size items kept in one relocatable handle, numbered from 1. Nested
// users that hold item addresses raise the lock depth: the handle stays locked while the depth is
// above 0. A memory error leaves the array as it was; an index outside 1 to count answers
// kDynArrayIndexErr and changes nothing.
#pragma once

#include "MacTypes.h"

enum { kDynArrayIndexErr = -2999 };

class CDynArray {
 public:
  explicit CDynArray(long itemSize);  // a negative size counts as 0
  virtual ~CDynArray();
  CDynArray(const CDynArray&) = delete;
  CDynArray& operator=(const CDynArray&) = delete;

  long GetCount() const { return fCount; }
  long GetItemSize() const { return fItemSize; }

  // n items: a negative n, or n equal to the count, changes nothing and answers 0.
  short SetSize(long n);
  short DeleteAll();  // the handle shrinks to 0 bytes; the count becomes 0 on success
  void Lock();
  void Unlock();
  // The address of item n, null without a handle or outside 1 to count. It stays valid only
  // while the array is locked or not resized.
  void* GetItemPtr(long n) const;
  short GetNthItem(long n, void* out);
  short SetNthItem(long n, const void* in);
  // The position is clamped to 1 to count + 1 and written back.
  short InsertItem(long* n, const void* item);
  short AppendItem(const void* item);
  short RemoveItem(long n);

 private:
  void CopyItem(void* to, const void* from) const;

  long fCount;       // number of items
  long fItemSize;    // bytes per item
  Handle fItems;     // fCount * fItemSize bytes; null until the first item
  long fLockDepth;   // the handle is locked while above 0
};
