/*
 * Builds URL patterns that match parsed Urls component by component. A constructor string is split
 * by ConstructorStringParser into pattern text per component, or an init struct gives that text
 * directly. compile fills each missing component with "*" and parses each text into parts. The
 * fixed text in each part is canonicalised by the URL parser routines here. Each part list then
 * becomes a normalised pattern string and a matcher. exec runs those matchers in component order
 * over a Url's getter values and gathers the named groups.
 */
#include "core/url/url_pattern.h"

#include <map>

#include "core/url/encoding.h"
#include "core/url/host.h"

namespace lrk::url {

using detail::EncodeSet;
using detail::PartType;
using detail::PatternOptions;
using detail::Token;
using detail::TokenType;

namespace {

// Component indices; the same order keys Init, the compiled vector in compile and the inputs array
// in exec.
constexpr size_t kProtocol = 0, kUsername = 1, kPassword = 2, kHostname = 3, kPort = 4,
                 kPathname = 5, kSearch = 6, kHash = 7;

std::string to_utf8(std::u32string_view s) {
  return detail::encode_utf8(s);
}
std::u32string to_u32(std::string_view s) {
  return detail::decode_utf8(s);
}

Result<std::u32string> invalid(std::string_view what) {
  return fail("invalid pattern: invalid " + std::string(what));
}

// ---- Canonicalisation of the fixed text of each component ----

Result<std::u32string> canonicalize_protocol(std::u32string_view value) {
  // The text is given a scheme position in a throwaway URL so the real scheme rules apply: "HTTPS"
  // becomes "https", while "ht tp" fails because the space ends the scheme early and no base
  // exists.
  if (value.empty()) return U"";
  auto url = Url::parse(to_utf8(value) + "://dummy.invalid/");
  if (!url) return invalid("protocol");
  return to_u32(url->scheme());
}

Result<std::u32string> canonicalize_userinfo(std::u32string_view value) {
  std::string out;
  for (char32_t c : value) detail::append_percent_encoded(out, c, EncodeSet::kUserinfo);
  return to_u32(out);
}

// An empty hostname stays empty; otherwise only the text before the first separator counts, so
// "example.com/x" canonicalises as "example.com".
Result<std::u32string> canonicalize_hostname(std::u32string_view value, bool special) {
  if (value.empty()) return U"";
  // The hostname state with a state override: the host ends at the first "/", "?" or "#" (and
  // "\\" for special schemes); a ":" would start a port and is refused.
  size_t end = 0;
  while (end < value.size()) {
    const char32_t c = value[end];
    if (c == '/' || c == '?' || c == '#' || (special && c == '\\')) break;
    if (c == ':') return invalid("hostname");
    ++end;
  }
  value = value.substr(0, end);
  // Text that starts with a separator, such as "/x", leaves no host and is refused.
  if (value.empty()) return invalid("hostname");
  auto host =
      detail::parse_host(value, special ? detail::HostKind::kSpecial : detail::HostKind::kOpaque);
  if (!host) return invalid("hostname");
  return to_u32(*host);
}

// Only hex digits, brackets and colons pass, lowercased: "[::ABCD]" becomes "[::abcd]".
Result<std::u32string> canonicalize_ipv6_hostname(std::u32string_view value) {
  std::u32string out;
  for (char32_t c : value) {
    if (!detail::is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':')
      return invalid("hostname");
    out.push_back(detail::ascii_lower(c));
  }
  return out;
}

// The port state with a state override: the leading digits are the port; what follows them is
// ignored. The default port of a scheme is removed only when the pattern is created.
Result<std::u32string> canonicalize_port(std::u32string_view value) {
  // "8080abc" gives "8080", "0080" gives "80", "abc" fails for lack of digits and "70000" fails
  // once the value passes 65535.
  if (value.empty()) return U"";
  std::uint32_t port = 0;
  size_t digits = 0;
  for (char32_t c : value) {
    if (!detail::is_ascii_digit(c)) break;
    port = port * 10 + (c - '0');
    if (port > 65535) return invalid("port");
    ++digits;
  }
  if (digits == 0) return invalid("port");
  return to_u32(std::to_string(port));
}

Result<std::u32string> canonicalize_pathname(std::u32string_view value) {
  if (value.empty()) return U"";
  // Text without a leading slash is prefixed with "/-" so the parser reads it as one segment of a
  // full path, and the two code points are cut off again afterwards: "foo" goes through as "/-foo"
  // and comes back as "foo".
  const bool leading_slash = value[0] == '/';
  std::string text = leading_slash ? "" : "/-";
  for (char32_t c : value) {
    // In the path state with an override, "?" and "#" belong to the path.
    if (c == '?') {
      // Encoding "?" and "#" keeps the throwaway URL's parser from ending the path there.
      text += "%3F";
    } else if (c == '#') {
      text += "%23";
    } else {
      detail::append_utf8(text, c);
    }
  }
  auto url = Url::parse("fake://dummy.invalid" + text);
  if (!url) return invalid("pathname");
  // Dot segments are resolved by the parse, so "/a/./b" comes back as "/a/b".
  std::string path = url->pathname();
  if (!leading_slash) path.erase(0, 2);
  return to_u32(path);
}

Result<std::u32string> canonicalize_opaque_pathname(std::u32string_view value) {
  std::string out;
  for (char32_t c : value) detail::append_percent_encoded(out, c, EncodeSet::kC0Control);
  return to_u32(out);
}

Result<std::u32string> canonicalize_search(std::u32string_view value) {
  std::string out;
  for (char32_t c : value) detail::append_percent_encoded(out, c, EncodeSet::kQuery);
  return to_u32(out);
}

Result<std::u32string> canonicalize_hash(std::u32string_view value) {
  std::string out;
  for (char32_t c : value) detail::append_percent_encoded(out, c, EncodeSet::kFragment);
  return to_u32(out);
}

// Fixed text that goes through the URL parser loses its tabs and newlines, as any URL input does.
detail::EncodingCallback without_tabs_and_newlines(detail::EncodingCallback encode) {
  // The wrapped callback is moved into the closure, so the returned callback stays usable after
  // the argument is gone.
  return [encode = std::move(encode)](std::u32string_view value) {
    std::u32string cleaned;
    for (char32_t c : value) {
      if (c != 0x09 && c != 0x0A && c != 0x0D) cleaned.push_back(c);
    }
    return encode(cleaned);
  };
}

// ---- Compiling one component ----

struct CompiledComponent {
  // The parts of one component with the options used to parse them; both are needed to build its
  // matcher and its pattern string.
  std::vector<detail::Part> parts;
  PatternOptions options;
};

Result<CompiledComponent> compile_component(std::u32string_view input,
                                            const detail::EncodingCallback& encode,
                                            PatternOptions options) {
  auto parts = detail::parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(parts.error());
  for (const auto& part : *parts) {
    // Regular-expression groups are refused here, so every compiled component holds only fixed
    // text and wildcard parts.
    if (part.type == PartType::kRegexp)
      return fail("unsupported pattern feature: regular-expression group");
  }
  return CompiledComponent{std::move(*parts), std::move(options)};
}

// A protocol pattern counts as special when it matches at least one special scheme name, so
// "http{s}?" is special.
bool matches_special_scheme(const CompiledComponent& protocol) {
  const detail::ComponentMatcher matcher(protocol.parts, protocol.options);
  for (std::u32string_view scheme : {U"ftp", U"file", U"http", U"https", U"ws", U"wss"}) {
    if (matcher.match(scheme)) return true;
  }
  return false;
}

// ---- The constructor string parser ----

enum class State {
  kInInit,
  kInProtocol,
  kInAuthority,
  kInUsername,
  kInPassword,
  kInHostname,
  kInPort,
  kInPathname,
  kInSearch,
  kInHash,
  kInDone,
};

using Init = std::map<size_t, std::u32string>;  // component index to pattern text

// Walks the lenient token list once, tracking the component being read. Each switch of component
// cuts the input text between component_start_ and the current token and stores it in result_.
// Some switches rewind to component_start_ and read the same tokens again in another state.
class ConstructorStringParser {
 public:
  explicit ConstructorStringParser(std::u32string input) : input_(std::move(input)) {}

