/*
 * Parses URL text into Url values and builds the href and getter strings from the parsed fields.
 * Url::parse trims the input, drops tabs and newlines, and hands code points to UrlParser::run.
 * run walks an index p over them through a state machine that fills the private fields of one Url.
 * A state can step p back to hand the same code point to the next state, or step it forward to
 * skip code points. Reads past either end give kEof. When the walk ends, serialize composes href_
 * from the fields, and the small table of special schemes answers is_special_scheme and
 * default_port.
 */
#include "core/url/url.h"

#include <array>
#include <utility>

#include "core/url/encoding.h"
#include "core/url/host.h"

namespace lrk::url {

using detail::EncodeSet;

namespace {

// One entry per special scheme with its default port; "file" has none, so default_port gives
// nullopt for it just as for an unknown scheme.
struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> port;
};
constexpr std::array<SpecialScheme, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// What at() returns for any index outside the input, including -1 and the size itself; it lies
// above every Unicode code point, so it never equals a decoded input code point.
constexpr char32_t kEof = 0xFFFFFFFF;

// Covers U+0000 through U+0020, that is the C0 controls and space; used only to trim the two ends
// of the input.
bool is_c0_control_or_space(char32_t c) {
  return c <= 0x20;
}
// Tab, LF and CR are removed from anywhere in the input before the state machine runs.
bool is_tab_or_newline(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D;
}

// An ASCII letter then ':' or '|', so "C|" counts here, while the normalised form below accepts
// only ':'.
bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && detail::is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
// Works on already percent-encoded segment bytes, so it checks the stored form such as "C:".
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && detail::is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}
// True for "C:" alone or when followed by '/', '\\', '?' or '#'; "C:x" is false and is treated as
// an ordinary segment.
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char32_t c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// ASCII-only case folding, used so that "%2E" and "%2e" count alike in dot segments.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (detail::ascii_lower(static_cast<unsigned char>(a[i])) !=
        detail::ascii_lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}
// Any mix of "." and "%2e" in either case, e.g. ".%2E", is a double-dot segment.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes) {
    if (s.name == scheme) return true;
  }
  return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& s : kSpecialSchemes) {
    if (s.name == scheme) return s.port;
  }
  return std::nullopt;
}

// The basic URL parser's state machine (without state override: this program has no setters).
class UrlParser {
 public:
  UrlParser(std::u32string input, const Url* base) : in_(std::move(input)), base_(base) {}

  Result<Url> run();

 private:
  enum class State {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
  };

  // Bounds-checked read used for the current code point and for one-ahead peeks such as at(p + 1);
  // out-of-range indices give kEof rather than reading outside in_.
  char32_t at(std::ptrdiff_t k) const {
    return (k >= 0 && static_cast<size_t>(k) < in_.size()) ? in_[static_cast<size_t>(k)] : kEof;
  }
  std::u32string_view remaining_from(std::ptrdiff_t k) const {
    if (k < 0 || static_cast<size_t>(k) >= in_.size()) return {};
    return std::u32string_view(in_).substr(static_cast<size_t>(k));
  }
  // Recomputed from the current scheme_ each time, which matters because some states assign
  // scheme_ from the base part-way through.
  bool special() const { return is_special_scheme(url_.scheme_); }
  void shorten_path() {
    auto& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
      return;
    if (!path.empty()) path.pop_back();
  }
  // Copies userinfo, host and port from the base; callers reach this only in states entered with a
  // non-null base_.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  // The trimmed, tab-free input as code points; base_ is borrowed and may be null; url_ is filled
  // in place and moved out by run.
  std::u32string in_;
  const Url* base_;
  Url url_;
};

