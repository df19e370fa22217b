/*
 * Sends paste requests to a replaceable runner kept in program state, or else to WebKit's own
 * paste command.
 */
#include "gtk/shell/paste.h"

#include <utility>

#include "core/program_state.h"

namespace lrk::gtk {

namespace {

struct Runner {
  PasteRunner current;
};

PasteRunner& current_runner() {
  return program_state<Runner>().current;
}

}  // namespace

void set_paste_runner(PasteRunner runner) {
  current_runner() = std::move(runner);
}

void paste_into(WebKitWebView* view) {
  // An empty runner means none was set.
  if (current_runner()) return current_runner()(view);
  webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
}

}  // namespace lrk::gtk
