/*
 * Runs detached tasks on a pool that grows on demand. spawn queues a task and starts a new worker
 * when queued tasks outnumber idle workers and the cap allows; otherwise it wakes one waiting
 * worker. Workers take tasks first-in first-out and never exit.
 */
#include "framework/background_runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "framework/failure_report.hpp"
#include "framework/threads.hpp"

namespace framework {
namespace {

constexpr std::size_t worker_stack_size = 8 * 1024 * 1024;

class BackgroundRuntime {
 public:
  void spawn(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    // With 1 idle worker and 2 queued tasks, a worker starts. The count rises under the lock, so
    // concurrent spawns cannot pass max_workers_.
    if (idle_ < queue_.size() && workers_ < max_workers_) {
      ++workers_;
      lock.unlock();
      start_worker();
      return;
    }
    lock.unlock();
    ready_.notify_one();
  }

 private:
  void start_worker() {
    auto thread = detail::start_raw_thread(background_worker_name, worker_stack_size, [this] { work(); });
    if (!thread) abort_with_message("unable to start a background worker", thread.error().message());
    // Dropping the handle detaches the worker; it lives as long as the process.
  }

  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        // The predicate makes spurious wakeups wait again.
        ready_.wait(lock, [this] { return !queue_.empty(); });
        --idle_;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      // The task runs outside the lock, so spawn and other workers are not held up.
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
  // hardware_concurrency may return 0, so max keeps the cap at least one.
  const std::size_t max_workers_ = std::max(1u, std::thread::hardware_concurrency());
};

BackgroundRuntime& runtime() {
  // Never destroyed: detached workers may still wait on it while the process exits.
  static BackgroundRuntime* const instance = new BackgroundRuntime;
  return *instance;
}

}  // namespace

void run_on_background_runtime(std::function<void()> task) { runtime().spawn(std::move(task)); }

}  // namespace framework
