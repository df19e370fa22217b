// Links to other applications (meeting, chat, music apps...): the desktop's application for the
// link's scheme opens it once the user says so. The question names the application; "Always
// allow" is offered for the product's own page and remembered per scheme in permissions.json,
// like the answers to permission questions.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/program_state.h"
#include "gtk/browser/features.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/source_id.h"
#include "gtk/shell/window_registry.h"
#include "shell/opener.h"
#include "shell/window.h"

namespace lrk::gtk::browser {

namespace {

using lrk::browser::Answer;

// Remembered under the product's origin: it is the product that asks to open these links.
std::string product_origin() {
  return "https://" + std::string(build::kWebDomain);
}

std::string answer_key(const std::string& scheme) {
  return "open-links:" + scheme;
}

std::string app_name(GAppInfo* app) {
  const char* name = g_app_info_get_display_name(app);
  return name ? name : g_app_info_get_name(app);
}

void launch(GAppInfo* app, const std::string& url) {
  GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
  GErrorPtr error;
  if (!g_app_info_launch_uris(app, &uris, nullptr, ErrorOut(error))) {
    std::fprintf(stderr, "[nav] failed to open '%s' with %s: %s\n", url.c_str(),
                 app_name(app).c_str(), error ? error->message : "the application did not start");
  }
}

// The question's buttons and its "Always allow" box take no input for this long after it appears,
// as browsers do for their permission prompts: keys meant for the page, typed as the question
// comes up (space, Tab, Tab, space), must not answer it, and the user still gets to.
constexpr guint kAnswerDelayMs = 1000;

// Whether the question may offer "Always allow", and a remembered "Always allow" is honoured:
// only for the product's own page in the main window. Anywhere else it is asked every time.
enum class Remember { kOffered, kNotOffered };

struct Question {
  GObjectPtr<GAppInfo> app;
  std::string url;
  std::string scheme;
  GtkWidget* always = nullptr;       // nullptr when not offered
  std::vector<GtkWidget*> controls;  // what answers it: the buttons and the box, owned by GTK
  SourceId answer_delay;             // the source that makes the question answerable, while pending
  ~Question();
};

// The question on screen, if any: one at a time, so that questions cannot stack up.
struct OpenQuestion {
  Question* current = nullptr;
};

Question*& open_question() {
  return program_state<OpenQuestion>().current;
}

// The dialog is gone (answered, or destroyed with its window): its question goes with it.
Question::~Question() {
  if (open_question() == this) open_question() = nullptr;
}

void answer(GtkDialog* dialog, gint response, const Question& question) {
  if (response != GTK_RESPONSE_ACCEPT) {
    std::fprintf(stderr, "[nav] did not open '%s' with %s: cancelled\n", question.url.c_str(),
                 app_name(question.app.get()).c_str());
  } else {
    if (question.always && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(question.always))) {
      remember_answer(product_origin(), answer_key(question.scheme), Answer::kAllow);
    }
    launch(question.app.get(), question.url);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void ask(GObjectPtr<GAppInfo> app, const std::string& url, const std::string& scheme,
         Remember remember) {
  auto* gapp = GTK_APPLICATION(g_application_get_default());
  GtkWindow* parent = gapp ? gtk_application_get_active_window(gapp) : nullptr;
  const std::string name = app_name(app.get());
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", ("Open this link with " + name + "?").c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", url.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "larkfold");
  GtkWidget* always = nullptr;
  if (remember == Remember::kOffered) {
    always = gtk_check_button_new_with_mnemonic(
        ("_Always allow " + std::string(build::kWebDomain) + " to open " + scheme + " links")
            .c_str());
    gtk_container_add(
        GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), always);
    gtk_widget_show(always);
  }
  GtkWidget* cancel = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  GtkWidget* open = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Open", GTK_RESPONSE_ACCEPT);
  // Enter and Escape cancel: no application starts from a stray key press.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  // Made in place: the question removes itself from the screen's one slot when it goes.
  std::unique_ptr<Question> owned(
      new Question{std::move(app), url, scheme, always, {cancel, open}, {}});
  Question* question = owned.get();
  if (always) question->controls.push_back(always);
  for (GtkWidget* control : question->controls) gtk_widget_set_sensitive(control, FALSE);
  // The question lives as long as the dialog's handler; a failed answer still closes the dialog.
  connect(
      GTK_DIALOG(dialog), "response", {"[nav]", "answering a link question"},
      [owned = std::move(owned)](GtkDialog* d, gint response) { answer(d, response, *owned); },
      [](GtkDialog* d, gint) noexcept { gtk_widget_destroy(GTK_WIDGET(d)); });
  open_question() = question;
  gtk_window_present(GTK_WINDOW(dialog));
  question->answer_delay = after(std::chrono::milliseconds(kAnswerDelayMs),
                                 {"[nav]", "making a link question answerable"}, [question] {
                                   question->answer_delay.ran();
                                   for (GtkWidget* control : question->controls) {
                                     gtk_widget_set_sensitive(control, TRUE);
                                   }
                                 });
}

// The main window's web view, if the window exists.
WebKitWebView* main_view() {
  const WindowRecord* record = find_window_record(shell::kMainWindow);
  return record ? record->view : nullptr;
}

}  // namespace

}  // namespace lrk::gtk::browser

namespace lrk::shell {

Result<void> open_in_app_after_asking(const std::string& url, const std::string& scheme) {
  namespace b = gtk::browser;
  auto app = gtk::adopt(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  if (!app) return fail("no application on this desktop opens " + scheme + " links");
  if (b::open_question()) {
    std::fprintf(stderr, "[nav] did not open '%s' with %s: another link's question is open\n",
                 url.c_str(), b::app_name(app.get()).c_str());
    return {};
  }
  const auto remember =
      b::shows_product_page(b::main_view()) ? b::Remember::kOffered : b::Remember::kNotOffered;
  if (remember == b::Remember::kOffered &&
      b::remembered_answers().find(b::product_origin(), b::answer_key(scheme)) ==
          lrk::browser::Answer::kAllow) {
    b::launch(app.get(), url);
    return {};
  }
  b::ask(std::move(app), url, scheme, remember);
  return {};
}

}  // namespace lrk::shell