  Result<Init> run() {
    auto tokens = detail::tokenize(input_, detail::TokenizePolicy::kLenient);
    if (!tokens) return std::unexpected(tokens.error());
    tokens_ = std::move(*tokens);
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      // At the end token the last open component is stored, and two states get a second pass.
      if (tokens_[token_index_].type == TokenType::kEnd) {
        if (state_ == State::kInInit) {
          // No protocol was found, so the whole string is reread from its start as a pathname,
          // search or hash; "/books" yields only a pathname.
          rewind();
          if (is_hash_prefix()) {
            change_state(State::kInHash, 1);
          } else if (is_search_prefix()) {
            change_state(State::kInSearch, 1);
          } else {
            change_state(State::kInPathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::kInAuthority) {
          rewind_and_set_state(State::kInHostname);
          token_index_ += token_increment_;
          continue;
        }
        change_state(State::kInDone, 0);
        break;
      }
      // Separators inside "{...}" groups belong to the pattern and never split components.
      if (is_group_open()) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (is_group_close()) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      switch (state_) {
        case State::kInInit:
          // The first ':' outside a group makes everything before it the protocol; rewinding
          // restarts at component_start_ so the protocol text is taken from the first token.
          if (is_protocol_suffix()) rewind_and_set_state(State::kInProtocol);
          break;
        case State::kInProtocol:
          if (is_protocol_suffix()) {
            if (auto r = compute_special_flag(); !r) return std::unexpected(r.error());
            State next = State::kInPathname;
            size_t skip = 1;
            // skip 3 steps over ':' and both slashes of "://"; a special protocol goes to the
            // authority even without them, as in "https:example.com".
            if (next_is_authority_slashes()) {
              next = State::kInAuthority;
              skip = 3;
            } else if (protocol_is_special_) {
              next = State::kInAuthority;
            }
            change_state(next, skip);
          }
          break;
        case State::kInAuthority:
          // An '@' means userinfo is present, so the authority is reread from its start as a user
          // name.
          if (is_identity_terminator()) {
            rewind_and_set_state(State::kInUsername);
          } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
            rewind_and_set_state(State::kInHostname);
          }
          break;
        case State::kInUsername:
          if (is_password_prefix()) {
            change_state(State::kInPassword, 1);
          } else if (is_identity_terminator()) {
            change_state(State::kInHostname, 1);
          }
          break;
        case State::kInPassword:
          if (is_identity_terminator()) change_state(State::kInHostname, 1);
          break;
        case State::kInHostname:
          if (is_ipv6_open()) {
            ++ipv6_depth_;
          } else if (is_ipv6_close()) {
            --ipv6_depth_;
          } else if (is_port_prefix() && ipv6_depth_ == 0) {
            change_state(State::kInPort, 1);
          } else if (is_pathname_start()) {
            change_state(State::kInPathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::kInSearch, 1);
          } else if (is_hash_prefix()) {
            change_state(State::kInHash, 1);
          }
          break;
        case State::kInPort:
          if (is_pathname_start()) {
            change_state(State::kInPathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::kInSearch, 1);
          } else if (is_hash_prefix()) {
            change_state(State::kInHash, 1);
          }
          break;
        case State::kInPathname:
          if (is_search_prefix()) {
            change_state(State::kInSearch, 1);
          } else if (is_hash_prefix()) {
            change_state(State::kInHash, 1);
          }
          break;
        case State::kInSearch:
          if (is_hash_prefix()) change_state(State::kInHash, 1);
          break;
        case State::kInHash:
        case State::kInDone:
          break;
      }
      token_index_ += token_increment_;
    }
    // A pattern that names a host and no port means the default port.
    if (result_.contains(kHostname) && !result_.contains(kPort)) result_[kPort] = U"";
    return std::move(result_);
  }

