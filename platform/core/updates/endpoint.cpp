/*
 * Fills an update endpoint template with the target's version, OS, architecture and bundle type.
 */
#include "core/updates/endpoint.h"

#include <array>
#include <utility>

#include "core/url/encoding.h"

namespace lrk::updates {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // The search resumes after the inserted value, so a value that itself contains the placeholder
    // is not expanded again.
    at += to.size();
  }
}

}  // namespace

std::string substitute_placeholders(std::string_view endpoint, const Target& target) {
  // Placeholders match only as written, so only the upper-case "%7B"/"%7D" spelling counts as the
  // encoded form.
  const std::string version =
      url::detail::percent_encode(target.current_version, url::detail::EncodeSet::kComponent);
  const std::array<std::pair<std::string_view, std::string_view>, 4> values{{
      {"current_version", version},
      {"target", target.os},
      {"arch", target.arch},
      {"bundle_type", target.bundle_type},
  }};
  std::string url(endpoint);
  for (const auto& [name, value] : values) {
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : values) {
    replace_all(url, "{{" + std::string(name) + "}}", value);
  }
  return url;
}

}  // namespace lrk::updates
