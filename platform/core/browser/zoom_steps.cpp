/*
 * Zoom stepping and snapping over one sorted table of levels; the tolerance lets a level that is
 * nearly a step count as that step.
 */
#include "core/browser/zoom_steps.h"

#include <array>
#include <cmath>

namespace lrk::browser {

namespace {

constexpr std::array kSteps{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Levels closer than this to a step count as that step.
constexpr double kTolerance = 0.005;

}  // namespace

double zoom_in(double level) {
  for (const double step : kSteps) {
    // 1.248 counts as 1.25, so zooming in from it gives 1.5, not 1.25.
    if (step > level + kTolerance) return step;
  }
  return kSteps.back();
}

double zoom_out(double level) {
  for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it) {
    if (*it < level - kTolerance) return *it;
  }
  return kSteps.front();
}

std::optional<double> snap_zoom(double level) {
  if (!std::isfinite(level)) return std::nullopt;
  double best = kSteps.front();
  for (const double step : kSteps) {
    // Strict less-than keeps the smaller step when two steps are equally near.
    if (std::abs(step - level) < std::abs(best - level)) best = step;
  }
  return best;
}

}  // namespace lrk::browser
