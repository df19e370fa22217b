#pragma once
// The background task runtime: tasks on worker threads, work handed to the main thread, timers.
#include <chrono>
#include <functional>
#include <future>
#include <stop_token>
#include <type_traits>

namespace lrk::shell {

// Runs `task` on a worker thread of the runtime; the caller does not wait for it. Once the
// runtime is stopping, new tasks are not started.
void spawn_task(std::function<void()> task);

// True inside a task once the application is ending: long work should stop at the next step.
[[nodiscard]] bool task_stop_requested();

// The running task's stop token, for work that ends itself when it is triggered (a network
// request cancels itself). Outside a task, a token that never triggers.
[[nodiscard]] std::stop_token task_stop_token();

// Asks every running task to stop, then waits for all of them. Called once at shutdown, on the
// main thread, after the event loop has ended; tasks started afterwards do not run.
void stop_tasks();

// Queues `work` to run on the main thread (the event loop's thread). Safe from any thread.
void run_on_main(std::function<void()> work);

// True on the thread that runs the event loop.
[[nodiscard]] bool on_main_thread();

// Runs `work` on the main thread and waits for its result. On the main thread it runs at once.
template <typename F>
auto run_on_main_and_wait(F work) -> std::invoke_result_t<F> {
  if (on_main_thread()) return work();
  std::packaged_task<std::invoke_result_t<F>()> job(std::move(work));
  auto result = job.get_future();
  run_on_main([&job] { job(); });
  return result.get();
}

// Runs `work` once on the main thread after `delay`.
void run_after(std::chrono::milliseconds delay, std::function<void()> work);

}  // namespace lrk::shell
