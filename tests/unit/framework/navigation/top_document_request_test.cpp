// Which outgoing requests are taken for the top frame's document, from what the
// engine tells about each.
#include "framework/navigation/top_document_request.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using framework::OutgoingRequest;
using Mark = std::optional<std::string_view>;

struct Case {
  const char* name;
  OutgoingRequest request;
  std::string_view top_frame;  // what the top frame is loading or showing
  bool top_level;
};

class TopLevelRequest : public ::testing::TestWithParam<Case> {};

TEST_P(TopLevelRequest, IsToldByTheEnginesMarkElseByTheTopFramesAddress) {
  const Case& c = GetParam();
  EXPECT_EQ(framework::is_top_level_document_request(c.request, c.top_frame), c.top_level);
}

constexpr std::string_view page = "http://localhost:47801/inicio";
constexpr std::string_view outside = "http://127.0.0.1:47803/fora?token=um";

INSTANTIATE_TEST_SUITE_P(
    Cases, TopLevelRequest,
    ::testing::Values(
        // Marked by the engine: the mark alone decides.
        Case{"marked_document", {outside, std::nullopt, Mark("document")}, outside, true},
        Case{"marked_document_whatever_the_top_frame_shows", {outside, std::nullopt, Mark("document")}, page, true},
        Case{"marked_frame", {outside, std::nullopt, Mark("iframe")}, outside, false},
        Case{"marked_old_style_frame", {outside, std::nullopt, Mark("frame")}, outside, false},
        Case{"marked_fetch_of_the_same_address", {outside, std::nullopt, Mark("empty")}, outside, false},
        Case{"marked_redirect_of_the_document", {outside, Mark(page), Mark("document")}, page, true},
        // Unmarked (other schemes, hosts the engine does not mark for): the address.
        Case{"unmarked_top_frame_document", {outside, std::nullopt, std::nullopt}, outside, true},
        Case{"unmarked_other_address", {outside, std::nullopt, std::nullopt}, page, false},
        Case{"unmarked_mail_address", {"mailto:a@b.example", std::nullopt, std::nullopt}, "mailto:a@b.example", true},
        Case{"unmarked_frame_mail_address", {"mailto:a@b.example", std::nullopt, std::nullopt}, page, false},
        Case{"fragment_of_the_top_frame_address_aside",
             {"http://outside.example/x?y=1", std::nullopt, std::nullopt},
             "http://outside.example/x?y=1#parte",
             true},
        Case{"query_counts",
             {"http://outside.example/x?y=2", std::nullopt, std::nullopt},
             "http://outside.example/x?y=1",
             false},
        // A redirect is the top frame's when what it redirects is.
        Case{"unmarked_redirect_of_the_document", {outside, Mark(page), std::nullopt}, page, true},
        Case{"unmarked_redirect_of_something_else",
             {outside, Mark("http://localhost:47801/imagem"), std::nullopt},
             page,
             false},
        Case{"unmarked_redirect_to_the_top_frame_address_of_something_else",
             {page, Mark("http://localhost:47801/imagem"), std::nullopt},
             page,
             false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
