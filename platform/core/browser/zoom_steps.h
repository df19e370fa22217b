#pragma once
// Page zoom in fixed steps from 0.5 to 3.0, as browsers offer it.
#include <optional>

namespace lrk::browser {

inline constexpr double kDefaultZoom = 1.0;

// The next larger / smaller step than `level` (which need not be a step itself); the level
// stays at the end of the range.
[[nodiscard]] double zoom_in(double level);
[[nodiscard]] double zoom_out(double level);

// The step nearest to `level`; nullopt for a level that is not a finite number.
[[nodiscard]] std::optional<double> snap_zoom(double level);

}  // namespace lrk::browser
