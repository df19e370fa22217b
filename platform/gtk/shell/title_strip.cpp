#include "gtk/shell/title_strip.h"

#include <memory>

#include "core/guarded.h"

namespace lrk::gtk {

namespace {

struct RegionFree {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionFree>;

// Adds the area of every shown button inside `widget` (the window buttons are the strip's
// internal children) to `region`. The buttons draw into the strip's own window, so their
// allocations are in its coordinates.
void add_buttons(GtkWidget* widget, cairo_region_t* region) {
  if (!gtk_widget_get_visible(widget) || !gtk_widget_get_child_visible(widget)) return;
  if (GTK_IS_BUTTON(widget)) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    const cairo_rectangle_int_t rect{a.x, a.y, a.width, a.height};
    cairo_region_union_rectangle(region, &rect);
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        +[](GtkWidget* child, gpointer data) {
          add_buttons(child, static_cast<cairo_region_t*>(data));
        },
        region);
  }
}

// The strip's window (the overlay's window for it) takes input only where a button is.
void limit_input_to_buttons(GtkWidget* strip) {
  GdkWindow* window = gtk_widget_get_window(strip);
  if (!window || gtk_widget_get_has_window(strip)) return;
  const RegionPtr region(cairo_region_create());
  add_buttons(strip, region.get());
  gdk_window_input_shape_combine_region(window, region.get(), 0, 0);
}

void on_allocated(GtkWidget* strip, GdkRectangle*, gpointer) {
  guarded("[window]", "shaping the title strip", [&] { limit_input_to_buttons(strip); });
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer strip) {
  return guarded(
      "[window]", "following the window's state",
      [&]() -> gboolean {
        if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
          const bool fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
          gtk_widget_set_visible(GTK_WIDGET(strip), !fullscreen);
        }
        return FALSE;
      },
      FALSE);
}

}  // namespace

GtkWidget* make_title_strip(GtkWindow* window) {
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  // No layout of its own: the header bar follows the desktop's gtk-decoration-layout.
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_label_new(nullptr));
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  gtk_widget_set_size_request(bar, -1, kTitleStripHeight);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "lrk-title-strip");
  g_signal_connect_after(bar, "size-allocate", G_CALLBACK(on_allocated), nullptr);
  g_signal_connect_object(window, "window-state-event", G_CALLBACK(on_window_state), bar,
                          GConnectFlags{});
  return bar;
}

}  // namespace lrk::gtk
