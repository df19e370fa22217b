#pragma once
// One owning handle for everything a C library hands over with a function to release it: the
// type and its release function are the handle's type, so no code releases by hand and no file
// writes a deleter of its own.
#include <memory>

namespace lrk {

// Calls `kRelease` on a held pointer; a null pointer is never released.
template <auto kRelease>
struct Release {
  template <class T>
  void operator()(T* pointer) const {
    if (pointer) kRelease(pointer);
  }
};

// Owns a `T*` that `kRelease` releases: `Handle<GError, g_error_free>`.
template <class T, auto kRelease>
using Handle = std::unique_ptr<T, Release<kRelease>>;

}  // namespace lrk
