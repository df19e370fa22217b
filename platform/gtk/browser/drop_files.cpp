// Dropping files: a drag from a file manager or another program brings a URI list, which the web
// engine hands the page as text but without the files. At the drop on a product page larkfold
// reads the local files the list names and offers them to the page (carried_files.h), which gets
// them with its drop event. The web process sees no path: its sandbox stays closed.
#include <cstdio>
#include <string>
#include <vector>

#include "gtk/browser/carried_files.h"
#include "gtk/browser/features.h"
#include "gtk/shell/callback.h"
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

// A drag other than the one followed so far starts over.
void start_if_new(Dragging& drag, GdkDragContext* context) {
  if (drag.context.get() != context) drag = Dragging{retain(context), {}, false};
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

}  // namespace

void attach_drop_files(WebKitWebView* view) {
  Dragging& drag = attach<Dragging>(G_OBJECT(view), kDraggingKey);
  // The engine asks for the drag's data itself; larkfold keeps the URI list it brings. When the
  // data comes only at the drop, the files are offered from here.
  connect(GTK_WIDGET(view), "drag-data-received", {"[drop]", "a dragged URI list"},
          [&drag](GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                  guint, guint) {
            const StrvPtr uris(gtk_selection_data_get_uris(data));
            if (!uris) return;
            start_if_new(drag, context);
            drag.uris.clear();
            for (gchar** uri = uris.get(); *uri; ++uri) drag.uris.emplace_back(*uri);
            if (drag.dropping) offer_dropped(WEBKIT_WEB_VIEW(widget), drag);
          });
  // Runs before the web view's own handler, which delivers the drop to the page: every drop is
  // preceded by an offer (none, when the drag brought no files) so that nothing offered for an
  // earlier drag stays behind.
  connect(GTK_WIDGET(view), "drag-drop", {"[drop]", "a drop"},
          [&drag](GtkWidget* widget, GdkDragContext* context, gint, gint, guint) -> gboolean {
            start_if_new(drag, context);
            drag.dropping = true;
            if (drag.uris.empty()) {
              withdraw_files(WEBKIT_WEB_VIEW(widget));
            } else {
              offer_dropped(WEBKIT_WEB_VIEW(widget), drag);
            }
            return FALSE;
          });
}

}  // namespace lrk::gtk::browser
