#pragma once
// Hosts of URLs: domains (through IDNA), IPv4 and IPv6 addresses, opaque hosts, the empty host.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace lrk::url::detail {

enum class HostKind { kSpecial, kOpaque };

// The host parser: returns the serialised host ("example.com", "192.0.2.1", "[::1]", ...).
// `input` is the host text as written in the URL (UTF-8, not yet percent-decoded).
[[nodiscard]] Result<std::string> parse_host(std::u32string_view input, HostKind kind);

// Domain to ASCII with the URL's IDNA settings (no strict DNS-length or STD3 checks), followed by
// the check for forbidden domain code points.
[[nodiscard]] Result<std::string> domain_to_ascii(std::string_view domain_utf8);

[[nodiscard]] Result<std::array<std::uint16_t, 8>> parse_ipv6(std::u32string_view input);
[[nodiscard]] std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

}  // namespace lrk::url::detail
