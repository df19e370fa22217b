/*
 * Compiles the bridge's caller content rule once from the access policy and attaches it to every
 * web view's content manager. compile_caller_filter builds the rule text, opens a filter store in
 * the user cache directory and starts a background save. on_saved keeps the compiled filter and
 * adds it to the managers that apply_caller_filter queued meanwhile. apply_caller_filter adds a
 * compiled filter at once, queues the manager while only the store exists, and otherwise leaves
 * the view to the access policy alone.
 */
#include "gtk/bridge/caller_filter.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/bridge/caller_filter.h"
#include "core/build_settings.h"
#include "core/program_state.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/web_context.h"

namespace lrk::gtk::bridge {

namespace {

struct State {
  GObjectPtr<WebKitUserContentFilterStore> store;
  Handle<WebKitUserContentFilter, webkit_user_content_filter_unref> filter;
  // Content managers of web views made before the rule was compiled.
  std::vector<GObjectPtr<WebKitUserContentManager>> waiting;
};

State& state() {
  return program_state<State>();
}

void on_saved(GObject* source, GAsyncResult* result) {
  GErrorPtr error;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(source), result, ErrorOut(error));
  // Taking the queue before checking the result empties it in both outcomes, so a failed compile
  // leaves no managers waiting.
  auto waiting = std::move(state().waiting);
  if (!filter) {
    std::fprintf(stderr,
                 "[bridge] could not compile the rule that keeps refused frames from calling: "
                 "%s; the access policy alone refuses them\n",
                 error ? error->message : "unknown error");
    return;
  }
  // Kept in program state so views created later get the same filter; reset takes over the
  // reference that save_finish returned.
  state().filter.reset(filter);
  for (const auto& manager : waiting) webkit_user_content_manager_add_filter(manager.get(), filter);
}

}  // namespace

void compile_caller_filter() {
  const auto rules = lrk::bridge::caller_filter_rules(
      app_context().access_policy, build::kBridgeScheme, build::kAssetScheme, build::kAssetHost);
  if (!rules) {
    std::fprintf(stderr,
                 "[bridge] the access policy names pages no content rule can describe; the "
                 "access policy alone refuses frames\n");
    return;
  }
  const std::string id(build::kBundleId);
  GCharPtr path(g_build_filename(g_get_user_cache_dir(), id.c_str(), "content-rules", nullptr));
  state().store = adopt(webkit_user_content_filter_store_new(path.get()));
  GBytesPtr source(g_bytes_new(rules->data(), rules->size()));
  const auto saved = when_ready({"[bridge]", "compiling the caller rule"}, on_saved);
  webkit_user_content_filter_store_save(state().store.get(), "bridge-callers", source.get(),
                                        nullptr, saved.function, saved.data);
}

void apply_caller_filter(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // No store means compiling never started because the policy could not be written as a rule; such
  // views get no filter.
  if (state().filter) {
    webkit_user_content_manager_add_filter(manager, state().filter.get());
  } else if (state().store) {
    // retain holds the manager until on_saved adds the filter to it.
    state().waiting.push_back(retain(manager));
  }
}

}  // namespace lrk::gtk::bridge
