// Memory Manager: relocatable blocks behind master pointers, non-relocatable blocks, and the
// test controls that make allocation failures and leaks visible.
//
// A handle is the address of a master pointer that lives in a small record of its own; the block
// the master pointer points to is a separate malloc block. Growing an unlocked block always moves
// it (the old block is freed at once, so a stale pointer is a use-after-free under ASan). A locked
// block grows only inside the bytes it was first given; beyond them the call fails with
// memLockedErr. Shrunk tails are poisoned under ASan so reads past the logical size are caught.
#include "MacMemory.h"
#include "MacOSTesting.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <unordered_map>
#include <unordered_set>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TL_POISON(addr, size) __asan_poison_memory_region((addr), (size))
#define TL_UNPOISON(addr, size) __asan_unpoison_memory_region((addr), (size))
#else
#define TL_POISON(addr, size) ((void)(addr), (void)(size))
#define TL_UNPOISON(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

constexpr unsigned char kFillByte = 0xA5;
constexpr long kReportedFreeMemory = 64L * 1024 * 1024;
constexpr long kDefaultStackSpace = 512L * 1024;

// The record that holds a master pointer. The master pointer is the first member, so the handle
// (its address) and the record's address are the same.
struct CMasterRecord {
  Ptr fMaster;       // the block, or null when the handle is empty or purged
  Size fSize;        // logical size of the block
  Size fCapacity;    // bytes actually allocated for the block
  UInt8 fFlags;      // kHandleLockedMask, kHandlePurgeableMask, kHandleIsResourceMask
};
static_assert(offsetof(CMasterRecord, fMaster) == 0, "a handle is the address of its master pointer");

// Disposed master records are kept (poisoned, master pointer cleared) for a while before their
// memory is reused, so a stale handle is reported as memWZErr instead of aliasing a new handle.
constexpr size_t kQuarantinedRecords = 1024;

// The heap's tables keep the addresses they index complemented, so that a leak checker that
// scans memory for pointers does not take the tables for owners: a handle or a pointer block
// that nobody holds any more is reported as leaked, with the place that made it.
template <typename T>
struct CHiddenPtr {
  uintptr_t fBits;
  CHiddenPtr(T* p = nullptr) : fBits(~reinterpret_cast<uintptr_t>(p)) {}
  T* Get() const { return reinterpret_cast<T*>(~fBits); }
  bool operator==(const CHiddenPtr&) const = default;
};
struct CHiddenHash {
  template <typename T>
  size_t operator()(CHiddenPtr<T> p) const { return std::hash<uintptr_t>()(p.fBits); }
};

struct CHeap {
  std::unordered_set<CHiddenPtr<CMasterRecord>, CHiddenHash> fHandles;
  std::deque<CMasterRecord*> fQuarantine;  // disposed records (no longer anybody's blocks)
  // block address -> owner, for RecoverHandle
  std::unordered_map<CHiddenPtr<char>, CHiddenPtr<CMasterRecord>, CHiddenHash> fBlocks;
  std::unordered_map<CHiddenPtr<char>, Size, CHiddenHash> fPtrs;  // non-relocatable blocks
};

// Built on first use and never destroyed, so handles disposed during static destruction (by the
// host or by a plug-in that unloads late) still find their heap.
CHeap& Heap() {
  static CHeap* heap = new CHeap;
  return *heap;
}

OSErr gMemErr = noErr;
long gFailCountdown = 0;
bool gFailAll = false;
long gStackSpace = kDefaultStackSpace;
TLMemStackSpaceProc gStackSpacePatch = nullptr;

inline void SetErr(OSErr err) { gMemErr = err; }

// True when the allocation being attempted must fail (an injected failure).
bool InjectedFailure() {
  if (gFailAll) return true;
  if (gFailCountdown > 0 && --gFailCountdown == 0) return true;
  return false;
}

