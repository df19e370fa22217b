/*
 * Turns accelerator text into modifier flags plus an X keysym name, and writes it back out in
 * keybinder's notation. parse_accelerator splits the text on "+", lower-cases each part, and tries
 * it first as a modifier alias and otherwise through keysym_name, which covers letters, digits,
 * punctuation, F-keys and named keys. The resulting Accelerator is what keybinder_notation and the
 * portal trigger formatter render.
 */
#include "core/shortcut/accelerator.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "core/text/ascii.h"

namespace lrk::shortcut {

namespace {

// The X keysym name of a key token (already lower-cased), or nullopt.
std::optional<std::string> keysym_name(const std::string& token) {
  // Letters and digits are already their own keysym names, since the token arrives lower-cased.
  // Punctuation goes through the table, and any other single character is unknown.
  if (token.size() == 1) {
    const char c = token[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return token;
    static constexpr std::array<std::pair<char, const char*>, 13> kPunctuation{{
        {'-', "minus"},
        {'=', "equal"},
        {',', "comma"},
        {'.', "period"},
        {'/', "slash"},
        {';', "semicolon"},
        {'\'', "apostrophe"},
        {'[', "bracketleft"},
        {']', "bracketright"},
        {'\\', "backslash"},
        {'`', "grave"},
        {'*', "asterisk"},
        {'!', "exclam"},
    }};
    for (const auto& [ch, name] : kPunctuation) {
      if (ch == c) return name;
    }
    return std::nullopt;
  }
  // An F-key is "f" plus one or two digits, from 1 to 24 with no leading zero. "f5" gives "F5",
  // while "f0", "f05" and "f25" are refused. Because the digits are checked first, stoi only ever
  // sees a number.
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f' &&
      std::all_of(token.begin() + 1, token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int n = std::stoi(token.substr(1));
    if (n >= 1 && n <= 24 && token[1] != '0') return "F" + std::to_string(n);
    return std::nullopt;
  }
  // Multi-letter names, with aliases such as "esc" and "del". "plus" is the only way to name "+",
  // since "+" itself is the separator.
  static constexpr std::array<std::pair<std::string_view, const char*>, 20> kNamed{{
      {"space", "space"},
      {"plus", "plus"},
      {"enter", "Return"},
      {"return", "Return"},
      {"tab", "Tab"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"printscreen", "Print"},
  }};
  for (const auto& [name, keysym] : kNamed) {
    if (name == token) return keysym;
  }
  return std::nullopt;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  Accelerator accelerator{
      .control = false, .shift = false, .alt = false, .super = false, .key = {}};
  bool has_key = false;
  std::size_t start = 0;
  // Each pass takes one "+"-separated part, and end is npos for the last one. A trailing or
  // doubled "+" gives an empty part and fails, so "Ctrl++" is refused.
  while (true) {
    const std::size_t end = text.find('+', start);
    const std::string token =
        text::ascii_lower(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (token.empty()) return fail("empty part in accelerator " + quoted);
    // If a key has already been seen, another part follows it, so "A+Ctrl" fails here. All
    // modifiers must come before the key.
    if (has_key) return fail("accelerator " + quoted + " must end with its one key");

    bool* modifier = nullptr;
    if (token == "cmdorctrl" || token == "commandorcontrol" || token == "ctrl" ||
        token == "control") {
      modifier = &accelerator.control;
    } else if (token == "shift") {
      modifier = &accelerator.shift;
    } else if (token == "alt" || token == "option") {
      modifier = &accelerator.alt;
    } else if (token == "super" || token == "cmd" || token == "command" || token == "meta") {
      modifier = &accelerator.super;
    }
    if (modifier) {
      if (*modifier) return fail("modifier repeated in accelerator " + quoted);
      *modifier = true;
    } else {
      auto key = keysym_name(token);
      if (!key) {
        // The message quotes the part as the user wrote it, before lower-casing.
        return fail("unknown key '" + std::string(text.substr(start, end - start)) +
                    "' in accelerator " + quoted);
      }
      accelerator.key = std::move(*key);
      has_key = true;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!has_key) return fail("accelerator " + quoted + " names no key");
  return accelerator;
}

// Modifiers always come out in the order Control, Shift, Alt, Super, whatever order the text used.
// For example, "shift+ctrl+a" becomes "<Control><Shift>a".
std::string keybinder_notation(const Accelerator& accelerator) {
  std::string out;
  if (accelerator.control) out += "<Control>";
  if (accelerator.shift) out += "<Shift>";
  if (accelerator.alt) out += "<Alt>";
  if (accelerator.super) out += "<Super>";
  return out + accelerator.key;
}

}  // namespace lrk::shortcut
