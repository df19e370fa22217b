// The task runtime: owned workers that shutdown stops and joins, with main-thread work still
// served while it waits. Runs once per process, since stopping is final.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gtk/shell/main_thread.h"
#include "shell/tasks.h"

namespace lrk::shell {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, StopAsksTasksToStopServesTheMainThreadAndJoinsThem) {
  gtk::mark_main_thread();
  std::atomic<int> stopped_cooperatively{0};
  std::atomic<int> main_thread_answers{0};
  std::atomic<bool> quick_done{false};

  spawn_task([&] { quick_done = true; });
  for (int i = 0; i < 3; ++i) {
    spawn_task([&] {
      while (!task_stop_requested()) std::this_thread::sleep_for(1ms);
      ++stopped_cooperatively;
      // Work handed to the main thread after the event loop ended still gets done.
      if (run_on_main_and_wait([] { return on_main_thread(); })) ++main_thread_answers;
    });
  }
  EXPECT_FALSE(task_stop_requested()) << "the main thread is not a task";

  stop_tasks();
  EXPECT_TRUE(quick_done);
  EXPECT_EQ(stopped_cooperatively, 3);
  EXPECT_EQ(main_thread_answers, 3);

  // Once stopping, nothing new starts.
  std::atomic<bool> late{false};
  spawn_task([&] { late = true; });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(late);
}

TEST(TaskRuntime, AFailingTaskDoesNotEndTheProcess) {
  // Run after the first test in the same process: the runtime is stopped, so use a thread of
  // our own through the main-thread queue instead.
  bool ran = false;
  run_on_main([] { throw std::runtime_error("refused"); });
  run_on_main([&ran] { ran = true; });
  for (int i = 0; i < 100 && !ran; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace lrk::shell
