#pragma once
// The one way larkfold hands C code something to call back: signal handlers, idle and timeout
// sources, GAsyncReadyCallbacks, GDBus and other GLib-style callbacks whose last argument is the
// user data. The handler is a C++ callable; its C entry point is generated from the handler's
// own signature, runs the body through guarded() (so nothing thrown unwinds into the C library),
// and the handler's captured state is freed when the C side lets go of it.
//
// The signature is checked when the code compiles: every argument and the result must be a type
// C passes (a pointer, a number, an enum), a signal handler's first argument is the instance's
// type, an idle body takes nothing, an async body takes (GObject*, GAsyncResult*). When a signal
// is connected, its argument count and result are checked against the signal's own.
#include <gio/gio.h>
#include <glib-object.h>

#include <chrono>
#include <concepts>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/guarded.h"

namespace lrk::gtk {

// Where a callback runs, for the one line guarded() writes when its body fails:
// "{tag} {what} failed: {reason}".
struct Guard {
  const char* tag;
  const char* what;
};

namespace callback_detail {

// The result and arguments of a callable: a lambda, a function or a function pointer.
template <class F>
struct Signature : Signature<decltype(&std::remove_cvref_t<F>::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R(A...)> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (*)(A...)> {};

template <class F>
using Result = typename Signature<F>::Result;
template <class F>
using Args = typename Signature<F>::Args;

// A type C code passes by value.
template <class T>
concept CValue = std::is_pointer_v<T> || std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <class R, class Tuple>
struct CSignature;
template <class R, class... A>
struct CSignature<R, std::tuple<A...>> {
  static constexpr bool kValid = (std::is_void_v<R> || CValue<R>)&&(CValue<A> && ...);
};

template <class F>
concept CCallable = CSignature<Result<F>, Args<F>>::kValid;

// What a handler's C entry point returns when its body fails: a value, or a `noexcept` callable
// that takes the handler's arguments (it answers what the body could not, say by refusing).
template <class R>
struct NoFallback {};

template <class R, class Fallback, class... A>
constexpr bool fallback_fits() {
  if constexpr (std::is_same_v<Fallback, NoFallback<R>>) {
    return true;
  } else if constexpr (std::is_nothrow_invocable_v<Fallback&, A...>) {
    return std::is_void_v<R> || std::is_convertible_v<std::invoke_result_t<Fallback&, A...>, R>;
  } else {
    return !std::is_void_v<R> && std::is_convertible_v<Fallback, R>;
  }
}

template <class F, class Fallback, class Tuple = Args<F>>
struct FallbackFits;
template <class F, class Fallback, class... A>
struct FallbackFits<F, Fallback, std::tuple<A...>> {
  static constexpr bool kValue = fallback_fits<Result<F>, Fallback, A...>();
};

template <class F, class Fallback>
struct Box {
  Guard guard;
  F body;
  Fallback fallback;
};

// Runs `body(args...)` through guarded(); when it fails, answers with `fallback`.
template <class F, class Fallback, class... A>
Result<F> run(const Guard& guard, F& body, Fallback& fallback, A... args) noexcept {
  using R = Result<F>;
  if constexpr (std::is_same_v<Fallback, NoFallback<R>>) {
    return guarded(guard.tag, guard.what, [&]() -> R { return body(args...); });
  } else if constexpr (std::is_nothrow_invocable_v<Fallback&, A...>) {
    if constexpr (std::is_void_v<R>) {
      const bool done = guarded(
          guard.tag, guard.what,
          [&] {
            body(args...);
            return true;
          },
          false);
      if (!done) fallback(args...);
    } else {
      auto value =
          guarded(guard.tag, guard.what, [&]() -> std::optional<R> { return body(args...); });
      return value ? *value : static_cast<R>(fallback(args...));
    }
  } else {
    return guarded(
        guard.tag, guard.what, [&]() -> R { return body(args...); }, static_cast<R>(fallback));
  }
}

template <class F, class Fallback, class Tuple = Args<F>>
struct Entry;
template <class F, class Fallback, class... A>
struct Entry<F, Fallback, std::tuple<A...>> {
  using B = Box<F, Fallback>;
  // Called any number of times, until `release` frees the box.
  static Result<F> call(A... args, gpointer data) noexcept {
    auto& box = *static_cast<B*>(data);
    return run(box.guard, box.body, box.fallback, args...);
  }
  // Called exactly once: the box goes with the call.
  static Result<F> call_once(A... args, gpointer data) noexcept {
    const std::unique_ptr<B> box(static_cast<B*>(data));
    return run(box->guard, box->body, box->fallback, args...);
  }
  static void release(gpointer data) noexcept { delete static_cast<B*>(data); }
  static void release_closure(gpointer data, GClosure* /*closure*/) noexcept { release(data); }
};

template <auto kBody, const Guard& kGuard, auto kFallback, class Tuple = Args<decltype(kBody)>>
struct StaticEntry;
template <auto kBody, const Guard& kGuard, auto kFallback, class... A>
struct StaticEntry<kBody, kGuard, kFallback, std::tuple<A...>> {
  static Result<decltype(kBody)> call(A... args) noexcept {
    auto body = kBody;
    auto fallback = kFallback;
    return run(kGuard, body, fallback, args...);
  }
};

template <class F, class Fallback>
constexpr void check() {
  static_assert(CCallable<F>,
                "a callback's arguments and result must be types C passes: pointers, numbers, "
                "enums");
  static_assert(FallbackFits<F, Fallback>::kValue,
                "the fallback must be a result value or a noexcept callable of the arguments");
}

template <class Tuple>
struct First {
  using Type = void;
};
template <class T, class... Rest>
struct First<std::tuple<T, Rest...>> {
  using Type = T;
};

// Whether `signal` of `instance` passes as many arguments as the handler takes and expects the
// result it gives; otherwise writes one line and the handler is not connected.
bool signal_fits(gpointer instance, const char* signal, std::size_t handler_args,
                 bool handler_returns_value);

}  // namespace callback_detail

// A C callback made from a callable: C calls `function` with `data` as its last argument;
// `release` frees `data` (hand it over as the destroy notify) unless the callback frees itself.
template <class Function>
struct Callback {
  Function* function;
  gpointer data;
  GDestroyNotify release;
};

template <class F, class Fallback, class Tuple = callback_detail::Args<F>>
struct CallbackType;
template <class F, class Fallback, class... A>
struct CallbackType<F, Fallback, std::tuple<A...>> {
  using Function = callback_detail::Result<F>(A..., gpointer);
  using Type = Callback<Function>;
};

// A callback that C may call any number of times until it calls `release`.
template <class F, class Fallback = callback_detail::NoFallback<callback_detail::Result<F>>>
typename CallbackType<F, Fallback>::Type callback(Guard guard, F body, Fallback fallback = {}) {
  callback_detail::check<F, Fallback>();
  using Entry = callback_detail::Entry<F, Fallback>;
  return {&Entry::call,
          new callback_detail::Box<F, Fallback>{guard, std::move(body), std::move(fallback)},
          &Entry::release};
}

// A callback that C calls exactly once (a GAsyncReadyCallback, a reply): it frees itself after
// the call, so `release` is null.
template <class F, class Fallback = callback_detail::NoFallback<callback_detail::Result<F>>>
typename CallbackType<F, Fallback>::Type callback_once(Guard guard, F body,
                                                       Fallback fallback = {}) {
  callback_detail::check<F, Fallback>();
  using Entry = callback_detail::Entry<F, Fallback>;
  return {&Entry::call_once,
          new callback_detail::Box<F, Fallback>{guard, std::move(body), std::move(fallback)},
          nullptr};
}

// The C entry point of the function `kBody`, for a table of plain functions that C keeps (a
// D-Bus object's vtable): same arguments, user data included, and the body runs through
// guarded() with `kGuard`; when it fails, the entry answers `kFallback` (as for connect()).
template <auto kBody, const Guard& kGuard,
          auto kFallback = callback_detail::NoFallback<callback_detail::Result<decltype(kBody)>>{}>
constexpr auto* entry = [] {
  callback_detail::check<decltype(kBody), std::remove_cv_t<decltype(kFallback)>>();
  return &callback_detail::StaticEntry<kBody, kGuard, kFallback>::call;
}();

// User data for a C API that takes a pointer and a destroy notify beside it: `value` is the
// data, and `release`, handed over as the destroy notify, deletes it.
template <class T>
struct Boxed {
  T* value;
  GDestroyNotify release;
};

namespace callback_detail {
template <class T>
void delete_boxed(gpointer data) noexcept {
  delete static_cast<T*>(data);
}
}  // namespace callback_detail

// A `T` made in place from `args`, boxed for a C API that frees it.
template <class T, class... Args>
Boxed<T> box(Args&&... args) {
  return {new T{std::forward<Args>(args)...}, &callback_detail::delete_boxed<T>};
}

// A `T` made in place that lives as long as `object` does, under `key` (until the key is set
// again).
template <class T, class... Args>
T& attach(GObject* object, const char* key, Args&&... args) {
  const Boxed<T> boxed = box<T>(std::forward<Args>(args)...);
  g_object_set_data_full(object, key, boxed.value, boxed.release);
  return *boxed.value;
}

// Whether a handler runs before or after the signal's default handler.
enum class When { kBefore, kAfter };

namespace callback_detail {

template <class F, class Fallback>
gulong connect(typename First<Args<F>>::Type instance, const char* signal, Guard guard, F body,
               Fallback fallback, When when, GObject* owner) {
  using Instance = typename First<Args<F>>::Type;
  static_assert(std::is_pointer_v<Instance>,
                "a signal handler's first argument is the instance that emits it");
  check<F, Fallback>();
  if (!signal_fits(instance, signal, std::tuple_size_v<Args<F>>, !std::is_void_v<Result<F>>)) {
    return 0;
  }
  using Entry = callback_detail::Entry<F, Fallback>;
  GClosure* closure = g_cclosure_new(
      reinterpret_cast<GCallback>(&Entry::call),
      new Box<F, Fallback>{guard, std::move(body), std::move(fallback)}, &Entry::release_closure);
  if (owner) g_object_watch_closure(owner, closure);
  return g_signal_connect_closure(instance, signal, closure, when == When::kAfter);
}

}  // namespace callback_detail

// Connects `body` to `signal` of `instance`. The body takes the signal's arguments, the instance
// first, without the user data; what it captures is freed when the handler is disconnected or
// the instance is finalized. When the body fails, the signal gets `fallback` (a result value or
// a noexcept callable of the same arguments; by default the result's zero).
template <class F, class Fallback = callback_detail::NoFallback<callback_detail::Result<F>>>
gulong connect(
    std::type_identity_t<typename callback_detail::First<callback_detail::Args<F>>::Type> instance,
    const char* signal, Guard guard, F body, Fallback fallback = {}, When when = When::kBefore) {
  return callback_detail::connect(instance, signal, guard, std::move(body), std::move(fallback),
                                  when, nullptr);
}

// Like connect(), and the handler is disconnected when `owner` is finalized.
template <class F, class Fallback = callback_detail::NoFallback<callback_detail::Result<F>>>
gulong connect_while(
    GObject* owner,
    std::type_identity_t<typename callback_detail::First<callback_detail::Args<F>>::Type> instance,
    const char* signal, Guard guard, F body, Fallback fallback = {}) {
  return callback_detail::connect(instance, signal, guard, std::move(body), std::move(fallback),
                                  When::kBefore, owner);
}

namespace callback_detail {

// The GSourceFunc of a source's body: a body without a result runs once.
template <class F>
auto source(Guard guard, F body) {
  static_assert(std::tuple_size_v<Args<F>> == 0, "a source's body takes nothing");
  return callback(guard, [body = std::move(body)]() mutable -> gboolean {
    if constexpr (std::is_void_v<Result<F>>) {
      body();
      return G_SOURCE_REMOVE;
    } else {
      return body();
    }
  });
}

}  // namespace callback_detail

// Runs `body` on the main loop when it is idle. A body without a result runs once; one that
// returns gboolean runs again while it returns G_SOURCE_CONTINUE. Returns the source's id.
template <class F>
guint on_idle(Guard guard, F body, int priority = G_PRIORITY_DEFAULT_IDLE) {
  auto source = callback_detail::source(guard, std::move(body));
  return g_idle_add_full(priority, source.function, source.data, source.release);
}

// Runs `body` after `delay` on the main loop, as on_idle() does. Whole seconds use the coarser
// timer, which lets the system group wake-ups.
template <class F, class Rep, class Period>
guint after(std::chrono::duration<Rep, Period> delay, Guard guard, F body,
            int priority = G_PRIORITY_DEFAULT) {
  auto source = callback_detail::source(guard, std::move(body));
  if constexpr (std::is_same_v<Period, std::ratio<1>>) {
    return g_timeout_add_seconds_full(priority, static_cast<guint>(delay.count()), source.function,
                                      source.data, source.release);
  } else {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay);
    return g_timeout_add_full(priority, static_cast<guint>(ms.count()), source.function,
                              source.data, source.release);
  }
}

// A GAsyncReadyCallback: `body(source, result)` runs once, when the operation ends.
template <class F>
auto when_ready(Guard guard, F body) {
  static_assert(std::is_same_v<callback_detail::Args<F>, std::tuple<GObject*, GAsyncResult*>>,
                "an async body takes (GObject* source, GAsyncResult* result)");
  return callback_once(guard, std::move(body));
}

}  // namespace lrk::gtk
