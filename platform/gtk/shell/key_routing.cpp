#include "gtk/shell/key_routing.h"

#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk {

namespace {

// Whether the key is the accelerator of one of the actions that come before the page.
bool comes_before_page(GtkWindow* window, const GdkEventKey* event) {
  GtkApplication* app = gtk_window_get_application(window);
  if (!app) return false;
  const guint key = gdk_keyval_to_lower(event->keyval);
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  for (const char* action : kBeforePageActions) {
    const StrvPtr accels(gtk_application_get_accels_for_action(app, action));
    for (gchar** accel = accels.get(); accel && *accel; ++accel) {
      guint accel_key = 0;
      GdkModifierType accel_mods{};
      gtk_accelerator_parse(*accel, &accel_key, &accel_mods);
      if (accel_key != 0 && gdk_keyval_to_lower(accel_key) == key && accel_mods == mods) {
        return true;
      }
    }
  }
  return false;
}

// Runs before GtkWindow's own handler, which would try the accelerators first, and takes its
// place for every key but those that come before the page.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event) {
  GtkWindow* window = GTK_WINDOW(widget);
  if (comes_before_page(window, event)) return FALSE;
  // The focused widget first. The web view takes every key and answers later: a key the page
  // leaves unhandled comes back through here, and the view then declines it.
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  // Unhandled: larkfold's accelerators and mnemonics, then the window's key bindings. The key
  // ends here either way: GtkWindow's own handler would hand it to the page a second time.
  if (!gtk_window_activate_key(window, event)) {
    gtk_bindings_activate_event(G_OBJECT(window), event);
  }
  return TRUE;
}

}  // namespace

void route_keys_page_first(GtkWindow* window) {
  connect(GTK_WIDGET(window), "key-press-event", {"[keys]", "routing a key press"}, on_key_press);
}

}  // namespace lrk::gtk
