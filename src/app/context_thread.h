#pragma once
#include <cstddef>
#include <functional>

#include "core/error.h"

namespace lrk::app {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs `work` on a thread of its own with a stack of `stack_size` bytes and waits for it.
// Fails only when the thread cannot be created.
[[nodiscard]] Result<void> run_on_thread_with_stack(std::size_t stack_size,
                                                    std::function<void()> work);

}  // namespace lrk::app
