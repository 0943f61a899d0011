// The main window's navigation guard: an address the allowlist keeps stays in the
// window; any other is refused, and handed to the system's default handler when the
// allowlist lets it go there.
#pragma once
#include "framework/application.hpp"
#include "support/web_address.hpp"

namespace oltrevan {

// Decides one top-level navigation of the main window: true stays in the window;
// false cancels it, after handing the address to the system's default handler.
bool navigation_guard(const framework::ApplicationHandle& app, const support::WebAddress& address);
// The consuming form: decides like navigation_guard, then releases the handle.
bool navigation_guard_once(framework::ApplicationHandle app, const support::WebAddress& address);

}  // namespace oltrevan
