#include "components/dialog/prompt_script.hpp"

#include "components/dialog/prompt_service.hpp"

namespace components {

std::string_view prompt_script() {
  static constexpr std::string_view script = R"js((function () {
  'use strict';
  var PromiseCtor = Promise, ErrorCtor = Error;
  // The channel is looked up at each call: page scripts may be injected before the
  // channel's own. Its invoke never throws; every failure rejects its promise.
  function invoke(target, command, args) {
    var channel = window.__nativeChannel;
    return channel ? channel.invoke(target, command, args) : PromiseCtor.reject(new ErrorCtor('no command channel'));
  }
  function textOf(message) {
    return message === undefined ? '' : String(message);
  }
  window.alert = function (message) {
    invoke('dialog', 'message', { message: textOf(message) }).catch(function () {});
  };
  window.confirm = function (message) {
    return invoke('dialog', 'message', { message: textOf(message), buttons: 'OkCancel' }).then(function (answer) {
      return answer === 'Ok';
    });
  };
})();
)js";
  return script;
}

std::vector<std::string> PromptService::page_scripts() const { return {std::string(prompt_script())}; }

}  // namespace components
