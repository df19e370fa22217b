#pragma once
// How often the page may be reloaded after its web process ended: at most `limit` times within
// a sliding window; beyond that larkfold stops and shows the failure notice.
#include <chrono>
#include <cstddef>
#include <deque>

namespace lrk::browser {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

  // Records an attempt at `now`; true when it is within the budget.
  [[nodiscard]] bool try_spend(Clock::time_point now);

 private:
  std::size_t limit_;
  Clock::duration window_;
  std::deque<Clock::time_point> spent_;
};

}  // namespace lrk::browser
