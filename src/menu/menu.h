#pragma once
// The application menu: four submenus ("larkfold", "Edit", "View", "Window") with three items
// of larkfold's own: "check_for_updates", "settings" and "reload".
#include "core/context/app_context.h"
#include "core/error.h"
#include "shell/menu.h"

namespace lrk::menu {

inline constexpr const char* kNavigateEvent = "lrk:navigate";
inline constexpr const char* kSettingsPayload = R"({"path":"/settings"})";

// Builds the menu with the menu service; the first error the service reports ends the build.
// Installing it is the caller's business.
[[nodiscard]] Result<shell::MenuBar> build_menu();

// Acts on the activation of a menu item by its id; any id other than the three custom ones does
// nothing. Never fails: a missing main window or a failed window operation is ignored.
void handle_menu_event(const AppContext& app, const shell::MenuEvent& event);

}  // namespace lrk::menu
