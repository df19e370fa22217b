// A window that GTK destroys is gone for every later lookup by its label.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gtk/shell/main_thread.h"
#include "gtk/shell/web_context.h"
#include "gtk/shell/window_registry.h"
#include "app/app_context.h"
#include "shell/window.h"

namespace lrk::shell {
namespace {

WindowSettings settings_for(std::string label) {
  return WindowSettings{.label = std::move(label),
                        .title = "test",
                        .width = 400,
                        .height = 300,
                        .min_width = 200,
                        .min_height = 100,
                        .background = {15, 15, 16, 255},
                        .theme = Theme::kDark,
                        .first_page = "about:blank",
                        .init_script = {},
                        .navigation_guard = {}};
}

TEST(WindowLifetime, ADestroyedWindowIsNotFound) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  gtk::mark_main_thread();
  static auto context = app::create_app_context();
  ASSERT_TRUE(context.has_value());
  gtk::set_app_context(*context);

  auto created = create_window(settings_for("main"));
  ASSERT_TRUE(created.has_value()) << created.error().text;
  ASSERT_TRUE(Window::find("main").has_value());
  EXPECT_TRUE(created->show().has_value());

  // Close it for real, as GTK does at quit.
  gtk::WindowRecord* record = gtk::find_window_record("main");
  ASSERT_NE(record, nullptr);
  gtk_widget_destroy(GTK_WIDGET(record->window));
  while (gtk_events_pending()) gtk_main_iteration();

  EXPECT_FALSE(Window::find("main").has_value());
  EXPECT_FALSE(created->show().has_value()) << "a handle of a gone window fails";
  // The label is free again.
  EXPECT_TRUE(create_window(settings_for("main")).has_value());
}

}  // namespace
}  // namespace lrk::shell