 private:
  static std::optional<size_t> component_of(State s) {
    switch (s) {
      case State::kInProtocol:
        return kProtocol;
      case State::kInUsername:
        return kUsername;
      case State::kInPassword:
        return kPassword;
      case State::kInHostname:
        return kHostname;
      case State::kInPort:
        return kPort;
      case State::kInPathname:
        return kPathname;
      case State::kInSearch:
        return kSearch;
      case State::kInHash:
        return kHash;
      default:
        return std::nullopt;
    }
  }
  static bool in(State s, std::initializer_list<State> set) {
    for (State x : set) {
      if (x == s) return true;
    }
    return false;
  }

  void change_state(State next, size_t skip) {
    if (auto c = component_of(state_)) result_[*c] = make_component_string();
    if (state_ != State::kInInit && next != State::kInDone) {
      if (in(state_,
             {State::kInProtocol, State::kInAuthority, State::kInUsername, State::kInPassword}) &&
          in(next, {State::kInPort, State::kInPathname, State::kInSearch, State::kInHash}) &&
          !result_.contains(kHostname))
        result_[kHostname] = U"";
      if (in(state_, {State::kInProtocol, State::kInAuthority, State::kInUsername,
                      State::kInPassword, State::kInHostname, State::kInPort}) &&
          in(next, {State::kInSearch, State::kInHash}) && !result_.contains(kPathname))
        result_[kPathname] = protocol_is_special_ ? U"/" : U"";
      if (in(state_,
             {State::kInProtocol, State::kInAuthority, State::kInUsername, State::kInPassword,
              State::kInHostname, State::kInPort, State::kInPathname}) &&
          next == State::kInHash && !result_.contains(kSearch))
        result_[kSearch] = U"";
    }
    state_ = next;
    token_index_ += skip;
    // The next component starts after the skipped separator tokens; token_increment_ of 0 keeps
    // run from moving past the token just positioned.
    component_start_ = token_index_;
    token_increment_ = 0;
  }
  // Goes back to the first token of the current component for a second pass in another state.
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State s) {
    rewind();
    state_ = s;
  }
  // Reads past the end give the last token, the kEnd token, so look-ahead such as
  // next_is_authority_slashes never goes out of range.
  const Token& safe_token(size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }
  // Separators are matched on single-code-point char, escaped or invalid tokens, so ':' in ":name"
  // or '*' never act as separators.
  bool is_non_special_pattern_char(size_t index, char32_t value) const {
    const Token& t = safe_token(index);
    if (t.value.size() != 1 || t.value[0] != value) return false;
    return t.type == TokenType::kChar || t.type == TokenType::kEscapedChar ||
           t.type == TokenType::kInvalidChar;
  }
  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ':'); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, '/') &&
           is_non_special_pattern_char(token_index_ + 2, '/');
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, '@'); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ':'); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ':'); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, '/'); }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, '#'); }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, '['); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, ']'); }
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::kOpen; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::kClose; }
  // A '?' token is also a search prefix unless it follows a name, regexp, group close or asterisk,
  // where it is an optional modifier: in "/:id?" it is a modifier, in "/foo?q" it starts the
  // search.
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, '?')) return true;
    const Token& t = tokens_[token_index_];
    if (t.value != U"?") return false;
    if (token_index_ == 0) return true;
    const TokenType prev = safe_token(token_index_ - 1).type;
    return !(prev == TokenType::kName || prev == TokenType::kRegexp || prev == TokenType::kClose ||
             prev == TokenType::kAsterisk);
  }
  // Token indices count code points, so the substring is taken from input_ as code points.
  std::u32string make_component_string() const {
    const size_t start = safe_token(component_start_).index;
    const size_t end = tokens_[token_index_].index;
    return input_.substr(start, end - start);
  }
  // Compiles the protocol text read so far to decide whether a missing "//" still leads into the
  // authority and whether an implied pathname is "/".
  Result<void> compute_special_flag() {
    auto protocol = compile_component(make_component_string(), canonicalize_protocol, {});
    if (!protocol) return std::unexpected(protocol.error());
    protocol_is_special_ = matches_special_scheme(*protocol);
    return {};
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  Init result_;
  size_t component_start_ = 0;
  size_t token_index_ = 0;
  size_t token_increment_ = 1;
  int group_depth_ = 0;
  int ipv6_depth_ = 0;
  bool protocol_is_special_ = false;
  State state_ = State::kInInit;
};

