#pragma once
// A GLib source (an idle or a timer) that its owner removes when it ends, as a handle owns a
// GObject: the source cannot run after what it works on has gone.
#include <glib.h>

#include <utility>

namespace lrk::gtk {

class SourceId {
 public:
  SourceId() = default;
  ~SourceId() { reset(); }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;

  // Takes the source `id` made (from on_idle() or after()), removing the one held before.
  SourceId& operator=(guint id) {
    reset();
    id_ = id;
    return *this;
  }

  // Removes the source, if one is held.
  void reset() {
    if (id_ != 0) g_source_remove(std::exchange(id_, 0U));
  }

  // A one-shot source that is running now says so: GLib removes it when it returns.
  void ran() { id_ = 0; }

  [[nodiscard]] bool held() const { return id_ != 0; }

 private:
  guint id_ = 0;
};

}  // namespace lrk::gtk
