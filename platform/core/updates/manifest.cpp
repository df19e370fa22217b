/*
 * Checks a parsed update manifest, builds a ReleaseManifest from it, and picks an UpdateRecord for
 * a target. parse_release_manifest reads version, notes and pub_date, plus either the static
 * platforms map or the dynamic top-level url and signature, using optional_string and parse_entry.
 * choose_update compares the version with the running one. In the static form, it then looks up
 * the target's keys in the order platform_keys returns them.
 */
#include "core/updates/manifest.h"

#include "core/updates/rfc3339.h"

namespace lrk::updates {
namespace {

using nlohmann::json;

// A missing key and a JSON null both read as absent. Any other non-string value is an error that
// names the field.
Result<std::optional<std::string>> optional_string(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string())
    return fail(std::string("invalid type for `") + name + "`: expected a string");
  return std::optional<std::string>(it->get<std::string>());
}

Result<PlatformEntry> parse_entry(const json& object, std::string_view where) {
  PlatformEntry entry;
  // Both fields are required. The first missing one is reported, url before signature, and `where`
  // says which object lacked it.
  for (auto [name, slot] :
       {std::pair{"url", &entry.url}, std::pair{"signature", &entry.signature}}) {
    auto value = optional_string(object, name);
    if (!value) return std::unexpected(value.error());
    if (!*value)
      return fail(std::string("the `") + name + "` field was not set on the " + std::string(where));
    *slot = std::move(**value);
  }
  return entry;
}

}  // namespace

Result<ReleaseManifest> parse_release_manifest(const json& manifest) {
  if (!manifest.is_object()) return fail("the updater response is not a JSON object");
  ReleaseManifest out;
  out.raw = manifest;

  // 1. The version, also accepted under "name"; leading "v"s are not part of it.
  auto version_text = optional_string(manifest, "version");
  if (!version_text) return std::unexpected(version_text.error());
  // "name" is consulted only when "version" is absent or null. A non-string "version" fails
  // without falling back.
  if (!*version_text) {
    version_text = optional_string(manifest, "name");
    if (!version_text) return std::unexpected(version_text.error());
  }
  if (!*version_text) return fail("the `version` field was not set on the updater response");
  std::string_view text = **version_text;
  while (text.starts_with('v')) text.remove_prefix(1);
  auto version = parse_version(text);
  if (!version) return fail("invalid value for `version`: " + version.error().text);
  out.version = std::move(*version);

  // 2. Optional notes and publication date.
  auto notes = optional_string(manifest, "notes");
  if (!notes) return std::unexpected(notes.error());
  out.notes = std::move(*notes);
  auto pub_date = optional_string(manifest, "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  if (*pub_date) {
    // The date is only validated; the stored text is the manifest's own.
    if (auto ok = check_rfc3339(**pub_date); !ok)
      return fail("invalid value for `pub_date`: " + ok.error().text);
  }
  out.pub_date = std::move(*pub_date);

  // 3. Static form wins over the dynamic form.
  if (auto it = manifest.find("platforms"); it != manifest.end() && !it->is_null()) {
    if (!it->is_object()) return fail("invalid type for `platforms`: expected an object");
    out.has_platforms = true;
    for (const auto& [key, value] : it->items()) {
      if (!value.is_object())
        return fail("invalid type for the platform entry `" + key + "`: expected an object");
      auto entry = parse_entry(value, "platform entry `" + key + "`");
      if (!entry) return std::unexpected(entry.error());
      out.platforms.emplace_back(key, std::move(*entry));
    }
  } else {
    auto entry = parse_entry(manifest, "updater response");
    if (!entry) return std::unexpected(entry.error());
    out.dynamic = std::move(*entry);
  }
  return out;
}

Result<std::optional<UpdateRecord>> choose_update(const ReleaseManifest& manifest,
                                                  const Target& target) {
  auto current = parse_version(target.current_version);
  if (!current) return fail("invalid running version: " + current.error().text);
  // Only a strictly greater version is an update. An equal or older version gives nullopt before
  // any platform lookup, so a missing platform is not an error in that case.
  if (compare(manifest.version, *current) != std::strong_ordering::greater)
    return std::optional<UpdateRecord>{};

  UpdateRecord record;
  record.current_version = target.current_version;
  record.version = to_string(manifest.version);
  record.pub_date = manifest.pub_date;
  record.notes = manifest.notes;
  record.raw_json = manifest.raw;
  if (manifest.has_platforms) {
    const auto keys = platform_keys(target);
    const PlatformEntry* found = nullptr;
    // The target's keys are tried in order, and the first one present wins. platform_key is set
    // only in the static form.
    for (const auto& key : keys) {
      for (const auto& [name, entry] : manifest.platforms) {
        if (name == key) {
          found = &entry;
          record.platform_key = key;
          break;
        }
      }
      if (found) break;
    }
    if (!found)
      return fail("the platform `" + keys[0] + "` or `" + keys[1] +
                  "` was not found in the response `platforms` object");
    record.download_url = found->url;
    record.signature = found->signature;
  } else {
    record.download_url = manifest.dynamic.url;
    record.signature = manifest.dynamic.signature;
  }
  return std::optional<UpdateRecord>(std::move(record));
}

}  // namespace lrk::updates
