// restart_app from a thread other than the main one: the asking thread returns at once and the
// restart runs on the main thread when its loop next runs. Here the process has no installed
// executable, so the restart ends it with status 1 and one line; were the restart run off the
// main thread, the main-thread check of test builds would abort it instead.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "core/context/app_context.h"
#include "gtk/shell/main_thread.h"
#include "gtk/shell/web_context.h"
#include "shell/app.h"

namespace lrk::shell {
namespace {

[[noreturn]] void restart_from_a_worker() {
  static const AppContext context{};
  gtk::set_app_context(context);
  gtk::mark_main_thread();
  std::thread worker([] { restart_app(); });
  worker.join();  // the worker did not wait for the main thread
  std::fputs("handed over\n", stderr);
  for (;;) g_main_context_iteration(nullptr, TRUE);
}

TEST(RestartDeathTest, AskedFromAWorkerItRunsOnTheMainThreadOnceItsLoopRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(restart_from_a_worker(), ::testing::ExitedWithCode(1),
              "handed over.*could not restart");
}

}  // namespace
}  // namespace lrk::shell
