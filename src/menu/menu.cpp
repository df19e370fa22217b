/*
 * Builds the menu bar from four submenus and acts on item activations. submenu() creates each
 * submenu through the menu service and appends its entries in order; the first error, from
 * creating or from appending, is returned at once and build_menu stops without building the rest.
 * handle_menu_event matches only the ids of the three custom items: "reload" reloads the main
 * window, "settings" shows and focuses it and then emits the navigate event, and
 * "check_for_updates" starts an interactive update run.
 */
#include "menu/menu.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "shell/events.h"
#include "shell/window.h"
#include "updater/check_for_updates.h"

namespace lrk::menu {

namespace {

using shell::CustomItem;
using shell::MenuEntry;
using shell::Separator;
using shell::StandardItem;
using shell::StandardKind;

StandardItem standard(StandardKind kind) {
  // The second field is left empty, unlike the About entry, which passes its own "About larkfold".
  return StandardItem{kind, std::nullopt};
}

// One submenu with its entries in order; the first refusal of the service ends it.
Result<shell::Submenu> submenu(std::string title, std::initializer_list<MenuEntry> entries) {
  auto built = shell::new_submenu(std::move(title));
  if (!built) return built;
  for (const auto& entry : entries) {
    // Entries after a failing one are not appended; the error is returned instead of the partly
    // filled submenu.
    if (auto appended = shell::append(*built, entry); !appended) {
      return std::unexpected(appended.error());
    }
  }
  return built;
}

}  // namespace

Result<shell::MenuBar> build_menu() {
  // 1. The application submenu. Hide Others and Show All have no counterpart on this desktop.
  auto app = submenu(
      "larkfold", {
                      StandardItem{StandardKind::kAbout, "About larkfold"},
                      Separator{},
                      CustomItem{.id = "check_for_updates", .label = "Check for Updates\u2026"},
                      CustomItem{"settings", "Settings\u2026", shell::Enabled::kYes, "CmdOrCtrl+,"},
                      standard(StandardKind::kStartAtLogin),
                      Separator{},
                      standard(StandardKind::kHide),
                      Separator{},
                      standard(StandardKind::kQuit),
                  });
  // Each early return drops the submenus already built; no partial menu bar is made.
  if (!app) return std::unexpected(app.error());
  // 2. Edit: acts on the focused page's text and selection.
  auto edit = submenu("Edit", {
                                  standard(StandardKind::kUndo),
                                  standard(StandardKind::kRedo),
                                  Separator{},
                                  standard(StandardKind::kCut),
                                  standard(StandardKind::kCopy),
                                  standard(StandardKind::kPaste),
                                  standard(StandardKind::kSelectAll),
                              });
  if (!edit) return std::unexpected(edit.error());
  // 3. View: F5 reloads too, as on this desktop; the page's zoom, find and printing.
  auto view = submenu("View", {
                                  CustomItem{.id = "reload",
                                             .label = "Reload",
                                             .accelerator = "CmdOrCtrl+R",
                                             .alternate_accelerator = "F5"},
                                  Separator{},
                                  standard(StandardKind::kZoomIn),
                                  standard(StandardKind::kZoomOut),
                                  standard(StandardKind::kActualSize),
                                  Separator{},
                                  standard(StandardKind::kFind),
                                  standard(StandardKind::kPrint),
                                  Separator{},
                                  standard(StandardKind::kToggleFullScreen),
                              });
  // The View submenu is kept only when every one of its entries was appended.
  if (!view) return std::unexpected(view.error());
  // 4. Window.
  auto window = submenu("Window", {
                                      standard(StandardKind::kMinimize),
                                      standard(StandardKind::kZoom),
                                      Separator{},
                                      standard(StandardKind::kDownloads),
                                      Separator{},
                                      standard(StandardKind::kCloseWindow),
                                  });
  // All four submenus exist here, so the bar always gets them in this order.
  if (!window) return std::unexpected(window.error());
  // 5. The menu bar, in this order.
  return shell::new_menu_bar(
      {std::move(*app), std::move(*edit), std::move(*view), std::move(*window)});
}

// Ids are compared exactly, so an id differing only in case does nothing.
void handle_menu_event(const AppContext& app, const shell::MenuEvent& event) {
  if (event.id == "reload") {
    // The page shown now is reloaded, whatever its address; the window stays as it is.
    if (auto window = shell::Window::find(shell::kMainWindow)) (void)window->reload();
  } else if (event.id == "settings") {
    // Show comes before focus so that a hidden window is on screen before it takes focus.
    if (auto window = shell::Window::find(shell::kMainWindow)) {
      (void)window->show();
      (void)window->focus();
    }
    // The event is sent whether or not the window was found.
    shell::emit(kNavigateEvent, kSettingsPayload);
  } else if (event.id == "check_for_updates") {
    // The update run is started and not waited for.
    updater::start_update_run(app, updater::RunKind::kInteractive);
  }
  // Any other id: nothing.
}

}  // namespace lrk::menu
