// Named threads: the stack they are given, the names the framework and the kernel keep.
#include "framework/threads.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>

#include "framework/failure_report.hpp"
#include "shell/launch.hpp"

namespace {

// What the body saw on its own thread: the stack size from the system, the name the framework
// recorded and the name the kernel keeps.
struct SeenOnThread {
  std::size_t stack_size = 0;
  std::string recorded_name;
  std::string kernel_name;
};

// The stack size of the calling thread, as the system reports it.
std::size_t current_thread_stack_size() {
  // pthread_getattr_np is a GNU extension. If it fails, size stays zero, which no expectation here
  // accepts.
  pthread_attr_t attributes;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  return size;
}

SeenOnThread look_around() {
  // 32 bytes is more than the kernel name needs, which is at most 15 bytes plus its terminating
  // NUL.
  char kernel_name[32] = {};
  pthread_getname_np(pthread_self(), kernel_name, sizeof kernel_name);
  return {current_thread_stack_size(), framework::current_thread_name(), kernel_name};
}

TEST(NamedThread, ManifestThreadRunsWithItsEightMebibyteStackAndFullName) {
  auto thread = framework::start_named_thread(std::string(oltrevan::manifest_thread_name),
                                              oltrevan::manifest_thread_stack_size, look_around);
  ASSERT_TRUE(thread) << thread.error().message();
  const SeenOnThread seen = std::move(*thread).wait_for_thread();
  // 8'388'608 is 8 × 1024 × 1024 bytes, the eight mebibytes the test name states.
  EXPECT_EQ(seen.stack_size, 8'388'608u);
  EXPECT_EQ(oltrevan::manifest_thread_name.size(), 32u);
  EXPECT_EQ(seen.recorded_name, oltrevan::manifest_thread_name);
  // The kernel keeps the first 15 bytes only.
  EXPECT_EQ(seen.kernel_name, oltrevan::manifest_thread_name.substr(0, 15));
}

TEST(NamedThread, StackSizeDiffersFromTheDefault) {
  // 256 × 1024 = 262,144 bytes, a size unlike the default, so a match shows the requested size was
  // applied.
  auto small = framework::start_named_thread("small", 256 * 1024, look_around);
  ASSERT_TRUE(small);
  EXPECT_EQ(std::move(*small).wait_for_thread().stack_size, 256u * 1024u);
}

TEST(NamedThread, HandsTheResultBackByMove) {
  // wait_for_thread is called on an rvalue and hands back the body's result. Here that is a
  // move-only unique_ptr, so it must be moved out.
  auto thread = framework::start_named_thread("mover", 1 << 20, [] { return std::make_unique<int>(42); });
  ASSERT_TRUE(thread);
  std::unique_ptr<int> result = std::move(*thread).wait_for_thread();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(*result, 42);
}

TEST(NamedThread, ARefusedThreadIsAnError) {
  // Smaller than any stack the system accepts.
  auto refused = framework::start_named_thread("tiny", 1, [] { return 0; });
  ASSERT_FALSE(refused);
  // The error carries the system's code, EINVAL for a rejected stack size.
  EXPECT_EQ(refused.error().value(), EINVAL);
}

}  // namespace
