#include "framework/failure_report.hpp"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace framework {
namespace {

thread_local std::string thread_name = "<unnamed>";

// One write call, so a report from one thread is not interleaved with another's.
void write_whole(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void report_and_abort(std::string_view message, std::string_view debug_text,
                                   const std::source_location& where) {
  std::string report = "thread '" + thread_name + "' failed at " + where.file_name() + ":" +
                       std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n" +
                       std::string(message) + ": " + std::string(debug_text) + "\n";
  write_whole(report);
  std::abort();
}

[[noreturn]] void on_terminate() {
  std::string what = "unknown exception";
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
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

void name_current_thread(std::string name) { thread_name = std::move(name); }

const std::string& current_thread_name() { return thread_name; }

void install_failure_reports() {
  name_current_thread("main");
  std::set_terminate(on_terminate);
  std::set_new_handler(on_allocation_failure);
}

}  // namespace framework
