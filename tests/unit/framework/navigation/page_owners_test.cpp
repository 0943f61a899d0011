// Which web view a page belongs to, also after the engine moved the web view to a page
// in another web process.
#include "framework/navigation/page_owners.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using framework::PageOwners;

const int first_view = 0;
const int second_view = 0;
const PageOwners::View first = &first_view;
const PageOwners::View second = &second_view;

TEST(PageOwners, APageShownByAViewIsThatViewsWhateverElseIsLoading) {
  PageOwners owners;
  const std::vector<PageOwners::ViewState> views{{first, 16, false}, {second, 17, true}};
  EXPECT_EQ(owners.owner_of(16, views), first);
  EXPECT_EQ(owners.owner_of(17, views), second);
}

TEST(PageOwners, ANewPageIsTheOneLoadingViewsAndStaysItsOnceTheViewHasStopped) {
  PageOwners owners;
  EXPECT_EQ(owners.owner_of(23, std::vector<PageOwners::ViewState>{{first, 16, true}, {second, 17, false}}), first);
  // Loading no more, or another view loading now: the page is still the first view's.
  EXPECT_EQ(owners.owner_of(23, std::vector<PageOwners::ViewState>{{first, 16, false}, {second, 17, true}}), first);
  // Once shown, the view reports the page's id itself.
  EXPECT_EQ(owners.owner_of(23, std::vector<PageOwners::ViewState>{{first, 23, false}, {second, 17, false}}), first);
}

TEST(PageOwners, ANewPageHasNoOwnerWhenNoViewOrSeveralAreLoading) {
  PageOwners owners;
  EXPECT_EQ(owners.owner_of(23, std::vector<PageOwners::ViewState>{{first, 16, false}, {second, 17, false}}),
            std::nullopt);
  EXPECT_EQ(owners.owner_of(23, std::vector<PageOwners::ViewState>{{first, 16, true}, {second, 17, true}}),
            std::nullopt);
  // Nothing was taken by the refusals: the page goes to the view that loads alone later.
  EXPECT_EQ(owners.owner_of(23, std::vector<PageOwners::ViewState>{{first, 16, false}, {second, 17, true}}), second);
  EXPECT_EQ(owners.owner_of(23, std::vector<PageOwners::ViewState>{}), std::nullopt);
}

TEST(PageOwners, AForgottenOrClosedViewKeepsNoPage) {
  PageOwners owners;
  ASSERT_EQ(owners.owner_of(23, std::vector<PageOwners::ViewState>{{first, 16, true}}), first);
  owners.forget(first);
  EXPECT_EQ(owners.owner_of(23, std::vector<PageOwners::ViewState>{{first, 16, false}}), std::nullopt);
  ASSERT_EQ(owners.owner_of(24, std::vector<PageOwners::ViewState>{{first, 16, true}}), first);
  // A view no longer among the views owns nothing, even if nobody said to forget it.
  EXPECT_EQ(owners.owner_of(24, std::vector<PageOwners::ViewState>{{second, 17, false}}), std::nullopt);
}

}  // namespace