// Raw block allocation: exactly `size` bytes, filled with the pattern. Null on failure.
Ptr AllocBlock(Size size) {
  void* p = std::malloc(size > 0 ? static_cast<size_t>(size) : 0);
  if (!p && size == 0) p = std::malloc(1);
  if (p && size > 0) std::memset(p, kFillByte, static_cast<size_t>(size));
  return static_cast<Ptr>(p);
}

void FreeBlock(Ptr p, Size capacity) {
  if (!p) return;
  TL_UNPOISON(p, static_cast<size_t>(capacity));
  std::free(p);
}

// Looks a handle up. Sets nilHandleErr for a null handle and memWZErr for anything that is not a
// live handle of this heap; the handle's master pointer is not touched in those cases.
CMasterRecord* Lookup(Handle h) {
  if (!h) {
    SetErr(nilHandleErr);
    return nullptr;
  }
  CMasterRecord* rec = reinterpret_cast<CMasterRecord*>(h);
  if (!Heap().fHandles.count(rec)) {
    SetErr(memWZErr);
    return nullptr;
  }
  return rec;
}

// As Lookup, but the handle must also have a block (a non-null master pointer).
CMasterRecord* LookupWithBlock(Handle h) {
  CMasterRecord* rec = Lookup(h);
  if (rec && !rec->fMaster) {
    SetErr(nilHandleErr);
    return nullptr;
  }
  return rec;
}

