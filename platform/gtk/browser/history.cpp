// History: Alt+Left and Alt+Right go back and forward when the page leaves the key alone (its
// keydown not cancelled); the mouse's back and forward buttons do the same. The engine reports
// Alt+arrows as handled whatever the page does, so the page's own event decides: a script in a
// world of larkfold's own looks at the event once every listener of the page has seen it.
#include "gtk/browser/features.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/user_script_ptr.h"

namespace lrk::gtk::browser {

namespace {

constexpr const char* kWorld = "lrk-history";

constexpr const char* kHistoryKeys = R"JS((function () {
  addEventListener("keydown", function (event) {
    if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey || event.repeat) return;
    var step = event.key === "ArrowLeft" ? -1 : event.key === "ArrowRight" ? 1 : 0;
    if (!step) return;
    setTimeout(function () { if (!event.defaultPrevented) history.go(step); }, 0);
  }, true);
})();
)JS";

// The usual numbers of the back and forward buttons of a mouse under X and Wayland.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

gboolean on_button_press(GtkWidget* widget, GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  if (event->button == kBackButton) {
    if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
    return TRUE;
  }
  if (event->button == kForwardButton) {
    if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void attach_history(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const UserScriptPtr script(webkit_user_script_new_for_world(
      kHistoryKeys, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  connect(GTK_WIDGET(view), "button-press-event", {"[history]", "a mouse button"}, on_button_press);
}

}  // namespace lrk::gtk::browser
