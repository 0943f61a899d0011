#include "components/dialog/prompt_script.hpp"

#include "components/dialog/prompt_service.hpp"

namespace components {

std::string_view prompt_script() {
  static constexpr std::string_view script = R"js((function () {
  'use strict';
  var channel = window.__nativeChannel;
  if (!channel || typeof channel.invoke !== 'function') return;
  var invoke = channel.invoke;
  function textOf(message) {
    return message === undefined ? '' : String(message);
  }
  // invoke never throws: every failure, refusals included, rejects its promise.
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
