#include "framework/gtk/command_channel_gtk.hpp"

#include <string>

#include "support/text_replace.hpp"

namespace framework::gtk {
namespace {

// The name pages reach the handler under: window.webkit.messageHandlers.<name>.
constexpr const char* message_handler_name = "nativeChannel";

// The page side. It runs before the page's own scripts, so it keeps its own
// references to what it uses; the page can neither replace the function nor read the
// key out of it. The request goes as JSON text so that the native side decodes it
// with its own bounds; the answer comes back as JSON text too.
constexpr std::string_view page_channel_script = R"js((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.@HANDLER@;
  if (!handler || window.__nativeChannel) return;
  var post = handler.postMessage.bind(handler);
  var stringify = JSON.stringify, parse = JSON.parse;
  var PromiseCtor = Promise, ErrorCtor = Error, hasOwn = Object.prototype.hasOwnProperty;
  var key = '@KEY@';
  function settle(answerText) {
    var answer = parse(answerText);
    if (answer !== null && typeof answer === 'object' && hasOwn.call(answer, 'result')) return answer.result;
    throw new ErrorCtor(answer !== null && typeof answer === 'object' && typeof answer.error === 'string'
                            ? answer.error : 'invalid answer');
  }
  function invoke(target, command, args) {
    try {
      target = String(target);
      var request = { key: key, command: String(command), args: args === undefined ? {} : args };
      request[target.indexOf('core:') === 0 ? 'group' : 'component'] = target;
      return PromiseCtor.resolve(post(stringify(request))).then(settle);
    } catch (error) {
      return PromiseCtor.reject(error);
    }
  }
  Object.defineProperty(window, '__nativeChannel', {
    value: Object.freeze({ invoke: invoke }), writable: false, enumerable: false, configurable: false
  });
})();
)js";

std::string channel_script_for(const ApplicationHandle& app) {
  std::string script = support::replace_all(page_channel_script, "@HANDLER@", message_handler_name);
  return support::replace_all(script, "@KEY@", channel_key_text(app.channel_key()));
}

struct ChannelEnd {
  ApplicationHandle app;
  CallerDescriber describe_caller;
};

constexpr std::string_view non_text_answer = R"({"error":"malformed request"})";

gboolean on_request(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const auto* end = static_cast<const ChannelEnd*>(data);
  std::string answer(non_text_answer);
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    CommandCaller caller = end->describe_caller ? end->describe_caller() : CommandCaller{};
    answer = answer_command_request(end->app, text != nullptr ? std::string_view(text) : std::string_view(), caller);
    g_free(text);
  }
  JSCValue* answer_value = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
  webkit_script_message_reply_return_value(reply, answer_value);
  g_object_unref(answer_value);
  return TRUE;
}

void release_channel_end(gpointer data, GClosure*) { delete static_cast<ChannelEnd*>(data); }

}  // namespace

std::string install_command_channel(WebKitUserContentManager* manager, const ApplicationHandle& app,
                                    CallerDescriber describe_caller) {
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, message_handler_name, nullptr))
    return {};  // already installed on this manager
  const std::string signal = std::string("script-message-with-reply-received::") + message_handler_name;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_request),
                        new ChannelEnd{app.clone_application_handle(), std::move(describe_caller)}, release_channel_end,
                        GConnectFlags(0));

  return channel_script_for(app);
}

}  // namespace framework::gtk
