// While no window of larkfold's is shown (closed to the background, or started there), larkfold
// gives back what the engine lets go without losing the page: the web processes' memory caches
// and the free memory that this process's malloc arenas hold. The page itself stays loaded and
// running, so a window that comes back shows it at once; what was released is loaded again only
// when the page asks for it. The release waits a little after the last window went, so that a
// window closed and re-opened at once costs nothing.
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

#include "core/program_state.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/source_id.h"
#include "gtk/shell/web_context.h"
#include "gtk/shell/window_registry.h"
#include "shell/services.h"

namespace lrk::gtk {

namespace {

// How long every window stays hidden before the release.
constexpr std::chrono::seconds kHiddenDelay{30};

struct PendingRelease {
  SourceId source;
};

SourceId& pending_release() {
  return program_state<PendingRelease>().source;
}

bool any_window_shown() {
  for (const WindowRecord* record : all_window_records()) {
    if (gtk_widget_get_visible(GTK_WIDGET(record->window))) return true;
  }
  return false;
}

void release() {
  pending_release().ran();
  if (any_window_shown()) return;
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(web_context());
  webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr,
                                    nullptr);
  malloc_trim(0);
  std::fprintf(stderr, "[memory] released caches while hidden\n");
}

void release_later() {
  if (!pending_release().held() && !any_window_shown()) {
    pending_release() = after(kHiddenDelay, {"[memory]", "releasing memory while hidden"}, release);
  }
}

void follow_visibility(WindowRecord& record) {
  GtkWidget* window = GTK_WIDGET(record.window);
  connect(window, "unmap", {"[memory]", "a window going"}, [](GtkWidget*) { release_later(); });
  connect(window, "map", {"[memory]", "a window coming back"},
          [](GtkWidget*) { pending_release().reset(); });
  // A window made hidden (a start in the background) counts as gone from the start.
  if (record.visibility_at_start == shell::Visibility::kHidden) {
    on_idle({"[memory]", "a hidden start"}, release_later);
  }
}

}  // namespace

}  // namespace lrk::gtk

namespace lrk::shell {

void release_memory_while_hidden() {
  gtk::add_window_hook(gtk::follow_visibility);
}

}  // namespace lrk::shell
