/*
 * Builds the application menu, turns it into a GTK menu model, and walks the GMenuModel to check
 * its shape: four titled submenus whose items sit in sections, separators only between items, app
 * actions that exist and are enabled, the expected keys each bound to one action, and custom items
 * that report their own ids. A last test checks which items and bars the menu service itself
 * refuses.
 */
#include "menu/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gtk/shell/menu_model.h"

namespace lrk::menu {
namespace {

// One row of a submenu as the model holds it; a separator is the row "-".
struct Row {
  // Label text; "-" marks a separator row that rows_of makes between sections.
  std::string label;
  std::string action;  // "" for a separator
  // The item's accel attribute, or "" when the item has none.
  std::string accel;
  std::string id;  // custom items only
};

// With format "s", g_menu_model_get_item_attribute hands back a newly allocated copy, freed here
// after copying; a missing attribute, or one of another type, reads as "".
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
  // Each top-level item of a submenu is expected to link to a section; separator rows are made
  // here, not read from the model.
  for (int s = 0; s < g_menu_model_get_n_items(submenu); ++s) {
    GMenuModel* section = g_menu_model_get_item_link(submenu, s, G_MENU_LINK_SECTION);
    EXPECT_NE(section, nullptr) << "items sit in sections";
    if (!section) continue;
    // For sections A, B and C the rows are A's items, "-", B's items, "-", C's items. An empty B
    // would leave two "-" side by side, which the separator check in FourSubmenusWhoseItemsAllAct
    // catches.
    if (s > 0) rows.push_back({"-", "", "", ""});
    for (int i = 0; i < g_menu_model_get_n_items(section); ++i) {
      rows.push_back({text_attribute(section, i, G_MENU_ATTRIBUTE_LABEL),
                      text_attribute(section, i, G_MENU_ATTRIBUTE_ACTION),
                      text_attribute(section, i, "accel"), text_attribute(section, i, "id")});
    }
    // g_menu_model_get_item_link returns a new reference, dropped once the section has been read.
    g_object_unref(section);
  }
  return rows;
}

// Each test gets a freshly built menu bar and the GTK model made from it; a failed ASSERT in SetUp
// skips the test body.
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

// Every row of every submenu, with its submenu's title.
std::vector<std::pair<std::string, Row>> all_rows(GMenuModel* bar) {
  std::vector<std::pair<std::string, Row>> rows;
  for (int i = 0; i < g_menu_model_get_n_items(bar); ++i) {
    // An entry that is not a submenu records a failure and is skipped, so one bad entry does not
    // hide the rows of the rest.
    GMenuModel* submenu = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
    EXPECT_NE(submenu, nullptr) << "every entry of the bar opens a submenu";
    if (!submenu) continue;
    for (auto& row : rows_of(submenu))
      rows.emplace_back(text_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL), std::move(row));
    g_object_unref(submenu);
  }
  return rows;
}

TEST_F(BuiltMenu, FourSubmenusWhoseItemsAllAct) {
  GMenuModel* bar = G_MENU_MODEL(model_.menu.get());
  std::vector<std::string> titles;
  for (int i = 0; i < g_menu_model_get_n_items(bar); ++i)
    titles.push_back(text_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL));
  EXPECT_EQ(titles, (std::vector<std::string>{"larkfold", "Edit", "View", "Window"}));

  GActionGroup* actions = G_ACTION_GROUP(model_.actions.get());
  std::vector<std::string> labels;
  const auto rows = all_rows(bar);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [title, row] = rows[i];
    SCOPED_TRACE(title + ": " + row.label);
    if (row.label == "-") {
      // A separator stands between two items, never at an end or beside another.
      ASSERT_GT(i, 0u);
      // These ASSERTs end the test before rows[i - 1] or rows[i + 1] could be read out of range.
      ASSERT_LT(i + 1, rows.size());
      // Both neighbours must share the separator's title, so a separator cannot end one submenu or
      // begin the next.
      EXPECT_EQ(rows[i - 1].first, title);
      EXPECT_EQ(rows[i + 1].first, title);
      EXPECT_NE(rows[i + 1].second.label, "-");
      continue;
    }
    EXPECT_FALSE(row.label.empty());
    labels.push_back(title + "/" + row.label);
    // An application action the item names exists and is enabled (window actions belong to the
    // window); an accelerator the item shows is one the application has set for that action.
    ASSERT_TRUE(row.action.starts_with("app.") || row.action.starts_with("win.")) << row.action;
    if (row.action.starts_with("app.")) {
      // substr(4) drops the "app." prefix, because the action group is queried by bare name:
      // app.item-reload is looked up as item-reload.
      const std::string name = row.action.substr(4);
      EXPECT_TRUE(g_action_group_has_action(actions, name.c_str()));
      EXPECT_TRUE(g_action_group_get_action_enabled(actions, name.c_str()));
    }
    if (!row.accel.empty()) {
      // The pair must match on both action and key, so a key shown beside the wrong item's action
      // fails.
      EXPECT_NE(std::ranges::find(model_.accelerators, std::pair(row.action, row.accel)),
                model_.accelerators.end());
    }
  }
  // Labels carry their submenu title, so one label may appear in two submenus; sorting puts any
  // true duplicates next to each other for adjacent_find.
  std::ranges::sort(labels);
  EXPECT_EQ(std::ranges::adjacent_find(labels), labels.end()) << "two items with one label";
}

