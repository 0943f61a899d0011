#include "shell/navigation_guard.hpp"

#include "components/opener/system_launcher.hpp"
#include "shell/navigation_allowlist.hpp"

namespace oltrevan {

bool navigation_guard(const framework::ApplicationHandle& app, const support::WebAddress& address) {
  if (navigation_allowed(address)) return true;
  if (!may_hand_over(address)) return false;
  // Anywhere else belongs to the user's own programs. Whether the system could open it
  // changes nothing here: the window stays where it is and nobody is told.
  auto& launcher = app.component<components::SystemLauncher>();
  (void)launcher.open_url(address.href(), std::nullopt);
  return false;
}

bool navigation_guard_once(framework::ApplicationHandle app, const support::WebAddress& address) {
  const bool verdict = navigation_guard(app, address);
  // `app` is released as this returns.
  return verdict;
}

}  // namespace oltrevan
