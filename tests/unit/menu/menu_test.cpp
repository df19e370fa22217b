#include "menu/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtk/shell/menu_model.h"

namespace lrk::menu {
namespace {

// One row of a submenu as the model holds it; a separator is the row "-".
struct Row {
  std::string label;
  std::string action;  // "" for a separator
  std::string accel;
  std::string id;  // custom items only
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "{" << r.label << ", " << r.action << ", " << r.accel << ", " << r.id << "}";
}

std::string text_attribute(GMenuModel* model, int index, const char* name) {
  gchar* value = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return "";
  std::string text(value);
  g_free(value);
  return text;
}

// The rows of one submenu: its sections in order, a separator between two sections.
std::vector<Row> rows_of(GMenuModel* submenu) {
  std::vector<Row> rows;
  for (int s = 0; s < g_menu_model_get_n_items(submenu); ++s) {
    GMenuModel* section = g_menu_model_get_item_link(submenu, s, G_MENU_LINK_SECTION);
    EXPECT_NE(section, nullptr) << "items sit in sections";
    if (!section) continue;
    if (s > 0) rows.push_back({"-", "", "", ""});
    for (int i = 0; i < g_menu_model_get_n_items(section); ++i) {
      rows.push_back({text_attribute(section, i, G_MENU_ATTRIBUTE_LABEL),
                      text_attribute(section, i, G_MENU_ATTRIBUTE_ACTION),
                      text_attribute(section, i, "accel"), text_attribute(section, i, "id")});
    }
    g_object_unref(section);
  }
  return rows;
}

class BuiltMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bar = build_menu();
    ASSERT_TRUE(bar) << bar.error().text;
    bar_ = *bar;
    model_ = gtk::build_menu_model(bar_, "larkfold");
  }
  shell::MenuBar bar_;
  gtk::MenuModel model_;
};

TEST_F(BuiltMenu, ReadBackFromTheModel) {
  const std::vector<std::pair<std::string, std::vector<Row>>> expected = {
      {"larkfold",
       {
           {"About larkfold", "app.about", "", ""},
           {"-", "", "", ""},
           {"Check for Updates\u2026", "app.item-check-for-updates", "", "check_for_updates"},
           {"Settings\u2026", "app.item-settings", "<Control>comma", "settings"},
           {"Start at Login", "app.start-at-login", "", ""},
           {"-", "", "", ""},
           {"Hide larkfold", "app.hide", "", ""},
           {"-", "", "", ""},
           {"Quit larkfold", "app.quit", "<Control>q", ""},
       }},
      {"Edit",
       {
           {"Undo", "app.undo", "<Control>z", ""},
           {"Redo", "app.redo", "<Control><Shift>z", ""},
           {"-", "", "", ""},
           {"Cut", "app.cut", "<Control>x", ""},
           {"Copy", "app.copy", "<Control>c", ""},
           {"Paste", "app.paste", "<Control>v", ""},
           {"Select All", "app.select-all", "<Control>a", ""},
       }},
      {"View",
       {
           {"Reload", "app.item-reload", "<Control>r", "reload"},
           {"-", "", "", ""},
           {"Zoom In", "win.zoom-in", "", ""},
           {"Zoom Out", "win.zoom-out", "", ""},
           {"Actual Size", "win.zoom-reset", "", ""},
           {"-", "", "", ""},
           {"Find\u2026", "win.find", "", ""},
           {"Print\u2026", "win.print", "", ""},
           {"-", "", "", ""},
           {"Toggle Full Screen", "app.toggle-fullscreen", "F11", ""},
       }},
      {"Window",
       {
           {"Minimize", "app.minimize", "", ""},
           {"Zoom", "app.zoom", "", ""},
           {"-", "", "", ""},
           {"Downloads", "win.show-downloads", "", ""},
           {"-", "", "", ""},
           {"Close Window", "app.close-window", "<Control>w", ""},
       }},
  };
  GMenuModel* bar = G_MENU_MODEL(model_.menu.get());
  ASSERT_EQ(g_menu_model_get_n_items(bar), static_cast<int>(expected.size()));
  for (int i = 0; i < g_menu_model_get_n_items(bar); ++i) {
    const auto& [title, rows] = expected[static_cast<std::size_t>(i)];
    EXPECT_EQ(text_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL), title);
    GMenuModel* submenu = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
    ASSERT_NE(submenu, nullptr) << title;
    EXPECT_EQ(rows_of(submenu), rows) << title;
    g_object_unref(submenu);
  }
  // The two ellipses are the one character U+2026.
  EXPECT_EQ(std::string("Check for Updates\u2026"), "Check for Updates\xE2\x80\xA6");
}

