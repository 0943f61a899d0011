#include "framework/gtk/web_view_gtk.hpp"

#include <utility>
#include <vector>

#include "framework/gtk/command_channel_gtk.hpp"
#include "framework/gtk/page_scripts_gtk.hpp"
#include "framework/navigation/decision_records.hpp"
#include "support/web_address.hpp"

namespace framework::gtk {
namespace {

// Engine features a web view runs without. With "LinkPreconnect" on, the web process
// opens a connection to a link's host as soon as the link is clicked, before the
// navigation is decided: an address the window refuses would still be reached.
constexpr std::string_view features_turned_off[] = {"LinkPreconnect"};

void turn_off_engine_features(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    for (std::string_view name : features_turned_off)
      if (name == webkit_feature_get_identifier(feature)) webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

}  // namespace

GtkWebView::GtkWebView(const ApplicationHandle& app, WebKitWebContext* context, DecisionChannel& decisions,
                       NavigationCallback navigation, CredentialsCallback credentials_policy)
    : navigation_(std::move(navigation)), credentials_policy_(std::move(credentials_policy)), decisions_(decisions) {
  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  std::vector<std::string> page_scripts;
  for (const auto& component : app.components())
    for (std::string& source : component->page_scripts()) page_scripts.push_back(std::move(source));
  if (const auto& extra = app.manifest().component_scripts)
    page_scripts.insert(page_scripts.end(), extra->begin(), extra->end());
  page_scripts.push_back(install_command_channel(scripts, app));
  add_page_scripts(scripts, page_scripts);
  reports_.install(scripts);

  web_view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", scripts, nullptr));
  g_object_unref(scripts);
  turn_off_engine_features(webkit_web_view_get_settings(web_view_));
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(web_view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(web_view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(web_view_, "authenticate", G_CALLBACK(on_authenticate), this);
  decisions_.decide_for(web_view_, [this](std::string_view address) { return navigation_.decide_top_level(address); });
}

void GtkWebView::load_content(const std::string& address) {
  own_load_pending_ = true;
  webkit_web_view_load_uri(web_view_, address.c_str());
  gtk_widget_show(GTK_WIDGET(web_view_));
}

void GtkWebView::release() {
  decisions_.forget(web_view_);
  web_view_ = nullptr;
  navigation_.release();
}

void GtkWebView::disconnect() {
  if (!web_view_) return;
  decisions_.forget(web_view_);
  g_signal_handlers_disconnect_by_data(web_view_, this);
}

gboolean GtkWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // The engine asks here about every frame's navigations alike. Those known to be
      // the top frame's (the window's own loads, a link followed or a form sent in the
      // top frame) are decided now: a refusal here leaves the page untouched, its own
      // requests still running. Every other navigation goes on, and if it is the top
      // frame's it is decided before its request is sent (DecisionChannel); the
      // page has then already stopped its loads, as for any navigation it starts.
      // Frames are never decided and never hand anything over. Whatever goes on waits
      // until the guard is known to run in every web process (go_on_when_guarded).
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string_view address = uri ? uri : "";
      const bool own_load = std::exchange(view->own_load_pending_, false);
      const bool top_level =
          view->reports_.take(address, webkit_navigation_action_get_navigation_type(action)) || own_load;
      if (top_level && !view->navigation_.decide_known_top_level(address)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return view->go_on_when_guarded(decision);
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Handled: no window opens.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return FALSE;
  }
  return FALSE;
}

gboolean GtkWebView::go_on_when_guarded(WebKitPolicyDecision* decision) {
  // Without the guard in a web process, nothing tells that process's top-level
  // requests apart or holds them back: nothing loads until every web process is
  // known to run it, and nothing at all once one is known not to.
  switch (decisions_.guard_state()) {
    case GuardPresence::State::present:
      return FALSE;
    case GuardPresence::State::missing:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case GuardPresence::State::pending:
      break;
  }
  g_object_ref(decision);
  decisions_.when_guard_settles([decision](bool present) {
    if (present)
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    g_object_unref(decision);
  });
  return TRUE;
}

gboolean GtkWebView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer) {
  // A refused navigation ends here, its request never sent: the window keeps its page
  // and shows no failure. Any other failure is the engine's to show.
  return failing_uri && failing_uri == refused_request_address ? TRUE : FALSE;
}

gboolean GtkWebView::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // The engine's own dialogs never show: the page scripts answer alert and confirm
  // first, and whatever still reaches the engine is answered here, as a user who
  // declines would. Leaving a page is not held up by it.
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
    case WEBKIT_SCRIPT_DIALOG_PROMPT:  // unanswered: the page gets null
      break;
  }
  return TRUE;
}

gboolean GtkWebView::on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  // The user's own proxy asking is no page's doing: the engine asks as usual.
  if (!view->credentials_policy_ || webkit_authentication_request_is_for_proxy(request)) return FALSE;
  WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
  gchar* text = origin ? webkit_security_origin_to_string(origin) : nullptr;
  const auto address = support::parse_web_address(text ? text : "");
  g_free(text);
  if (origin) webkit_security_origin_unref(origin);
  if (address && view->credentials_policy_(*address)) return FALSE;
  // Handled as a user who declines would: nothing is shown, the server gets no
  // credentials, and its answer without them ends the load.
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

GtkWidget* GtkWebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace framework::gtk
