#include "core/autostart/autostart_entry.h"

#include <algorithm>

namespace lrk::autostart {

namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string exec_argument(std::string_view argument) {
  const bool quote =
      argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (const char c : argument) {
    if (c == '%') {
      out += "%%";
    } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      // Quoting escapes these with a backslash; the string rule then doubles every backslash.
      out += c == '\\' ? "\\\\\\\\" : "\\\\";
      if (c != '\\') out += c;
    } else {
      out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

Result<std::string> entry_text(const Entry& entry) {
  if (entry.command.empty() || entry.command.front().empty()) return fail("no command to start");
  const auto control = [](std::string_view text) {
    return std::ranges::any_of(
        text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  };
  std::string exec;
  for (const auto& argument : entry.command) {
    if (control(argument)) return fail("the command line holds a control character");
    if (!exec.empty()) exec += ' ';
    exec += exec_argument(argument);
  }
  if (control(entry.name) || control(entry.icon)) return fail("a control character in the entry");
  std::string text = "[Desktop Entry]\nType=Application\nName=" + entry.name + "\n";
  if (!entry.icon.empty()) text += "Icon=" + entry.icon + "\n";
  text += "Exec=" + exec + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

bool starts_at_login(std::string_view text) {
  bool in_entry = false;
  bool found = false;
  bool starts = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_entry = line == "[Desktop Entry]";
      found = found || in_entry;
      continue;
    }
    if (!in_entry) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (key == "Hidden" && value == "true") starts = false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") starts = false;
  }
  return found && starts;
}

}  // namespace lrk::autostart
