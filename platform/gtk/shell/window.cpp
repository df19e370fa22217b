/*
 * Builds the program's windows and keeps their records in a registry keyed by label, which is read
 * and changed only on the main thread. create_window puts a web view and the title strip into an
 * overlay in a GTK window with an empty title bar. It wires in the navigation guard, close
 * handling and cleanup on destroy, and runs the web-view and window hooks before the first page
 * loads. Window is only a label: each of its methods hops to the main thread through with_record
 * and looks the label up again, so a window destroyed in the meantime gives a "not found" failure
 * instead of a dangling pointer.
 */
#include "shell/window.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "core/browser/log_url.h"
#include "core/program_state.h"
#include "gtk/shell/asset_origin.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/colour_scheme.h"
#include "gtk/shell/key_routing.h"
#include "gtk/shell/title_strip.h"
#include "gtk/shell/user_script_ptr.h"
#include "gtk/shell/web_context.h"
#include "gtk/shell/window_registry.h"
#include "shell/tasks.h"

namespace lrk::gtk {

namespace {

struct Windows {
  // std::less<> lets find() take a std::string_view without building a std::string.
  std::map<std::string, std::unique_ptr<WindowRecord>, std::less<>> by_label;
  std::vector<WindowHook> hooks;  // run for every window made
  bool chrome_css_installed = false;
};

std::map<std::string, std::unique_ptr<WindowRecord>, std::less<>>& registry() {
  return program_state<Windows>().by_label;
}

GdkRGBA to_gdk(shell::Rgba c) {
  return GdkRGBA{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}

void apply_window_background(WindowRecord& record, shell::Rgba c) {
  // The alpha is written with integers: a locale's decimal comma (std::to_string follows the
  // locale that GTK sets) would make the rule invalid CSS.
  const int alpha = (c.a * 10000 + 127) / 255;
  // Example: c.a = 128 gives alpha (1280000 + 127) / 255 = 5020, written "0." plus "15020" without
  // its first digit, "0.5020"; c.a = 255 gives 10000, written "1.0000". Adding 10000 keeps the
  // leading zeros of the fraction, so alpha 50 is written "0.0050".
  const auto css = "window.lrk-main, window.lrk-main.background { background-color: rgba(" +
                   std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
                   "," + std::to_string(alpha / 10000) + "." +
                   std::to_string(10000 + alpha % 10000).substr(1) + "); }";
  // Loading replaces what the provider held, so only the latest colour applies; the provider was
  // attached to this window's style context in create_window.
  gtk_css_provider_load_from_data(record.background_css.get(), css.c_str(), -1, nullptr);
}

void install_chrome_css() {
  // std::exchange returns the old flag, so only the first call goes on to install the rules.
  if (std::exchange(program_state<Windows>().chrome_css_installed, true)) return;
  auto provider = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(
      provider.get(),
      "headerbar.lrk-title-strip {"
      "  background: transparent; border: none; box-shadow: none;"
      "  min-height: 28px; padding: 0 6px; margin: 0; }"
      "headerbar.lrk-title-strip button {"
      "  min-height: 16px; min-width: 16px; padding: 2px; margin: 0 1px; }"
      ".lrk-no-titlebar { min-height: 0; padding: 0; }",
      -1, nullptr);
  // The rules apply screen-wide, to every window; the screen keeps the provider once the local
  // handle is dropped.
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// What started a navigation, as the engine reports it: a user gesture is a click or a key press
// in the page (and what a script does while handling one).
shell::NavigationCause cause_of(WebKitNavigationAction* action) {
  return webkit_navigation_action_is_user_gesture(action) ? shell::NavigationCause::kUserAction
                                                          : shell::NavigationCause::kPage;
}

// Only navigation actions are judged here. Returning FALSE leaves every other decision, and any
// window without a guard, to WebKit's default handling. Returning TRUE means the decision was made
// here.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  const auto* record = static_cast<const WindowRecord*>(data);
  if (!record->navigation_guard) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A request without a URI is treated as empty text.
  const std::string_view text = uri ? uri : "";
  // A URL too long to follow is refused before it is read any further.
  if (text.size() > shell::kMaxNavigationUrlBytes) {
    // Only the shortened, loggable form of the URL is written, never the full text.
    std::fprintf(stderr, "[nav] refused '%s': its URL of %zu bytes is longer than 2 MiB\n",
                 lrk::browser::loggable_url(text).c_str(), text.size());
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A navigation whose URL does not parse is refused without further ado.
  auto parsed = url::Url::parse(text);
  // The guard gets the parsed URL by value; a true answer lets the navigation go ahead, and a
  // false answer or a failed parse ignores it.
  if (parsed && record->navigation_guard(shell::Navigation{
                    .url = std::move(*parsed),
                    // WebKitGTK's navigation action does not say whose navigation it is.
                    .frame = shell::NavigationFrame::kNotReported,
                    .cause = cause_of(action)})) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

std::vector<WindowHook>& window_hooks() {
  return program_state<Windows>().hooks;
}

// Close observers are told first, even when the close handler then keeps the window. Returning
// TRUE stops GTK from destroying it. Without a handler the window closes.
gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  const auto* record = static_cast<const WindowRecord*>(data);
  for (const auto& observer : record->close_observers) observer();
  if (record->close_handler && record->close_handler() == shell::CloseResponse::kKeep) return TRUE;
  return FALSE;
}

// GTK destroys a window (at quit, or when it is closed for real): its record goes with it, so a
// later lookup by label finds nothing instead of a dangling window.
void forget_destroyed_window(GtkWidget* window, const std::string& label) {
  // The label must also belong to this very window, so only the record of the window being
  // destroyed is ever erased.
  auto found = registry().find(label);
  if (found != registry().end() && GTK_WIDGET(found->second->window) == window) {
    // Handlers that point at the record must not outlive it.
    WindowRecord* record = found->second.get();
    // These are the decide-policy and delete-event handlers, whose closures hold a raw pointer to
    // the record.
    for (const auto& [instance, id] : record->record_handlers) {
      g_signal_handler_disconnect(instance, id);
    }
    registry().erase(found);
  }
}

}  // namespace

// Main thread only, like every access to the registry.
WindowRecord* find_window_record(std::string_view label) {
  auto it = registry().find(label);
  return it == registry().end() ? nullptr : it->second.get();
}

// Linear scan over the registry; returns null for a window that is not registered.
WindowRecord* find_window_record(GtkWindow* window) {
  for (const auto& [label, record] : registry()) {
    if (record->window == window) return record.get();
  }
  return nullptr;
}

std::vector<WindowRecord*> all_window_records() {
  std::vector<WindowRecord*> records;
  for (const auto& [label, record] : registry()) records.push_back(record.get());
  return records;
}

void add_window_hook(WindowHook hook) {
  window_hooks().push_back(std::move(hook));
}

// The returned pointer lives inside the record and stays valid until the window is destroyed.
const std::string* window_label_of(WebKitWebView* view) {
  for (const auto& [label, record] : registry()) {
    if (record->view == view) return &record->label;
  }
  return nullptr;
}

std::optional<WindowChrome> window_chrome_of(WebKitWebView* view) {
  for (const auto& [label, record] : registry()) {
    if (record->view == view) {
      return WindowChrome{record->window, record->overlay, record->title_strip};
    }
  }
  return std::nullopt;
}

}  // namespace lrk::gtk

namespace lrk::shell {

namespace {

using gtk::WindowRecord;

// Runs `op` on the main thread against the window's record; fails when the window is gone.
template <typename T, typename Op>
Result<T> with_record(const std::string& label, Op op) {
  // The lookup runs at call time on the main thread, so a window destroyed earlier is reported as
  // not found. Capturing by reference relies on the wait.
  return run_on_main_and_wait([&]() -> Result<T> {
    WindowRecord* record = gtk::find_window_record(label);
    if (!record) return fail("window '" + label + "' not found");
    return op(*record);
  });
}

}  // namespace

std::optional<Window> Window::find(std::string_view label) {
  const std::string name(label);
  // The window may still be destroyed after this check; later calls on the returned Window then
  // fail through with_record.
  const bool exists =
      run_on_main_and_wait([&] { return gtk::find_window_record(name) != nullptr; });
  if (!exists) return std::nullopt;
  return Window(name);
}

Result<void> Window::show() const {
  return with_record<void>(label_, [](WindowRecord& r) -> Result<void> {
    gtk_widget_show(GTK_WIDGET(r.window));
    return {};
  });
}

Result<void> Window::hide() const {
  return with_record<void>(label_, [](WindowRecord& r) -> Result<void> {
    gtk_widget_hide(GTK_WIDGET(r.window));
    return {};
  });
}

Result<void> Window::focus() const {
  return with_record<void>(label_, [](WindowRecord& r) -> Result<void> {
    gtk_window_present(r.window);
    return {};
  });
}

Result<void> Window::unminimize() const {
  return with_record<void>(label_, [](WindowRecord& r) -> Result<void> {
    gtk_window_deiconify(r.window);
    return {};
  });
}

Result<void> Window::set_background(Rgba colour) const {
  return with_record<void>(label_, [colour](WindowRecord& r) -> Result<void> {
    gtk::apply_window_background(r, colour);
    return {};
  });
}

Result<void> Window::set_webview_background(Rgba colour) const {
  return with_record<void>(label_, [colour](WindowRecord& r) -> Result<void> {
    const GdkRGBA rgba = gtk::to_gdk(colour);
    webkit_web_view_set_background_color(r.view, &rgba);
    return {};
  });
}

Result<void> Window::set_theme(Theme theme) const {
  // The record is only checked for existence: the chrome theme applies to all of the program's
  // chrome, not to this window alone.
  return with_record<void>(label_, [theme](WindowRecord&) -> Result<void> {
    gtk::set_chrome_theme(theme);
    return {};
  });
}

Result<void> Window::toggle_maximize() const {
  return with_record<void>(label_, [](WindowRecord& r) -> Result<void> {
    if (gtk_window_is_maximized(r.window)) {
      gtk_window_unmaximize(r.window);
    } else {
      gtk_window_maximize(r.window);
    }
    return {};
  });
}

Result<bool> Window::is_fullscreen() const {
  return with_record<bool>(label_, [](WindowRecord& r) -> Result<bool> {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(r.window));
    // A window that has never been realised has no GdkWindow and counts as not full screen.
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  });
}

Result<void> Window::start_dragging() const {
  return with_record<void>(label_, [](WindowRecord& r) -> Result<void> {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(r.window));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail("no pointer to drag with");
    gint x = 0;
    gint y = 0;
    // The position is in screen coordinates, which is what gtk_window_begin_move_drag expects; the
    // drag is started as if by button 1.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(r.window, 1, x, y, gtk_get_current_event_time());
    return {};
  });
}

Result<void> Window::reload() const {
  return with_record<void>(label_, [](WindowRecord& r) -> Result<void> {
    webkit_web_view_reload(r.view);
    return {};
  });
}

// Replaces any earlier handler. When the window is gone the handler is silently dropped; the move
// by reference is finished because the call waits.
void Window::on_close_requested(std::function<CloseResponse()> handler) const {
  run_on_main_and_wait([&] {
    if (WindowRecord* record = gtk::find_window_record(label_)) {
      record->close_handler = std::move(handler);
    }
  });
}

Result<Window> create_window(WindowSettings settings) {
  // The registry and GTK are both touched below, so calls from other threads are refused up front.
  if (!on_main_thread()) return fail("windows are created on the main thread");
  if (gtk::find_window_record(settings.label)) {
    return fail("a window labelled '" + settings.label + "' already exists");
  }
  gtk::install_chrome_css();

  auto record = std::make_unique<WindowRecord>();
  record->label = settings.label;
  record->visibility_at_start = settings.visibility;
  record->navigation_guard = std::move(settings.navigation_guard);
  // Its own provider per window lets set_background change only this window.
  record->background_css = gtk::adopt(gtk_css_provider_new());

  GtkApplication* app = GTK_APPLICATION(g_application_get_default());
  // GTK_APPLICATION of a null default gives null, so without a GtkApplication a plain toplevel is
  // made instead.
  GtkWidget* window = app ? gtk_application_window_new(app) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  record->window = GTK_WINDOW(window);
  gtk_window_set_title(record->window, settings.title.c_str());
  gtk_window_set_default_size(record->window, settings.width, settings.height);
  gtk_style_context_add_class(gtk_widget_get_style_context(window), "lrk-main");
  // One above application priority, so this background wins over the screen-wide chrome rules,
  // which sit at application priority.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(record->background_css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  gtk::apply_window_background(*record, settings.background);

  // An empty title bar hands the whole window to the page; the title strip lies over it.
  GtkWidget* no_titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(no_titlebar), "lrk-no-titlebar");
  gtk_window_set_titlebar(record->window, no_titlebar);

