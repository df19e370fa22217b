/*
 * Gates quitting on registered concerns and runs registered steps before the loop ends. Concerns
 * and steps share one program-state record and keep their registration order. quit_after_asking
 * asks the concerns in turn, and the first question becomes a modal dialog. Its Quit response
 * leads to quit_without_asking, which runs every step and then calls shell::quit_app.
 */
#include "gtk/shell/quit_question.h"

#include <gtk/gtk.h>

#include <vector>

#include "core/guarded.h"
#include "core/program_state.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/window_registry.h"
#include "shell/app.h"

namespace lrk::gtk {

namespace {

// These ids are positive because GTK uses negative response values for its own.
enum Response { kQuit = 1, kCancel = 2 };

// What may stop a quit, and what a quit does first.
struct BeforeQuit {
  std::vector<QuitConcern> concerns;
  std::vector<QuitStep> steps;
};

std::vector<QuitConcern>& concerns() {
  return program_state<BeforeQuit>().concerns;
}

std::vector<QuitStep>& steps() {
  return program_state<BeforeQuit>().steps;
}

void on_response(GtkDialog* dialog, gint response) {
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Any other response, such as closing the dialog, only discards it, and the application keeps
  // running.
  if (response == kQuit) quit_without_asking();
}

}  // namespace

void add_quit_concern(QuitConcern concern) {
  concerns().push_back(std::move(concern));
}

void add_quit_step(QuitStep step) {
  steps().push_back(std::move(step));
}

void quit_without_asking() {
  for (const auto& step : steps()) guarded("[quit]", "a quit step", step);
  shell::quit_app();
}

void quit_after_asking() {
  std::optional<std::string> question;
  for (const auto& concern : concerns()) {
    // Once one concern returns a question, the later ones are not asked.
    if ((question = concern())) break;
  }
  if (!question) {
    quit_without_asking();
    return;
  }
  GtkApplication* app = GTK_APPLICATION(g_application_get_default());
  GtkWindow* parent = app ? gtk_application_get_active_window(app) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", question->c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "larkfold");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Quit", kQuit);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", kCancel);
  // Enter picks Cancel, so a stray keypress does not quit.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kCancel);
  connect(GTK_DIALOG(dialog), "response", {"[quit]", "answering the quit question"}, on_response);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace lrk::gtk

namespace lrk::shell {

void request_quit() {
  gtk::quit_after_asking();
}

}  // namespace lrk::shell