bool RegisterBlock(CMasterRecord* rec) {
  try {
    Heap().fBlocks[rec->fMaster] = rec;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void UnregisterBlock(CMasterRecord* rec) {
  if (rec->fMaster) Heap().fBlocks.erase(rec->fMaster);
}

// Gives rec a fresh block of `size` bytes (pattern-filled), replacing the one it had.
OSErr ReplaceBlock(CMasterRecord* rec, Size size, bool injectable) {
  if (injectable && InjectedFailure()) return memFullErr;
  Ptr block = AllocBlock(size);
  if (!block) return memFullErr;
  Ptr old = rec->fMaster;
  Size oldCapacity = rec->fCapacity;
  UnregisterBlock(rec);
  rec->fMaster = block;
  rec->fSize = size;
  rec->fCapacity = size;
  if (!RegisterBlock(rec)) {
    rec->fMaster = old;
    rec->fSize = rec->fCapacity = oldCapacity;
    RegisterBlock(rec);
    FreeBlock(block, size);
    return memFullErr;
  }
  FreeBlock(old, oldCapacity);
  return noErr;
}

// Resizes the block of rec, keeping its contents. Growth of an unlocked block moves it; growth of
// a locked block stays in place when it fits in the bytes already allocated.
OSErr ResizeBlock(CMasterRecord* rec, Size newSize) {
  if (newSize < 0) return memFullErr;
  Size oldSize = rec->fSize;
  if (newSize <= oldSize) {
    rec->fSize = newSize;
    TL_POISON(rec->fMaster + newSize, static_cast<size_t>(rec->fCapacity - newSize));
    return noErr;
  }
  if (InjectedFailure()) return memFullErr;
  if (rec->fFlags & kHandleLockedMask) {
    if (newSize > rec->fCapacity) return memLockedErr;
    TL_UNPOISON(rec->fMaster + oldSize, static_cast<size_t>(newSize - oldSize));
    std::memset(rec->fMaster + oldSize, kFillByte, static_cast<size_t>(newSize - oldSize));
    rec->fSize = newSize;
    return noErr;
  }
  Ptr block = AllocBlock(newSize);
  if (!block) return memFullErr;
  if (oldSize > 0) std::memcpy(block, rec->fMaster, static_cast<size_t>(oldSize));
  Ptr old = rec->fMaster;
  Size oldCapacity = rec->fCapacity;
  UnregisterBlock(rec);
  rec->fMaster = block;
  rec->fSize = newSize;
  rec->fCapacity = newSize;
  if (!RegisterBlock(rec)) {
    rec->fMaster = old;
    rec->fSize = oldSize;
    rec->fCapacity = oldCapacity;
    RegisterBlock(rec);
    FreeBlock(block, newSize);
    return memFullErr;
  }
  FreeBlock(old, oldCapacity);
  return noErr;
}

// Creates a handle record; with a block of `size` bytes unless `empty`.
Handle MakeHandle(Size size, bool empty, bool clear) {
  if (size < 0) {
    SetErr(memFullErr);
    return nullptr;
  }
  if (InjectedFailure()) {
    SetErr(memFullErr);
    return nullptr;
  }
  CMasterRecord* rec = static_cast<CMasterRecord*>(std::malloc(sizeof(CMasterRecord)));
  if (!rec) {
    SetErr(memFullErr);
    return nullptr;
  }
  rec->fMaster = nullptr;
  rec->fSize = 0;
  rec->fCapacity = 0;
  rec->fFlags = 0;
  if (!empty) {
    rec->fMaster = AllocBlock(size);
    if (!rec->fMaster) {
      std::free(rec);
      SetErr(memFullErr);
      return nullptr;
    }
    rec->fSize = rec->fCapacity = size;
    if (clear && size > 0) std::memset(rec->fMaster, 0, static_cast<size_t>(size));
  }
  try {
    Heap().fHandles.insert(rec);
    if (rec->fMaster) Heap().fBlocks[rec->fMaster] = rec;
  } catch (const std::bad_alloc&) {
    Heap().fHandles.erase(rec);
    FreeBlock(rec->fMaster, rec->fCapacity);
    std::free(rec);
    SetErr(memFullErr);
    return nullptr;
  }
  SetErr(noErr);
  return &rec->fMaster;
}

Ptr MakePtr(Size size, bool clear) {
  if (size < 0 || InjectedFailure()) {
    SetErr(memFullErr);
    return nullptr;
  }
  Ptr p = AllocBlock(size);
  if (!p) {
    SetErr(memFullErr);
    return nullptr;
  }
  if (clear && size > 0) std::memset(p, 0, static_cast<size_t>(size));
  try {
    Heap().fPtrs[p] = size;
  } catch (const std::bad_alloc&) {
    std::free(p);
    SetErr(memFullErr);
    return nullptr;
  }
  SetErr(noErr);
  return p;
}

}  // namespace

// ---- Handles ----

Handle NewHandle(Size size) { return MakeHandle(size, false, false); }

Handle NewHandleClear(Size size) { return MakeHandle(size, false, true); }

Handle NewEmptyHandle(void) { return MakeHandle(0, true, false); }

void DisposeHandle(Handle h) {
  CMasterRecord* rec = Lookup(h);
  if (!rec) return;
  UnregisterBlock(rec);
  FreeBlock(rec->fMaster, rec->fCapacity);
  rec->fMaster = nullptr;
  rec->fSize = rec->fCapacity = 0;
  CHeap& heap = Heap();
  heap.fHandles.erase(rec);
  bool kept = false;
  try {
    heap.fQuarantine.push_back(rec);
    kept = true;
  } catch (const std::bad_alloc&) {
    std::free(rec);
  }
  if (kept) {
    TL_POISON(rec, sizeof(CMasterRecord));
    if (heap.fQuarantine.size() > kQuarantinedRecords) {
      CMasterRecord* oldest = heap.fQuarantine.front();
      heap.fQuarantine.pop_front();
      TL_UNPOISON(oldest, sizeof(CMasterRecord));
      std::free(oldest);
    }
  }
  SetErr(noErr);
}

Size GetHandleSize(Handle h) {
  CMasterRecord* rec = LookupWithBlock(h);
  if (!rec) return 0;
  SetErr(noErr);
  return rec->fSize;
}

void SetHandleSize(Handle h, Size newSize) {
  CMasterRecord* rec = LookupWithBlock(h);
  if (!rec) return;
  SetErr(ResizeBlock(rec, newSize));
}

void HLock(Handle h) {
  CMasterRecord* rec = Lookup(h);
  if (!rec) return;
  rec->fFlags |= kHandleLockedMask;
  SetErr(noErr);
}

void HUnlock(Handle h) {
  CMasterRecord* rec = Lookup(h);
  if (!rec) return;
  rec->fFlags &= static_cast<UInt8>(~kHandleLockedMask);
  SetErr(noErr);
}

void MoveHHi(Handle h) {
  CMasterRecord* rec = LookupWithBlock(h);
  if (!rec) return;
  if (rec->fFlags & kHandleLockedMask) {
    SetErr(memLockedErr);
    return;
  }
  // Moving is not an allocation a caller can see fail: if no new block is available the block
  // simply stays where it is.
  Size size = rec->fSize;
  Ptr block = AllocBlock(size);
  if (block) {
    if (size > 0) std::memcpy(block, rec->fMaster, static_cast<size_t>(size));
    Ptr old = rec->fMaster;
    Size oldCapacity = rec->fCapacity;
    UnregisterBlock(rec);
    rec->fMaster = block;
    rec->fCapacity = size;
    if (RegisterBlock(rec)) {
      FreeBlock(old, oldCapacity);
    } else {
      rec->fMaster = old;
      rec->fCapacity = oldCapacity;
      RegisterBlock(rec);
      FreeBlock(block, size);
    }
  }
  SetErr(noErr);
}

void HLockHi(Handle h) {
  CMasterRecord* rec = LookupWithBlock(h);
  if (!rec) return;
  if (!(rec->fFlags & kHandleLockedMask)) MoveHHi(h);
  rec->fFlags |= kHandleLockedMask;
  SetErr(noErr);
}

void HPurge(Handle h) {
  CMasterRecord* rec = Lookup(h);
  if (!rec) return;
  rec->fFlags |= kHandlePurgeableMask;
  SetErr(noErr);
}

void HNoPurge(Handle h) {
  CMasterRecord* rec = Lookup(h);
  if (!rec) return;
  rec->fFlags &= static_cast<UInt8>(~kHandlePurgeableMask);
  SetErr(noErr);
}

SInt8 HGetState(Handle h) {
  CMasterRecord* rec = Lookup(h);
  if (!rec) return 0;
  SetErr(noErr);
  return static_cast<SInt8>(rec->fFlags);
}

void HSetState(Handle h, SInt8 flags) {
  CMasterRecord* rec = Lookup(h);
  if (!rec) return;
  rec->fFlags = static_cast<UInt8>(flags) & (kHandleLockedMask | kHandlePurgeableMask | kHandleIsResourceMask);
  SetErr(noErr);
}

void EmptyHandle(Handle h) {
  CMasterRecord* rec = Lookup(h);
  if (!rec) return;
  if (rec->fFlags & kHandleLockedMask) {
    SetErr(memPurErr);
    return;
  }
  UnregisterBlock(rec);
  FreeBlock(rec->fMaster, rec->fCapacity);
  rec->fMaster = nullptr;
  rec->fSize = rec->fCapacity = 0;
  SetErr(noErr);
}

void ReallocateHandle(Handle h, Size size) {
  CMasterRecord* rec = Lookup(h);
  if (!rec) return;
  if (rec->fFlags & kHandleLockedMask) {
    SetErr(memPurErr);
    return;
  }
  if (size < 0) {
    SetErr(memFullErr);
    return;
  }
  SetErr(ReplaceBlock(rec, size, true));
}

OSErr HandToHand(Handle* theHandle) {
  if (!theHandle) {
    SetErr(nilHandleErr);
    return nilHandleErr;
  }
  CMasterRecord* src = LookupWithBlock(*theHandle);
  if (!src) return gMemErr;
  Handle copy = MakeHandle(src->fSize, false, false);
  if (!copy) return gMemErr;
  if (src->fSize > 0) std::memcpy(*copy, src->fMaster, static_cast<size_t>(src->fSize));
  *theHandle = copy;
  SetErr(noErr);
  return noErr;
}

OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size) {
  if (!dstHndl || size < 0 || (!srcPtr && size > 0)) {
    SetErr(paramErr);
    return paramErr;
  }
  Handle h = MakeHandle(size, false, false);
  if (!h) {
    *dstHndl = nullptr;
    return gMemErr;
  }
  if (size > 0) std::memcpy(*h, srcPtr, static_cast<size_t>(size));
  *dstHndl = h;
  return noErr;
}