  auto user_content = gtk::adopt(webkit_user_content_manager_new());
  // An empty policy passes null, so the view gets no default content security policy.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", gtk::web_context(), "user-content-manager",
      user_content.get(), "default-content-security-policy",
      settings.content_security_policy.empty() ? nullptr : settings.content_security_policy.c_str(),
      nullptr));
  record->view = view;
  const GdkRGBA background = gtk::to_gdk(settings.background);
  webkit_web_view_set_background_color(view, &background);
  if (!settings.init_script.empty()) {
    const gtk::UserScriptPtr script(
        webkit_user_script_new(settings.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(user_content.get(), script.get());
  }

  // The minimum applies to the page area; GTK adds the window frame around it.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_widget_set_size_request(overlay, settings.min_width, settings.min_height);
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  GtkWidget* title_strip = gtk::make_title_strip(record->window);
  gtk::lay_over_page(GTK_OVERLAY(overlay), title_strip);
  record->overlay = GTK_OVERLAY(overlay);
  record->title_strip = GTK_HEADER_BAR(title_strip);
  gtk_container_add(GTK_CONTAINER(window), overlay);

  gtk::route_keys_page_first(record->window);
  // The closures hold the raw record pointer. It stays valid after the unique_ptr moves into the
  // registry, because the object itself does not move, and it is disconnected in
  // forget_destroyed_window.
  const gulong policy = gtk::connect(
      view, "decide-policy", {"[nav]", "a navigation decision"},
      [data = record.get()](WebKitWebView* v, WebKitPolicyDecision* decision,
                            WebKitPolicyDecisionType type) {
        return gtk::decide_policy(v, decision, type, data);
      },
      // The guard could not decide: the navigation does not happen.
      [](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType) noexcept {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      });
  // If the handler fails, TRUE keeps the window open.
  const gulong close = gtk::connect(
      window, "delete-event", {"[window]", "closing a window"},
      [data = record.get()](GtkWidget* w, GdkEvent* event) {
        return gtk::delete_event(w, event, data);
      },
      TRUE);
  // Only handlers that point at the record are listed; the destroy handler below holds a copy of
  // the label instead.
  record->record_handlers = {{view, policy}, {window, close}};
  gtk::connect(window, "destroy", {"[window]", "forgetting a destroyed window"},
               [label = record->label](GtkWidget* w) { gtk::forget_destroyed_window(w, label); });

  const std::string label = record->label;
  // The label was checked absent above, so emplace always inserts here.
  WindowRecord& stored = *gtk::registry().emplace(label, std::move(record)).first->second;
  // The record is registered first, so hooks can already find the view through window_label_of and
  // window_chrome_of.
  gtk::run_web_view_hooks(view, label);
  // The window's services (menu button, saved state) before it is first shown.
  for (const auto& hook : gtk::window_hooks()) hook(stored);

  webkit_web_view_load_uri(view, settings.first_page.c_str());
  // The page starts loading first: WebKit starts its processes meanwhile, and the chrome's look,
  // which only the shown window needs, is read in the time that takes.
  gtk::follow_desktop_colour_scheme();
  gtk::set_chrome_theme(settings.theme);
  // For a hidden start the children are shown now, so a later Window::show only has to show the
  // window itself.
  if (settings.visibility == shell::Visibility::kShown) {
    gtk_widget_show_all(window);
  } else {
    // Everything inside is ready to be drawn; the window itself waits to be shown.
    gtk_widget_show(no_titlebar);
    gtk_widget_show_all(overlay);
  }
  return Window(label);
}

}  // namespace lrk::shell
