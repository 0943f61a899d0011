// Counts the calls of the global allocation functions made on the calling thread.
// Every test binary replaces every form of the global operator new (and the
// matching operator delete) with counting forms over malloc, so any test in it can
// prove that a piece of code allocates nothing.
#pragma once
#include <cstddef>

namespace testing_support {

// Allocations made on this thread since the process started.
std::size_t allocations_on_this_thread();

// From now on, an allocation on this thread ends the process at once with exit code
// 97 and "allocation where none is allowed" on standard error (for death tests that
// prove a path allocates nothing). Under the address sanitizer (the test build) that
// includes every malloc, not only the allocation functions above.
void fail_allocations_on_this_thread();

// Counts the allocations this thread makes between its construction and count().
class AllocationCounter {
 public:
  AllocationCounter() : start_(allocations_on_this_thread()) {}
  std::size_t count() const { return allocations_on_this_thread() - start_; }

 private:
  std::size_t start_;
};

}  // namespace testing_support