// Recognises "[..." and its group or escaped forms "{[" and "\\[", whose fixed text goes through
// the IPv6 canonicaliser instead of the host parser.
bool is_ipv6_hostname_pattern(std::u32string_view s) {
  if (s.size() < 2) return false;
  return s[0] == '[' || ((s[0] == '{' || s[0] == '\\') && s[1] == '[');
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view constructor_string,
                                     PatternDefaults defaults) {
  auto parsed = ConstructorStringParser(to_u32(constructor_string)).run();
  if (!parsed) return std::unexpected(parsed.error());
  Init& init = *parsed;
  // Relative patterns such as "/books" have no protocol and are refused.
  if (!init.contains(kProtocol)) return fail("invalid pattern: not an absolute URL pattern");

  if (defaults == PatternDefaults::kAccessPolicy) {
    for (size_t c : {kSearch, kHash}) {
      if (!init.contains(c) || init[c].empty()) init[c] = U"*";
    }
    if (!init.contains(kPathname) || init[kPathname].empty() || init[kPathname] == U"/")
      init[kPathname] = U"*";
  }
  return compile(std::move(init));
}

Result<UrlPattern> UrlPattern::from_init(const UrlPatternInit& given) {
  Init init;
  auto set = [&](size_t index, const std::optional<std::string>& value) {
    if (value) init[index] = to_u32(*value);
  };
  set(kProtocol, given.protocol);
  set(kUsername, given.username);
  set(kPassword, given.password);
  set(kHostname, given.hostname);
  set(kPort, given.port);
  set(kPathname, given.pathname);
  set(kSearch, given.search);
  set(kHash, given.hash);
  // The separators may be written with the components: "https:", "?q", "#f".
  if (init.contains(kProtocol) && init[kProtocol].ends_with(U':')) init[kProtocol].pop_back();
  if (init.contains(kSearch) && init[kSearch].starts_with(U'?')) init[kSearch].erase(0, 1);
  if (init.contains(kHash) && init[kHash].starts_with(U'#')) init[kHash].erase(0, 1);
  return compile(std::move(init));
}

