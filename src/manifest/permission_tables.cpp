/*
 * Holds the constant data that the permission manifests are built from: per command group a list
 * of commands, the identifiers its default set grants, and any entries outside the allow/deny pair
 * rule. Everything is constexpr arrays of string views reached through spans, so the returned
 * table points into static storage and needs no construction at run time. Command lists keep byte
 * order of the names; default lists are stored in the order given. The sources table at the end
 * ties each key to its arrays.
 */
#include "manifest/permission_tables.hpp"

namespace oltrevan::manifest {
namespace {

using sv = std::string_view;

// --- "core": the framework's built-in command groups as a whole ---------------------
constexpr sv core_defaults[] = {
    "core:path:default",  "core:event:default",     "core:window:default", "core:webview:default", "core:app:default",
    "core:image:default", "core:resources:default", "core:menu:default",   "core:tray:default",
};

// --- "core:app" ------------------------------------------------------------------------
constexpr sv app_commands[] = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "exit",
    "fetch_data_store_identifiers",
    "fetch_profile_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "remove_profile",
    "set_app_theme",
    "set_dock_visibility",
    "supports_multiple_windows",
    "toolkit_version",
    "version",
};
// The default set grants 8 of the 18 app commands: the identity and version queries, the listener
// pair and supports_multiple_windows. Hiding, showing, exiting, theme and dock changes, the window
// icon query and the data-store and profile commands are left out, so only an explicit allow entry
// could reach them.
constexpr sv app_defaults[] = {
    "allow-version",         "allow-name",
    "allow-toolkit-version", "allow-identifier",
    "allow-bundle-type",     "allow-register-listener",
    "allow-remove-listener", "allow-supports-multiple-windows",
};

// --- "core:event" ----------------------------------------------------------------------
constexpr sv event_commands[] = {"emit", "emit_to", "listen", "unlisten"};
// Every event command is in the default set; the order here differs from the command list, which
// only affects the stored member order.
constexpr sv event_defaults[] = {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

// --- "core:image" ----------------------------------------------------------------------
constexpr sv image_commands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
// All five image commands are defaults; each identifier is the command with "_" as "-", e.g.
// from_bytes becomes allow-from-bytes.
constexpr sv image_defaults[] = {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"};

// --- "core:menu" -----------------------------------------------------------------------
constexpr sv menu_commands[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
// Each of the 22 menu commands has its allow identifier here exactly once, including the two nsapp
// menu commands.
constexpr sv menu_defaults[] = {
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
};

// --- "core:path" -----------------------------------------------------------------------
constexpr sv path_commands[] = {
    "basename",  "dirname", "extname",           "is_absolute",          "join",
    "normalize", "resolve", "resolve_directory", "resolve_external_bin",
};
// All nine path commands are defaults, resolve_directory and resolve_external_bin among them.
constexpr sv path_defaults[] = {
    "allow-resolve-directory",
    "allow-resolve-external-bin",
    "allow-resolve",
    "allow-normalize",
    "allow-join",
    "allow-dirname",
    "allow-extname",
    "allow-basename",
    "allow-is-absolute",
};

// --- "core:resources" ------------------------------------------------------------------
constexpr sv resources_commands[] = {"close"};
// The only resources command, close, is granted by default.
constexpr sv resources_defaults[] = {"allow-close"};

// --- "core:tray" -----------------------------------------------------------------------
constexpr sv tray_commands[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_templated",
    "set_icon_with_as_template",
    "set_menu",
    "set_native_icon",
    "set_show_menu_on_left_click",
    "set_show_menu_on_right_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
    "show_menu",
};
// All 16 tray commands appear in the default set, the three icon-template variants included.
constexpr sv tray_defaults[] = {
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-templated",
    "allow-set-native-icon",
    "allow-set-show-menu-on-left-click",
    "allow-set-show-menu-on-right-click",
    "allow-show-menu",
    "allow-set-icon-as-template",
    "allow-set-icon-with-as-template",
};

// --- "core:webview" --------------------------------------------------------------------
constexpr sv webview_commands[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
// Only 4 of the 18 webview commands are defaults: listing webviews, reading position and size, and
// the devtools toggle; creating, closing, reparenting, printing, clearing browsing data and every
// setter need their own allow entries.
constexpr sv webview_defaults[] = {
    "allow-get-all-webviews",
    "allow-webview-position",
    "allow-webview-size",
    "allow-internal-toggle-devtools",
};

// --- "core:window" ---------------------------------------------------------------------
constexpr sv window_commands[] = {
    "activity_name",
    "available_monitors",
    "center",
    "close",
    "create",
    "current_monitor",
    "cursor_position",
    "destroy",
    "get_all_windows",
    "hide",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "maximize",
    "minimize",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "request_user_attention",
    "scale_factor",
    "scene_identifier",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_fullscreen_on_monitor",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "theme",
    "title",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};
// The 28 window defaults are queries (sizes, positions, monitors, states, title, theme, cursor
// position) plus internal_toggle_maximize; no setter and none of create, close, destroy, show,
// hide, maximize or minimize is granted by default.
constexpr sv window_defaults[] = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-activity-name",
    "allow-scene-identifier",   "allow-internal-toggle-maximize",
};

// --- "dialog": PromptService -----------------------------------------------------------
constexpr sv dialog_commands[] = {"message", "open", "save"};
// All three dialog commands are defaults; the ask and confirm entries below are not in the default
// set.
constexpr sv dialog_defaults[] = {"allow-message", "allow-save", "allow-open"};
// Ask and confirm prompts are message prompts; their entries govern "message".
constexpr sv message_command[] = {"message"};
// Fields run identifier, commands allowed, commands denied, URL patterns; "allow-ask" gets the
// same grant as "allow-message" under its own identifier, which does not clash with the pair
// entries.
constexpr ExceptionalEntry dialog_exceptions[] = {
    {"allow-ask", message_command, {}, {}},
    {"allow-confirm", message_command, {}, {}},
    {"deny-ask", {}, message_command, {}},
    {"deny-confirm", {}, message_command, {}},
};

// --- "opener": SystemLauncher ----------------------------------------------------------
constexpr sv opener_commands[] = {"open_path", "open_url", "reveal_item_in_dir"};
// open_path is not a default, and "allow-default-urls" is not made by a command pair; it names the
// exceptional entry below.
constexpr sv opener_defaults[] = {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};
// Four patterns give four scope objects in this order, e.g. {"url": "tel:*"}.
constexpr sv default_url_patterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};
// This entry lists no allowed or denied command; its only content is the URL scope.
constexpr ExceptionalEntry opener_exceptions[] = {
    {"allow-default-urls", {}, {}, default_url_patterns},
};

// --- "process": ProcessControl ---------------------------------------------------------
constexpr sv process_commands[] = {"exit", "restart"};
// Both process commands, exit and restart, are defaults.
constexpr sv process_defaults[] = {"allow-exit", "allow-restart"};

// --- "updater": UpdateService ----------------------------------------------------------
constexpr sv updater_commands[] = {"check", "download", "download_and_install", "install"};
// All four updater commands are defaults, so the default set covers checking, downloading and
// installing.
constexpr sv updater_defaults[] = {"allow-check", "allow-download", "allow-install", "allow-download-and-install"};

// --- "window-state": GeometryMemory ----------------------------------------------------
constexpr sv window_state_commands[] = {"filename", "restore_state", "save_window_state"};
// All three window-state commands are defaults.
constexpr sv window_state_defaults[] = {"allow-filename", "allow-restore-state", "allow-save-window-state"};

// Fifteen sources: "core" comes first; its empty command list yields no allow/deny entries, and
// its default set names the nine core:* default sets rather than permissions. Then come the nine
// core:* groups in key order, then the five plugin groups. Only dialog and opener have exceptional
// entries.
constexpr ManifestSource manifest_sources[] = {
    {"core", {}, core_defaults, {}},
    {"core:app", app_commands, app_defaults, {}},
    {"core:event", event_commands, event_defaults, {}},
    {"core:image", image_commands, image_defaults, {}},
    {"core:menu", menu_commands, menu_defaults, {}},
    {"core:path", path_commands, path_defaults, {}},
    {"core:resources", resources_commands, resources_defaults, {}},
    {"core:tray", tray_commands, tray_defaults, {}},
    {"core:webview", webview_commands, webview_defaults, {}},
    {"core:window", window_commands, window_defaults, {}},
    {"dialog", dialog_commands, dialog_defaults, dialog_exceptions},
    {"opener", opener_commands, opener_defaults, opener_exceptions},
    {"process", process_commands, process_defaults, {}},
    {"updater", updater_commands, updater_defaults, {}},
    {"window-state", window_state_commands, window_state_defaults, {}},
};

}  // namespace

// The array converts to a span over static storage, valid for the whole run.
std::span<const ManifestSource> permission_manifest_sources() { return manifest_sources; }

}  // namespace oltrevan::manifest
