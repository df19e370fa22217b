#include "gtk/shell/paste.h"

#include <utility>

namespace lrk::gtk {

namespace {

PasteRunner& current_runner() {
  static PasteRunner current;
  return current;
}

}  // namespace

void set_paste_runner(PasteRunner runner) {
  current_runner() = std::move(runner);
}

void paste_into(WebKitWebView* view) {
  if (current_runner()) return current_runner()(view);
  webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
}

}  // namespace lrk::gtk
