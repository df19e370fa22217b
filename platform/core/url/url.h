#pragma once
// A URL as the WHATWG URL Standard defines it: parsed, canonical, serialisable.
// A Url value always holds a valid URL; parsing is the only way to make one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace lrk::url {

class Url {
 public:
  // The basic URL parser, without or with a base URL. The input is UTF-8; invalid sequences
  // count as U+FFFD. The error text is a short description ("invalid scheme", "invalid host", ...).
  [[nodiscard]] static Result<Url> parse(std::string_view input, const Url* base = nullptr);

  // Serialisation and the getters of the URL Standard's API.
  const std::string& href() const { return href_; }
  std::string origin() const;    // "null" for opaque origins
  std::string protocol() const;  // "https:"
  std::string username() const { return username_; }
  std::string password() const { return password_; }
  std::string host() const;      // with ":port" when a port is set
  std::string hostname() const;  // serialised host; IPv6 in brackets
  std::string port() const;      // "" for none or default
  std::string pathname() const;
  std::string search() const;  // "" or "?..."
  std::string hash() const;    // "" or "#..."

  std::string_view scheme() const { return scheme_; }  // "https", no colon
  bool has_host() const {
    return host_.has_value();
  }  // false for a null host; true for an empty host
  std::optional<std::string> query() const { return query_; }  // without "?"; nullopt when null
  std::optional<std::string> fragment() const { return fragment_; }   // without "#"
  std::optional<std::uint16_t> port_number() const { return port_; }  // nullopt for none/default
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  bool is_special() const;

  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class UrlParser;
  Url() = default;
  void serialize();

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialised host; nullopt for a null host
  std::optional<std::uint16_t> port_;
  std::optional<std::string> opaque_path_;  // set for URLs such as "mailto:x"
  std::vector<std::string> path_;           // segments of a hierarchical path
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::string href_;
};

// The special schemes and their default ports (nullopt for "file", which has none).
[[nodiscard]] bool is_special_scheme(std::string_view scheme);
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace lrk::url
