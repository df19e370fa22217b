// Find in page: Ctrl+F opens a search bar over the top right of the page with the match count;
// Enter and Ctrl+G find the next match, Shift+Enter and Shift+Ctrl+G the previous one; Escape
// closes it.
#include <string>

#include "gtk/browser/features.h"
#include "gtk/shell/actions.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/window_registry.h"

namespace lrk::gtk::browser {

namespace {

// Upper bound handed to the find controller both for counting matches and for the search itself.
constexpr guint kMaxMatches = 1000;
// Wrap-around lets "next" go from the last match back to the first.
constexpr guint kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The bar's widgets are made the first time it opens: most windows never search, and start-up
// does not wait for them.
struct FindBar {
  // Set once at attach; the bar lives in this overlay over the page.
  WebKitWebView* view;
  GtkOverlay* overlay;
  // These stay null until build_bar runs on the first open. next_match and previous_match check
  // bar for that.
  GtkWidget* bar = nullptr;
  GtkWidget* entry = nullptr;
  GtkWidget* count = nullptr;
};

WebKitFindController* finder(const FindBar* f) {
  return webkit_web_view_get_find_controller(f->view);
}

// An empty entry ends the search, clearing the page's highlights, and blanks the count. Otherwise
// the count arrives later through counted-matches, while search highlights the first match.
void search_page(FindBar* f) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(f->entry));
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder(f));
    gtk_label_set_text(GTK_LABEL(f->count), "");
    return;
  }
  webkit_find_controller_count_matches(finder(f), text, kOptions, kMaxMatches);
  webkit_find_controller_search(finder(f), text, kOptions, kMaxMatches);
}

// Does nothing unless the bar exists and is open, so Ctrl+G with the bar closed is ignored.
void next_match(FindBar* f) {
  if (!f->bar || !gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(f->bar))) return;
  webkit_find_controller_search_next(finder(f));
}

void previous_match(FindBar* f) {
  if (!f->bar || !gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(f->bar))) return;
  webkit_find_controller_search_previous(finder(f));
}

// Examples: 1 gives "1 match", 0 gives "0 matches", 3 gives "3 matches".
void counted(guint count, FindBar* f) {
  const std::string text = count == 1 ? "1 match" : std::to_string(count) + " matches";
  gtk_label_set_text(GTK_LABEL(f->count), text.c_str());
}

// A failure can arrive after the entry was emptied, so "no matches" shows only while there is
// text.
void not_found(FindBar* f) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(f->entry));
  gtk_label_set_text(GTK_LABEL(f->count), text && *text ? "no matches" : "");
}

// Enter is consumed, going back with Shift and forward without. Other keys return FALSE and reach
// the entry.
gboolean entry_key(GdkEventKey* event, FindBar* f) {
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
    if (event->state & GDK_SHIFT_MASK) {
      previous_match(f);
    } else {
      next_match(f);
    }
    return TRUE;
  }
  return FALSE;
}

// Runs on open and on close by Escape or the close button. Closing ends the search, hiding its
// highlights, and gives focus back to the page.
void search_mode_changed(FindBar* f) {
  if (gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(f->bar))) {
    gtk_widget_show(f->bar);
    return;
  }
  webkit_find_controller_search_finish(finder(f));
  gtk_widget_hide(f->bar);
  gtk_widget_grab_focus(GTK_WIDGET(f->view));
}

// Runs once per view, so every signal below is connected only once.
void build_bar(FindBar* f) {
  f->bar = gtk_search_bar_new();
  f->entry = gtk_search_entry_new();
  f->count = gtk_label_new("");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_entry_set_width_chars(GTK_ENTRY(f->entry), 24);
  GtkWidget* up = gtk_button_new_from_icon_name("go-up-symbolic", GTK_ICON_SIZE_BUTTON);
  GtkWidget* down = gtk_button_new_from_icon_name("go-down-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(up, "Previous match (Shift+Ctrl+G)");
  gtk_widget_set_tooltip_text(down, "Next match (Ctrl+G)");
  gtk_style_context_add_class(gtk_widget_get_style_context(f->count), "dim-label");
  gtk_box_pack_start(GTK_BOX(box), f->entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), f->count, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), up, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), down, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(f->bar), box);
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(f->bar), GTK_ENTRY(f->entry));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(f->bar), TRUE);
  // Places the bar at the top right of the page, 28 pixels down.
  gtk_widget_set_halign(f->bar, GTK_ALIGN_END);
  gtk_widget_set_valign(f->bar, GTK_ALIGN_START);
  gtk_widget_set_margin_top(f->bar, 28);
  gtk_widget_show_all(box);
  // Keeps a show_all on the window from revealing the bar. Only open_bar and search_mode_changed
  // show it.
  gtk_widget_set_no_show_all(f->bar, TRUE);
  gtk_overlay_add_overlay(f->overlay, f->bar);

  connect(GTK_BUTTON(up), "clicked", {"[browser]", "the previous match"},
          [f](GtkButton*) { previous_match(f); });
  connect(GTK_BUTTON(down), "clicked", {"[browser]", "the next match"},
          [f](GtkButton*) { next_match(f); });
  connect(GTK_SEARCH_ENTRY(f->entry), "search-changed", {"[browser]", "searching the page"},
          [f](GtkSearchEntry*) { search_page(f); });
  connect(f->entry, "key-press-event", {"[browser]", "a key in the find bar"},
          [f](GtkWidget*, GdkEventKey* event) { return entry_key(event, f); });
  connect(G_OBJECT(f->bar), "notify::search-mode-enabled", {"[browser]", "showing the find bar"},
          [f](GObject*, GParamSpec*) { search_mode_changed(f); });
  connect(finder(f), "counted-matches", {"[browser]", "counting matches"},
          [f](WebKitFindController*, guint count) { counted(count, f); });
  connect(finder(f), "failed-to-find-text", {"[browser]", "a search without match"},
          [f](WebKitFindController*) { not_found(f); });
}

// The entry's text is selected so typing replaces it. Searching again restores the highlights that
// closing cleared.
void open_bar(FindBar* f) {
  if (!f->bar) build_bar(f);
  gtk_widget_show(f->bar);
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(f->bar), TRUE);
  gtk_widget_grab_focus(f->entry);
  gtk_editable_select_region(GTK_EDITABLE(f->entry), 0, -1);
  search_page(f);
}

}  // namespace

// Views without window chrome or an overlay get no find bar and no find actions.
void attach_find_bar(WebKitWebView* view) {
  const auto chrome = window_chrome_of(view);
  if (!chrome || !chrome->overlay) return;
  FindBar* f = &attach<FindBar>(G_OBJECT(view), "lrk-find-bar", view, chrome->overlay);

  GActionMap* map = G_ACTION_MAP(chrome->window);
  // The actions live on the window; their accelerators are set on the application by the action's
  // name.
  add_action(map, "find", [f](GVariant*) { open_bar(f); });
  add_action(map, "find-next", [f](GVariant*) { next_match(f); });
  add_action(map, "find-previous", [f](GVariant*) { previous_match(f); });
  set_accels("win.find", {"<Control>f"});
  set_accels("win.find-next", {"<Control>g"});
  set_accels("win.find-previous", {"<Shift><Control>g"});
}

}  // namespace lrk::gtk::browser
