// Page zoom: Ctrl+plus, Ctrl+minus and Ctrl+0 (and Ctrl+scroll) in steps from 0.5 to 3.0. The
// level is larkfold's, not a page's: it is remembered in zoom.json and applies after a restart.
#include <cstdio>

#include "core/browser/remembered_answers.h"
#include "core/browser/zoom_steps.h"
#include "core/guarded.h"
#include "gtk/browser/config_files.h"
#include "gtk/browser/features.h"
#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk::browser {

namespace {

constexpr const char* kFileName = "zoom.json";

double saved_level() {
  const auto text = read_config_file(kFileName);
  if (!text) return lrk::browser::kDefaultZoom;
  return lrk::browser::parse_zoom_file(*text).value_or(lrk::browser::kDefaultZoom);
}

void apply(WebKitWebView* view, double level) {
  if (level == webkit_web_view_get_zoom_level(view)) return;
  webkit_web_view_set_zoom_level(view, level);
  write_config_file(kFileName, lrk::browser::serialize_zoom_file(level));  // the newest level wins
}

void zoom_view_in(GSimpleAction*, GVariant*, gpointer view) {
  auto* v = WEBKIT_WEB_VIEW(view);
  apply(v, lrk::browser::zoom_in(webkit_web_view_get_zoom_level(v)));
}

void zoom_in(GSimpleAction* arg0, GVariant* arg1, gpointer view) noexcept {
  guarded("[zoom]", "zooming in", [&] { zoom_view_in(arg0, arg1, view); });
}

void zoom_view_out(GSimpleAction*, GVariant*, gpointer view) {
  auto* v = WEBKIT_WEB_VIEW(view);
  apply(v, lrk::browser::zoom_out(webkit_web_view_get_zoom_level(v)));
}

void zoom_out(GSimpleAction* arg0, GVariant* arg1, gpointer view) noexcept {
  guarded("[zoom]", "zooming out", [&] { zoom_view_out(arg0, arg1, view); });
}

void reset_view_zoom(GSimpleAction*, GVariant*, gpointer view) {
  apply(WEBKIT_WEB_VIEW(view), lrk::browser::kDefaultZoom);
}

void zoom_reset(GSimpleAction* arg0, GVariant* arg1, gpointer view) noexcept {
  guarded("[zoom]", "resetting the zoom", [&] { reset_view_zoom(arg0, arg1, view); });
}

gboolean scroll(GtkWidget* widget, GdkEventScroll* event, gpointer) {
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  const double level = webkit_web_view_get_zoom_level(view);
  double dy = 0;
  if (event->direction == GDK_SCROLL_UP) dy = -1;
  if (event->direction == GDK_SCROLL_DOWN) dy = 1;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    double dx = 0;
    gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
  }
  if (dy < 0) apply(view, lrk::browser::zoom_in(level));
  if (dy > 0) apply(view, lrk::browser::zoom_out(level));
  return TRUE;
}

gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer arg2) noexcept {
  return guarded(
      "[zoom]", "a scroll", [&] { return scroll(widget, event, arg2); }, FALSE);
}

void add_action(GActionMap* map, const char* name,
                void (*handler)(GSimpleAction*, GVariant*, gpointer), WebKitWebView* view) {
  auto action = adopt(g_simple_action_new(name, nullptr));
  g_signal_connect(action.get(), "activate", G_CALLBACK(handler), view);
  g_action_map_add_action(map, G_ACTION(action.get()));
}

}  // namespace

void attach_zoom(WebKitWebView* view) {
  webkit_web_view_set_zoom_level(view, saved_level());
  g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), nullptr);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!G_IS_ACTION_MAP(toplevel)) return;
  add_action(G_ACTION_MAP(toplevel), "zoom-in", zoom_in, view);
  add_action(G_ACTION_MAP(toplevel), "zoom-out", zoom_out, view);
  add_action(G_ACTION_MAP(toplevel), "zoom-reset", zoom_reset, view);
  set_accels("win.zoom-in", {"<Control>plus", "<Control>equal", "<Control>KP_Add"});
  set_accels("win.zoom-out", {"<Control>minus", "<Control>KP_Subtract"});
  set_accels("win.zoom-reset", {"<Control>0", "<Control>KP_0"});
}

}  // namespace lrk::gtk::browser
