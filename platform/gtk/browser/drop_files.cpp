// Dropping files: a drag from a file manager or another program brings a URI list, which the web
// engine hands the page as text but without the files. At the drop on a product page larkfold
// reads the local files the list names and offers them to the page (carried_files.h), which gets
// them with its drop event. The web process sees no path: its sandbox stays closed.
#include <cstdio>
#include <string>
#include <vector>

#include "core/guarded.h"
#include "gtk/browser/carried_files.h"
#include "gtk/browser/features.h"
#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk::browser {

namespace {

// The drag over one web view: the URI list it brought, and whether it is being dropped.
struct Dragging {
  GObjectPtr<GdkDragContext> context;
  std::vector<std::string> uris;
  bool dropping = false;
};

constexpr const char* kDraggingKey = "lrk-dragging";

Dragging& dragging(WebKitWebView* view) {
  auto* state = static_cast<Dragging*>(g_object_get_data(G_OBJECT(view), kDraggingKey));
  if (!state) {
    state = new Dragging;
    g_object_set_data_full(G_OBJECT(view), kDraggingKey, state,
                           [](gpointer data) { delete static_cast<Dragging*>(data); });
  }
  return *state;
}

// Reads the dropped files and offers them, before the engine delivers the drop.
void offer_dropped(WebKitWebView* view, const Dragging& drag) {
  if (!shows_product_page(view)) return withdraw_files(view);
  auto files = read_local_files(drag.uris);
  if (!files) {
    std::fprintf(stderr, "[drop] files not dropped: %s\n", files.error().text.c_str());
    return withdraw_files(view);
  }
  offer_files(view, CarryPurpose::kDrop, *files);
}

// The engine asks for the drag's data itself; larkfold keeps the URI list it brings. When the
// data comes only at the drop, the files are offered from here.
void on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                      GtkSelectionData* data, guint, guint, gpointer) noexcept {
  guarded("[drop]", "a dragged URI list", [&] {
    const GMemoryPtr<gchar*> uris(gtk_selection_data_get_uris(data));
    if (!uris) return;
    auto* view = WEBKIT_WEB_VIEW(widget);
    Dragging& drag = dragging(view);
    if (drag.context.get() != context) drag = Dragging{retain(context), {}, false};
    drag.uris.clear();
    for (gchar** uri = uris.get(); *uri; ++uri) drag.uris.emplace_back(*uri);
    if (drag.dropping) offer_dropped(view, drag);
  });
}

// Runs before the web view's own handler, which delivers the drop to the page: every drop is
// preceded by an offer (none, when the drag brought no files) so that nothing offered for an
// earlier drag stays behind.
gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint, gpointer) noexcept {
  return guarded(
      "[drop]", "a drop",
      [&]() -> gboolean {
        auto* view = WEBKIT_WEB_VIEW(widget);
        Dragging& drag = dragging(view);
        if (drag.context.get() != context) drag = Dragging{retain(context), {}, false};
        drag.dropping = true;
        if (drag.uris.empty()) {
          withdraw_files(view);
        } else {
          offer_dropped(view, drag);
        }
        return FALSE;
      },
      FALSE);
}

}  // namespace

void attach_drop_files(WebKitWebView* view) {
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), nullptr);
}

}  // namespace lrk::gtk::browser
