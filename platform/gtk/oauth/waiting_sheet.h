#pragma once
// The sheet that waits while the user signs in in the browser: a small modal dialog over
// larkfold's window with "Continue signing in with your browser", the host being signed in to
// and three buttons. It never shows the sign-in URL itself (its query carries sign-in state).
#include <gtk/gtk.h>

#include <functional>
#include <string_view>

namespace lrk::gtk {

class WaitingSheet {
 public:
  // What the buttons do; all run on the main thread. `cancel` also runs for Escape and for
  // closing the sheet; `gone` runs when the sheet is destroyed by something else than this
  // object (its window went away).
  struct Actions {
    std::function<void()> open_again;
    std::function<void()> copy_link;
    std::function<void()> cancel;
    std::function<void()> gone;
  };

  WaitingSheet(GtkWindow* anchor, std::string_view host, Actions actions);
  // Closes the sheet without running any action.
  ~WaitingSheet();
  WaitingSheet(const WaitingSheet&) = delete;
  WaitingSheet& operator=(const WaitingSheet&) = delete;

  // Replaces the sheet's note line (what happened after a button press).
  void say(std::string_view note);

 private:
  void on_response(gint response);
  void on_destroy();

  GtkWidget* dialog_ = nullptr;
  gulong response_handler_ = 0;
  gulong destroy_handler_ = 0;
  GtkWidget* note_ = nullptr;
  Actions actions_;
};

}  // namespace lrk::gtk
