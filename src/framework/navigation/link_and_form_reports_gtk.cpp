#include "framework/navigation/link_and_form_reports_gtk.hpp"

#include <optional>
#include <utility>

namespace framework::gtk {
namespace {

constexpr const char* world = "top-frame-navigations";
constexpr const char* handler = "topFrameNavigation";

// Reports, in capture order before the page's own listeners can stop it, a click on
// a link that navigates this frame and a form sent to this frame. Targets naming
// another frame are left out: they do not navigate the top frame. A report holds only
// for the navigation its event starts, which the engine asks about while the event is
// being handled: once the event is over, the report is withdrawn, so a click whose
// default the page cancelled leaves nothing behind for a later navigation.
constexpr const char* script = R"js((() => {
  const post = (text) => window.webkit.messageHandlers.topFrameNavigation.postMessage(text);
  let last = 0;
  const report = (kind, address) => {
    const number = ++last;
    post(kind + ' ' + number + ' ' + address);
    setTimeout(() => post('over ' + number), 0);
  };
  const baseTarget = () => { const base = document.querySelector('base[target]'); return base ? base.target : ''; };
  const here = (target) => ['', '_self', '_top', '_parent'].includes(target.toLowerCase());
  addEventListener('click', (event) => {
    if (event.button !== 0) return;
    const link = event.composedPath().find((node) =>
        (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.hasAttribute('href'));
    if (link && here(link.target || baseTarget())) report('link', link.href);
  }, true);
  addEventListener('submit', (event) => {
    const form = event.target;
    const target = (event.submitter && event.submitter.getAttribute('formtarget')) || form.target || baseTarget();
    // A submitter's formAction is the document's address unless it names its own.
    const submitter = event.submitter;
    const action = submitter && submitter.hasAttribute('formaction') ? submitter.formAction : form.action;
    if (here(target)) report('form', action);
  }, true);
})();)js";

// "<kind> <number> <address>": the number and the address.
std::optional<std::pair<std::string_view, std::string_view>> numbered(std::string_view rest) {
  const auto space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  return std::pair{rest.substr(0, space), rest.substr(space + 1)};
}

std::string_view without_query(std::string_view address) { return address.substr(0, address.find_first_of("?#")); }

}  // namespace

LinkAndFormReports::~LinkAndFormReports() {
  if (manager_) {
    g_signal_handlers_disconnect_by_data(manager_, this);
    g_object_unref(manager_);
  }
}

void LinkAndFormReports::install(WebKitUserContentManager* manager) {
  manager_ = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager));
  WebKitUserScript* reporter =
      webkit_user_script_new_for_world(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, reporter);
  webkit_user_script_unref(reporter);
  const std::string signal = std::string("script-message-received::") + handler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_report), this);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, handler, world);
}

void LinkAndFormReports::on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* reports = static_cast<LinkAndFormReports*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  const std::string_view report(text);
  if (report.starts_with("link ")) {
    if (auto parts = numbered(report.substr(5))) {
      reports->report_ = std::string(parts->first);
      reports->link_ = parts->second;
      reports->form_action_.clear();
    }
  } else if (report.starts_with("form ")) {
    if (auto parts = numbered(report.substr(5))) {
      reports->report_ = std::string(parts->first);
      reports->form_action_ = without_query(parts->second);
      reports->link_.clear();
    }
  } else if (report.starts_with("over ") && report.substr(5) == reports->report_) {
    reports->report_.clear();
    reports->link_.clear();
    reports->form_action_.clear();
  }
  g_free(text);
}

bool LinkAndFormReports::take(std::string_view address, WebKitNavigationType type) {
  std::string link = std::move(link_);
  std::string form_action = std::move(form_action_);
  link_.clear();
  form_action_.clear();
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return !link.empty() && address == link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return !form_action.empty() && without_query(address) == form_action;
    default:
      return false;
  }
}

}  // namespace framework::gtk
