#include "shell/tasks.h"

#include <glib.h>

#include <atomic>
#include <thread>

#include "gtk/shell/main_thread.h"

namespace lrk::shell {

namespace {

std::atomic<std::thread::id> main_thread_id{};

using Work = std::function<void()>;

gboolean run_once(gpointer data) {
  (*static_cast<Work*>(data))();
  return G_SOURCE_REMOVE;
}

void drop(gpointer data) { delete static_cast<Work*>(data); }

}  // namespace

void spawn_task(std::function<void()> task) { std::thread(std::move(task)).detach(); }

void run_on_main(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new Work(std::move(work)), drop);
}

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id.load(); }

void run_after(std::chrono::milliseconds delay, std::function<void()> work) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_once,
                     new Work(std::move(work)), drop);
}

}  // namespace lrk::shell

namespace lrk::gtk {

void mark_main_thread() { shell::main_thread_id.store(std::this_thread::get_id()); }

}  // namespace lrk::gtk