// p runs from 0 to the size inclusive, so a state sees kEof at p == size. A state that steps p
// back there makes the loop go round once more. The loop stops once a state handles kEof without
// stepping back.
Result<Url> UrlParser::run() {
  State state = State::kSchemeStart;
  // Collects scheme, authority, host or port code points, depending on the state, and is cleared
  // when each of them is stored.
  std::u32string buffer;
  std::string path_buffer;  // the current path segment, already percent-encoded
  // at_sign_seen makes a later '@' in the authority encode earlier ones; inside_brackets keeps
  // IPv6 colons out of the port; password_token_seen marks the first ':' of the userinfo.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const auto size = static_cast<std::ptrdiff_t>(in_.size());

  for (std::ptrdiff_t p = 0;; ++p) {
    const char32_t c = at(p);
    switch (state) {
      case State::kSchemeStart:
        if (detail::is_ascii_alpha(c)) {
          buffer.push_back(detail::ascii_lower(c));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          // The first code point is not a letter, so kNoScheme re-reads it as the start of a
          // relative reference.
          --p;
        }
        break;

      case State::kScheme:
        // Scheme code points are lowercased as collected, so "HTTP:" yields "http".
        if (detail::is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(detail::ascii_lower(c));
        } else if (c == ':') {
          url_.scheme_ = detail::encode_utf8(buffer);
          buffer.clear();
          if (url_.scheme_ == "file") {
            state = State::kFile;
          } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::kPathOrAuthority;
            ++p;
          } else {
            // No slash after a non-special scheme gives an opaque path, as in "mailto:x".
            url_.opaque_path_ = std::string();
            state = State::kOpaquePath;
          }
        } else {
          // Not a scheme after all: start over without one.
          buffer.clear();
          url_.scheme_.clear();
          state = State::kNoScheme;
          // Setting p to -1 makes the ++p restart at 0; "foo/bar" hits '/' inside the would-be
          // scheme and is reparsed in full as relative to the base.
          p = -1;
        }
        break;

      case State::kNoScheme:
        // Without a base, or with an opaque-path base, only a fragment-only reference works: "#x"
        // against "mailto:a" gives "mailto:a#x".
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) {
          return fail("missing scheme");
        } else if (base_->opaque_path_ && c == '#') {
          url_.scheme_ = base_->scheme_;
          url_.opaque_path_ = base_->opaque_path_;
          url_.query_ = base_->query_;
          url_.fragment_ = std::string();
          state = State::kFragment;
        } else if (base_->scheme_ != "file") {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        url_.scheme_ = base_->scheme_;
        if (c == '/' || (special() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          copy_authority_from_base();
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::kFragment;
          } else if (c != kEof) {
            // A new path segment drops the base's query, and the shortened base path keeps the
            // directory part.
            url_.query_.reset();
            shorten_path();
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        // A second slash (or backslash for special schemes) starts a new authority; anything else
        // is an absolute path on the base's host.
        if (special() && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          copy_authority_from_base();
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        // Accepts "//" but also its absence, so "http:example.com" still reaches the authority
        // with host "example.com".
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        // Each '@' turns the buffered text into userinfo; a second '@' encodes the first, so
        // "a@b@h" gives the user name "a%40b". Only the first ':' over all of the userinfo splits
        // user name from password.
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, U"%40");
          at_sign_seen = true;
          for (char32_t cp : buffer) {
            if (cp == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            detail::append_percent_encoded(password_token_seen ? url_.password_ : url_.username_,
                                           cp, EncodeSet::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          // "user@" followed by nothing is refused.
          if (at_sign_seen && buffer.empty()) return fail("missing host");
          // Moves p back by the buffer size plus one so that after ++p the host state re-reads the
          // buffered host text: with buffer "h:80" at '/', p goes back five and lands before 'h'.
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer.push_back(c);
        }
        break;

      case State::kHost:
        // A ':' outside brackets ends the host and starts the port, while in "[::1]:8080" the
        // colons inside the brackets stay part of the address.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail("missing host");
          auto host = detail::parse_host(
              buffer, special() ? detail::HostKind::kSpecial : detail::HostKind::kOpaque);
          if (!host) return std::unexpected(host.error());
          url_.host_ = std::move(*host);
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          --p;
          if (special() && buffer.empty()) return fail("missing host");
          auto host = detail::parse_host(
              buffer, special() ? detail::HostKind::kSpecial : detail::HostKind::kOpaque);
          if (!host) return std::unexpected(host.error());
          url_.host_ = std::move(*host);
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(c);
        }
        break;

      case State::kPort:
        if (detail::is_ascii_digit(c)) {
          buffer.push_back(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (!buffer.empty()) {
            // The bound is checked after each digit, so the value never exceeds 65535 * 10 + 9 and
            // cannot overflow the 32-bit accumulator.
            std::uint32_t port = 0;
            for (char32_t d : buffer) {
              port = port * 10 + (d - '0');
              if (port > 65535) return fail("invalid port");
            }
            const auto value = static_cast<std::uint16_t>(port);
            if (default_port(url_.scheme_) == value) {
              url_.port_.reset();
            } else {
              url_.port_ = value;
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          // Any other code point, as in "h:8a", makes the whole URL invalid.
          return fail("invalid port");
        }
        break;

      case State::kFile:
        // File URLs always have a host, empty unless a later state sets one.
        url_.scheme_ = "file";
        url_.host_ = std::string();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::kFragment;
          } else if (c != kEof) {
            url_.query_.reset();
            // A relative file reference that starts with a drive letter replaces the base path
            // instead of resolving against it.
            if (!starts_with_windows_drive_letter(remaining_from(p))) {
              shorten_path();
            } else {
              url_.path_.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(remaining_from(p)) && !base_->path_.empty() &&
                is_normalized_windows_drive_letter(base_->path_[0]))
              url_.path_.push_back(base_->path_[0]);
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          // The terminator is given back with --p so the next state handles it.
          if (is_windows_drive_letter(buffer)) {
            // A drive letter written where a host would be ("file://C:/") is the first segment.
            path_buffer = detail::encode_utf8(buffer);
            buffer.clear();
            state = State::kPath;
          } else if (buffer.empty()) {
            url_.host_ = std::string();
            state = State::kPathStart;
          } else {
            auto host = detail::parse_host(buffer, detail::HostKind::kSpecial);
            if (!host) return std::unexpected(host.error());
            if (*host == "localhost") host->clear();
            url_.host_ = std::move(*host);
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer.push_back(c);
        }
        break;

      case State::kPathStart:
        // Special URLs always get a path and one leading slash or backslash is consumed; for
        // others a missing path stays empty.
        if (special()) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url_.query_ = std::string();
          state = State::kQuery;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath:
        // The segment in path_buffer ends at a slash, a query, a fragment or the end of input.
        if (c == kEof || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special() && c == '\\');
          // ".." pops a segment and, when it is the last segment, adds an empty one so that
          // "/a/b/.." gives "/a/".
          if (is_double_dot_segment(path_buffer)) {
            shorten_path();
            if (!slash) url_.path_.emplace_back();
          } else if (is_single_dot_segment(path_buffer)) {
            if (!slash) url_.path_.emplace_back();
          } else {
            // A drive letter as the first segment of a file path is normalised, so "C|" is stored
            // as "C:".
            if (url_.scheme_ == "file" && url_.path_.empty() && path_buffer.size() == 2 &&
                is_windows_drive_letter(std::u32string{static_cast<unsigned char>(path_buffer[0]),
                                                       static_cast<unsigned char>(path_buffer[1])}))
              path_buffer[1] = ':';
            url_.path_.push_back(std::move(path_buffer));
          }
          path_buffer.clear();
          if (c == '?') {
            url_.query_ = std::string();
            state = State::kQuery;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::kFragment;
          }
        } else {
          detail::append_percent_encoded(path_buffer, c, EncodeSet::kPath);
        }
        break;

      case State::kOpaquePath:
        if (c == '?') {
          url_.query_ = std::string();
          state = State::kQuery;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = State::kFragment;
        } else if (c == ' ') {
          // A space just before a query or fragment would be lost on re-parsing: keep it encoded.
          const char32_t next = at(p + 1);
          *url_.opaque_path_ += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          // Opaque paths only encode C0 controls and code points above ASCII, as decided by that
          // encode set.
          detail::append_percent_encoded(*url_.opaque_path_, c, EncodeSet::kC0Control);
        }
        break;

      case State::kQuery:
        if (c == '#') {
          url_.fragment_ = std::string();
          state = State::kFragment;
        } else if (c != kEof) {
          // Special and non-special URLs use different query encode sets.
          detail::append_percent_encoded(*url_.query_, c,
                                         special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
        }
        break;

      case State::kFragment:
        if (c != kEof) detail::append_percent_encoded(*url_.fragment_, c, EncodeSet::kFragment);
        break;
    }
    if (p >= size) break;
  }
  // Every Url leaves run with href_ built from its final fields.
  url_.serialize();
  return std::move(url_);
}

// The trimming is on code points after UTF-8 decoding; a string made only of spaces and controls
// becomes empty and fails in kNoScheme without a base.
Result<Url> Url::parse(std::string_view input, const Url* base) {
  std::u32string in = detail::decode_utf8(input);
  // 1. Strip leading and trailing C0 controls and spaces; 2. remove tabs and newlines.
  size_t begin = 0, end = in.size();
  while (begin < end && is_c0_control_or_space(in[begin])) ++begin;
  while (end > begin && is_c0_control_or_space(in[end - 1])) --end;
  std::u32string cleaned;
  cleaned.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    if (!is_tab_or_newline(in[i])) cleaned.push_back(in[i]);
  }
  UrlParser parser(std::move(cleaned), base);
  return parser.run();
}

bool Url::is_special() const {
  return is_special_scheme(scheme_);
}

void Url::serialize() {
  std::string out = scheme_;
  out.push_back(':');
  if (host_) {
    out += "//";
    // Userinfo appears only when non-empty, and ':' only with a password.
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out.push_back(':');
        out += password_;
      }
      out.push_back('@');
    }
    out += *host_;
    if (port_) {
      out.push_back(':');
      out += std::to_string(*port_);
    }
  }
  // A path that starts with an empty segment would read as an authority without "/.".
  if (!host_ && !opaque_path_ && path_.size() > 1 && path_[0].empty()) out += "/.";
  out += pathname();
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  if (fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  href_ = std::move(out);
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = Url::parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
      scheme_ == "ftp") {
    return scheme_ + "://" + host();
  }
  return "null";
}

std::string Url::protocol() const {
  return scheme_ + ":";
}

std::string Url::host() const {
  if (!host_) return "";
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
  return host_.value_or("");
}

std::string Url::port() const {
  return port_ ? std::to_string(*port_) : "";
}

// Joins segments with a leading '/' each, so an empty path list gives "" and [a, ""] gives "/a/";
// an opaque path is returned as stored.
std::string Url::pathname() const {
  if (opaque_path_) return *opaque_path_;
  std::string out;
  for (const auto& segment : path_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

// An empty query reads the same as a null one here; query() keeps the difference.
std::string Url::search() const {
  if (!query_ || query_->empty()) return "";
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return "";
  return "#" + *fragment_;
}

}  // namespace lrk::url
