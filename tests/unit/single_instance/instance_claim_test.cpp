// Claiming the user's session: who is first, where a later start reaches it, and
// taking a released claim back. Each claim opens its own lock, so one process can
// play a first instance and the later starts that follow it.
#include "components/single_instance/instance_claim.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "scratch.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* identifier = "com.example.app";

using components::claim_instance;
using components::FirstInstanceHold;
using components::InstanceClaim;
using components::LaterInstance;
using testing_support::ScopedEnvironmentVariable;

std::unique_ptr<FirstInstanceHold> first_of(InstanceClaim claim) {
  auto* first = std::get_if<std::unique_ptr<FirstInstanceHold>>(&claim);
  return first ? std::move(*first) : nullptr;
}

// Whether a later start with this claim reaches a listening first instance.
bool reaches_first_instance(const InstanceClaim& claim) {
  const auto* later = std::get_if<LaterInstance>(&claim);
  if (!later) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (later->first_instance_address.size() >= sizeof address.sun_path) return false;
  later->first_instance_address.copy(address.sun_path, sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

class InstanceClaimTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  // A private runtime folder whose own path is GetParam() characters long.
  testing_support::ScratchFolder scratch{"instance-claim"};
  fs::path runtime = [this] {
    fs::path path = scratch.path() / "r";
    const std::size_t length = path.string().size();
    if (GetParam() > length) path += std::string(GetParam() - length, 'r');
    fs::create_directory(path);
    chmod(path.c_str(), 0700);
    return path;
  }();
  ScopedEnvironmentVariable runtime_value{"XDG_RUNTIME_DIR", runtime.string()};
};

TEST_P(InstanceClaimTest, TheFirstClaimIsHeldAndALaterStartReachesIt) {
  auto first = first_of(claim_instance(identifier));
  ASSERT_TRUE(first);
  EXPECT_TRUE(reaches_first_instance(claim_instance(identifier)));
  EXPECT_TRUE(fs::exists(runtime / (std::string(identifier) + "-siw")));
}

TEST_P(InstanceClaimTest, AReleasedClaimIsTakenBackUnlessAnotherStartHasIt) {
  auto first = first_of(claim_instance(identifier));
  ASSERT_TRUE(first);
  first->release();
  {
    // Started between the release and the take-back: a first instance of its own.
    auto between = first_of(claim_instance(identifier));
    ASSERT_TRUE(between);
    EXPECT_FALSE(first->take_back());
    EXPECT_TRUE(reaches_first_instance(claim_instance(identifier)));
    between->release();
  }
  EXPECT_TRUE(first->take_back());
  EXPECT_TRUE(first->take_back()) << "taking back a held claim keeps it";
  // A later start finds the claim held and reaches the taken-back listener.
  const InstanceClaim later = claim_instance(identifier);
  ASSERT_TRUE(std::holds_alternative<LaterInstance>(later));
  EXPECT_TRUE(reaches_first_instance(later));

  first->release();
  EXPECT_TRUE(first_of(claim_instance(identifier)));
}

INSTANTIATE_TEST_SUITE_P(RuntimeFolderLengths, InstanceClaimTest, ::testing::Values(20, 100, 200),
                         [](const auto& info) { return std::to_string(info.param) + "Characters"; });

}  // namespace
