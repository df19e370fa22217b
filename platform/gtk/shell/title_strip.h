#pragma once
// The title strip: a transparent band over the top 28 px of the page holding the window buttons
// (where the desktop's decoration layout puts them), the menu button and the downloads button.
// It takes pointer input only on its buttons; every other point of the band belongs to the
// page, which moves the window itself (startDragging). In full screen the strip hides.
#include <gtk/gtk.h>

namespace lrk::gtk {

// Height of the band, in logical pixels: the inset that pages are told.
inline constexpr int kTitleStripHeight = 28;

// Makes the strip for `window`.
[[nodiscard]] GtkWidget* make_title_strip(GtkWindow* window);

// Lays the strip over the page in `overlay`.
void lay_over_page(GtkOverlay* overlay, GtkWidget* strip);

}  // namespace lrk::gtk
