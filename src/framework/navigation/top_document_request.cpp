/*
 * Tells the top frame's document requests from all others, by the engine's fetch destination mark
 * or, without one, by comparing addresses.
 */
#include "framework/navigation/top_document_request.hpp"

namespace framework {
namespace {

std::string_view without_fragment(std::string_view address) { return address.substr(0, address.find('#')); }

}  // namespace

bool is_top_level_document_request(const OutgoingRequest& request, std::string_view top_frame_address) {
  if (request.fetch_destination) return *request.fetch_destination == "document";
  const std::string_view asked_for = request.redirected_from.value_or(request.address);
  return without_fragment(asked_for) == without_fragment(top_frame_address);
}

}  // namespace framework
