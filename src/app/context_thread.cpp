/*
 * Runs a callable on a new POSIX thread with a chosen stack size and blocks until it finishes.
 */
#include "app/context_thread.h"

#include <pthread.h>

#include <cstring>

namespace lrk::app {

namespace {

void* trampoline(void* data) {
  (*static_cast<std::function<void()>*>(data))();
  return nullptr;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_size, std::function<void()> work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int status = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  // Passing &work works only because pthread_join below waits while work is still in scope; a
  // stack size the system refuses leaves status non-zero and no thread is created.
  if (status == 0) status = pthread_create(&thread, &attributes, trampoline, &work);
  pthread_attr_destroy(&attributes);
  if (status != 0) return fail(std::strerror(status));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace lrk::app
