/*
 * Starts pthreads with a chosen stack size: the name and body travel to the new thread in a heap
 * record, and the thread names itself, starts overflow watching, then runs the body. A joined flag
 * ensures each thread is joined at most once, and is detached if never joined.
 */
#include <pthread.h>

#include "framework/failure_report.hpp"
#include "framework/threads.hpp"

namespace framework::detail {

struct RawThread {
  pthread_t id{};
  bool joined = false;
};

namespace {
struct Start {
  std::string name;
  std::function<void()> body;
};

void* run(void* raw) {
  // Takes ownership of the record made by start_raw_thread; it is freed when run returns.
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  // The kernel keeps 15 bytes of the name; our own record keeps all of it.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  name_current_thread(std::move(start->name));
  // Done before the body so an overflow inside the body is recognised.
  watch_stack_overflow();
  start->body();
  return nullptr;
}
}  // namespace

std::expected<RawThreadPtr, std::error_code> start_raw_thread(std::string name, std::size_t stack_size,
                                                              std::function<void()> body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Fails with the library's error, for instance a size below the system's minimum stack.
  if (int rc = pthread_attr_setstacksize(&attributes, stack_size); rc != 0) {
    pthread_attr_destroy(&attributes);
    return std::unexpected(std::error_code(rc, std::system_category()));
  }
  RawThreadPtr thread(new RawThread);
  // On success run owns this record; on failure it is deleted below.
  auto* start = new Start{std::move(name), std::move(body)};
  int rc = pthread_create(&thread->id, &attributes, run, start);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    delete start;
    return std::unexpected(std::error_code(rc, std::system_category()));
  }
  return thread;
}

void join_raw_thread(RawThread& thread) {
  // The flag stops a second join, or the later detach, from touching the finished thread.
  if (!thread.joined) pthread_join(thread.id, nullptr);
  thread.joined = true;
}

void destroy_raw_thread(RawThread* thread) {
  // A thread never joined is detached so it releases its own resources when it ends.
  if (thread && !thread->joined) pthread_detach(thread->id);
  delete thread;
}

}  // namespace framework::detail
