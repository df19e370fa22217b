#include "shell/dialogs.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

#include "gtk/shell/callback.h"
#include "gtk/shell/main_thread.h"
#include "shell/tasks.h"

namespace lrk::shell {

namespace {

using Answer = std::optional<std::size_t>;

void take_response(GtkDialog* dialog, gint response, std::promise<Answer>& promise) {
  try {
    promise.set_value(response >= 0 ? Answer(static_cast<std::size_t>(response)) : std::nullopt);
  } catch (const std::future_error&) {
    // Answered already: the first answer counts.
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

std::optional<std::size_t> ask(const MessageDialog& dialog) {
  // The dialog blocks its caller until answered: on the main thread that would stop the event
  // loop that has to show it.
  if (on_main_thread()) {
    std::fprintf(stderr, "[dialog] dialogs are asked from background tasks, not the main thread\n");
    return std::nullopt;
  }
  if (task_stop_requested()) return std::nullopt;
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  run_on_main([dialog, promise] {
    if (gtk::tasks_stopping()) {
      promise->set_value(std::nullopt);
      return;
    }
    // No parent window: the dialog is modal for the whole application.
    GtkWidget* widget = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
        dialog.buttons.empty() ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    if (dialog.buttons.empty()) {
      // The single OK button answers 0, like the first of several.
      gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
    } else {
      for (std::size_t i = 0; i < dialog.buttons.size(); ++i) {
        gtk_dialog_add_button(GTK_DIALOG(widget), dialog.buttons[i].c_str(), static_cast<gint>(i));
      }
      gtk_dialog_set_default_response(GTK_DIALOG(widget), 0);
    }
    gtk::connect(GTK_DIALOG(widget), "response", {"[dialog]", "a dialog's answer"},
                 [promise](GtkDialog* d, gint r) {
                   take_response(d, r == GTK_RESPONSE_OK ? 0 : r, *promise);
                 });
    gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
    gtk_window_present(GTK_WINDOW(widget));
  });
  // The application ending counts as dismissing the dialog.
  while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (task_stop_requested()) return std::nullopt;
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the dialog went away unanswered
  }
}

}  // namespace lrk::shell
