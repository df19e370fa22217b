// The menu service on GTK: a menu button at the left of each window's title strip opens the
// application menu; every item is an action of the application (or, for the page's zoom, find
// and print, of the window), and every accelerator is set on the application, so shortcuts
// work with the menu closed. Keys reach the page before these accelerators (key_routing.h).
#include "shell/menu.h"
#include "core/program_state.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/shortcut/accelerator.h"
#include "gtk/shell/actions.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/menu_model.h"
#include "gtk/shell/paste.h"
#include "gtk/shell/quit_question.h"
#include "gtk/shell/start_at_login.h"
#include "gtk/shell/web_context.h"
#include "gtk/shell/window_registry.h"
#include "shell/app.h"
#include "shell/tasks.h"

namespace lrk::gtk {

namespace {

// One row per standard kind: how its item reads and which action it triggers.
struct StandardItemForm {
  shell::StandardKind kind;
  // The detailed action: "app." for the menu's own actions, "win." for those every window's
  // browser features add (zoom, find, print, downloads).
  const char* action;
  const char* label;  // "%s" stands for the application's name
  // GTK accelerator notation, or null for an item with no key.
  const char* accelerator;
};

// Labels and shortcuts of the standard items on this desktop. Hide minimizes the window. Hide
// and Minimize have no key: Ctrl+H and Ctrl+M belong to the page here. Like every accelerator,
// the editing keys act only on a key the page left unhandled.
constexpr std::array<StandardItemForm, 20> kStandard{{
    {shell::StandardKind::kAbout, "app.about", "About %s", nullptr},
    {shell::StandardKind::kHide, "app.hide", "Hide %s", nullptr},
    {shell::StandardKind::kQuit, "app.quit", "Quit %s", "<Control>q"},
    {shell::StandardKind::kUndo, "app.undo", "Undo", "<Control>z"},
    {shell::StandardKind::kRedo, "app.redo", "Redo", "<Control><Shift>z"},
    {shell::StandardKind::kCut, "app.cut", "Cut", "<Control>x"},
    {shell::StandardKind::kCopy, "app.copy", "Copy", "<Control>c"},
    {shell::StandardKind::kPaste, "app.paste", "Paste", "<Control>v"},
    {shell::StandardKind::kSelectAll, "app.select-all", "Select All", "<Control>a"},
    {shell::StandardKind::kToggleFullScreen, "app.toggle-fullscreen", "Toggle Full Screen", "F11"},
    {shell::StandardKind::kMinimize, "app.minimize", "Minimize", nullptr},
    {shell::StandardKind::kZoom, "app.zoom", "Zoom", nullptr},
    {shell::StandardKind::kCloseWindow, "app.close-window", "Close Window", "<Control>w"},
    // Window actions: their keys are set by the features that add them.
    {shell::StandardKind::kZoomIn, "win.zoom-in", "Zoom In", nullptr},
    {shell::StandardKind::kZoomOut, "win.zoom-out", "Zoom Out", nullptr},
    {shell::StandardKind::kActualSize, "win.zoom-reset", "Actual Size", nullptr},
    {shell::StandardKind::kFind, "win.find", "Find\u2026", nullptr},
    {shell::StandardKind::kPrint, "win.print", "Print\u2026", nullptr},
    {shell::StandardKind::kDownloads, "win.show-downloads", "Downloads", nullptr},
    {shell::StandardKind::kStartAtLogin, "app.start-at-login", "Start at Login", nullptr},
}};

// Only app actions are built here; a win. item's action must be added to each window by its
// feature.
bool is_app_action(const StandardItemForm& form) {
  return std::string_view(form.action).starts_with("app.");
}

// A linear search over the constant table; the reference points into kStandard.
const StandardItemForm& form_of(shell::StandardKind kind) {
  return *std::ranges::find(kStandard, kind, &StandardItemForm::kind);
}

struct MenuState {
  // Set through on_menu_event; custom items call it with their id, and while it is empty clicks do
  // nothing.
  std::function<void(const shell::MenuEvent&)> handler;
  GObjectPtr<GMenu> installed;  // the menu every window's button opens
  // Pre-incremented, so the first submenu gets the id "submenu-1".
  int next_submenu = 0;
  bool follows_new_windows = false;  // whether new windows get the menu's button
};

MenuState& menu_state() {
  return program_state<MenuState>();
}

// The window the standard items act on: the application's most recently focused window.
WindowRecord* active_record() {
  // Without a GTK application there is no active window, and every item that needs a window does
  // nothing.
  GApplication* app = g_application_get_default();
  if (!app || !GTK_IS_APPLICATION(app)) return nullptr;
  GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(app));
  return window ? find_window_record(window) : nullptr;
}

// A window not yet realized has no GdkWindow and counts as having no state, so a toggle on it goes
// fullscreen.
bool has_state(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & flag) != 0;
}