OSErr PtrToXHand(const void* srcPtr, Handle dstHndl, long size) {
  CMasterRecord* rec = LookupWithBlock(dstHndl);
  if (!rec) return gMemErr;
  if (size < 0 || (!srcPtr && size > 0)) {
    SetErr(paramErr);
    return paramErr;
  }
  // The source may lie inside the destination's own block, which a move would free.
  Ptr base = rec->fMaster;
  const char* src = static_cast<const char*>(srcPtr);
  bool inside = src >= base && src < base + rec->fSize;
  size_t offset = inside ? static_cast<size_t>(src - base) : 0;
  if (size > rec->fSize) {
    OSErr err = ResizeBlock(rec, size);
    if (err) {
      SetErr(err);
      return err;
    }
    if (inside) src = rec->fMaster + offset;
  }
  if (size > 0) std::memmove(rec->fMaster, src, static_cast<size_t>(size));
  if (size < rec->fSize) ResizeBlock(rec, size);
  SetErr(noErr);
  return noErr;
}

OSErr HandAndHand(Handle hand1, Handle hand2) {
  CMasterRecord* a = LookupWithBlock(hand1);
  if (!a) return gMemErr;
  CMasterRecord* b = LookupWithBlock(hand2);
  if (!b) return gMemErr;
  Size addSize = a->fSize;
  Size oldSize = b->fSize;
  OSErr err = ResizeBlock(b, oldSize + addSize);
  if (err) {
    SetErr(err);
    return err;
  }
  // When hand1 is hand2 its first addSize bytes are still the original contents.
  if (addSize > 0) std::memmove(b->fMaster + oldSize, a->fMaster, static_cast<size_t>(addSize));
  SetErr(noErr);
  return noErr;
}

