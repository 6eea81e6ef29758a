// The exception barrier of a stand-in library's entry points, used by the file that api-barrier
// writes. Inside the library each entry point is compiled as TLImpl_<name>; the exported <name>
// is a jump to a guard that calls it. A C++ allocation that fails (or any other exception) ends
// at the guard, as an exhausted heap ends a call of the platform: MemError and the manager's
// own error answer memFullErr, and so does the call when its result is an error code (else it
// answers nothing, zero, null or false). Stand-ins may use the standard library freely inside; no exception leaves a call.
#pragma once

#include <cxxabi.h>

#include <type_traits>

#include "MacMemory.h"

#if !defined(__i386__) || !defined(__ELF__)
#error "the entry-point jumps below are written for 32-bit x86 ELF"
#endif

namespace tlbarrier {

template <auto Impl, bool kAnswersError, void (*Note)()>
struct CGuard;

template <typename R, typename... A, R (*Impl)(A...), bool kAnswersError, void (*Note)()>
struct CGuard<Impl, kAnswersError, Note> {
  static R Call(A... args) {
    try {
      return Impl(args...);
    } catch (const abi::__forced_unwind&) {
      throw;  // a thread being cancelled must go on unwinding
    } catch (...) {
    }
    LMSetMemErr(memFullErr);
    Note();
    if constexpr (std::is_void_v<R>) return;
    else if constexpr (kAnswersError) return R(memFullErr);
    else return R{};
  }
};

}  // namespace tlbarrier

// With the library's renames in force, `name` here is the library's own function (TLImpl_name).
// The exported symbol `name` jumps to the guard through a hidden pointer, so the guard has the
// entry point's exact signature and the caller's arguments and return address stay as they are.
#define TL_BARRIER(name, answersError, note)                                                   \
  extern "C" __attribute__((visibility("hidden"))) void* const TLBarrier_##name =             \
      reinterpret_cast<void*>(&tlbarrier::CGuard<&name, answersError, &note>::Call);          \
  asm(".pushsection .text\n.p2align 4\n.globl " #name "\n.type " #name ", @function\n" #name ":\n" \
      "  call 1f\n1:\n  popl %ecx\n  addl $_GLOBAL_OFFSET_TABLE_+[.-1b], %ecx\n"                   \
      "  jmp *TLBarrier_" #name "@GOTOFF(%ecx)\n.size " #name ", .-" #name "\n.popsection\n");
