#include "components/opener/link_click_script.hpp"

#include "components/opener/system_launcher.hpp"

namespace components {

std::string_view link_click_script() {
  // Listens on the window in the bubbling phase, so it sees the click after the
  // page's own handlers and leaves alone the clicks they cancelled. The channel is
  // looked up at the click: page scripts may be injected before the channel's own.
  static constexpr std::string_view script = R"js((function () {
  'use strict';
  var Anchor = window.HTMLAnchorElement;
  var externalSchemes = ['http:', 'https:', 'mailto:', 'tel:'];
  function linkOf(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node instanceof Anchor && node.hasAttribute('href')) return node;
    }
    return null;
  }
  function targetOf(link) {
    if (link.target) return link.target;
    var base = document.querySelector('base[target]');
    return base ? base.target : '';
  }
  window.addEventListener('click', function (event) {
    if (event.button !== 0 || event.defaultPrevented || event.metaKey || event.altKey) return;
    var link = linkOf(event);
    if (!link) return;
    if (targetOf(link) !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    if (externalSchemes.indexOf(link.protocol) < 0) return;
    event.preventDefault();
    var channel = window.__nativeChannel;
    if (channel) channel.invoke('opener', 'open_url', { url: link.href }).catch(function () {});
  });
})();
)js";
  return script;
}

std::vector<std::string> SystemLauncher::page_scripts() const { return {std::string(link_click_script())}; }

}  // namespace components
