#pragma once
// The menu service: the application menu as a description that the window shell turns into
// the desktop's own menu, and the activations of its custom items.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"

namespace lrk::shell {

enum class Enabled { kYes, kNo };

// An item of larkfold's own; its activation reaches the menu-event handler with `id`.
struct CustomItem {
  std::string id;
  std::string label;
  Enabled enabled = Enabled::kYes;
  // In accelerator notation, e.g. "CmdOrCtrl+R" (CmdOrCtrl is Ctrl here).
  std::optional<std::string> accelerator = std::nullopt;
  // A second key for the same item, e.g. "F5" beside "CmdOrCtrl+R".
  std::optional<std::string> alternate_accelerator = std::nullopt;
};

// Items whose behaviour the window shell supplies, with its own labels and shortcuts.
enum class StandardKind {
  kAbout,
  kHide,
  kQuit,
  kUndo,
  kRedo,
  kCut,
  kCopy,
  kPaste,
  kSelectAll,
  kToggleFullScreen,
  kMinimize,
  kZoom,
  kCloseWindow,
  // The focused page's zoom, find bar and printing.
  kZoomIn,
  kZoomOut,
  kActualSize,
  kFind,
  kPrint,
  // The list of this run's downloads.
  kDownloads,
  // A check item: whether the session starts larkfold, hidden, at login.
  kStartAtLogin,
};

struct StandardItem {
  StandardKind kind;
  // Replaces the service's own label when given.
  std::optional<std::string> label;
};

struct Separator {};

using MenuEntry = std::variant<CustomItem, StandardItem, Separator>;

struct Submenu {
  std::string id;  // assigned by the service
  std::string title;
  std::vector<MenuEntry> entries;
};

struct MenuBar {
  std::vector<Submenu> submenus;
};

// What the handler learns of one activation.
struct MenuEvent {
  std::string id;
};

// A submenu with `title` and no entries yet.
[[nodiscard]] Result<Submenu> new_submenu(std::string title);

// Appends one entry. Refuses an empty title or label, an empty or repeated custom id, and an
// accelerator that the desktop cannot bind.
[[nodiscard]] Result<void> append(Submenu& submenu, MenuEntry entry);

// The menu bar from the submenus, in order. Refuses a custom id used in two submenus.
[[nodiscard]] Result<MenuBar> new_menu_bar(std::vector<Submenu> submenus);

// Installs the menu as the application's menu: every window gets the menu button, every
// accelerator works with the menu closed. Keys reach the focused page first; an accelerator
// acts on a key the page left unhandled, except Quit and the key that opens the menu (F10),
// which come before the page. Main thread.
[[nodiscard]] Result<void> install_menu(const MenuBar& menu);

// Registers the handler of custom-item activations; it runs on the main thread.
void on_menu_event(std::function<void(const MenuEvent&)> handler);

}  // namespace lrk::shell
