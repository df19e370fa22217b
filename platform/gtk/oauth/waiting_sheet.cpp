/*
 * Builds and runs the sign-in waiting dialog: a modal GtkDialog over the anchor window with a
 * heading, the escaped host, a replaceable note and three buttons. The response signal maps each
 * button id to one of the Actions callbacks, and the destroy signal clears the widget pointers and
 * reports gone. The destructor disconnects both handlers before destroying the dialog, so closing
 * from code runs no action.
 */
#include "gtk/oauth/waiting_sheet.h"

#include <string>
#include <utility>

#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk {

namespace {

// Response ids for the two custom buttons are positive, so they cannot clash with GTK's predefined
// responses, which are negative.
constexpr gint kOpenAgain = 1;
constexpr gint kCopyLink = 2;

constexpr const char* kTitle = "Sign in";
constexpr const char* kHeading = "Continue signing in with your browser";
constexpr const char* kWaitingNote =
    "Finish signing in in your browser. larkfold continues on its own when you are done.";

GtkWidget* label_with_markup(const std::string& markup) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
  return label;
}

// Text goes into Pango markup, so characters such as < or & in a host must be escaped to show
// literally; a null result becomes an empty string.
std::string escaped(std::string_view text) {
  GCharPtr markup(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
  return markup ? std::string(markup.get()) : std::string();
}

}  // namespace

WaitingSheet::WaitingSheet(GtkWindow* anchor, std::string_view host, Actions actions)
    : actions_(std::move(actions)) {
  dialog_ = gtk_dialog_new();
  GtkWindow* window = GTK_WINDOW(dialog_);
  gtk_window_set_title(window, kTitle);
  gtk_window_set_transient_for(window, anchor);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_resizable(window, FALSE);

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
  gtk_box_set_spacing(GTK_BOX(content), 8);
  gtk_container_set_border_width(GTK_CONTAINER(content), 18);
  gtk_box_pack_start(
      GTK_BOX(content),
      label_with_markup("<span size='large' weight='bold'>" + escaped(kHeading) + "</span>"), FALSE,
      FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), label_with_markup("<b>" + escaped(host) + "</b>"), FALSE,
                     FALSE, 0);
  note_ = label_with_markup(escaped(kWaitingNote));
  gtk_box_pack_start(GTK_BOX(content), note_, FALSE, FALSE, 0);

  gtk_dialog_add_button(GTK_DIALOG(dialog_), "Open the browser again", kOpenAgain);
  gtk_dialog_add_button(GTK_DIALOG(dialog_), "Copy link", kCopyLink);
  GtkWidget* cancel = gtk_dialog_add_button(GTK_DIALOG(dialog_), "Cancel", GTK_RESPONSE_CANCEL);

  response_handler_ =
      connect(GTK_DIALOG(dialog_), "response", {"[oauth]", "the sign-in sheet's answer"},
              [this](GtkDialog*, gint response) { on_response(response); });
  destroy_handler_ = connect(dialog_, "destroy", {"[oauth]", "the sign-in sheet's end"},
                             [this](GtkWidget*) { on_destroy(); });
  gtk_widget_show_all(dialog_);
  gtk_widget_grab_focus(cancel);
  gtk_window_present(window);
}

WaitingSheet::~WaitingSheet() {
  // dialog_ is null once on_destroy has run because the parent window took the sheet with it, so
  // nothing is left to disconnect or destroy.
  if (!dialog_) return;
  // Disconnecting first keeps gtk_widget_destroy from reaching on_destroy and the gone action
  // while this object is being destroyed.
  g_signal_handler_disconnect(dialog_, response_handler_);
  g_signal_handler_disconnect(dialog_, destroy_handler_);
  gtk_widget_destroy(dialog_);
}

void WaitingSheet::say(std::string_view note) {
  // After the sheet is destroyed, note_ is null and the note is dropped.
  if (note_) gtk_label_set_text(GTK_LABEL(note_), std::string(note).c_str());
}

// The action may end the sign-in and with it this object: nothing here touches `self` after it.
void WaitingSheet::on_response(gint response) {
  switch (response) {
    case kOpenAgain:
      if (actions_.open_again) actions_.open_again();
      break;
    case kCopyLink:
      if (actions_.copy_link) actions_.copy_link();
      break;
    default:  // Cancel, Escape, the window's close button
      // The callback is copied before it runs because cancel may destroy this object and actions_
      // with it.
      if (auto cancel = actions_.cancel) cancel();
      break;
  }
}

void WaitingSheet::on_destroy() {
  dialog_ = nullptr;
  note_ = nullptr;
  if (auto gone = actions_.gone) gone();
}

}  // namespace lrk::gtk
