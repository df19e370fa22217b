#include "gtk/browser/reload_note.h"

#include "core/guarded.h"
#include "gtk/shell/window_registry.h"

namespace lrk::gtk::browser {

namespace {

constexpr const char* kText = "The page stopped and was reloaded.";
constexpr const char* kDataKey = "lrk-reload-note";
// Long enough to be read once the page is back, which takes a few seconds itself.
constexpr guint kShownSeconds = 12;

// Lives as long as the view; its widgets live as long as the window. Whichever goes first, the
// other is not reached through it again.
struct ReloadNote {
  GtkWidget* box = nullptr;    // owned by the window's overlay
  GtkWidget* close = nullptr;  // in the box
  guint timer = 0;
  ReloadNote() = default;
  ReloadNote(const ReloadNote&) = delete;
  ReloadNote& operator=(const ReloadNote&) = delete;
  ~ReloadNote() {
    if (timer) g_source_remove(timer);
    if (box) g_signal_handlers_disconnect_by_data(box, this);
    if (close) g_signal_handlers_disconnect_by_data(close, this);
  }
};

ReloadNote* note_of(WebKitWebView* view) {
  return static_cast<ReloadNote*>(g_object_get_data(G_OBJECT(view), kDataKey));
}

void hide(ReloadNote* note) {
  if (note->timer) g_source_remove(note->timer);
  note->timer = 0;
  if (note->box) gtk_widget_hide(note->box);
}

void on_close_clicked(GtkButton*, gpointer data) noexcept {
  guarded("[web]", "closing the reload note", [&] { hide(static_cast<ReloadNote*>(data)); });
}

// Made the first time it is shown: most windows never need it.
ReloadNote* make_note(WebKitWebView* view) {
  const auto chrome = window_chrome_of(view);
  if (!chrome || !chrome->overlay) return nullptr;
  auto* note = new ReloadNote();
  g_object_set_data_full(
      G_OBJECT(view), kDataKey, note,
      +[](gpointer p) noexcept { delete static_cast<ReloadNote*>(p); });
  note->box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_style_context_add_class(gtk_widget_get_style_context(note->box), "app-notification");
  gtk_widget_set_halign(note->box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(note->box, GTK_ALIGN_START);
  gtk_widget_set_margin_top(note->box, 36);
  note->close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
  gtk_button_set_relief(GTK_BUTTON(note->close), GTK_RELIEF_NONE);
  gtk_widget_set_focus_on_click(note->close, FALSE);
  gtk_widget_set_tooltip_text(note->close, "Close");
  g_signal_connect(note->close, "clicked", G_CALLBACK(on_close_clicked), note);
  gtk_box_pack_start(GTK_BOX(note->box), gtk_label_new(kText), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(note->box), note->close, FALSE, FALSE, 0);
  gtk_widget_show_all(note->box);
  gtk_widget_hide(note->box);
  gtk_widget_set_no_show_all(note->box, TRUE);
  g_signal_connect(note->box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) noexcept {
                     auto* n = static_cast<ReloadNote*>(data);
                     n->box = nullptr;
                     n->close = nullptr;
                   }),
                   note);
  gtk_overlay_add_overlay(chrome->overlay, note->box);
  return note;
}

}  // namespace

void show_reload_note(WebKitWebView* view) {
  ReloadNote* note = note_of(view);
  if (!note) note = make_note(view);
  if (!note || !note->box) return;
  gtk_widget_show(note->box);
  if (note->timer) g_source_remove(note->timer);
  note->timer = g_timeout_add_seconds(
      kShownSeconds,
      +[](gpointer data) -> gboolean {
        auto* n = static_cast<ReloadNote*>(data);
        n->timer = 0;
        guarded("[web]", "hiding the reload note", [&] { hide(n); });
        return G_SOURCE_REMOVE;
      },
      note);
}

void hide_reload_note(WebKitWebView* view) {
  if (ReloadNote* note = note_of(view)) hide(note);
}

}  // namespace lrk::gtk::browser
