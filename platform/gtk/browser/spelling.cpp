// Spelling: editable fields are checked in the user's languages, taken from the locale. The
// dictionaries load when the first key reaches a web view: they take longer to load than
// everything else start-up does in this process, and several MiB that a window nobody types in
// never needs.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/browser/spelling_languages.h"
#include "gtk/browser/features.h"
#include "gtk/shell/callback.h"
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

void turn_spelling_on() {
  if (spelling_on) return;
  spelling_on = true;
  // After the key has reached the page: the page's answer to it does not wait for the
  // dictionaries.
  on_idle({"[browser]", "loading the spelling dictionaries"},
          [] { enable_spelling(web_context()); });
}

}  // namespace

void attach_spelling(WebKitWebView* view) {
  if (spelling_on) return;
  // The first key only: the handler disconnects itself.
  auto handler = std::make_shared<gulong>(0);
  *handler = connect(GTK_WIDGET(view), "key-press-event", {"[browser]", "turning spelling on"},
                     [handler](GtkWidget* widget, GdkEvent*) -> gboolean {
                       g_signal_handler_disconnect(widget, std::exchange(*handler, 0UL));
                       turn_spelling_on();
                       return FALSE;
                     });
}

}  // namespace lrk::gtk::browser
