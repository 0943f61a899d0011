// The page-to-native command channel, backend-neutral part: a page sends a request
// (command_request.hpp) and gets back JSON text, {"result": value} or {"error": text}.
// Every request is decided by the access authority before any component is looked up;
// a refused one is answered {"error": "not allowed: <target>.<command>"}.
#pragma once
#include <string>
#include <string_view>

#include "framework/access_authority.hpp"
#include "framework/command_request.hpp"

namespace framework {

class ApplicationHandle;

// The whole path of one request on the event-loop thread: decode, the access
// authority's decision, and only when allowed the component's run_command. Returns
// the answer's JSON text. Never throws.
std::string answer_command_request(const ApplicationHandle& app, std::string_view request_text,
                                   const CommandCaller& caller);

}  // namespace framework
