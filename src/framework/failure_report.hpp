// Reports of unexpected failures. Every thread reports the same way: standard error
// gets the thread's name, the source position, the message, ": " and the debug
// text, then the process ends at once (no unwinding, no exit handlers).
#pragma once
#include <source_location>
#include <string>
#include <string_view>

namespace framework {

[[noreturn]] void abort_with_message(std::string_view message, std::string_view debug_text,
                                     std::source_location where = std::source_location::current());

// The framework keeps each thread's full name itself: the kernel keeps only 15 bytes.
void name_current_thread(std::string name);
const std::string& current_thread_name();

// Routes uncaught exceptions, failed allocations and stack overflows on any thread
// into the report. Called once, first thing, on the main thread (which it names
// "main"). Reports allocate nothing, so they come out when memory has run out.
void install_failure_reports();

// Makes a stack overflow of the calling thread end the process with "thread '<name>'
// has overflowed its stack" instead of a bare fault. The main thread gets this from
// install_failure_reports, every thread the framework starts from its start. Threads
// that libraries start themselves are not watched: the report runs on an alternate
// signal stack that only the code starting a thread can give it, and their stack
// bounds cannot be learnt inside the fault handler without allocating.
void watch_stack_overflow();

}  // namespace framework
