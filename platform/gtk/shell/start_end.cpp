#include "gtk/shell/start_end.h"

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/build_settings.h"
#include "core/guarded.h"
#include "gtk/shell/main_thread.h"
#include "shell/app.h"

namespace lrk::gtk {

namespace {

// The web app's first page may never come (no network, the server down): start-up is then over
// this long after the first window was made, so that nothing waits for ever.
constexpr guint kStartUpLimitSeconds = 10;

struct StartUp {
  bool over = false;
  bool limit_set = false;
  std::vector<std::function<void()>> waiting;
};

StartUp& start_up() {
  static StartUp state;
  return state;
}

// Runs one piece of work when the loop has nothing more urgent to do.
void run_when_idle(std::function<void()> work) {
  auto* held = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer data) noexcept -> gboolean {
        guarded("[app]", "work deferred until after start-up",
                [data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer data) noexcept { delete static_cast<std::function<void()>*>(data); });
}

void end_start_up() {
  StartUp& state = start_up();
  if (state.over) return;
  state.over = true;
  for (auto& work : std::exchange(state.waiting, {})) run_when_idle(std::move(work));
}

// Whether `uri` is one of larkfold's own pages (the splash page) rather than the web app's.
bool is_asset_page(const char* uri) {
  const std::string_view page(uri ? uri : "");
  return page.empty() || (page.starts_with(build::kAssetScheme) &&
                          page.substr(build::kAssetScheme.size(), 1) == ":");
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) noexcept {
  guarded("[app]", "noting the web app's first page", [&] {
    if (event != WEBKIT_LOAD_FINISHED || is_asset_page(webkit_web_view_get_uri(view))) return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed),
                                         nullptr);
    end_start_up();
  });
}

}  // namespace

void watch_for_start_end(WebKitWebView* view) {
  StartUp& state = start_up();
  if (state.over) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  if (state.limit_set) return;
  state.limit_set = true;
  g_timeout_add_seconds(
      kStartUpLimitSeconds,
      +[](gpointer) noexcept -> gboolean {
        guarded("[app]", "ending start-up", [] { end_start_up(); });
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace lrk::gtk

namespace lrk::shell {

void after_start(std::function<void()> work) {
  gtk::require_main_thread("after_start");
  gtk::StartUp& state = gtk::start_up();
  if (state.over) {
    gtk::run_when_idle(std::move(work));
  } else {
    state.waiting.push_back(std::move(work));
  }
}

}  // namespace lrk::shell
