// WebKit's Web Inspector, for the web app's own developers: on request only. With it, every web
// view has WebKit's developer extras (Inspect Element in the context menu) and Ctrl+Shift+I,
// when the page leaves the key unhandled, opens the inspector of the window's web view.
#include "gtk/browser/features.h"
#include "gtk/shell/actions.h"
#include "gtk/shell/web_context.h"
#include "shell/browser.h"

namespace lrk::gtk::browser {

namespace {

void attach_inspector(WebKitWebView* view) {
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!G_IS_ACTION_MAP(toplevel)) return;
  add_action(G_ACTION_MAP(toplevel), "inspect",
             [view](GVariant*) { webkit_web_inspector_show(webkit_web_view_get_inspector(view)); });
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
