// WebKit's Web Inspector, for the web app's own developers: on request only. With it, every web
// view has WebKit's developer extras (Inspect Element in the context menu) and Ctrl+Shift+I,
// when the page leaves the key unhandled, opens the inspector of the window's web view.
#include "core/guarded.h"
#include "gtk/browser/features.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/web_context.h"
#include "shell/browser.h"

namespace lrk::gtk::browser {

namespace {

void show_inspector(GSimpleAction*, GVariant*, gpointer view) noexcept {
  guarded("[inspector]", "showing the inspector", [view] {
    webkit_web_inspector_show(webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(view)));
  });
}

void attach_inspector(WebKitWebView* view) {
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!G_IS_ACTION_MAP(toplevel)) return;
  auto action = adopt(g_simple_action_new("inspect", nullptr));
  g_signal_connect(action.get(), "activate", G_CALLBACK(show_inspector), view);
  g_action_map_add_action(G_ACTION_MAP(toplevel), G_ACTION(action.get()));
  set_accels("win.inspect", {"<Shift><Control>i"});
}

}  // namespace

}  // namespace lrk::gtk::browser

namespace lrk::shell {

void enable_web_inspector() {
  gtk::add_web_view_hook(
      [](WebKitWebView* view, const std::string&) { gtk::browser::attach_inspector(view); });
}

}  // namespace lrk::shell
