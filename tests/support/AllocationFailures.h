// Failure injection for C++ allocations in test programs that link the test support: it replaces
// the global operator new (and delete), which forward to the allocator they replace and count
// nothing until a test asks for a failure. The Memory Manager has its own (TLMem_FailAllocation).
#pragma once

namespace tltest {

// The n-th C++ allocation from now (1 = the next one) fails: operator new and operator new[]
// throw std::bad_alloc, their nothrow forms answer null. 0 clears a failure not yet made.
void FailCxxAllocation(long n);
// True while the failure FailCxxAllocation asked for has not happened yet.
bool CxxFailurePending();
// Called just before the failure: where a debugger stops to show which allocation it is
// (gdb: break tltest::OnFailedAllocation).
__attribute__((noinline)) void OnFailedAllocation();

}  // namespace tltest
