// Spelling: editable fields are checked in the user's languages, taken from the locale.
#include <string>
#include <vector>

#include "core/browser/spelling_languages.h"
#include "gtk/browser/features.h"

namespace lrk::gtk::browser {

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

}  // namespace lrk::gtk::browser