Result<UrlPattern> UrlPattern::compile(std::map<size_t, std::u32string> init) {
  // Components the pattern does not give match anything.
  for (size_t c = 0; c < kComponentNames.size(); ++c) {
    // Every component absent after parsing or from the init becomes "*", a match-anything pattern.
    if (!init.contains(c)) init[c] = U"*";
  }

  std::vector<Component> components;
  std::vector<CompiledComponent> compiled(kComponentNames.size());
  // Parses one component with its canonicaliser and stores it at its index; user name and password
  // keep their tabs and newlines.
  auto add = [&](size_t index, const detail::EncodingCallback& encode,
                 PatternOptions options) -> Result<void> {
    // Fixed text of every component but the user name and password goes through the URL parser.
    auto c = compile_component(
        init[index],
        index == kUsername || index == kPassword ? encode : without_tabs_and_newlines(encode),
        std::move(options));
    if (!c) return std::unexpected(c.error());
    compiled[index] = std::move(*c);
    return {};
  };
  if (auto r = add(kProtocol, canonicalize_protocol, {}); !r) return std::unexpected(r.error());
  // Whether the pathname is parsed as a hierarchical path depends on whether the compiled protocol
  // can match a special scheme.
  const bool special = matches_special_scheme(compiled[kProtocol]);
  // Default port removal needs the protocol text to be literally a special scheme name: "https"
  // with port "443" gives port "", while "http{s}?" keeps "443".
  const std::string protocol_text = to_utf8(init[kProtocol]);
  // A special scheme's default port is the same as no port.
  if (is_special_scheme(protocol_text) && default_port(protocol_text) &&
      init[kPort] == to_u32(std::to_string(*default_port(protocol_text))))
    init[kPort] = U"";

  Result<void> r = add(kUsername, canonicalize_userinfo, {});
  if (r) r = add(kPassword, canonicalize_userinfo, {});
  if (r) {
    // Hostnames use "." as delimiter, so a segment wildcard stops at dots.
    if (is_ipv6_hostname_pattern(init[kHostname])) {
      r = add(kHostname, canonicalize_ipv6_hostname, {U".", U""});
    } else {
      r = add(kHostname,
              [special](std::u32string_view v) { return canonicalize_hostname(v, special); },
              {U".", U""});
    }
  }
  if (r) {
    r = add(kPort, canonicalize_port, {});
  }
  if (r) {
    // Special patterns parse the pathname with "/" as delimiter and prefix; others treat it as
    // opaque text.
    if (special) {
      r = add(kPathname, canonicalize_pathname, {U"/", U"/"});
    } else {
      r = add(kPathname, canonicalize_opaque_pathname, {});
    }
  }
  if (r) r = add(kSearch, canonicalize_search, {});
  if (r) r = add(kHash, canonicalize_hash, {});
  if (!r) return std::unexpected(r.error());

  // Each component keeps its normalised pattern text next to its matcher, in component index
  // order.
  for (auto& c : compiled) {
    components.push_back(Component{to_utf8(detail::generate_pattern_string(c.parts, c.options)),
                                   detail::ComponentMatcher(c.parts, c.options)});
  }
  return UrlPattern(std::move(components));
}

// The inputs are the Url's getter values, so a default port reads as "" and the query and fragment
// appear without "?" or "#".
std::optional<std::array<PatternComponentMatch, 8>> UrlPattern::exec(const Url& url) const {
  const std::array<std::string, 8> inputs = {
      std::string(url.scheme()),
      url.username(),
      url.password(),
      url.hostname(),
      url.port(),
      url.pathname(),
      url.query().value_or(""),
      url.fragment().value_or(""),
  };
  std::array<PatternComponentMatch, 8> result;
  for (size_t i = 0; i < components_.size(); ++i) {
    const auto& matcher = components_[i].matcher;
    auto groups = matcher.match(to_u32(inputs[i]));
    // One failing component rejects the whole URL.
    if (!groups) return std::nullopt;
    result[i].input = inputs[i];
    for (size_t g = 0; g < groups->size(); ++g) {
      std::optional<std::string> value;
      // A group that took part in no match is given as nullopt, next to its name.
      if ((*groups)[g]) value = to_utf8(*(*groups)[g]);
      result[i].groups.emplace_back(to_utf8(matcher.group_names()[g]), std::move(value));
    }
  }
  return result;
}

}  // namespace lrk::url
