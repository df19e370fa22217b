#include "gtk/shell/title_strip.h"

#include "gtk/shell/callback.h"

namespace lrk::gtk {

GtkWidget* make_title_strip(GtkWindow* window) {
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  // No layout of its own: the header bar follows the desktop's gtk-decoration-layout.
  // The title stays empty: an empty box, not an empty label, so that showing the window lays out
  // no text and loads no font.
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  gtk_widget_set_size_request(bar, -1, kTitleStripHeight);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "lrk-title-strip");
  // The handler goes with the strip.
  connect_while(G_OBJECT(bar), GTK_WIDGET(window), "window-state-event",
                {"[window]", "following the window's state"},
                [bar](GtkWidget*, GdkEventWindowState* event) -> gboolean {
                  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
                    const bool fullscreen =
                        (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                    gtk_widget_set_visible(bar, !fullscreen);
                  }
                  return FALSE;
                });
  return bar;
}

void lay_over_page(GtkOverlay* overlay, GtkWidget* strip) {
  gtk_overlay_add_overlay(overlay, strip);
  // The strip's own area passes the pointer through to the page; its buttons, which have
  // input windows of their own, still take it.
  gtk_overlay_set_overlay_pass_through(overlay, strip, TRUE);
}

}  // namespace lrk::gtk