OSErr PtrAndHand(const void* ptr1, Handle hand2, long size) {
  CMasterRecord* rec = LookupWithBlock(hand2);
  if (!rec) return gMemErr;
  if (size < 0 || (!ptr1 && size > 0)) {
    SetErr(paramErr);
    return paramErr;
  }
  Ptr base = rec->fMaster;
  const char* src = static_cast<const char*>(ptr1);
  bool inside = src >= base && src < base + rec->fSize;
  size_t offset = inside ? static_cast<size_t>(src - base) : 0;
  Size oldSize = rec->fSize;
  OSErr err = ResizeBlock(rec, oldSize + size);
  if (err) {
    SetErr(err);
    return err;
  }
  if (inside) src = rec->fMaster + offset;
  if (size > 0) std::memmove(rec->fMaster + oldSize, src, static_cast<size_t>(size));
  SetErr(noErr);
  return noErr;
}

// Search-and-replace inside a handle.
// - ptr1 non-null and len1 > 0: search for those bytes from offset; the found bytes are the target.
//   Not found: returns -1, the handle is unchanged.
// - ptr1 null: no search; the target is the len1 bytes at offset.
// - len1 == 0: no search; ptr2 is inserted at offset.
// - len1 < 0: no search; the target runs from offset to the end of the handle.
// - ptr2 null: nothing is replaced; returns the offset of the target.
// - len2 == 0 (ptr2 non-null): the target is deleted.
// Otherwise returns the offset just past the replacement. offset beyond the end returns -1.
long Munger(Handle h, long offset, const void* ptr1, long len1, const void* ptr2, long len2) {
  CMasterRecord* rec = LookupWithBlock(h);
  if (!rec) return -1;
  Size size = rec->fSize;
  if (offset < 0 || offset > size || (ptr2 && len2 < 0)) {
    SetErr(offset < 0 || (ptr2 && len2 < 0) ? OSErr(paramErr) : OSErr(noErr));
    return -1;
  }
  long start = offset;
  long targetLen = 0;
  if (len1 < 0) {
    targetLen = size - offset;
  } else if (len1 == 0) {
    targetLen = 0;
  } else if (ptr1) {
    const char* p = static_cast<const char*>(ptr1);
    long found = -1;
    for (long i = offset; i + len1 <= size; ++i) {
      if (std::memcmp(rec->fMaster + i, p, static_cast<size_t>(len1)) == 0) {
        found = i;
        break;
      }
    }
    if (found < 0) {
      SetErr(noErr);
      return -1;
    }
    start = found;
    targetLen = len1;
  } else {
    targetLen = len1 > size - offset ? size - offset : len1;
  }
  if (!ptr2) {
    SetErr(noErr);
    return start;
  }
  // The replacement may lie inside the handle's own block: keep a copy before anything moves.
  const char* src = static_cast<const char*>(ptr2);
  char* copy = nullptr;
  if (len2 > 0 && src >= rec->fMaster && src < rec->fMaster + size) {
    copy = static_cast<char*>(std::malloc(static_cast<size_t>(len2)));
    if (!copy) {
      SetErr(memFullErr);
      return -1;
    }
    std::memcpy(copy, src, static_cast<size_t>(len2));
    src = copy;
  }
  long tail = size - start - targetLen;
  long newSize = size - targetLen + len2;
  if (newSize > size) {
    OSErr err = ResizeBlock(rec, newSize);
    if (err) {
      std::free(copy);
      SetErr(err);
      return -1;
    }
  }
  Ptr base = rec->fMaster;
  if (tail > 0) std::memmove(base + start + len2, base + start + targetLen, static_cast<size_t>(tail));
  if (len2 > 0) std::memcpy(base + start, src, static_cast<size_t>(len2));
  if (newSize < size) ResizeBlock(rec, newSize);
  std::free(copy);
  SetErr(noErr);
  return start + len2;
}

