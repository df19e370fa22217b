/*
 * Reads and writes a small JSON file holding a light-or-dark flag and an optional background
 * colour. Parsing accepts only an object with a boolean "dark" and, when present, a "bg" string
 * that parses as a hex colour; serializing writes "bg" only when a background is set. Reading
 * first checks that the path names a regular file, not followed through a link, of at most
 * kMaxLookFileSize bytes, then parses it; writing goes whole through the atomic file write.
 */
#include "desktop/remembered_look.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/build_settings.h"
#include "core/colour/hex_colour.h"
#include "core/files/atomic_write.h"
#include "core/files/config_folder.h"

namespace lrk::desktop {

namespace {

constexpr const char* kFileName = ".theme.json";

// Each channel becomes two lowercase hex digits, so channels 15, 15, 16, 255 give "#0f0f10ff"; the
// buffer holds the nine characters and the terminator.
std::string hex_of(colour::Rgba c) {
  char text[10];
  std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
  return text;
}

}  // namespace

std::optional<RememberedLook> parse_remembered_look(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value, which is not an object, so it
  // ends as nullopt instead of throwing.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto dark = json.find("dark");
  if (dark == json.end() || !dark->is_boolean()) return std::nullopt;
  // A file without "bg" is a whole look with no colour.
  RememberedLook look{dark->get<bool>(), std::nullopt};
  if (const auto bg = json.find("bg"); bg != json.end()) {
    // A "bg" that is present but null or not a string rejects the whole file rather than only the
    // colour.
    if (!bg->is_string()) return std::nullopt;
    auto colour = colour::parse_hex_colour(bg->get<std::string>());
    if (!colour) return std::nullopt;
    look.background = *colour;
  }
  return look;
}

std::string serialize_remembered_look(const RememberedLook& look) {
  nlohmann::json json{{"dark", look.dark}};
  if (look.background) json["bg"] = hex_of(*look.background);
  return json.dump() + "\n";
}

std::optional<std::filesystem::path> remembered_look_path() {
  auto folder = files::config_folder(build::kBundleId);
  if (!folder) return std::nullopt;
  return *folder / kFileName;
}

std::optional<RememberedLook> read_remembered_look(const std::filesystem::path& path) {
  std::error_code error;
  // Not followed through a link, and small: a file of larkfold's own.
  const auto status = std::filesystem::symlink_status(path, error);
  // symlink_status does not follow links, so a link, even to a regular file, is refused.
  if (error || !std::filesystem::is_regular_file(status)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > kMaxLookFileSize) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  std::string text;
  // Up to one byte beyond the limit is read, so a file that grew after the size check is still
  // caught and refused below.
  text.resize(kMaxLookFileSize + 1);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kMaxLookFileSize) return std::nullopt;
  return parse_remembered_look(text);
}

Result<void> remember_look(const std::filesystem::path& path, const RememberedLook& look) {
  return files::write_file_atomically(path, serialize_remembered_look(look));
}

}  // namespace lrk::desktop
