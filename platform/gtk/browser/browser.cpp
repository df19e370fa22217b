#include "shell/browser.h"

#include <memory>
#include <string>
#include <vector>

#include "core/browser/product_hosts.h"
#include "core/build_settings.h"
#include "core/program_state.h"
#include "gtk/browser/carried_files.h"
#include "gtk/browser/features.h"
#include "gtk/shell/web_context.h"

namespace lrk::gtk::browser {

namespace {

struct Origins {
  std::unique_ptr<lrk::browser::ProductOrigins> product;
};

std::unique_ptr<lrk::browser::ProductOrigins>& origins_store() {
  return program_state<Origins>().product;
}

}  // namespace

const lrk::browser::ProductOrigins& product_origins() {
  static const lrk::browser::ProductOrigins none({});
  return origins_store() ? *origins_store() : none;
}

bool shows_product_page(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri && product_origins().contains(uri);
}

void set_accels(const char* action, std::initializer_list<const char*> accels) {
  auto* app = GTK_APPLICATION(g_application_get_default());
  if (!app) return;
  std::vector<const char*> list(accels);
  list.push_back(nullptr);
  gtk_application_set_accels_for_action(app, action, list.data());
}

}  // namespace lrk::gtk::browser

namespace lrk::shell {

void enable_browser_features(std::vector<std::string> allowlist,
                             std::optional<std::string> trusted_origin) {
  namespace b = gtk::browser;
  // The sign-in host is allowed for navigation only: it is not one of the product's origins.
  b::origins_store() = std::make_unique<lrk::browser::ProductOrigins>(
      lrk::browser::product_hosts(std::move(allowlist), build::kSigninHost),
      std::move(trusted_origin));
  WebKitWebContext* context = gtk::web_context();
  b::enable_downloads(context);
  b::enable_notification_permissions(context);
  if (GApplication* app = g_application_get_default()) {
    b::enable_notification_actions(app);
    b::enable_download_actions(app);
  }
  gtk::add_web_view_hook([](WebKitWebView* view, const std::string&) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // Camera, microphone and screen sharing reach the page; each use is asked for.
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
    // Test builds: stand-in cameras and microphones for machines without any; the
    // permission questions are the same as for real devices.
    if constexpr (build::kStandInCaptureDevices) {
      webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    }
    b::attach_recovery(view);
    b::attach_permissions(view);
    b::attach_notifications(view);
    b::attach_downloads_indicator(view);
    b::attach_zoom(view);
    b::attach_find_bar(view);
    b::attach_history(view);
    b::attach_print(view);
    b::attach_context_menu(view);
    b::attach_file_chooser(view);
    b::add_carried_files_world(view);
    b::attach_paste_files(view);
    b::attach_drop_files(view);
    b::attach_spelling(view);
  });
}

}  // namespace lrk::shell
