// Spelling: editable fields are checked in the user's languages, taken from the locale. The
// dictionaries load in the first pause in typing after a key has reached a web view: they take
// longer to load than everything else start-up does in this process, and several MiB that a
// window nobody types in never needs.
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/browser/spelling_languages.h"
#include "core/program_state.h"
#include "gtk/browser/features.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/source_id.h"
#include "gtk/shell/web_context.h"

namespace lrk::gtk::browser {

namespace {

// Keys typed in a burst come a tenth of a second or so apart; a pause this long ends the burst.
constexpr std::chrono::milliseconds kTypingPause{500};

struct Spelling {
  bool on = false;
  SourceId pending_load;  // the timer that loads the dictionaries once typing pauses
};

Spelling& spelling() {
  return program_state<Spelling>();
}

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

// Loading the dictionaries holds this thread for a tenth of a second or more, and the engine
// then checks the field's text: done in the first pause, it holds up none of the keys of the
// burst that asked for it (each key puts the load off again).
void load_in_next_pause() {
  Spelling& state = spelling();
  state.pending_load = after(kTypingPause, {"[browser]", "loading the spelling dictionaries"}, [] {
    Spelling& loading = spelling();
    loading.pending_load.ran();
    if (loading.on) return;
    loading.on = true;
    enable_spelling(web_context());
  });
}

}  // namespace

void attach_spelling(WebKitWebView* view) {
  if (spelling().on) return;
  // Until the dictionaries are loaded: then the handler disconnects itself.
  auto handler = std::make_shared<gulong>(0);
  *handler = connect(GTK_WIDGET(view), "key-press-event", {"[browser]", "turning spelling on"},
                     [handler](GtkWidget* widget, GdkEvent*) -> gboolean {
                       if (spelling().on) {
                         g_signal_handler_disconnect(widget, std::exchange(*handler, 0UL));
                       } else {
                         load_in_next_pause();
                       }
                       return FALSE;
                     });
}

}  // namespace lrk::gtk::browser