void show_about() {
  const AppContext& context = app_context();
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, context.identity.product_name.c_str());
  gtk_about_dialog_set_version(about, context.identity.version.c_str());
  gtk_about_dialog_set_comments(about, context.identity.description.c_str());
  // The default window icon, set from the identity when the application started.
  if (const GListPtr icons{gtk_window_get_default_icon_list()}) {
    gtk_about_dialog_set_logo(about, static_cast<GdkPixbuf*>(icons->data));
  }
  // Made transient for the active window so it opens over it; with no window it stands alone.
  if (WindowRecord* record = active_record()) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), record->window);
  }
  // Any response, including a close from the window manager, destroys the box.
  connect(GTK_DIALOG(dialog), "response", {"[menu]", "closing the about box"},
          [](GtkDialog* about_box, gint) { gtk_widget_destroy(GTK_WIDGET(about_box)); });
  gtk_window_present(GTK_WINDOW(dialog));
}

void edit(const char* command) {
  if (WindowRecord* record = active_record()) {
    webkit_web_view_execute_editing_command(record->view, command);
  }
}

void run_standard(shell::StandardKind kind) {
  using K = shell::StandardKind;
  // About and Quit need no window, so they are answered before the window lookup.
  if (kind == K::kAbout) return show_about();
  if (kind == K::kQuit) return quit_after_asking();
  WindowRecord* record = active_record();
  if (!record) return;
  GtkWindow* window = record->window;
  switch (kind) {
    case K::kHide:
    case K::kMinimize:
      // Hide and Minimize do the same thing on this desktop.
      gtk_window_iconify(window);
      break;
    case K::kUndo:
      edit(WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case K::kRedo:
      edit(WEBKIT_EDITING_COMMAND_REDO);
      break;
    case K::kCut:
      edit(WEBKIT_EDITING_COMMAND_CUT);
      break;
    case K::kCopy:
      edit(WEBKIT_EDITING_COMMAND_COPY);
      break;
    case K::kPaste:
      paste_into(record->view);
      break;
    case K::kSelectAll:
      edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case K::kToggleFullScreen:
      // Reads the real GDK state, so the toggle also follows fullscreen changes made elsewhere,
      // such as by the window manager.
      if (has_state(window, GDK_WINDOW_STATE_FULLSCREEN)) {
        gtk_window_unfullscreen(window);
      } else {
        gtk_window_fullscreen(window);
      }
      break;
    case K::kZoom:
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      break;
    case K::kCloseWindow:
      // A close request, exactly like the close button.
      gtk_window_close(window);
      break;
    // Listed so the switch names every kind.
    case K::kAbout:
    case K::kQuit:
    case K::kZoomIn:
    case K::kZoomOut:
    case K::kActualSize:
    case K::kFind:
    case K::kPrint:
    case K::kDownloads:
    case K::kStartAtLogin:
      // About and Quit are answered above; Start at Login is an action of its own; the others
      // are window actions.
      break;
  }
}

void open_menu() {
  WindowRecord* record = active_record();
  // With no button or a hidden window, F10 does nothing.
  if (!record || !record->menu_button || !gtk_widget_get_visible(GTK_WIDGET(record->window))) {
    return;
  }
  // Activating the toggle opens the popup as a click would.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(record->menu_button), TRUE);
  // From the keyboard the first submenu is selected, so the arrow keys go on from there.
  if (GtkMenu* popup = gtk_menu_button_get_popup(GTK_MENU_BUTTON(record->menu_button))) {
    gtk_menu_shell_select_first(GTK_MENU_SHELL(popup), FALSE);
  }
}

std::string with_name(const char* pattern, std::string_view app_name) {
  std::string text(pattern);
  // Only the first "%s" is replaced: "About %s" with "Foo" gives "About Foo"; a pattern without it
  // is returned as is.
  if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, app_name);
  return text;
}

