// The worker threads that background tasks run on: made on first use, grown while
// every worker is busy (up to one per processor), kept until the process ends.
#pragma once
#include <functional>

namespace framework {

// The name the framework records for each worker thread.
inline constexpr const char* background_worker_name = "async-runtime-worker";

// Queues `task` to run detached on a worker; returns at once.
void run_on_background_runtime(std::function<void()> task);

}  // namespace framework
