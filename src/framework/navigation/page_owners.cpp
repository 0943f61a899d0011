/*
 * Finds a page's web view by its current page id, else by an earlier guess, else by being the only
 * view loading, remembering that guess.
 */
#include "framework/navigation/page_owners.hpp"

#include <algorithm>

namespace framework {

std::optional<PageOwners::View> PageOwners::owner_of(std::uint64_t page, std::span<const ViewState> views) {
  // A view already reporting this page id always wins.
  for (const ViewState& state : views)
    if (state.page == page) return state.view;
  if (auto taken = taken_.find(page); taken != taken_.end()) {
    const bool present =
        std::ranges::any_of(views, [&](const ViewState& state) { return state.view == taken->second; });
    if (present) return taken->second;
    // The view it was tied to is no longer registered, so the entry is dropped.
    taken_.erase(taken);
  }
  const auto loading = std::ranges::count_if(views, &ViewState::loading);
  // With zero or several views loading, nothing is guessed or remembered.
  if (loading != 1) return std::nullopt;
  const View view = std::ranges::find_if(views, &ViewState::loading)->view;
  taken_[page] = view;
  return view;
}

void PageOwners::forget(View view) {
  std::erase_if(taken_, [view](const auto& entry) { return entry.second == view; });
}

}  // namespace framework
