#include "gtk/browser/config_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/files/atomic_write.h"
#include "core/files/config_folder.h"
#include "gtk/shell/web_context.h"

namespace lrk::gtk::browser {

namespace {

// Remembered-choice files are a few hundred bytes; anything far larger is not one of them.
constexpr std::streamsize kMaxFileSize = 1024 * 1024;

}  // namespace

std::optional<std::string> read_config_file(std::string_view name) {
  const auto folder = files::config_folder(app_context().identity.bundle_id);
  if (!folder) return std::nullopt;
  std::ifstream file(*folder / name, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text;
  text.resize(static_cast<std::size_t>(kMaxFileSize));
  file.read(text.data(), kMaxFileSize);
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

void write_config_file(std::string_view name, std::string_view text) {
  const auto folder = files::config_folder(app_context().identity.bundle_id);
  if (!folder) {
    std::fprintf(stderr, "[browser] could not save %.*s: no configuration folder\n",
                 static_cast<int>(name.size()), name.data());
    return;
  }
  if (auto written = files::write_file_atomically(*folder / name, text); !written) {
    std::fprintf(stderr, "[browser] could not save %s: %s\n", (*folder / name).c_str(),
                 written.error().text.c_str());
  }
}

}  // namespace lrk::gtk::browser
