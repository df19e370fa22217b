#pragma once
// What the running program keeps from one call to the next (its windows, listeners, timers, the
// menu, a sign-in under way) belongs to one ProgramState, which the program makes first thing
// and which lives as long as the program runs. Each part of the program keeps its own state type
// private and asks the ProgramState for it; the first ask makes it. When the ProgramState ends,
// the states end in the reverse order of their making, so a test makes one, uses the parts and
// drops it for a clean start.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace lrk {

class ProgramState {
 public:
  ProgramState() {
    ProgramState* none = nullptr;
    if (!current_.compare_exchange_strong(none, this)) stop("a second one was made");
  }

  ~ProgramState() {
    // A state that ends may still ask for another one; one that has ended already is made
    // afresh and ends in a later round.
    for (;;) {
      std::unique_ptr<Slot> last;
      {
        std::lock_guard lock(mutex_);
        if (slots_.empty()) break;
        last = std::move(slots_.back());
        slots_.pop_back();
      }
    }
    current_.store(nullptr);
  }

  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

  // The current ProgramState's `T`, made on first ask. Any thread may ask; `T` guards its own
  // members.
  template <class T>
  [[nodiscard]] static T& get() {
    ProgramState* state = current_.load();
    if (state == nullptr) stop("a part of the program asked for its state before one was made");
    std::lock_guard lock(state->mutex_);
    for (const auto& slot : state->slots_) {
      if (slot->key == &key_<T>) return static_cast<Held<T>&>(*slot).value;
    }
    // Made under the lock, which the same thread may take again: T's constructor may ask for
    // another state.
    auto made = std::make_unique<Held<T>>();
    T& value = made->value;
    state->slots_.push_back(std::move(made));
    return value;
  }

 private:
  struct Slot {
    explicit Slot(const void* k) : key(k) {}
    virtual ~Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    const void* key;
  };
  template <class T>
  struct Held final : Slot {
    Held() : Slot(&key_<T>) {}
    T value{};
  };
  // One address per state type, its key (not a constant, so that no two are ever merged).
  template <class T>
  static inline char key_ = 0;

  [[noreturn]] static void stop(const char* why) {
    std::fprintf(stderr, "[program] the program's state is misused: %s\n", why);
    std::abort();
  }

  static inline std::atomic<ProgramState*> current_{nullptr};
  std::recursive_mutex mutex_;
  std::vector<std::unique_ptr<Slot>> slots_;
};

// The current ProgramState's `T`: `auto& windows = program_state<Windows>();`.
template <class T>
[[nodiscard]] T& program_state() {
  return ProgramState::get<T>();
}

}  // namespace lrk
