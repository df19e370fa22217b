#include "shell/tasks.h"

#include <glib.h>
#include <malloc.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/guarded.h"
#include "core/program_state.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/main_thread.h"

namespace lrk::shell {

namespace {

// The runtime's workers: one thread per running task, owned here so that shutdown can stop and
// join them. A finished worker is joined when the next task starts.
struct Worker {
  std::jthread thread;
  std::shared_ptr<std::atomic<bool>> finished;
};

struct Runtime {
  std::atomic<std::thread::id> main_thread{};
  std::mutex mutex;
  std::list<Worker> workers;
  bool stopping = false;
};

Runtime& runtime() {
  return program_state<Runtime>();
}

thread_local std::stop_token current_stop;

constexpr gtk::Guard kMainThreadWork{"[tasks]", "work on the main thread"};

void reap_finished(std::list<Worker>& workers) {
  workers.remove_if([](Worker& worker) { return worker.finished->load(); });
}

}  // namespace

void spawn_task(std::function<void()> task) {
  auto& state = runtime();
  std::lock_guard lock(state.mutex);
  if (state.stopping) return;
  reap_finished(state.workers);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  state.workers.push_back(
      Worker{std::jthread([task = std::move(task), finished](std::stop_token stop) {
               current_stop = std::move(stop);
               guarded("[tasks]", "a background task", task);
               // What the task used (an update check's TLS session and certificate store, say)
               // was freed into malloc's free lists, where it would stay resident for the rest
               // of the session: it goes back to the system now.
               malloc_trim(0);
               finished->store(true);
             }),
             finished});
}

bool task_stop_requested() {
  return current_stop.stop_requested();
}

std::stop_token task_stop_token() {
  return current_stop;
}

void stop_tasks() {
  std::list<Worker> workers;
  {
    auto& state = runtime();
    std::lock_guard lock(state.mutex);
    state.stopping = true;
    workers.swap(state.workers);
  }
  for (auto& worker : workers) worker.thread.request_stop();
  // A task may be waiting for work it handed to the main thread; the event loop has ended, so
  // keep serving the main context until every task has returned.
  for (auto& worker : workers) {
    while (!worker.finished->load()) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    worker.thread.join();
  }
}

void run_on_main(std::function<void()> work) {
  gtk::on_idle(kMainThreadWork, std::move(work), G_PRIORITY_DEFAULT);
}

bool on_main_thread() {
  return std::this_thread::get_id() == runtime().main_thread.load();
}

void run_after(std::chrono::milliseconds delay, std::function<void()> work) {
  gtk::after(delay, kMainThreadWork, std::move(work));
}

}  // namespace lrk::shell

namespace lrk::gtk {

void mark_main_thread() {
  shell::runtime().main_thread.store(std::this_thread::get_id());
}

bool tasks_stopping() {
  auto& state = shell::runtime();
  std::lock_guard lock(state.mutex);
  return state.stopping;
}

}  // namespace lrk::gtk
