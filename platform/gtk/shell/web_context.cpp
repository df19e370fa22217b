/*
 * Keeps the one shared WebKit web context, the application context the shell was built from, and
 * the hooks that every new web view runs. The context is created lazily on the first call to
 * web_context(). Creation prepares the rendering mode, then builds a website data manager for the
 * bundle's data and cache folders, switches on the sandbox, sets SQLite cookie storage in the data
 * folder and registers the asset origin. set_app_context must run before web_context() or
 * app_context(), because both read the stored pointer.
 */
#include "gtk/shell/web_context.h"

#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/program_state.h"
#include "gtk/shell/asset_origin.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/rendering_mode.h"
#include "gtk/shell/web_sandbox.h"

namespace lrk::gtk {

namespace {

struct WebViews {
  // Not owned: the AppContext passed to set_app_context must outlive every use of it, and stays
  // null until then.
  const AppContext* app = nullptr;
  std::vector<WebViewHook> hooks;  // run for every web view made
  // Made on first use; web views keep using it until the very end.
  GObjectPtr<WebKitWebContext> context;
};

WebViews& web_views() {
  return program_state<WebViews>();
}

std::vector<WebViewHook>& hooks() {
  return web_views().hooks;
}

WebKitWebContext* create_web_context() {
  // Decided before WebKit starts any of its processes, which read the process environment.
  prepare_rendering_mode();
  const std::string id(build::kBundleId);
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
  auto manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.get());
  enable_web_sandbox(context);
  GCharPtr cookies(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                               cookies.get(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  register_asset_origin(context, app_context().assets);
  return context;
}

}  // namespace

WebKitWebContext* web_context() {
  auto& context = web_views().context;
  // adopt takes the new context's own reference, so the context lives as long as this state and is
  // never recreated.
  if (!context) context = adopt(create_web_context());
  return context.get();
}

const AppContext& app_context() {
  return *web_views().app;
}

void set_app_context(const AppContext& context) {
  web_views().app = &context;
}

void add_web_view_hook(WebViewHook hook) {
  hooks().push_back(std::move(hook));
}

void run_web_view_hooks(WebKitWebView* view, const std::string& window_label) {
  apply_rendering_mode(webkit_web_view_get_settings(view));
  // The rendering-mode settings are applied before any hook runs, so hooks see the final settings;
  // hooks run in the order they were added.
  for (const auto& hook : hooks()) hook(view, window_label);
}

}  // namespace lrk::gtk
