// Print: Ctrl+P opens the system print dialog for the page; window.print() does the same
// through the engine's own handler.
#include "gtk/browser/features.h"
#include "gtk/shell/actions.h"
#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk::browser {

namespace {

void print_page(WebKitWebView* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  auto operation = adopt(webkit_print_operation_new(view));
  webkit_print_operation_run_dialog(operation.get(),
                                    GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
}

}  // namespace

void attach_print(WebKitWebView* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!G_IS_ACTION_MAP(toplevel)) return;
  add_action(G_ACTION_MAP(toplevel), "print", [view](GVariant*) { print_page(view); });
  set_accels("win.print", {"<Control>p"});
}

}  // namespace lrk::gtk::browser
