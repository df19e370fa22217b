// While no window of larkfold's is shown (closed to the background, or started there), larkfold
// gives back what the engine lets go without losing the page: the web processes' memory caches
// and the free memory that this process's malloc arenas hold. The page itself stays loaded and
// running, so a window that comes back shows it at once; what was released is loaded again only
// when the page asks for it. The release waits a little after the last window went, so that a
// window closed and re-opened at once costs nothing.
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "core/guarded.h"
#include "gtk/shell/web_context.h"
#include "gtk/shell/window_registry.h"
#include "shell/services.h"

namespace lrk::gtk {

namespace {

// How long every window stays hidden before the release.
constexpr guint kHiddenDelaySeconds = 30;

guint& pending_release() {
  static guint source = 0;
  return source;
}

bool any_window_shown() {
  for (const WindowRecord* record : all_window_records()) {
    if (gtk_widget_get_visible(GTK_WIDGET(record->window))) return true;
  }
  return false;
}

gboolean release(gpointer) {
  guarded("[memory]", "releasing memory while hidden", [] {
    pending_release() = 0;
    if (any_window_shown()) return;
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(web_context());
    webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr,
                                      nullptr);
    malloc_trim(0);
    std::fprintf(stderr, "[memory] released caches while hidden\n");
  });
  return G_SOURCE_REMOVE;
}

void release_later() {
  if (pending_release() == 0 && !any_window_shown()) {
    pending_release() = g_timeout_add_seconds(kHiddenDelaySeconds, release, nullptr);
  }
}

void on_unmap(GtkWidget*, gpointer) {
  guarded("[memory]", "a window going", [] { release_later(); });
}

void on_map(GtkWidget*, gpointer) {
  guarded("[memory]", "a window coming back", [] {
    if (pending_release() != 0) g_source_remove(pending_release());
    pending_release() = 0;
  });
}

void follow_visibility(WindowRecord& record) {
  g_signal_connect(record.window, "unmap", G_CALLBACK(on_unmap), nullptr);
  g_signal_connect(record.window, "map", G_CALLBACK(on_map), nullptr);
  // A window made hidden (a start in the background) counts as gone from the start.
  if (record.visibility_at_start == shell::Visibility::kHidden) {
    g_idle_add(
        +[](gpointer) noexcept -> gboolean {
          guarded("[memory]", "a hidden start", [] { release_later(); });
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }
}

}  // namespace

}  // namespace lrk::gtk

namespace lrk::shell {

void release_memory_while_hidden() {
  gtk::add_window_hook(gtk::follow_visibility);
}

}  // namespace lrk::shell
