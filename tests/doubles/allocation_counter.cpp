// Replacements of the global allocation functions that count on the calling thread.
// Every form is replaced, so memory always comes from and goes back to malloc/free,
// whichever form a library uses (and the address sanitizer sees matching pairs).
#include "allocation_counter.hpp"

#include <unistd.h>

#include <cstdlib>
#include <new>

// The address sanitizer's runtime calls these for every malloc, whoever calls it (the
// language runtime takes some of its objects from malloc directly); absent without it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace testing_support {

namespace {
// Kept per thread, so allocations on other threads never reach this thread's AllocationCounter; it
// is never reset.
thread_local std::size_t thread_allocations = 0;
// Only fail_allocations_on_this_thread sets this and nothing clears it, so the thread stays
// forbidden until the process ends.
thread_local bool allocations_fail = false;

// Uses write and _exit instead of stdio or exit, which could allocate or run handlers; the length
// leaves out the terminating null.
[[noreturn]] void end_for_a_forbidden_allocation() noexcept {
  constexpr char message[] = "allocation where none is allowed\n";
  (void)::write(STDERR_FILENO, message, sizeof message - 1);
  ::_exit(97);
}

// Counts before checking, so a forbidden allocation is still counted before the process ends.
void count_allocation() noexcept {
  ++thread_allocations;
  if (allocations_fail) end_for_a_forbidden_allocation();
}

// Installed as the sanitizer's malloc hook, it ends the process on any malloc by a forbidden
// thread; it does not count, so the counter covers only operator new.
void on_malloc(const volatile void*, std::size_t) {
  if (allocations_fail) end_for_a_forbidden_allocation();
}
void on_free(const volatile void*) {}

// A size of 0 asks malloc for 1 byte, so a successful new never returns null.
void* allocate(std::size_t size) noexcept {
  count_allocation();
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) noexcept {
  count_allocation();
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc needs the size rounded up to a multiple of the alignment: size 10 with alignment
  // 64 gives (10 + 63) / 64 * 64 = 64.
  const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
  return std::aligned_alloc(align, rounded);
}

// The throwing forms of new turn a null from malloc into std::bad_alloc, while the nothrow forms
// return the null.
void* or_throw(void* memory) {
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
}  // namespace

std::size_t allocations_on_this_thread() { return thread_allocations; }

void fail_allocations_on_this_thread() {
  // A static local, so the hooks are installed once per process on the first call from any thread;
  // if the weak symbol is absent its address is null and nothing is installed.
  static const bool malloc_watched = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                     __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
  (void)malloc_watched;
  allocations_fail = true;
}

}  // namespace testing_support

using testing_support::allocate;
using testing_support::allocate_aligned;
using testing_support::or_throw;

// Every throwing and nothrow form, plain and array, plain and aligned, routes to allocate or
// allocate_aligned.
void* operator new(std::size_t size) { return or_throw(allocate(size)); }
void* operator new[](std::size_t size) { return or_throw(allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return or_throw(allocate_aligned(size, align)); }
void* operator new[](std::size_t size, std::align_val_t align) { return or_throw(allocate_aligned(size, align)); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, align);
}

// Every delete form calls free whatever size or alignment it is given, since all memory came from
// malloc or aligned_alloc.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
