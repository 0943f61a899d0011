// The web view of a framework window on GTK. It runs the components' page scripts and
// the command channel; every top-level navigation of its top frame is decided by the
// window's navigation callback before its request is sent, and nothing loads until
// the request guard is known to run in every web process (nothing at all once one is
// known not to); it opens no other window; a refused load ends quietly, the page
// kept; the page's own dialogs are answered as a user who declines would; only the
// hosts the credentials policy allows may ask the user for credentials.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "framework/application.hpp"
#include "framework/navigation/decision_channel_gtk.hpp"
#include "framework/navigation/link_and_form_reports_gtk.hpp"
#include "framework/navigation/navigation_policy.hpp"

namespace framework::gtk {

class GtkWebView {
 public:
  // Builds the web view with the page scripts of `app`'s components and manifest. Its
  // top-level navigations are decided by `navigation` through `decisions`, which
  // outlives the view. Nothing loads until load_content.
  GtkWebView(const ApplicationHandle& app, WebKitWebContext* context, DecisionChannel& decisions,
             NavigationCallback navigation, CredentialsCallback credentials_policy);
  GtkWebView(const GtkWebView&) = delete;
  GtkWebView& operator=(const GtkWebView&) = delete;

  // The widget the toplevel holds; none once the view is released.
  GtkWidget* widget() const { return GTK_WIDGET(web_view_); }
  // Loads `address` as the window's own content (decided like any top-level
  // navigation) and shows the view.
  void load_content(const std::string& address);

  // The toplevel holding the view is being destroyed: nothing is decided for the view
  // any more, and the navigation callback lets go of what it holds.
  void release();
  // Before the view's owner destroys the toplevel: nothing is decided for the view any
  // more, and it answers none of the engine's questions while it goes.
  void disconnect();

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer);
  static gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self);

  // Lets a navigation go on once the navigation guard is known to run in every web
  // process, refuses it when it is not; the answer to decide-policy.
  gboolean go_on_when_guarded(WebKitPolicyDecision* decision);

  WebKitWebView* web_view_ = nullptr;
  NavigationPolicy navigation_;
  CredentialsCallback credentials_policy_;
  DecisionChannel& decisions_;
  LinkAndFormReports reports_;
  // The next navigation request is the window's own load of its content.
  bool own_load_pending_ = false;
};

}  // namespace framework::gtk
