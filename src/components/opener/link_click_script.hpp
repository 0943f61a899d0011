// The SystemLauncher's default page script: link clicks that ask for a new tab or
// window go to the component's open_url command instead of the page.
#pragma once
#include <string_view>

namespace components {

// Acts only on a primary-button click that the page has not already handled, made
// with neither Meta nor Alt held, on the nearest anchor with an address on the
// click's path, when the link's target (its own, else the document's base element's)
// is "_blank" or Ctrl or Shift is held, and the address's scheme is http, https,
// mailto or tel. It then cancels the click's default action and sends the address
// through the command channel; an answer or refusal changes nothing further.
std::string_view link_click_script();

}  // namespace components
