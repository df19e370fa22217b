// Page zoom: Ctrl+plus, Ctrl+minus and Ctrl+0 (and Ctrl+scroll) in steps from 0.5 to 3.0. The
// level is larkfold's, not a page's: it is remembered in zoom.json and applies after a restart.
// A change shows the new level over the top of the page for a moment.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/browser/remembered_answers.h"
#include "core/browser/zoom_steps.h"
#include "gtk/browser/config_files.h"
#include "gtk/browser/features.h"
#include "gtk/shell/actions.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/source_id.h"
#include "gtk/shell/window_registry.h"

namespace lrk::gtk::browser {

namespace {

constexpr const char* kFileName = "zoom.json";

// A missing file, or text that parse_zoom_file rejects, gives kDefaultZoom.
double saved_level() {
  const auto text = read_config_file(kFileName);
  if (!text) return lrk::browser::kDefaultZoom;
  return lrk::browser::parse_zoom_file(*text).value_or(lrk::browser::kDefaultZoom);
}

constexpr guint kLevelShownMs = 1500;

// The level's label over the page, and the timer that hides it again.
struct LevelNote {
  GtkWidget* label = nullptr;  // owned by the window's overlay
  SourceId timer;
};

LevelNote* note_of(WebKitWebView* view) {
  return static_cast<LevelNote*>(g_object_get_data(G_OBJECT(view), "lrk-zoom-note"));
}

// Does nothing for a view without a note, which happens when its window had no overlay. The level
// is rounded to a whole percent: 1.25 becomes lround(125.0), shown as "125%".
void show_level(WebKitWebView* view, double level) {
  LevelNote* note = note_of(view);
  if (!note || !note->label) return;
  const std::string text = std::to_string(std::lround(level * 100)) + "%";
  gtk_label_set_text(GTK_LABEL(note->label), text.c_str());
  gtk_widget_show(note->label);
  note->timer =
      after(std::chrono::milliseconds(kLevelShownMs), {"[zoom]", "hiding the zoom level"}, [note] {
        note->timer.ran();
        gtk_widget_hide(note->label);
      });
}

void apply(WebKitWebView* view, double level) {
  // When the new level equals the current one (for example Ctrl+0 at the default level), nothing
  // is written and no label appears.
  if (level == webkit_web_view_get_zoom_level(view)) return;
  webkit_web_view_set_zoom_level(view, level);
  // zoom.json holds one level for every view, so each change here overwrites it.
  write_config_file(kFileName, lrk::browser::serialize_zoom_file(level));  // the newest level wins
  show_level(view, level);
}

void attach_level_note(WebKitWebView* view) {
  const auto chrome = window_chrome_of(view);
  if (!chrome || !chrome->overlay) return;
  auto* note = &attach<LevelNote>(G_OBJECT(view), "lrk-zoom-note");
  note->label = gtk_label_new("");
  gtk_style_context_add_class(gtk_widget_get_style_context(note->label), "app-notification");
  gtk_widget_set_halign(note->label, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(note->label, GTK_ALIGN_START);
  gtk_widget_set_margin_top(note->label, 36);
  // Keeps the label hidden when the window shows all its children; only show_level shows it.
  gtk_widget_set_no_show_all(note->label, TRUE);
  gtk_overlay_add_overlay(chrome->overlay, note->label);
  // Clicks and scrolls over the label go through to the page below.
  gtk_overlay_set_overlay_pass_through(chrome->overlay, note->label, TRUE);
}

gboolean scroll(GtkWidget* widget, GdkEventScroll* event) {
  // Masking with the default modifier mask ignores lock keys, so only Ctrl on its own zooms;
  // Ctrl+Shift+scroll falls through to the page.
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  const double level = webkit_web_view_get_zoom_level(view);
  double dy = 0;
  if (event->direction == GDK_SCROLL_UP) dy = -1;
  if (event->direction == GDK_SCROLL_DOWN) dy = 1;
  // Smooth deltas replace dy, so a purely horizontal smooth scroll leaves dy at 0 and changes
  // nothing.
  if (event->direction == GDK_SCROLL_SMOOTH) {
    double dx = 0;
    gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
  }
  if (dy < 0) apply(view, lrk::browser::zoom_in(level));
  if (dy > 0) apply(view, lrk::browser::zoom_out(level));
  // Returns TRUE even when dy is 0, so a Ctrl+scroll never scrolls the page.
  return TRUE;
}

}  // namespace

void attach_zoom(WebKitWebView* view) {
  // The saved level is set directly rather than through apply, so start-up neither rewrites
  // zoom.json nor shows the label.
  webkit_web_view_set_zoom_level(view, saved_level());
  attach_level_note(view);
  connect(GTK_WIDGET(view), "scroll-event", {"[zoom]", "a scroll"}, scroll);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // Without an action map on the toplevel, the keyboard actions are skipped but Ctrl+scroll still
  // zooms.
  if (!G_IS_ACTION_MAP(toplevel)) return;
  auto* map = G_ACTION_MAP(toplevel);
  add_action(map, "zoom-in", [view](GVariant*) {
    apply(view, lrk::browser::zoom_in(webkit_web_view_get_zoom_level(view)));
  });
  add_action(map, "zoom-out", [view](GVariant*) {
    apply(view, lrk::browser::zoom_out(webkit_web_view_get_zoom_level(view)));
  });
  add_action(map, "zoom-reset", [view](GVariant*) { apply(view, lrk::browser::kDefaultZoom); });
  set_accels("win.zoom-in", {"<Control>plus", "<Control>equal", "<Control>KP_Add"});
  set_accels("win.zoom-out", {"<Control>minus", "<Control>KP_Subtract"});
  set_accels("win.zoom-reset", {"<Control>0", "<Control>KP_0"});
}

}  // namespace lrk::gtk::browser
