// Spelling: editable fields are checked in the user's languages, taken from the locale. The
// dictionaries load in the first pause in typing after a key has reached a web view: they take
// longer to load than everything else start-up does in this process, and several MiB that a
// window nobody types in never needs.
#include <string>
#include <vector>

#include "core/browser/spelling_languages.h"
#include "core/guarded.h"
#include "gtk/browser/features.h"
#include "gtk/shell/web_context.h"

namespace lrk::gtk::browser {

namespace {

bool spelling_on = false;
// Keys typed in a burst come a tenth of a second or so apart; a pause this long ends the burst.
constexpr guint kTypingPauseMs = 500;
guint pending_load = 0;  // the timer that loads the dictionaries once typing pauses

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

gboolean load_dictionaries(gpointer) noexcept {
  pending_load = 0;
  guarded("[browser]", "loading the spelling dictionaries", [] {
    if (spelling_on) return;
    spelling_on = true;
    enable_spelling(web_context());
  });
  return G_SOURCE_REMOVE;
}

gboolean on_key(GtkWidget* view, GdkEvent*, gpointer) noexcept {
  guarded("[browser]", "turning spelling on", [view] {
    if (spelling_on) {
      g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_key), nullptr);
      return;
    }
    // Loading the dictionaries holds this thread for a tenth of a second or more, and the
    // engine then checks the field's text: done in the first pause, it holds up none of the
    // keys of the burst that asked for it (each key puts the load off again).
    if (pending_load != 0) g_source_remove(pending_load);
    pending_load = g_timeout_add(kTypingPauseMs, load_dictionaries, nullptr);
  });
  return FALSE;
}

}  // namespace

void attach_spelling(WebKitWebView* view) {
  if (spelling_on) return;
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), nullptr);
}

}  // namespace lrk::gtk::browser
