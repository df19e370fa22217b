/*
 * Parses and serialises URL hosts, with parse_host choosing the path from the input. A bracketed
 * host goes through parse_ipv6 and serialize_ipv6. An opaque host is checked for forbidden code
 * points and percent-encoded. Any other host is percent-decoded and passed to domain_to_ascii,
 * which either lower-cases plain ASCII or uses the shared ICU UTS #46 processor; when the last
 * label looks numeric, the result then goes through parse_ipv4. Failures come back as Result
 * errors, and the IDNA processor is the only state shared between calls.
 */
#include "core/url/host.h"

#include <unicode/uidna.h>

#include <optional>
#include <vector>

#include "core/url/encoding.h"

namespace lrk::url::detail {
namespace {

// Opaque hosts refuse exactly these code points; domains refuse these plus the extra ones in
// is_forbidden_domain_code_point.
bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// One IDNA processor for the process: ICU's UTS #46 object is immutable and thread-safe once
// opened, so it is created on first use and never closed.
const UIDNA* idna() {
  // Built once by a function-local static initialiser. If opening fails, the null result is kept,
  // and domain_to_ascii then fails every domain that is not plain ASCII.
  static const UIDNA* const processor = [] {
    UErrorCode status = U_ZERO_ERROR;
    const uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                             UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE;
    UIDNA* p = uidna_openUTS46(options, &status);
    return U_SUCCESS(status) ? p : nullptr;
  }();
  return processor;
}

// Errors that the URL's settings do not check: hyphen placement (CheckHyphens=false) and DNS
// lengths, including empty labels (VerifyDnsLength=false).
constexpr uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Whether a label may be taken as it is after ASCII lower-casing: ASCII only and not an
// "xn--" label, which IDNA has to validate.
bool is_plain_ascii_domain(std::string_view domain) {
  size_t label_start = 0;
  for (size_t i = 0; i < domain.size(); ++i) {
    const auto c = static_cast<unsigned char>(domain[i]);
    if (c >= 0x80) return false;
    if (c == '.') {
      label_start = i + 1;
      continue;
    }
    // This holds exactly at the fourth byte of a label that starts with "xn--", with x and n in
    // either case. For example, "XN--abc" sends the whole domain to IDNA.
    if (i == label_start + 3 && (domain[label_start] | 0x20) == 'x' &&
        (domain[label_start + 1] | 0x20) == 'n' && domain[label_start + 2] == '-' &&
        domain[label_start + 3] == '-')
      return false;
  }
  return true;
}

// The IPv4 number parser: decimal, "0x" hexadecimal or "0" octal. Values above 2^32 saturate,
// which the callers reject anyway.
std::optional<uint64_t> parse_ipv4_number(std::string_view in) {
  // An empty part is not a number. A "0x" prefix selects hexadecimal, and any other leading "0" of
  // a longer part selects octal, so "0" alone stays decimal.
  if (in.empty()) return std::nullopt;
  unsigned radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  // "0x" with nothing after it is the number 0.
  if (in.empty()) return 0;
  uint64_t value = 0;
  for (char ch : in) {
    const int d = hex_value(static_cast<unsigned char>(ch));
    // A digit outside the radix fails. "08" is octal and 8 >= 8 rejects it, and "0x1g" fails
    // because hex_value('g') is -1.
    if (d < 0 || static_cast<unsigned>(d) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(d);
    // Clamping keeps value * radix from overflowing 64 bits on long inputs. The clamped value is
    // still above every limit parse_ipv4 allows.
    if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;
  }
  return value;
}

// Splits on every dot and keeps empty pieces, so "a..b." gives "a", "", "b", "". The result is
// never empty, which the callers' back() relies on.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '.') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Decides whether a host must be parsed as IPv4. One trailing empty label from a final dot is
// dropped, though a lone empty label is not a number. The last label then counts if it is all
// ASCII digits or parses as an IPv4 number: "example.0x1f" counts, "example.com" does not.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char ch : last) digits = digits && is_ascii_digit(static_cast<unsigned char>(ch));
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  // One trailing dot is allowed, so "1.2.3.4." parses as four parts.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address");
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return fail("invalid IPv4 address");
    numbers.push_back(*n);
  }
  // Every part but the last must fit in one byte; the last part fills all the remaining bytes.
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  }
  // With n parts, the last part may use 5 - n bytes. For "1.2.65535" (n = 3) the limit is 2^16, so
  // 65535 passes, and a single number may reach 2^32 - 1.
  if (numbers.back() >= (uint64_t{1} << (8 * (5 - numbers.size()))))
    return fail("invalid IPv4 address");
  uint64_t ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift) out.push_back('.');
  }
  return out;
}

// Opaque hosts keep their text: any forbidden host code point fails, and every other code point is
// appended through the C0-control percent-encode set.
Result<std::string> parse_opaque_host(std::u32string_view input) {
  std::string out;
  for (char32_t c : input) {
    if (is_forbidden_host_code_point(c)) return fail("invalid host");
    append_percent_encoded(out, c, EncodeSet::kC0Control);
  }
  return out;
}

}  // namespace