GObjectPtr<GMenuItem> make_item(const std::string& label, const std::string& detailed_action,
                                const std::string* accel) {
  auto item = adopt(g_menu_item_new(label.c_str(), detailed_action.c_str()));
  // The accel attribute only shows the key beside the label; the binding itself is set from
  // model.accelerators in install_menu.
  if (accel) g_menu_item_set_attribute(item.get(), "accel", "s", accel->c_str());
  return item;
}

// Non-empty and only ASCII letters, digits and underscore, so the derived action name stays a
// valid GAction name.
bool valid_id(std::string_view id) {
  return !id.empty() && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

std::string custom_action_name(std::string_view id) {
  std::string name = "item-";
  // "save_as" becomes "item-save-as"; ids cannot contain '-', so two valid ids never map to the
  // same name.
  for (char c : id) name += c == '_' ? '-' : c;
  return name;
}

// Parses the portable text, converts it to GTK notation, and checks that GTK can parse the result;
// a key of 0 means it cannot.
Result<std::string> gtk_accelerator(std::string_view text) {
  auto parsed = shortcut::parse_accelerator(text);
  if (!parsed) return std::unexpected(parsed.error());
  std::string notation = keybinder_notation(*parsed);
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(notation.c_str(), &key, &mods);
  if (key == 0) return fail("'" + std::string(text) + "' is not a key the desktop can bind");
  return notation;
}

// Builds the menu, its actions and the accelerator pairs without touching the application;
// install_menu installs them.
MenuModel build_menu_model(const shell::MenuBar& bar, std::string_view app_name) {
  MenuModel model{adopt(g_menu_new()), adopt(g_simple_action_group_new()), {}};
  // Each standard kind gets one action even when its item appears in several submenus.
  std::set<shell::StandardKind> standard_added;
  for (const auto& submenu : bar.submenus) {
    auto items = adopt(g_menu_new());
    auto section = adopt(g_menu_new());
    // Separators end a section; GTK draws a line between sections.
    auto close_section = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
        g_menu_append_section(items.get(), nullptr, G_MENU_MODEL(section.get()));
      }
      section = adopt(g_menu_new());
    };
    for (const auto& entry : submenu.entries) {
      if (std::holds_alternative<shell::Separator>(entry)) {
        close_section();
      } else if (const auto* custom = std::get_if<shell::CustomItem>(&entry)) {
        const std::string action = custom_action_name(custom->id);
        std::vector<std::string> accels;
        // The main and the alternate accelerator; one that fails to convert is left out.
        for (const auto& text : {custom->accelerator, custom->alternate_accelerator}) {
          if (!text) continue;
          if (auto converted = gtk_accelerator(*text)) accels.push_back(*converted);
        }
        auto item =
            make_item(custom->label, "app." + action, accels.empty() ? nullptr : &accels[0]);
        g_menu_item_set_attribute(item.get(), "id", "s", custom->id.c_str());
        g_menu_append_item(section.get(), item.get());
        // Looks the handler up at activation time, so one set by on_menu_event after install still
        // receives the clicks.
        auto made = make_action(action.c_str(), [id = custom->id](GVariant*) {
          if (menu_state().handler) menu_state().handler(shell::MenuEvent{id});
        });
        // A disabled action greys its item out.
        g_simple_action_set_enabled(made.get(), custom->enabled == shell::Enabled::kYes);
        g_action_map_add_action(G_ACTION_MAP(model.actions.get()), G_ACTION(made.get()));
        // Every accelerator, the alternate included, is bound to the action.
        for (const auto& accel : accels) model.accelerators.emplace_back("app." + action, accel);
      } else {
        const auto& standard = std::get<shell::StandardItem>(entry);
        const StandardItemForm& form = form_of(standard.kind);
        // A label of the caller's own replaces the table's pattern, and no "%s" in it is filled
        // in.
        const std::string label =
            standard.label ? *standard.label : with_name(form.label, app_name);
        const std::string accel = form.accelerator ? form.accelerator : "";
        auto item = make_item(label, form.action, form.accelerator ? &accel : nullptr);
        g_menu_append_item(section.get(), item.get());
        // Start at Login has its own action instead of run_standard; because of the &&, its kind
        // is marked added only here.
        if (standard.kind == shell::StandardKind::kStartAtLogin &&
            standard_added.insert(standard.kind).second) {
          auto action = make_start_at_login_action();
          g_action_map_add_action(G_ACTION_MAP(model.actions.get()), G_ACTION(action.get()));
        } else if (is_app_action(form) && standard_added.insert(standard.kind).second) {
          // Drops "app." because the action map holds bare names; the detailed name stays on the
          // item and the accelerator.
          const std::string name = std::string(form.action).substr(4);
          add_action(G_ACTION_MAP(model.actions.get()), name.c_str(),
                     [kind = standard.kind](GVariant*) { run_standard(kind); });
          if (form.accelerator) model.accelerators.emplace_back(form.action, accel);
        }
      }
    }
    // Closes the last section, which no separator ended.
    close_section();
    g_menu_append_submenu(model.menu.get(), submenu.title.c_str(), G_MENU_MODEL(items.get()));
  }
  // Added for every menu, bound to F10; key routing lets this action's key through before the
  // page.
  add_action(G_ACTION_MAP(model.actions.get()), kOpenMenuAction, [](GVariant*) { open_menu(); });
  model.accelerators.emplace_back(std::string("app.") + kOpenMenuAction, "F10");
  return model;
}

