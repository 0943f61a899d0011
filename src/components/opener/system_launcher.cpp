#include "components/opener/system_launcher.hpp"

namespace components {

std::expected<void, std::string> SystemLauncher::open_url(std::string, std::optional<std::string>) {
  return std::unexpected(std::string("not implemented yet"));
}

}  // namespace components
