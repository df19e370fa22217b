#include "gtk/shell/paste.h"

#include <utility>

namespace lrk::gtk {

namespace {

PasteRunner& runner() {
  static PasteRunner current;
  return current;
}

}  // namespace

void set_paste_runner(PasteRunner replacement) {
  runner() = std::move(replacement);
}

void paste_into(WebKitWebView* view) {
  if (runner()) return runner()(view);
  webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
}

}  // namespace lrk::gtk