TEST_F(BuiltMenu, EveryActionExistsAndIsEnabledAndTheAcceleratorsAreSet) {
  GActionGroup* actions = G_ACTION_GROUP(model_.actions.get());
  for (const char* name :
       {"about", "item-check-for-updates", "item-settings", "hide", "quit", "undo", "redo", "cut",
        "copy", "paste", "select-all", "item-reload", "toggle-fullscreen", "minimize", "zoom",
        "close-window", "start-at-login", gtk::kOpenMenuAction}) {
    EXPECT_TRUE(g_action_group_has_action(actions, name)) << name;
    EXPECT_TRUE(g_action_group_get_action_enabled(actions, name)) << name;
  }
  // Every accelerator the menu shows is set on the application, and F10 opens the menu.
  auto has = [&](const std::string& action, const std::string& accel) {
    for (const auto& entry : model_.accelerators) {
      if (entry == std::pair(action, accel)) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("app.item-settings", "<Control>comma"));
  EXPECT_TRUE(has("app.item-reload", "<Control>r"));
  EXPECT_TRUE(has("app.item-reload", "F5"));
  EXPECT_TRUE(has("app.quit", "<Control>q"));
  EXPECT_TRUE(has("app.toggle-fullscreen", "F11"));
  EXPECT_TRUE(has("app.close-window", "<Control>w"));
  EXPECT_TRUE(has("app.redo", "<Control><Shift>z"));
  EXPECT_TRUE(has("app.open-menu", "F10"));
  // Ctrl+H and Ctrl+M belong to the page: Hide and Minimize have no key.
  for (const auto& [action, accel] : model_.accelerators) {
    EXPECT_NE(accel, "<Control>h") << action;
    EXPECT_NE(accel, "<Control>m") << action;
  }
  EXPECT_EQ(model_.accelerators.size(), 13u);
}

TEST_F(BuiltMenu, ActivationsReachTheHandlerWithTheItemsId) {
  std::vector<std::string> seen;
  shell::on_menu_event([&](const shell::MenuEvent& event) { seen.push_back(event.id); });
  GActionGroup* actions = G_ACTION_GROUP(model_.actions.get());
  g_action_group_activate_action(actions, "item-reload", nullptr);
  g_action_group_activate_action(actions, "item-settings", nullptr);
  g_action_group_activate_action(actions, "item-check-for-updates", nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"reload", "settings", "check_for_updates"}));
  shell::on_menu_event(nullptr);
}

TEST(MenuService, RefusesWhatTheDesktopCannotShow) {
  auto submenu = shell::new_submenu("View");
  ASSERT_TRUE(submenu);
  EXPECT_FALSE(shell::new_submenu(""));
  EXPECT_FALSE(shell::append(*submenu, shell::CustomItem{.id = "", .label = "Empty id"}));
  EXPECT_FALSE(shell::append(*submenu, shell::CustomItem{.id = "a b", .label = "Space in id"}));
  EXPECT_FALSE(shell::append(*submenu, shell::CustomItem{.id = "no_label", .label = ""}));
  EXPECT_FALSE(shell::append(
      *submenu, shell::CustomItem{"bad_key", "Bad key", shell::Enabled::kYes, "CmdOrCtrl+Nope"}));
  ASSERT_TRUE(shell::append(*submenu, shell::CustomItem{.id = "reload", .label = "Reload"}));
  EXPECT_FALSE(shell::append(*submenu, shell::CustomItem{.id = "reload", .label = "Again"}));
  auto other = shell::new_submenu("Other");
  ASSERT_TRUE(other);
  ASSERT_TRUE(shell::append(*other, shell::CustomItem{.id = "reload", .label = "Elsewhere"}));
  EXPECT_FALSE(shell::new_menu_bar({*submenu, *other})) << "an id names one item";
  EXPECT_NE(submenu->id, other->id) << "the service gives each submenu an id";
}

}  // namespace
}  // namespace lrk::menu
