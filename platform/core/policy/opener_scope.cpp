/*
 * Tests a URL against the scopes of the grants that let an open call through: it screens out
 * control bytes, parses the text, then tests both the text and its serialisation against every
 * scope's compiled globs.
 */
#include "core/policy/opener_scope.h"

#include <algorithm>

#include "core/policy/glob.h"
#include "core/url/url.h"

namespace lrk::policy {

namespace {

bool any_matches(const std::vector<Glob>& globs, std::string_view text) {
  return std::ranges::any_of(globs, [&](const Glob& glob) { return glob.matches(text); });
}

bool has_control(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace

Result<std::string> check_open_url(const std::vector<Scope>& scopes, std::string_view url,
                                   std::optional<std::string_view> program) {
  const auto refused = [&] {
    std::string message = "Not allowed to open url " + std::string(url);
    if (program) message += " with " + std::string(*program);
    return fail(std::move(message));
  };
  if (has_control(url)) return refused();
  auto parsed = url::Url::parse(std::string(url));
  if (!parsed) return refused();
  std::string serialised = parsed->href();
  bool allowed = false;
  bool denied = false;
  for (const auto& scope : scopes) {
    for (const auto& glob : scope.allow_urls) {
      // An allow glob counts only when it matches both forms, so the opened serialisation cannot
      // fall outside the glob that admitted the text.
      allowed = allowed || (glob.matches(url) && glob.matches(serialised));
    }
    // A deny glob counts on either form, and one deny in any scope refuses the URL even where an
    // allow matched.
    denied =
        denied || any_matches(scope.deny_urls, url) || any_matches(scope.deny_urls, serialised);
  }
  if (allowed && !denied) return serialised;
  return refused();
}

}  // namespace lrk::policy