// Puts the menu button at the left of the title strip, after the window buttons.
void attach_menu_button(WindowRecord& record) {
  MenuState& state = menu_state();
  // Returns with no menu installed, no title strip, or a button already there, so the window hook
  // and the loop in install_menu together add one button at most.
  if (!state.installed || !record.title_strip || record.menu_button) return;
  GtkWidget* button = gtk_menu_button_new();
  // A GtkMenu rather than a popover, which open_menu relies on to select the first submenu.
  gtk_menu_button_set_use_popover(GTK_MENU_BUTTON(button), FALSE);
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), G_MENU_MODEL(state.installed.get()));
  gtk_button_set_image(GTK_BUTTON(button),
                       gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_MENU));
  gtk_widget_set_tooltip_text(button, "Menu");
  // Not focusable, so clicking it does not take the keyboard focus from the page.
  gtk_widget_set_can_focus(button, FALSE);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_header_bar_pack_start(record.title_strip, button);
  gtk_widget_show_all(button);
  record.menu_button = button;
}

}  // namespace lrk::gtk

namespace lrk::shell {

Result<Submenu> new_submenu(std::string title) {
  if (title.empty()) return fail("a submenu needs a title");
  // The id comes from the shared counter, so every submenu made gets a different one.
  return Submenu{
      "submenu-" + std::to_string(++gtk::menu_state().next_submenu), std::move(title), {}};
}

// Checks a custom item's id characters, label, uniqueness within this submenu and main accelerator
// before adding it; a standard item may omit its label but not give an empty one.
Result<void> append(Submenu& submenu, MenuEntry entry) {
  if (const auto* custom = std::get_if<CustomItem>(&entry)) {
    if (!gtk::valid_id(custom->id)) {
      return fail("menu item id '" + custom->id + "' is not made of ASCII letters, digits and _");
    }
    if (custom->label.empty()) return fail("menu item '" + custom->id + "' has no label");
    for (const auto& existing : submenu.entries) {
      if (const auto* other = std::get_if<CustomItem>(&existing);
          other && other->id == custom->id) {
        return fail("menu item id '" + custom->id + "' is used twice");
      }
    }
    if (custom->accelerator) {
      if (auto converted = gtk::gtk_accelerator(*custom->accelerator); !converted) {
        return fail("menu item '" + custom->id + "': " + converted.error().text);
      }
    }
  } else if (const auto* standard = std::get_if<StandardItem>(&entry)) {
    if (standard->label && standard->label->empty())
      return fail("a standard item's label is empty");
  }
  submenu.entries.push_back(std::move(entry));
  return {};
}

// Ids must be unique across all submenus, not only within each one as append checks.
Result<MenuBar> new_menu_bar(std::vector<Submenu> submenus) {
  std::set<std::string> ids;
  for (const auto& submenu : submenus) {
    for (const auto& entry : submenu.entries) {
      if (const auto* custom = std::get_if<CustomItem>(&entry)) {
        if (!ids.insert(custom->id).second) {
          return fail("menu item id '" + custom->id + "' is used twice");
        }
      }
    }
  }
  return MenuBar{std::move(submenus)};
}

Result<void> install_menu(const MenuBar& menu) {
  if (!on_main_thread()) return fail("the menu is installed on the main thread");
  GApplication* app = g_application_get_default();
  if (!app || !GTK_IS_APPLICATION(app))
    return fail("there is no application to install the menu in");
  const char* name = g_get_application_name();
  // With no application name, "About %s" becomes "About ".
  auto model = gtk::build_menu_model(menu, name ? name : "");

  const gtk::StrvPtr actions(g_action_group_list_actions(G_ACTION_GROUP(model.actions.get())));
  // Copies each built action into the application's action map, where an action of the same name
  // is replaced.
  for (gchar** action = actions.get(); *action; ++action) {
    g_action_map_add_action(G_ACTION_MAP(app),
                            g_action_map_lookup_action(G_ACTION_MAP(model.actions.get()), *action));
  }
  // Groups the keys per action, because GTK takes each action's whole list in one call; the
  // pointers stay valid while model lives, which is until this function returns.
  std::map<std::string, std::vector<const char*>> accels_of;
  for (const auto& [action, accel] : model.accelerators) accels_of[action].push_back(accel.c_str());
  for (auto& [action, accels] : accels_of) {
    // GTK reads the list up to a null entry.
    accels.push_back(nullptr);
    gtk_application_set_accels_for_action(GTK_APPLICATION(app), action.c_str(), accels.data());
  }

  // A later install replaces this model, but windows that already have a button keep the one they
  // were given, since attach_menu_button skips them.
  gtk::menu_state().installed = std::move(model.menu);
  // The window hook is added only on the first install.
  if (!std::exchange(gtk::menu_state().follows_new_windows, true)) {
    gtk::add_window_hook(gtk::attach_menu_button);
  }
  // Windows opened before the install get their button now.
  for (gtk::WindowRecord* record : gtk::all_window_records()) gtk::attach_menu_button(*record);
  return {};
}

void on_menu_event(std::function<void(const MenuEvent&)> handler) {
  // Replaces any earlier handler.
  gtk::menu_state().handler = std::move(handler);
}

}  // namespace lrk::shell
