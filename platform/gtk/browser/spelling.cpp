// Spelling: editable fields are checked in the user's languages, taken from the locale. The
// dictionaries load when the first key reaches a web view: they take longer to load than
// everything else start-up does in this process, and several MiB that a window nobody types in
// never needs.
#include <string>
#include <vector>

#include "core/browser/spelling_languages.h"
#include "core/guarded.h"
#include "gtk/browser/features.h"
#include "gtk/shell/web_context.h"

namespace lrk::gtk::browser {

namespace {

bool spelling_on = false;

void enable_spelling(WebKitWebContext* context) {
  std::vector<std::string> locales;
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name) {
    locales.emplace_back(*name);
  }
  const auto languages = lrk::browser::spelling_languages(locales);
  std::vector<const gchar*> list;
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

gboolean on_first_key(GtkWidget* view, GdkEvent*, gpointer) noexcept {
  guarded("[browser]", "turning spelling on", [view] {
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_key), nullptr);
    if (spelling_on) return;
    spelling_on = true;
    // After the key has reached the page: the page's answer to it does not wait for the
    // dictionaries.
    g_idle_add(
        +[](gpointer) noexcept -> gboolean {
          guarded("[browser]", "loading the spelling dictionaries",
                  [] { enable_spelling(web_context()); });
          return G_SOURCE_REMOVE;
        },
        nullptr);
  });
  return FALSE;
}

}  // namespace

void attach_spelling(WebKitWebView* view) {
  if (spelling_on) return;
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_first_key), nullptr);
}

}  // namespace lrk::gtk::browser
