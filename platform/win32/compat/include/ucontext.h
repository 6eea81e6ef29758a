// The host's cooperative processes switch stacks with getcontext/makecontext/swapcontext; on
// Windows each context is a fiber, made when it is first switched to.
#pragma once
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef struct {
  void* ss_sp;
  size_t ss_size;
  int ss_flags;
} stack_t;
typedef struct tl_ucontext {
  struct tl_ucontext* uc_link;
  stack_t uc_stack;
  void* fiber;
  void (*entry)(void);
  int argument;
} ucontext_t;
int tl_compat_getcontext(ucontext_t* context);
void tl_compat_makecontext(ucontext_t* context, void (*entry)(void), int argc, ...);
int tl_compat_swapcontext(ucontext_t* from, const ucontext_t* to);
#ifdef __cplusplus
}
#endif
#define getcontext tl_compat_getcontext
#define makecontext tl_compat_makecontext
#define swapcontext tl_compat_swapcontext
