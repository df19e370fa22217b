// The task runtime of the recording shell: tasks run on threads of their own, and the work they
// hand to the main thread waits in a queue that the test serves from its own (main) thread, as
// the event loop would.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fake_shell.h"
#include "recording.h"
#include "shell/tasks.h"

namespace lrk::fake_shell {

namespace {

using Work = std::function<void()>;

struct Tasks {
  std::mutex lock;
  std::condition_variable changed;  // work queued for the main thread, or a task ended
  std::deque<Work> main_queue;
  std::vector<std::jthread> workers;
  int running = 0;
};

Tasks& tasks() {
  static Tasks t;
  return t;
}

thread_local std::stop_token current_stop;

void queue_for_main(Work work) {
  Tasks& t = tasks();
  {
    const std::lock_guard held(t.lock);
    t.main_queue.push_back(std::move(work));
  }
  t.changed.notify_all();
}

}  // namespace

void run_main_queue() {
  Tasks& t = tasks();
  std::unique_lock held(t.lock);
  while (!t.main_queue.empty()) {
    Work work = std::move(t.main_queue.front());
    t.main_queue.pop_front();
    held.unlock();
    work();
    held.lock();
  }
}

void finish_tasks() {
  Tasks& t = tasks();
  std::vector<std::jthread> ended;
  {
    std::unique_lock held(t.lock);
    for (;;) {
      t.changed.wait(held, [&] { return !t.main_queue.empty() || t.running == 0; });
      if (t.main_queue.empty()) break;
      // A task may be waiting for this work: run it, then look again.
      Work work = std::move(t.main_queue.front());
      t.main_queue.pop_front();
      held.unlock();
      work();
      held.lock();
    }
    ended.swap(t.workers);
  }
  ended.clear();  // joins them; each has returned from its task
  run_main_queue();
}

void reset_tasks() {
  finish_tasks();
}

}  // namespace lrk::fake_shell

namespace lrk::shell {

void spawn_task(std::function<void()> task) {
  (void)fake_shell::record("", "spawn_task");
  auto& t = fake_shell::tasks();
  const std::lock_guard held(t.lock);
  ++t.running;
  t.workers.emplace_back([task = std::move(task), &t](std::stop_token stop) {
    fake_shell::current_stop = std::move(stop);
    task();
    {
      const std::lock_guard ended(t.lock);
      --t.running;
    }
    t.changed.notify_all();
  });
}

bool task_stop_requested() {
  return fake_shell::current_stop.stop_requested();
}

std::stop_token task_stop_token() {
  return fake_shell::current_stop;
}

void stop_tasks() {
  auto& t = fake_shell::tasks();
  {
    const std::lock_guard held(t.lock);
    for (auto& worker : t.workers) worker.request_stop();
  }
  fake_shell::finish_tasks();
}

void run_on_main(std::function<void()> work) {
  fake_shell::queue_for_main(std::move(work));
}

bool on_main_thread() {
  return std::this_thread::get_id() == fake_shell::main_thread();
}

// The delay is not kept: the work waits in the main queue like any other.
void run_after(std::chrono::milliseconds delay, std::function<void()> work) {
  (void)fake_shell::record("", "run_after " + std::to_string(delay.count()) + "ms");
  fake_shell::queue_for_main(std::move(work));
}

}  // namespace lrk::shell
