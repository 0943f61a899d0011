#include "framework/failure_report.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace framework {
namespace {

// Reports are composed in fixed storage: a report must come out when memory has run
// out, and from a signal handler.
constexpr std::size_t report_capacity = 4096;
constexpr std::size_t name_capacity = 256;

thread_local std::string thread_name = "<unnamed>";
// The same name in fixed storage, the copy that reports read.
thread_local char report_name[name_capacity] = "<unnamed>";

class ReportText {
 public:
  ReportText& operator<<(std::string_view text) {
    const std::size_t room = report_capacity - used_;
    const std::size_t taken = std::min(room, text.size());
    std::copy_n(text.data(), taken, data_ + used_);
    used_ += taken;
    return *this;
  }
  ReportText& operator<<(std::uint_least32_t number) {
    char digits[10];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (count > 0) *this << std::string_view(&digits[--count], 1);
    return *this;
  }

  // The whole report goes out in one write call, so reports of two threads are not
  // interleaved; only a stream that takes it in parts gets the rest in further calls.
  void write_out() const {
    std::size_t done = 0;
    while (done < used_) {
      const ssize_t n = ::write(STDERR_FILENO, data_ + done, used_ - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  char data_[report_capacity];
  std::size_t used_ = 0;
};

[[noreturn]] void report_and_abort(std::string_view message, std::string_view debug_text,
                                   const std::source_location& where) {
  ReportText report;
  report << "thread '" << std::string_view(report_name) << "' failed at " << where.file_name() << ":" << where.line()
         << ":" << where.column() << ":\n"
         << message << ": " << debug_text << "\n";
  report.write_out();
  std::abort();
}

[[noreturn]] void on_terminate() {
  // The exception's own text, read in place. The exception being handled is thrown
  // again as it is: a rethrow through an exception pointer would take a new exception
  // object from the heap, which may be what has run out.
  const char* what = "unknown exception";
  if (std::current_exception()) {
    try {
      throw;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
  }
  report_and_abort("unexpected failure", what, std::source_location::current());
}

void on_allocation_failure() {
  report_and_abort("memory allocation failed", "out of memory", std::source_location::current());
}

// --- Stack overflow ------------------------------------------------------------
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
  if (guard_area.high != 0 && address >= guard_area.low && address < guard_area.high) {
    ReportText report;
    report << "thread '" << std::string_view(report_name) << "' has overflowed its stack\n";
    report.write_out();
    std::abort();
  }
  forward_fault(signal, info, context);
}

void install_fault_handler() {
  struct sigaction action {};
  action.sa_sigaction = on_fault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &earlier_segv_action);
  sigaction(SIGBUS, &action, &earlier_bus_action);
}

}  // namespace

void abort_with_message(std::string_view message, std::string_view debug_text, std::source_location where) {
  report_and_abort(message, debug_text, where);
}

void name_current_thread(std::string name) {
  const std::size_t kept = std::min(name.size(), name_capacity - 1);
  std::copy_n(name.data(), kept, report_name);
  report_name[kept] = '\0';
  thread_name = std::move(name);
}

const std::string& current_thread_name() { return thread_name; }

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

void install_failure_reports() {
  name_current_thread("main");
  std::set_terminate(on_terminate);
  std::set_new_handler(on_allocation_failure);
  install_fault_handler();
  watch_stack_overflow();
}

}  // namespace framework
