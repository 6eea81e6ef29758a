// The replaced global operator new and delete of the Windows test programs (the runtime is
// linked statically, so there is no next form to look up as on Linux: the forms allocate with
// malloc themselves). An allocation made from inside another one is not counted again.
#include "AllocationFailures.h"

#include <stdlib.h>

#include <cstddef>
#include <new>

namespace {

long gFailIn = 0;
int gDepth = 0;

class SAllocation {
 public:
  SAllocation() : fOutermost(gDepth++ == 0) {}
  ~SAllocation() { --gDepth; }
  bool Fails() const { return fOutermost && gFailIn > 0 && --gFailIn == 0; }

 private:
  bool fOutermost;
};

void* Allocate(std::size_t size) {
  SAllocation allocation;
  if (allocation.Fails()) {
    tltest::OnFailedAllocation();
    throw std::bad_alloc();
  }
  void* p = malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* AllocateOrNull(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

namespace tltest {

void OnFailedAllocation() { asm volatile(""); }
void FailCxxAllocation(long n) { gFailIn = n > 0 ? n : 0; }
bool CxxFailurePending() { return gFailIn > 0; }

}  // namespace tltest

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }
void operator delete[](void* p, std::size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
