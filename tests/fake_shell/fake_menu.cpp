// The menu service of the recording shell: each step of building a menu is recorded, and a step
// the test names fails. It checks nothing else.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "recording.h"
#include "shell/menu.h"

namespace lrk::shell {

namespace {

// A custom item by its id, a standard item as "standard", a separator as "-".
std::string describe(const MenuEntry& entry) {
  return std::visit(
      [](const auto& item) -> std::string {
        using Item = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<Item, CustomItem>) {
          return item.id;
        } else if constexpr (std::is_same_v<Item, StandardItem>) {
          return "standard";
        } else {
          return "-";
        }
      },
      entry);
}

}  // namespace

Result<Submenu> new_submenu(std::string title) {
  if (auto asked = fake_shell::record("", "new_submenu " + title); !asked) {
    return std::unexpected(asked.error());
  }
  std::string id = "submenu-" + title;
  return Submenu{.id = std::move(id), .title = std::move(title), .entries = {}};
}

Result<void> append(Submenu& submenu, MenuEntry entry) {
  if (auto asked = fake_shell::record("", "append " + submenu.title + " " + describe(entry));
      !asked) {
    return asked;
  }
  submenu.entries.push_back(std::move(entry));
  return {};
}

Result<MenuBar> new_menu_bar(std::vector<Submenu> submenus) {
  std::string titles;
  for (const auto& submenu : submenus) titles += " " + submenu.title;
  if (auto asked = fake_shell::record("", "new_menu_bar" + titles); !asked) {
    return std::unexpected(asked.error());
  }
  return MenuBar{std::move(submenus)};
}

}  // namespace lrk::shell
