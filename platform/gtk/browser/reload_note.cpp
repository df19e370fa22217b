#include "gtk/browser/reload_note.h"

#include <chrono>

#include "gtk/shell/callback.h"
#include "gtk/shell/source_id.h"
#include "gtk/shell/window_registry.h"

namespace lrk::gtk::browser {

namespace {

constexpr const char* kText = "The page stopped and was reloaded.";
constexpr const char* kDataKey = "lrk-reload-note";
// Long enough to be read once the page is back, which takes a few seconds itself.
constexpr std::chrono::seconds kShown{12};

// Lives as long as the view; its widgets live as long as the window. Whichever goes first, the
// other is not reached through it again.
struct ReloadNote {
  GtkWidget* box = nullptr;    // owned by the window's overlay
  GtkWidget* close = nullptr;  // in the box
  gulong on_destroy = 0;       // the box's handler
  gulong on_close = 0;         // the close button's handler
  SourceId timer;
  ReloadNote() = default;
  ReloadNote(const ReloadNote&) = delete;
  ReloadNote& operator=(const ReloadNote&) = delete;
  ~ReloadNote() {
    if (box) g_signal_handler_disconnect(box, on_destroy);
    if (close) g_signal_handler_disconnect(close, on_close);
  }
};

ReloadNote* note_of(WebKitWebView* view) {
  return static_cast<ReloadNote*>(g_object_get_data(G_OBJECT(view), kDataKey));
}

void hide(ReloadNote* note) {
  note->timer.reset();
  if (note->box) gtk_widget_hide(note->box);
}

// Made the first time it is shown: most windows never need it.
ReloadNote* make_note(WebKitWebView* view) {
  const auto chrome = window_chrome_of(view);
  if (!chrome || !chrome->overlay) return nullptr;
  auto* note = &attach<ReloadNote>(G_OBJECT(view), kDataKey);
  note->box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_style_context_add_class(gtk_widget_get_style_context(note->box), "app-notification");
  gtk_widget_set_halign(note->box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(note->box, GTK_ALIGN_START);
  gtk_widget_set_margin_top(note->box, 36);
  note->close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
  gtk_button_set_relief(GTK_BUTTON(note->close), GTK_RELIEF_NONE);
  gtk_widget_set_focus_on_click(note->close, FALSE);
  gtk_widget_set_tooltip_text(note->close, "Close");
  note->on_close = connect(GTK_BUTTON(note->close), "clicked", {"[web]", "closing the reload note"},
                           [note](GtkButton*) { hide(note); });
  gtk_box_pack_start(GTK_BOX(note->box), gtk_label_new(kText), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(note->box), note->close, FALSE, FALSE, 0);
  gtk_widget_show_all(note->box);
  gtk_widget_hide(note->box);
  gtk_widget_set_no_show_all(note->box, TRUE);
  note->on_destroy =
      connect(note->box, "destroy", {"[web]", "forgetting the reload note"}, [note](GtkWidget*) {
        note->box = nullptr;
        note->close = nullptr;
      });
  gtk_overlay_add_overlay(chrome->overlay, note->box);
  return note;
}

}  // namespace

void show_reload_note(WebKitWebView* view) {
  ReloadNote* note = note_of(view);
  if (!note) note = make_note(view);
  if (!note || !note->box) return;
  gtk_widget_show(note->box);
  note->timer = after(kShown, {"[web]", "hiding the reload note"}, [note] {
    note->timer.ran();
    hide(note);
  });
}

void hide_reload_note(WebKitWebView* view) {
  if (ReloadNote* note = note_of(view)) hide(note);
}

}  // namespace lrk::gtk::browser
