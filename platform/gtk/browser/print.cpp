// Print: Ctrl+P opens the system print dialog for the page; window.print() does the same
// through the engine's own handler.
#include "core/guarded.h"
#include "gtk/browser/features.h"
#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk::browser {

namespace {

void print_shown_page(GSimpleAction*, GVariant*, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  auto operation = adopt(webkit_print_operation_new(view));
  webkit_print_operation_run_dialog(operation.get(),
                                    GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
}

void print_page(GSimpleAction* arg0, GVariant* arg1, gpointer data) noexcept {
  guarded("[browser]", "printing the page", [&] { print_shown_page(arg0, arg1, data); });
}

}  // namespace

void attach_print(WebKitWebView* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!G_IS_ACTION_MAP(toplevel)) return;
  auto action = adopt(g_simple_action_new("print", nullptr));
  g_signal_connect(action.get(), "activate", G_CALLBACK(print_page), view);
  g_action_map_add_action(G_ACTION_MAP(toplevel), G_ACTION(action.get()));
  set_accels("win.print", {"<Control>p"});
}

}  // namespace lrk::gtk::browser
