#pragma once
// The application menu as GIO sees it: a GMenu with one submenu per menu bar entry, a GAction
// per item and the accelerators to set on the application. Needs no display.
#include <gio/gio.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtk/shell/gobject_ptr.h"
#include "shell/menu.h"

namespace lrk::gtk {

// The action of the custom item `id` ("item-" and the id with "_" written as "-", since GIO
// action names allow no "_"). Menu items also carry the id itself in their "id" attribute.
[[nodiscard]] std::string custom_action_name(std::string_view id);

// The action that opens the menu from the keyboard (F10).
inline constexpr const char* kOpenMenuAction = "open-menu";

struct MenuModel {
  GObjectPtr<GMenu> menu;
  // Every action the menu names, without the "app." prefix, all enabled. Custom items report
  // their id to the handler registered with shell::on_menu_event.
  GObjectPtr<GSimpleActionGroup> actions;
  // Detailed action name ("app.…") and the accelerator in GTK's notation ("<Control>q").
  std::vector<std::pair<std::string, std::string>> accelerators;
};

// Builds the model; standard labels that name the application use `app_name`.
[[nodiscard]] MenuModel build_menu_model(const shell::MenuBar& bar, std::string_view app_name);

// The accelerator text ("CmdOrCtrl+,") in GTK's notation ("<Control>comma"), or the failure.
[[nodiscard]] Result<std::string> gtk_accelerator(std::string_view text);

}  // namespace lrk::gtk