TEST_F(BuiltMenu, TheKeysAUserReliesOnAreSetAndEachKeyDoesOneThing) {
  // An action may hold two keys (item-reload has both Ctrl+R and F5); only the key side must be
  // unique, as checked after the loop.
  const std::pair<std::string, std::string> expected[] = {
      {"app.item-settings", "<Control>comma"},
      {"app.item-reload", "<Control>r"},
      {"app.item-reload", "F5"},
      {"app.quit", "<Control>q"},
      {"app.toggle-fullscreen", "F11"},
      {"app.close-window", "<Control>w"},
      {"app.undo", "<Control>z"},
      {"app.redo", "<Control><Shift>z"},
      {"app.cut", "<Control>x"},
      {"app.copy", "<Control>c"},
      {"app.paste", "<Control>v"},
      {"app.select-all", "<Control>a"},
      {"app.open-menu", "F10"},
  };
  for (const auto& entry : expected) {
    EXPECT_NE(std::ranges::find(model_.accelerators, entry), model_.accelerators.end())
        << entry.first << " " << entry.second;
  }
  GActionGroup* actions = G_ACTION_GROUP(model_.actions.get());
  EXPECT_TRUE(g_action_group_has_action(actions, gtk::kOpenMenuAction));
  std::vector<std::string> keys;
  for (const auto& [action, accel] : model_.accelerators) {
    SCOPED_TRACE(action + " " + accel);
    // Every key acts: its action is one the application has.
    ASSERT_TRUE(action.starts_with("app."));
    EXPECT_TRUE(g_action_group_has_action(actions, action.substr(4).c_str()));
    // Ctrl+H and Ctrl+M belong to the page: Hide and Minimize have no key.
    EXPECT_NE(accel, "<Control>h");
    EXPECT_NE(accel, "<Control>m");
    keys.push_back(accel);
  }
  std::ranges::sort(keys);
  EXPECT_EQ(std::ranges::adjacent_find(keys), keys.end()) << "one key, two actions";
}

TEST_F(BuiltMenu, EachCustomItemReportsItsOwnId) {
  std::vector<std::string> seen;
  // Ids are recorded in activation order; the handler is cleared at the end because it refers to
  // this test's local vector.
  shell::on_menu_event([&](const shell::MenuEvent& event) { seen.push_back(event.id); });
  GActionGroup* actions = G_ACTION_GROUP(model_.actions.get());
  std::vector<std::string> ids;
  for (const auto& [title, row] : all_rows(G_MENU_MODEL(model_.menu.get()))) {
    if (row.id.empty()) continue;
    ids.push_back(row.id);
    // The bare action name, without "app.", is activated with no parameter.
    g_action_group_activate_action(actions, row.action.substr(4).c_str(), nullptr);
  }
  shell::on_menu_event(nullptr);
  // seen must equal ids in order, so each activation reports exactly one event, with its own
  // item's id.
  EXPECT_EQ(seen, ids);
  std::ranges::sort(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"check_for_updates", "reload", "settings"}));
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
  // A repeated id is refused within one submenu at append. In another submenu, append accepts it,
  // and only new_menu_bar refuses once both are joined.
  EXPECT_FALSE(shell::append(*submenu, shell::CustomItem{.id = "reload", .label = "Again"}));
  auto other = shell::new_submenu("Other");
  ASSERT_TRUE(other);
  ASSERT_TRUE(shell::append(*other, shell::CustomItem{.id = "reload", .label = "Elsewhere"}));
  EXPECT_FALSE(shell::new_menu_bar({*submenu, *other})) << "an id names one item";
  EXPECT_NE(submenu->id, other->id) << "the service gives each submenu an id";
}

}  // namespace
}  // namespace lrk::menu
