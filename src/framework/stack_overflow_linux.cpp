// Stack overflows told apart from other faults: the guard area below each watched
// thread's stack, an alternate signal stack to report from, and the fault handler.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "framework/failure_report.hpp"
#include "framework/stack_overflow.hpp"

namespace framework {
namespace {

// A thread that runs past the end of its stack faults in the guard area below it.
// The fault is handled on an alternate signal stack (the overflowed one has no room),
// which must hold at least this much for the handler.
constexpr std::size_t stack_guarantee = 20480;
// Below the main thread's stack the kernel keeps a gap of this size unmapped.
constexpr std::uintptr_t main_stack_gap = 256 * 4096;

struct GuardArea {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;  // one past the end; 0 while the thread is not watched
};
thread_local GuardArea guard_area;

// An alternate stack this thread made for itself, released when the thread ends.
struct OwnAlternateStack {
  void* base = nullptr;
  std::size_t size = 0;
  ~OwnAlternateStack() {
    if (!base) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(base, size);
  }
};
thread_local OwnAlternateStack own_alternate_stack;

struct sigaction earlier_segv_action {};
struct sigaction earlier_bus_action {};

std::uintptr_t page_size() { return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)); }

void ensure_alternate_stack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
      current.ss_size >= stack_guarantee + MINSIGSTKSZ)
    return;  // one is in place already (a sanitizer's runtime makes its own)
  const std::size_t size = std::max<std::size_t>(stack_guarantee + MINSIGSTKSZ, 64 * 1024);
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (base == MAP_FAILED) return;
  stack_t alternate{};
  alternate.ss_sp = base;
  alternate.ss_size = size;
  if (sigaltstack(&alternate, nullptr) != 0) {
    munmap(base, size);
    return;
  }
  own_alternate_stack.base = base;
  own_alternate_stack.size = size;
}

void forward_fault(int signal, siginfo_t* info, void* context) {
  const struct sigaction& earlier = signal == SIGBUS ? earlier_bus_action : earlier_segv_action;
  if ((earlier.sa_flags & SA_SIGINFO) && earlier.sa_sigaction) {
    earlier.sa_sigaction(signal, info, context);
    return;
  }
  if (!(earlier.sa_flags & SA_SIGINFO) && earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN) {
    earlier.sa_handler(signal);
    return;
  }
  // The default action: returning retries the faulting access, which now ends the process.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
}

void on_fault(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (guard_area.high != 0 && address >= guard_area.low && address < guard_area.high) detail::report_stack_overflow();
  forward_fault(signal, info, context);
}

}  // namespace

void detail::install_stack_overflow_handler() {
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &earlier_segv_action);
  sigaction(SIGBUS, &action, &earlier_bus_action);
}

void watch_stack_overflow() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* stack = nullptr;
  std::size_t stack_size = 0, guard_size = 0;
  pthread_attr_getstack(&attributes, &stack, &stack_size);
  pthread_attr_getguardsize(&attributes, &guard_size);
  pthread_attr_destroy(&attributes);
  const bool main_thread = getpid() == gettid();
  const std::uintptr_t below = main_thread ? main_stack_gap : std::max<std::uintptr_t>(guard_size, page_size());
  const auto stack_low = reinterpret_cast<std::uintptr_t>(stack);
  ensure_alternate_stack();
  guard_area = {stack_low > below ? stack_low - below : 0, stack_low};
}

}  // namespace framework
