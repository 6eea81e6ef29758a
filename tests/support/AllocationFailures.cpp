// The replaced global operator new and delete of the test programs. Each form forwards to the
// form it replaces (the C++ library's, or AddressSanitizer's, which then keeps checking that
// every block is freed by the right form). An allocation made by a replaced form from inside
// another one (the library's new[] calls new) is the same allocation and is not counted again.
#include "AllocationFailures.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <new>

namespace {

long gFailIn = 0;  // allocations until the one that fails; 0 when none is asked for
int gDepth = 0;    // replaced forms running

#if __SIZEOF_SIZE_T__ == 4
#define TL_SIZE "j"
#else
#define TL_SIZE "m"
#endif

// The form this program's one replaces.
template <typename F>
F Next(const char* name) {
  void* next = dlsym(RTLD_NEXT, name);
  if (!next) {
    fprintf(stderr, "AllocationFailures: no %s to forward to\n", name);
    abort();
  }
  return reinterpret_cast<F>(next);
}

using New = void* (*)(std::size_t);
using Delete = void (*)(void*);
using SizedDelete = void (*)(void*, std::size_t);

// Counts an allocation; true when it is the one that must fail.
class SAllocation {
 public:
  SAllocation() : fOutermost(gDepth++ == 0) {}
  ~SAllocation() { --gDepth; }
  bool Fails() const { return fOutermost && gFailIn > 0 && --gFailIn == 0; }

 private:
  bool fOutermost;
};

void* Allocate(New next, std::size_t size) {
  SAllocation allocation;
  if (allocation.Fails()) {
    tltest::OnFailedAllocation();
    throw std::bad_alloc();
  }
  return next(size);
}

void* AllocateOrNull(New next, std::size_t size) noexcept {
  try {
    return Allocate(next, size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The forms this program's ones replace, looked up on first use.
struct CForms {
  New fNew = Next<New>("_Znw" TL_SIZE);
  New fNewArray = Next<New>("_Zna" TL_SIZE);
  Delete fDelete = Next<Delete>("_ZdlPv");
  Delete fDeleteArray = Next<Delete>("_ZdaPv");
  SizedDelete fSizedDelete = Next<SizedDelete>("_ZdlPv" TL_SIZE);
  SizedDelete fSizedDeleteArray = Next<SizedDelete>("_ZdaPv" TL_SIZE);
};

const CForms& Forms() {
  static const CForms forms;
  return forms;
}

}  // namespace

namespace tltest {

void OnFailedAllocation() { asm volatile(""); }

void FailCxxAllocation(long n) { gFailIn = n > 0 ? n : 0; }

bool CxxFailurePending() { return gFailIn > 0; }

}  // namespace tltest

void* operator new(std::size_t size) { return Allocate(Forms().fNew, size); }
void* operator new[](std::size_t size) { return Allocate(Forms().fNewArray, size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(Forms().fNew, size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(Forms().fNewArray, size);
}

void operator delete(void* p) noexcept { Forms().fDelete(p); }
void operator delete[](void* p) noexcept { Forms().fDeleteArray(p); }
void operator delete(void* p, std::size_t size) noexcept { Forms().fSizedDelete(p, size); }
void operator delete[](void* p, std::size_t size) noexcept { Forms().fSizedDeleteArray(p, size); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Forms().fDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Forms().fDeleteArray(p); }
