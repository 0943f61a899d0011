/*
 * Turns one page request's text into the answer's JSON text. The request is decoded against the
 * channel key, then checked with the access authority, and only then handed to the named
 * component. Every outcome, including a thrown exception, becomes {"result": ...} or {"error":
 * ...}.
 */
#include "framework/command_channel.hpp"

#include "framework/application.hpp"

namespace framework {
namespace {

using Json = nlohmann::json;

// Compact output; the replace handler substitutes invalid UTF-8 in strings instead of throwing, so
// a result with bad bytes still gets an answer.
std::string answer(Json body) { return body.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string error_answer(const std::string& text) { return answer(Json{{"error", text}}); }

std::string run_allowed_command(const ApplicationHandle& app, const CommandRequest& request) {
  // The framework serves no built-in group's commands itself.
  Component* component = request.target.starts_with("core:") ? nullptr : app.find_component(request.target);
  if (component == nullptr) return error_answer("unknown command: " + request.target + "." + request.command);
  CommandReply reply = component->run_command(request.command, request.arguments);
  if (!reply) return error_answer(reply.error().display_text());
  return answer(Json{{"result", std::move(*reply)}});
}

}  // namespace

std::string answer_command_request(const ApplicationHandle& app, std::string_view request_text,
                                   const CommandCaller& caller) {
  try {
    auto request = decode_command_request(request_text, app.channel_key());
    if (!request) return error_answer(request.error().display_text());
    // The authority decides before any component is looked up.
    if (!command_is_allowed(app.manifest().access_authority, request->target, request->command, caller))
      return error_answer("not allowed: " + request->target + "." + request->command);
    return run_allowed_command(app, *request);
  } catch (...) {
    // A literal, because building the answer through error_answer could throw again.
    return R"({"error":"command failed"})";
  }
}

}  // namespace framework