// Plain ASCII domains are only lower-cased; anything else goes through ICU's UTS #46 ToASCII with
// nontransitional, bidi and ContextJ checks. The result of either path must be non-empty and free
// of forbidden domain code points.
Result<std::string> domain_to_ascii(std::string_view domain) {
  std::string ascii;
  if (is_plain_ascii_domain(domain)) {
    ascii.reserve(domain.size());
    for (char ch : domain)
      ascii.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(ch))));
  } else {
    const UIDNA* processor = idna();
    // The size cap keeps the int32_t casts below from overflowing, including domain.size() * 4 +
    // 64.
    if (processor == nullptr || domain.size() > 0x7FFFFFF) return fail("invalid host");
    // The first guess leaves room for most punycode growth. On U_BUFFER_OVERFLOW_ERROR, ICU has
    // returned the needed length, so the buffer is resized and the call is rerun with fresh status
    // and info.
    ascii.resize(domain.size() * 4 + 64);
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    int32_t len =
        uidna_nameToASCII_UTF8(processor, domain.data(), static_cast<int32_t>(domain.size()),
                               ascii.data(), static_cast<int32_t>(ascii.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      ascii.resize(static_cast<size_t>(len));
      status = U_ZERO_ERROR;
      info = UIDNA_INFO_INITIALIZER;
      len =
          uidna_nameToASCII_UTF8(processor, domain.data(), static_cast<int32_t>(domain.size()),
                                 ascii.data(), static_cast<int32_t>(ascii.size()), &info, &status);
    }
    // ICU reports label errors in info.errors while status can still be success, so both must be
    // checked. Only the errors in kIgnoredIdnaErrors are let through.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return fail("invalid host");
    ascii.resize(static_cast<size_t>(len));
  }
  // An empty result, such as from an empty input, is not a host.
  if (ascii.empty()) return fail("invalid host");
  for (char ch : ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) return fail("invalid host");
  }
  return ascii;
}

// Reads eight 16-bit pieces from left to right. piece counts the pieces written, compress records
// the piece index where "::" appeared, and at() returns kEof past the end. An embedded IPv4 tail
// fills two pieces. Afterwards, the pieces written after compress are moved to the end of the
// array, leaving zeros in between.
Result<std::array<uint16_t, 8>> parse_ipv6(std::u32string_view in) {
  std::array<uint16_t, 8> address{};
  size_t piece = 0;
  std::optional<size_t> compress;
  size_t p = 0;
  auto at = [&](size_t k) -> char32_t { return k < in.size() ? in[k] : char32_t{0xFFFFFFFF}; };
  constexpr char32_t kEof = 0xFFFFFFFF;
  const auto invalid = [] { return fail("invalid IPv6 address"); };
  // A leading ":" is only valid as "::". Both colons are consumed here and compress is set, so a
  // third colon later fails the loop's check.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return invalid();
    p += 2;
    ++piece;
    compress = piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return invalid();
    // A ":" here is the second colon of "::", because the first was consumed after the previous
    // piece. A second "::" fails.
    if (at(p) == ':') {
      if (compress) return invalid();
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    // At most four hex digits form one piece; a fifth digit is left over and then fails the
    // separator check below.
    while (length < 4 && is_ascii_hex_digit(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // 1. An embedded IPv4 address fills the last two pieces.
      if (length == 0) return invalid();
      // Rewinds over the digits just read so the IPv4 loop rereads them as decimal. piece > 6
      // means there is no room for the two pieces it fills.
      p -= length;
      if (piece > 6) return invalid();
      int numbers_seen = 0;
      while (at(p) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return invalid();
          }
        }
        if (!is_ascii_digit(at(p))) return invalid();
        while (is_ascii_digit(at(p))) {
          const unsigned number = at(p) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return invalid();
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return invalid();
          ++p;
        }
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return invalid();
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single trailing colon, as in "1::2:", is refused.
      if (at(p) == kEof) return invalid();
    } else if (at(p) != kEof) {
      return invalid();
    }
    address[piece] = static_cast<uint16_t>(value);
    ++piece;
  }
  // Moves the pieces written after "::" to the end, back to front. For "1::2", piece ends at 3
  // with compress 2, so address[2] swaps into address[7], giving 1:0:0:0:0:0:0:2. Without "::",
  // all eight pieces must be present.
  if (compress) {
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return invalid();
  }
  return address;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is compressed to "::".
  std::optional<size_t> compress;
  // best starts at 1 so a single zero piece is never compressed, and the strict > keeps the first
  // of equally long runs. 1:0:0:2:0:0:3:4 becomes "[1::2:0:0:3:4]".
  size_t best = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  static constexpr char kHexLower[] = "0123456789abcdef";
  for (size_t i = 0; i < 8; ++i) {
    // Skips the rest of the compressed run; ignore0 is cleared at the first non-zero piece.
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // At piece 0 the "::" is written whole; elsewhere the previous piece has already written one
      // ":". So 0:0:0:0:0:0:0:1 gives "[::1]" and 1:0:0:0:0:0:0:0 gives "[1::]".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned d = (address[i] >> shift) & 0xF;
      // Leading zero digits are dropped but the last digit is always written, so 0x0000 prints "0"
      // and 0x00a0 prints "a0".
      if (d || started || shift == 0) {
        out.push_back(kHexLower[d]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

Result<std::string> parse_host(std::u32string_view input, HostKind kind) {
  if (!input.empty() && input.front() == '[') {
    // Brackets must enclose the whole host. The text between them is parsed as IPv6 and written
    // back in canonical form.
    if (input.back() != ']' || input.size() < 2) return fail("invalid IPv6 address");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return serialize_ipv6(*address);
  }
  // Hosts of non-special URLs skip percent-decoding and IDNA altogether.
  if (kind == HostKind::kOpaque) return parse_opaque_host(input);
  // 1. Percent-decode, then UTF-8 decode without BOM sniffing (invalid bytes become U+FFFD,
  //    which IDNA refuses).
  const std::u32string domain = decode_utf8(percent_decode(encode_utf8(input)));
  // 2. Domain to ASCII, then IPv4 when the last label is a number.
  auto ascii = domain_to_ascii(encode_utf8(domain));
  if (!ascii) return ascii;
  // A domain whose last label is numeric must be a valid IPv4 address, so "foo.123" fails rather
  // than staying a domain.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace lrk::url::detail
