// A window that GTK destroys is gone for every later lookup by its label, and nothing that
// follows it (the window-state store's queued work) runs after it.
#include <stdlib.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>

#include "app/embedded_context.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/main_thread.h"
#include "gtk/shell/web_context.h"
#include "gtk/shell/window_registry.h"
#include "shell/services.h"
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

void start_gtk() {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  gtk::mark_main_thread();
  static auto context = app::create_app_context();
  ASSERT_TRUE(context.has_value());
  gtk::set_app_context(*context);
}

TEST(WindowLifetime, ADestroyedWindowIsNotFound) {
  start_gtk();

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

// The store queues work for a window it follows: its first presentation (an idle) and, after a
// move or resize, a look at its new place (a 50 ms timeout). A window destroyed before either
// runs takes them with it: run on a destroyed window, they would touch freed memory, which GTK
// reports as a critical warning (made fatal here) if it does not crash outright.
TEST(WindowLifetime, TheStoresQueuedWorkGoesWithTheWindow) {
  start_gtk();
  char folder[] = "/tmp/lrk-window-state-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  ::setenv("XDG_CONFIG_HOME", folder, 1);
  register_window_state_store("app.larkfold.lifetime");
  g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));

  auto created = create_window(settings_for("state"));
  ASSERT_TRUE(created.has_value()) << created.error().text;
  gtk::WindowRecord* record = gtk::find_window_record("state");
  ASSERT_NE(record, nullptr);
  GtkWidget* window = GTK_WIDGET(record->window);
  GdkEvent* configure = gdk_event_new(GDK_CONFIGURE);
  gboolean handled = FALSE;
  g_signal_emit_by_name(window, "configure-event", configure, &handled);
  gdk_event_free(configure);
  gtk_widget_destroy(window);

  // Timers of a longer interval, and idles, added later, run after the ones queued before.
  bool idle_ran = false;
  bool timeout_ran = false;
  gtk::on_idle({"[test]", "a later idle"}, [&idle_ran] { idle_ran = true; });
  gtk::after(std::chrono::milliseconds(100), {"[test]", "a later timer"},
             [&timeout_ran] { timeout_ran = true; });
  while (!idle_ran || !timeout_ran) g_main_context_iteration(nullptr, TRUE);
  EXPECT_FALSE(Window::find("state").has_value());
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace lrk::shell