Handle RecoverHandle(Ptr p) {
  if (!p) {
    SetErr(nilHandleErr);
    return nullptr;
  }
  auto it = Heap().fBlocks.find(p);
  if (it == Heap().fBlocks.end()) {
    SetErr(memWZErr);
    return nullptr;
  }
  SetErr(noErr);
  return &it->second.Get()->fMaster;
}

Handle TempNewHandle(Size logicalSize, OSErr* resultCode) {
  Handle h = NewHandle(logicalSize);
  if (resultCode) *resultCode = gMemErr;
  return h;
}

long TempFreeMem(void) { return FreeMem(); }

void HSetRBit(Handle h) {
  CMasterRecord* rec = Lookup(h);
  if (!rec) return;
  rec->fFlags |= kHandleIsResourceMask;
  SetErr(noErr);
}

void HClrRBit(Handle h) {
  CMasterRecord* rec = Lookup(h);
  if (!rec) return;
  rec->fFlags &= static_cast<UInt8>(~kHandleIsResourceMask);
  SetErr(noErr);
}

// ---- Non-relocatable blocks ----

Ptr NewPtr(Size size) { return MakePtr(size, false); }

Ptr NewPtrClear(Size size) { return MakePtr(size, true); }

void DisposePtr(Ptr p) {
  if (!p) {
    SetErr(nilHandleErr);
    return;
  }
  auto it = Heap().fPtrs.find(p);
  if (it == Heap().fPtrs.end()) {
    SetErr(memWZErr);
    return;
  }
  Heap().fPtrs.erase(it);
  std::free(p);
  SetErr(noErr);
}

