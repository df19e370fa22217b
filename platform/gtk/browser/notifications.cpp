// Desktop notifications: the page's Notification API shows a GNotification through the
// application (title, body, and the page's icon when the engine gives one). Clicking it brings
// the window forward and the page receives the click. Permission is granted to the product's
// origins without asking and refused to every other origin.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/browser/log_url.h"
#include "core/guarded.h"
#include "core/program_state.h"
#include "gtk/browser/features.h"
#include "gtk/shell/actions.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/window_registry.h"
#include "shell/window.h"

namespace lrk::gtk::browser {

namespace {

struct Shown {
  GObjectPtr<WebKitNotification> notification;
  WebKitWebView* view;
};

struct ShownList {
  std::map<std::uint64_t, Shown> by_id;
};

std::map<std::uint64_t, Shown>& shown() {
  return program_state<ShownList>().by_id;
}

std::string desktop_id(std::uint64_t id) {
  return "web-" + std::to_string(id);
}

void notification_closed(WebKitNotification* notification) {
  const std::uint64_t id = webkit_notification_get_id(notification);
  if (GApplication* app = g_application_get_default()) {
    g_application_withdraw_notification(app, desktop_id(id).c_str());
  }
  shown().erase(id);
}

gboolean show_notification(WebKitWebView* view, WebKitNotification* notification) {
  GApplication* app = g_application_get_default();
  // Handled either way, so that the engine never shows one on its own.
  if (!app) return TRUE;
  if (!shows_product_page(view)) {
    const char* uri = webkit_web_view_get_uri(view);
    std::fprintf(stderr, "[notifications] refused a notification from %s\n",
                 lrk::browser::loggable_url(uri ? uri : "").c_str());
    return TRUE;
  }
  const std::uint64_t id = webkit_notification_get_id(notification);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  auto desktop = adopt(g_notification_new(title && *title ? title : "larkfold"));
  if (body && *body) g_notification_set_body(desktop.get(), body);
  g_notification_set_default_action_and_target(desktop.get(), "app.web-notification-clicked", "t",
                                               static_cast<guint64>(id));
  g_application_send_notification(app, desktop_id(id).c_str(), desktop.get());
  if (!shown().contains(id)) {
    connect(notification, "closed", {"[notify]", "a closed notification"}, notification_closed);
  }
  shown()[id] = Shown{retain(notification), view};
  return TRUE;
}

void on_clicked(GVariant* parameter) {
  const std::uint64_t id = g_variant_get_uint64(parameter);
  auto it = shown().find(id);
  if (it == shown().end()) return;
  // The window comes forward first, so that what the page does with the click is seen.
  if (const std::string* label = window_label_of(it->second.view)) shell::bring_forward(*label);
  webkit_notification_clicked(it->second.notification.get());
}

gboolean permission_request(WebKitWebView* view, WebKitPermissionRequest* request) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  if (shows_product_page(view)) {
    webkit_permission_request_allow(request);
  } else {
    const char* uri = webkit_web_view_get_uri(view);
    std::fprintf(stderr, "[notifications] refused permission to %s\n",
                 lrk::browser::loggable_url(uri ? uri : "").c_str());
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace

void enable_notification_actions(GApplication* app) {
  add_action(G_ACTION_MAP(app), "web-notification-clicked", on_clicked, G_VARIANT_TYPE_UINT64);
}

void enable_notification_permissions(WebKitWebContext* context) {
  // Pages that check Notification.permission before asking see the answer at once: granted on
  // the product's origins (those that can be named: the default port of each listed host).
  constexpr Guard kGranting{"[notify]", "granting the product's origins"};
  auto initialize = [](WebKitWebContext* ctx) {
    std::vector<Handle<WebKitSecurityOrigin, webkit_security_origin_unref>> origins;
    for (const auto& host : product_origins().exact_hosts()) {
      origins.emplace_back(webkit_security_origin_new("https", host.c_str(), 0));
    }
    if (const auto& trusted = product_origins().trusted_origin()) {
      origins.emplace_back(webkit_security_origin_new_for_uri(trusted->c_str()));
    }
    GListPtr allowed;
    for (const auto& origin : origins) {
      allowed.reset(g_list_prepend(allowed.release(), origin.get()));
    }
    webkit_web_context_initialize_notification_permissions(ctx, allowed.get(), nullptr);
  };
  connect(context, "initialize-notification-permissions", kGranting, initialize);
  guarded(kGranting.tag, kGranting.what, [&] { initialize(context); });
}

void attach_notifications(WebKitWebView* view) {
  connect(view, "show-notification", {"[notify]", "showing a notification"}, show_notification,
          TRUE);
  connect(view, "permission-request", {"[notify]", "a notification permission"},
          permission_request);
}

}  // namespace lrk::gtk::browser
