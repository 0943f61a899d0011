#include "framework/failure_report.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "framework/stack_overflow.hpp"
#include "framework/system_process.hpp"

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

  // The whole report goes out at once, so reports of two threads are not interleaved.
  void write_out() const { system::write_standard_error(std::string_view(data_, used_)); }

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

void detail::report_stack_overflow() {
  ReportText report;
  report << "thread '" << std::string_view(report_name) << "' has overflowed its stack\n";
  report.write_out();
  std::abort();
}

void install_failure_reports() {
  name_current_thread("main");
  std::set_terminate(on_terminate);
  std::set_new_handler(on_allocation_failure);
  detail::install_stack_overflow_handler();
  watch_stack_overflow();
}

}  // namespace framework
