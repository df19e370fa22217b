#include "shell/web_auth.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "core/oauth/callback_state.h"
#include "core/program_state.h"
#include "core/url/url.h"
#include "gtk/oauth/presentation_context.h"
#include "gtk/oauth/waiting_sheet.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/window_registry.h"

namespace lrk::gtk {

namespace {

constexpr const char* kNoWindow = "could not find the larkfold window";
constexpr const char* kBrowserDidNotStart = "the browser could not start sign-in";
constexpr const char* kOpenedAgainNote =
    "Opened the sign-in page in your browser again. Finish signing in there.";
constexpr const char* kNotOpenedNote =
    "The browser could not be started. Use Copy link and paste the link into a browser.";
constexpr const char* kCopiedNote =
    "The sign-in link is on the clipboard. Paste it into your browser to continue.";

// The sign-in that waits for the browser. It holds the only references to its context (and
// through it the anchor window), its sheet and its completion.
struct Session {
  std::string url;
  oauth::CallbackExpectation expected;  // what its callback must carry
  PresentationContext context;
  std::unique_ptr<WaitingSheet> sheet;
  shell::WebAuthCompletion completion;
};

// A sign-in still waiting when the program ends is simply not answered.
struct WaitingSignIn {
  std::unique_ptr<Session> session;
};

std::unique_ptr<Session>& waiting() {
  return program_state<WaitingSignIn>().session;
}

// Opens `url` with the desktop's default handler for it (the user's browser). The error's
// details stay here: the page only learns that the browser could not start.
Result<void> open_in_browser(GtkWindow* anchor, const std::string& url) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(anchor));
  auto launch = adopt(gdk_display_get_app_launch_context(display));
  gdk_app_launch_context_set_timestamp(launch.get(), gtk_get_current_event_time());
  GErrorPtr error;
  if (!g_app_info_launch_default_for_uri(url.c_str(), G_APP_LAUNCH_CONTEXT(launch.get()),
                                         ErrorOut(error))) {
    return fail(kBrowserDidNotStart);
  }
  return {};
}

// Ends the waiting sign-in, if any: the sheet closes, the context lets go of the anchor window,
// then the completion learns the outcome.
void end_session(shell::WebAuthOutcome outcome) {
  std::unique_ptr<Session> session = std::exchange(waiting(), nullptr);
  if (!session) return;
  auto completion = std::move(session->completion);
  session.reset();
  if (completion) completion(std::move(outcome));
}

// The sheet went away with its window: the sign-in ends without an answer (its completion is
// dropped uncalled).
void drop_session() {
  waiting().reset();
}

void open_again() {
  Session* session = waiting().get();
  if (!session) return;
  const bool opened =
      open_in_browser(presentation_anchor(session->context.get()), session->url).has_value();
  session->sheet->say(opened ? kOpenedAgainNote : kNotOpenedNote);
}

void copy_link() {
  Session* session = waiting().get();
  if (!session) return;
  GtkWidget* anchor = GTK_WIDGET(presentation_anchor(session->context.get()));
  GtkClipboard* clipboard = gtk_widget_get_clipboard(anchor, GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, session->url.c_str(), static_cast<gint>(session->url.size()));
  session->sheet->say(kCopiedNote);
}

}  // namespace

}  // namespace lrk::gtk

namespace lrk::shell {

Result<void> start_web_auth_session(std::string_view window_label, std::string url,
                                    WebAuthCompletion completion) {
  using namespace gtk;
  // The newest request is the one the page waits for: a sign-in still waiting ends, cancelled.
  end_session(std::optional<std::string>());

  WindowRecord* record = find_window_record(window_label);
  if (!record || !record->window) return fail(kNoWindow);
  auto parsed = url::Url::parse(url);
  if (!parsed) return fail("invalid sign-in url");

  auto session = std::make_unique<Session>(Session{
      .url = {},
      .expected = oauth::CallbackExpectation::of_request(url),
      .context = new_presentation_context(record->window),
      .sheet = nullptr,
      .completion = nullptr,
  });
  GtkWindow* anchor = presentation_anchor(session->context.get());
  if (auto opened = open_in_browser(anchor, url); !opened) return opened;

  session->url = std::move(url);
  session->completion = std::move(completion);
  session->sheet = std::make_unique<WaitingSheet>(
      anchor, parsed->hostname(),
      WaitingSheet::Actions{.open_again = open_again,
                            .copy_link = copy_link,
                            .cancel = [] { end_session(std::optional<std::string>()); },
                            .gone = drop_session});
  waiting() = std::move(session);
  return {};
}

CallbackDelivery complete_web_auth_session(const std::string& callback_url) {
  const gtk::Session* session = gtk::waiting().get();
  if (!session) return CallbackDelivery::kNoSignInWaiting;
  if (!session->expected.answered_by(callback_url)) {
    return CallbackDelivery::kNotItsCallback;
  }
  gtk::end_session(std::optional<std::string>(callback_url));
  return CallbackDelivery::kEnded;
}

}  // namespace lrk::shell
