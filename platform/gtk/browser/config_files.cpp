/*
 * Reads and saves small files in the per-user configuration folder named by the application's
 * bundle id, and logs instead of failing.
 */
#include "gtk/browser/config_files.h"

#include <cstdio>
#include <utility>

#include "core/files/config_folder.h"
#include "core/files/small_file.h"
#include "gtk/browser/locked_saves.h"
#include "gtk/shell/web_context.h"

namespace lrk::gtk::browser {

std::optional<std::string> read_config_file(std::string_view name) {
  const auto folder = files::config_folder(app_context().identity.bundle_id);
  // With no configuration folder the file counts as absent, silently.
  if (!folder) return std::nullopt;
  const auto path = *folder / name;
  auto text = files::read_small_file(path);
  if (!text) {
    // Reports a rejected file but carries on as if it were absent.
    std::fprintf(stderr, "[browser] ignored %s: %s\n", path.c_str(), text.error().text.c_str());
    return std::nullopt;
  }
  return std::move(*text);
}

void update_config_file(std::string_view name, FileUpdate update) {
  const auto folder = files::config_folder(app_context().identity.bundle_id);
  if (!folder) {
    std::fprintf(stderr, "[browser] could not save %.*s: no configuration folder\n",
                 static_cast<int>(name.size()), name.data());
    return;
  }
  // The save may be deferred while another instance holds the lock.
  save_locked(*folder / name, std::move(update));
}

void write_config_file(std::string_view name, std::string_view text) {
  update_config_file(
      name, [text = std::string(text)](const std::optional<std::string>&) { return text; });
}

}  // namespace lrk::gtk::browser
