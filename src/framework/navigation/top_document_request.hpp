// Which of the requests a page is about to send is the top frame's own document.
//
// The web process sees every request before it leaves: documents of the top frame and
// of frames inside it, their redirects, and everything a page fetches. A navigation
// of the top frame is known by two facts the engine states itself: the fetch
// destination it marks the request with ("document" for the top frame, "iframe" or
// "frame" for frames, others for everything else), where it marks one; and otherwise
// the address the top frame is loading, which the engine sets at the start of each of
// its loads and moves along at each redirect. Kept free of the engine's types so that
// both sides of the engine and the tests share it.
#pragma once
#include <optional>
#include <string_view>

namespace framework {

struct OutgoingRequest {
  std::string_view address;                           // where the request goes
  std::optional<std::string_view> redirected_from;    // the address whose answer redirected here
  std::optional<std::string_view> fetch_destination;  // the engine's mark, when it sets one
};

// Whether `request` is the top frame's document (first request or a redirect of it),
// given the address the top frame is loading or showing. A request with a fetch
// destination is one exactly when that destination is "document"; one without is
// one when the address it is for (the redirected address for a redirect) is the top
// frame's, fragments aside. Errs towards "yes": what is taken for the top frame's is
// decided, never let through undecided.
bool is_top_level_document_request(const OutgoingRequest& request, std::string_view top_frame_address);

}  // namespace framework
