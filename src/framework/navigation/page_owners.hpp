// Which web view a page of the engine's belongs to, by the page's id.
//
// A web view's page id is the one of the page its web process shows. When the engine
// moves a web view to another web process (a page that asks to be isolated from the
// pages before it, for one), the navigation goes on in a new page with an id of its
// own, and the web view reports that id only once the new page is shown: the new
// page's first requests come from an id no web view has yet. Such a page is taken to
// be the one web view that is loading, the only one that can be moving; while several
// are loading, nobody can tell, and the page has no owner. A page once taken stays
// with its web view until the web view is forgotten.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>

namespace framework {

class PageOwners {
 public:
  using View = const void*;

  struct ViewState {
    View view;
    std::uint64_t page;  // the page id the web view reports now
    bool loading;
  };

  // The web view among `views` that `page` belongs to, if any.
  std::optional<View> owner_of(std::uint64_t page, std::span<const ViewState> views);

  // Drops what was remembered about `view`.
  void forget(View view);

 private:
  std::map<std::uint64_t, View> taken_;
};

}  // namespace framework
