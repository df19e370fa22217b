// The context menu: editing items, link items (copy link address; open link in browser for
// links off the host allowlist), image items (copy image, save image as) and spelling
// suggestions; Back and Forward at the top when the window has history to go to (every place in
// it passed the navigation guard, which sees the return too). Never "open in new window", and
// the inspector only when the developer extras were asked for.
#include <string>

#include "core/url/url.h"
#include "gtk/browser/features.h"
#include "gtk/shell/actions.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "shell/opener.h"

namespace lrk::gtk::browser {

namespace {

bool is_dropped(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return true;
    default:
      return false;
  }
}

// Whether the window could show `uri` itself: https or http on a host of the allowlist.
bool is_listed_link(const std::string& uri) {
  auto parsed = url::Url::parse(uri);
  if (!parsed || (parsed->scheme() != "https" && parsed->scheme() != "http")) return false;
  return product_origins().host_is_listed(parsed->hostname());
}

void open_in_browser(GVariant* parameter) {
  const char* uri = g_variant_get_string(parameter, nullptr);
  auto parsed = url::Url::parse(uri ? uri : "");
  // Only web addresses go to the browser; other schemes could start a local program.
  if (!parsed || (parsed->scheme() != "https" && parsed->scheme() != "http")) return;
  (void)shell::open_url(parsed->href());
}

// Back and Forward, those that have somewhere to go, first in the menu.
void add_history_items(WebKitWebView* view, WebKitContextMenu* menu) {
  const bool back = webkit_web_view_can_go_back(view);
  const bool forward = webkit_web_view_can_go_forward(view);
  if (!back && !forward) return;
  webkit_context_menu_prepend(menu, webkit_context_menu_item_new_separator());
  if (forward) {
    webkit_context_menu_prepend(menu, webkit_context_menu_item_new_from_stock_action(
                                          WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD));
  }
  if (back) {
    webkit_context_menu_prepend(
        menu, webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK));
  }
}

gboolean context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                      WebKitHitTestResult* hit, gpointer action_data) {
  const bool inspector =
      webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)) != FALSE;
  const GListPtr items(g_list_copy(webkit_context_menu_get_items(menu)));
  for (GList* it = items.get(); it; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    if (is_dropped(action) &&
        !(inspector && action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT)) {
      webkit_context_menu_remove(menu, item);
    }
  }

  if (webkit_hit_test_result_context_is_link(hit)) {
    const char* link = webkit_hit_test_result_get_link_uri(hit);
    if (link && !is_listed_link(link) &&
        (g_str_has_prefix(link, "https:") || g_str_has_prefix(link, "http:"))) {
      GVariant* target = g_variant_new_string(link);
      WebKitContextMenuItem* open = webkit_context_menu_item_new_from_gaction(
          G_ACTION(action_data), "Open Link in Browser", target);
      webkit_context_menu_prepend(menu, open);
    }
  }
  add_history_items(view, menu);
  // Drop separators left at the start, the end, or next to each other.
  const GListPtr left(g_list_copy(webkit_context_menu_get_items(menu)));
  bool previous_separator = true;
  for (GList* it = left.get(); it; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && (previous_separator || !it->next)) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    previous_separator = separator;
  }
  return webkit_context_menu_get_n_items(menu) == 0;  // nothing left: no menu
}

}  // namespace

void attach_context_menu(WebKitWebView* view) {
  // The view keeps the action's one reference.
  GSimpleAction* action =
      make_action("open-in-browser", open_in_browser, G_VARIANT_TYPE_STRING).release();
  g_object_set_data_full(G_OBJECT(view), "lrk-open-in-browser", action, g_object_unref);
  connect(view, "context-menu", {"[browser]", "the context menu"},
          [action](WebKitWebView* v, WebKitContextMenu* menu, GdkEvent* event,
                   WebKitHitTestResult* hit) { return context_menu(v, menu, event, hit, action); });
}

}  // namespace lrk::gtk::browser
