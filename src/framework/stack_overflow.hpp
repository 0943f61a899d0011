// The system side of the stack-overflow report (failure_report.hpp): catching the fault
// is the system's business, one file per system (stack_overflow_linux.cpp); what is
// reported is the framework's.
#pragma once

namespace framework::detail {

// Installs the process-wide handler that tells an overflow of a watched thread from
// any other fault, which it passes on to the handler that was there before. Once.
void install_stack_overflow_handler();

// Reports that the calling thread has overflowed its stack and ends the process.
// Allocates nothing: it runs on the alternate signal stack, inside the fault handler.
[[noreturn]] void report_stack_overflow();

}  // namespace framework::detail
