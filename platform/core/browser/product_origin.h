#pragma once
// The product's origins: the host allowlist's hosts over https. Pages there may download, show
// notifications and ask for permissions; every other page is refused without a question.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lrk::browser {

class ProductOrigins {
 public:
  // `allowlist` entries are host names or "*.domain" (the domain and every host below it).
  explicit ProductOrigins(std::vector<std::string> allowlist);
  // The same, and one more origin ("scheme://host:port") that counts whatever its scheme: the
  // development server that the user named for this run.
  ProductOrigins(std::vector<std::string> allowlist, std::optional<std::string> trusted_origin);

  // Whether `url` (a page, frame or resource address) is on a product origin: https and a host
  // that matches an entry, ASCII case ignored. A blob: URL is judged by the origin inside it.
  [[nodiscard]] bool contains(std::string_view url) const;

  // The host names the entries name exactly ("*.d" gives d), each once.
  [[nodiscard]] std::vector<std::string> exact_hosts() const;

  // Whether `host` matches an allowlist entry, whatever the scheme.
  [[nodiscard]] bool host_is_listed(std::string_view host) const;

  // The development server's origin, when one is trusted.
  [[nodiscard]] const std::optional<std::string>& trusted_origin() const { return trusted_origin_; }

 private:
  std::vector<std::string> entries_;  // lower-cased
  std::optional<std::string> trusted_origin_;
};

// The origin of `url` as "scheme://host[:port]" (the port only when not the scheme's default),
// or nullopt when the URL does not parse or has an opaque origin.
[[nodiscard]] std::optional<std::string> origin_of(std::string_view url);

}  // namespace lrk::browser
