// Cooperative host processes: each process other than the main one (number 1, the thread that
// drives the host) is a coroutine with its own stack. A process runs until it yields, freezes or
// puts itself to sleep, or ends; the next runnable process in number order (wrapping round) then
// runs. Time is the host's tick clock: it moves only when a test advances it, when every
// process waits for it (then it jumps to the first wake-up), or by one tick when a background
// process yields with no other process to run while some process sleeps (its loop spends time,
// as it would on a real clock, so that the sleeper wakes in the end).
#include <stdint.h>

#include "HostInternal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define TL_HOST_ASAN 1
#endif

namespace tlhost {

namespace {

// Stacks are larger than asked: the sanitizers' frames are much bigger than the plug-in expects.
constexpr size_t kMinimumStack = 1024 * 1024;

CHost::CProcessTable* gTable = nullptr;  // the table whose coroutines are starting

void Trampoline(int address) {
  auto* p = reinterpret_cast<CHost::CProcessTable::CProcess*>(static_cast<intptr_t>(address));
  gTable->RunBody(p);
}

}  // namespace

CHost::CProcessTable::CProcessTable(CHost* host) : fHost(host) {
  auto main = std::make_unique<CProcess>();
  main->number = 1;
  main->name = "Application process";
  main->isMain = true;
  main->started = true;
  fProcesses[1] = std::move(main);
}

CHost::CProcessTable::~CProcessTable() {
  // Coroutines that never ended are dropped with their stacks; nothing runs on them any more.
  for (auto& [number, p] : fProcesses) {
#ifdef TL_HOST_ASAN
    if (p->stack) __asan_unpoison_memory_region(p->stack.get(), p->stackSize);
#endif
    (void)number;
  }
}

CHost::CProcessTable::CProcess* CHost::CProcessTable::Find(long number) const {
  auto it = fProcesses.find(number);
  return it == fProcesses.end() ? nullptr : it->second.get();
}

long CHost::CProcessTable::Spawn(const std::string& name, std::function<void()> body, long stackSize) {
  auto p = std::make_unique<CProcess>();
  p->number = fNext++;
  p->name = name;
  p->body = std::move(body);
  p->stackSize = stackSize > 0 && (size_t)stackSize > kMinimumStack ? (size_t)stackSize : kMinimumStack;
  p->stack.reset(new char[p->stackSize]);
  p->stackBottom = p->stack.get();
  p->stackBytes = p->stackSize;
  getcontext(&p->context);
  p->context.uc_stack.ss_sp = p->stack.get();
  p->context.uc_stack.ss_size = p->stackSize;
  p->context.uc_link = nullptr;
  makecontext(&p->context, reinterpret_cast<void (*)()>(reinterpret_cast<void*>(&Trampoline)), 1,
              static_cast<int>(reinterpret_cast<intptr_t>(p.get())));
  long number = p->number;
  fProcesses[number] = std::move(p);
  return number;
}

bool CHost::CProcessTable::Runnable(const CProcess* p) const {
  if (!p || p->ended || p->frozen) return false;
  if (p->wakeTick >= 0 && p->wakeTick > fHost->Ticks()) return false;
  return true;
}

CHost::CProcessTable::CProcess* CHost::CProcessTable::NextRunnable(const CProcess* after) const {
  auto it = fProcesses.upper_bound(after->number);
  for (size_t n = 0; n < fProcesses.size(); ++n) {
    if (it == fProcesses.end()) it = fProcesses.begin();
    CProcess* p = it->second.get();
    if (p != after && Runnable(p)) return p;
    ++it;
  }
  return nullptr;
}

bool CHost::CProcessTable::AnyOtherRunnable() const {
  const CProcess* cur = Current();
  return cur && NextRunnable(cur) != nullptr;
}

void CHost::CProcessTable::FinishSwitch() {
#ifdef TL_HOST_ASAN
  CProcess* cur = Current();
  const void* bottom = nullptr;
  size_t size = 0;
  __sanitizer_finish_switch_fiber(cur ? cur->fakeStack : nullptr, &bottom, &size);
  if (fPrevious && fPrevious->isMain) {
    fPrevious->stackBottom = bottom;
    fPrevious->stackBytes = size;
  }
#endif
}

void CHost::CProcessTable::SwitchTo(CProcess* to) {
  CProcess* from = Current();
  fPrevious = from;
  fCurrent = to->number;
  if (!to->started) {
    to->started = true;
    gTable = this;
  }
#ifdef TL_HOST_ASAN
  __sanitizer_start_switch_fiber(from->ended ? nullptr : &from->fakeStack, to->stackBottom, to->stackBytes);
#endif
  swapcontext(&from->context, &to->context);
  // Back in `from`.
  FinishSwitch();
  FreeZombies();
}

void CHost::CProcessTable::FreeZombies() {
  for (auto& [number, p] : fProcesses) {
    if (p->ended && p->stack && number != fCurrent) {
#ifdef TL_HOST_ASAN
      __asan_unpoison_memory_region(p->stack.get(), p->stackSize);
#endif
      p->stack.reset();
    }
  }
}

bool CHost::CProcessTable::AnySleeper() const {
  for (auto& [number, p] : fProcesses) {
    (void)number;
    if (!p->ended && !p->frozen && p->wakeTick >= 0) return true;
  }
  return false;
}

bool CHost::CProcessTable::WakeEarliestSleeper() {
  long earliest = -1;
  for (auto& [number, p] : fProcesses) {
    (void)number;
    if (!p->ended && !p->frozen && p->wakeTick >= 0 && (earliest < 0 || p->wakeTick < earliest)) earliest = p->wakeTick;
  }
  if (earliest < 0) return false;
  if (earliest > fHost->Ticks()) fHost->AdvanceTicks(earliest - fHost->Ticks());
  return true;
}

void CHost::CProcessTable::Reschedule() {
  CProcess* cur = Current();
  // A background process that yields alone while others sleep spends a tick.
  if (!cur->isMain && Runnable(cur) && !NextRunnable(cur) && AnySleeper()) fHost->AdvanceTicks(1);
  for (int guard = 0;; ++guard) {
    CProcess* next = NextRunnable(cur);
    if (next) {
      SwitchTo(next);
      if (Runnable(cur)) return;
      continue;
    }
    if (Runnable(cur)) return;
    if (WakeEarliestSleeper()) continue;
    // Nothing can run: the main process is woken so that the test (or the runner) goes on.
    CProcess* main = Find(1);
    fHost->AddProblem("every host process waits: process 1 resumed by force");
    main->frozen = false;
    main->wakeTick = -1;
    if (cur == main) return;
    SwitchTo(main);
    if (Runnable(cur)) return;
  }
}

void CHost::CProcessTable::RunBody(CProcess* p) {
  FinishSwitch();
  FreeZombies();
  long cell = 0;
  if (fHost->IsInitialised()) fHost->Send(-3, reinterpret_cast<void*>(p->number), nullptr, &cell);
  if (p->body) {
    try {
      p->body();
    } catch (...) {
      fHost->AddProblem("process " + std::to_string(p->number) + " ended by an exception");
    }
  }
  EndCurrent();
}

void CHost::CProcessTable::EndCurrent() {
  CProcess* cur = Current();
  if (fHost->IsInitialised()) {
    long cell = 0;
    fHost->Send(-4, reinterpret_cast<void*>(cur->number), nullptr, &cell);
  }
  cur->ended = true;
  cur->events.clear();
  cur->variables.clear();
  for (;;) {
    CProcess* next = NextRunnable(cur);
    if (!next && !WakeEarliestSleeper()) {
      next = Find(1);
      next->frozen = false;
      next->wakeTick = -1;
      fHost->AddProblem("every host process waits: process 1 resumed by force");
    }
    if (!next) next = NextRunnable(cur);
    if (next) SwitchTo(next);  // never comes back
  }
}

void CHost::CProcessTable::Freeze(long number) {
  CProcess* p = Find(number);
  if (!p || p->ended) return;
  p->frozen = true;
  if (p == Current()) Reschedule();
}

void CHost::CProcessTable::Unfreeze(long number) {
  CProcess* p = Find(number);
  if (p) p->frozen = false;
}

void CHost::CProcessTable::Sleep(long number, long ticks) {
  CProcess* p = Find(number);
  if (!p || p->ended) return;
  p->wakeTick = ticks > 0 ? fHost->Ticks() + ticks : -1;
  if (p == Current() && ticks > 0) {
    Reschedule();
    p->wakeTick = -1;
  }
}

long CHost::CProcessTable::CountLive() const {
  long n = 0;
  for (auto& [number, p] : fProcesses) {
    (void)number;
    if (!p->ended) ++n;
  }
  return n;
}

long CHost::CProcessTable::State(long number) const {
  CProcess* p = Find(number);
  if (!p) return kProcessGone;
  if (p->ended) return p->dying ? kProcessAborted : kProcessGone;
  if (p->frozen) return kProcessPaused;
  if (p->wakeTick >= 0 && p->wakeTick > fHost->Ticks()) return kProcessDelayed;
  return kProcessExecuting;
}

std::vector<long> CHost::CProcessTable::LiveNumbers() const {
  std::vector<long> numbers;
  for (auto& [number, p] : fProcesses)
    if (!p->ended) numbers.push_back(number);
  return numbers;
}

}  // namespace tlhost
