#pragma once
// Entry points that C code calls (GLib and WebKit signal handlers, idle and I/O callbacks,
// keybinder): an exception must never unwind into the C library's frames, where it would end
// the process. Every such entry point runs its body through guarded(), which turns an escaping
// exception into one diagnostic line and a fallback value.
#include <cstdio>
#include <exception>
#include <type_traits>
#include <utility>

namespace lrk {

// Runs `body`; when it throws, writes "{tag} {what} failed: {reason}" to standard error and
// returns `fallback` (or nothing, for a body without a result).
template <class Body, class R = std::invoke_result_t<Body>>
R guarded(
    const char* tag, const char* what, Body&& body,
    std::type_identity_t<std::conditional_t<std::is_void_v<R>, int, R>> fallback = {}) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s %s failed: %s\n", tag, what, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s %s failed\n", tag, what);
  }
  if constexpr (std::is_void_v<R>) {
    (void)fallback;
  } else {
    return fallback;
  }
}

}  // namespace lrk