Size GetPtrSize(Ptr p) {
  if (!p) {
    SetErr(nilHandleErr);
    return 0;
  }
  auto it = Heap().fPtrs.find(p);
  if (it == Heap().fPtrs.end()) {
    SetErr(memWZErr);
    return 0;
  }
  SetErr(noErr);
  return it->second;
}

// A non-relocatable block cannot move: it shrinks in place and cannot grow past its first size.
void SetPtrSize(Ptr p, Size newSize) {
  if (!p) {
    SetErr(nilHandleErr);
    return;
  }
  auto it = Heap().fPtrs.find(p);
  if (it == Heap().fPtrs.end()) {
    SetErr(memWZErr);
    return;
  }
  if (newSize < 0 || newSize > it->second) {
    SetErr(memFullErr);
    return;
  }
  it->second = newSize;
  SetErr(noErr);
}

// ---- Status ----

OSErr MemError(void) { return gMemErr; }

void LMSetMemErr(OSErr value) { SetErr(value); }

long FreeMem(void) {
  SetErr(noErr);
  return gFailAll ? 0 : kReportedFreeMemory;
}

long MaxBlock(void) {
  SetErr(noErr);
  return gFailAll ? 0 : kReportedFreeMemory;
}

long StackSpace(void) {
  if (gStackSpacePatch) return gStackSpacePatch();
  SetErr(noErr);
  return gStackSpace;
}

void PurgeMem(Size) {
  if (gFailAll) {
    TLMem_PurgeAll();
    SetErr(memFullErr);
    return;
  }
  SetErr(noErr);
}

Size CompactMem(Size) { return MaxBlock(); }

Size MaxMem(Size* grow) {
  if (grow) *grow = 0;
  return MaxBlock();
}

long TLMem_UnpatchedStackSpace(void) {
  SetErr(noErr);
  return gStackSpace;
}

// ---- Block moves ----

void BlockMove(const void* src, void* dst, Size count) {
  if (count > 0 && src && dst) std::memmove(dst, src, static_cast<size_t>(count));
  SetErr(noErr);
}

void BlockMoveData(const void* src, void* dst, Size count) { BlockMove(src, dst, count); }

void BlockZero(void* dst, Size count) {
  if (count > 0 && dst) std::memset(dst, 0, static_cast<size_t>(count));
  SetErr(noErr);
}

// ---- Test controls ----

void TLMem_FailAllocation(long n) {
  gFailCountdown = n > 0 ? n : 0;
  if (n == 0) gFailAll = false;
}

Boolean TLMem_FailurePending(void) { return gFailCountdown > 0; }

void TLMem_FailAllAllocations(Boolean fail) { gFailAll = fail != 0; }

long TLMem_LiveHandles(void) { return static_cast<long>(Heap().fHandles.size()); }

long TLMem_LivePtrs(void) { return static_cast<long>(Heap().fPtrs.size()); }

Boolean TLMem_IsHandle(Handle h) {
  return h && Heap().fHandles.count(reinterpret_cast<CMasterRecord*>(h)) ? 1 : 0;
}

void TLMem_SetStackSpace(long bytes) { gStackSpace = bytes; }

void TLMem_SetStackSpacePatch(TLMemStackSpaceProc replacement) { gStackSpacePatch = replacement; }

long TLMem_PurgeAll(void) {
  long purged = 0;
  for (CHiddenPtr<CMasterRecord> hidden : Heap().fHandles) {
    CMasterRecord* rec = hidden.Get();
    if (rec->fMaster && (rec->fFlags & kHandlePurgeableMask) && !(rec->fFlags & kHandleLockedMask)) {
      UnregisterBlock(rec);
      FreeBlock(rec->fMaster, rec->fCapacity);
      rec->fMaster = nullptr;
      rec->fSize = rec->fCapacity = 0;
      ++purged;
    }
  }
  return purged;
}
