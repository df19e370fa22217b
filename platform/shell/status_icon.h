#pragma once
// The status icon: a way back to larkfold while its window is hidden, on desktops that show
// status icons. Where the desktop has none, nothing is shown and nothing is said.
#include <functional>
#include <string>
#include <vector>

namespace lrk::shell {

struct StatusIconItem {
  std::string label;
  // Runs on the main thread when the item is chosen.
  std::function<void()> activate;
};

// Offers the icon with its menu of `items`, in order; a click on the icon itself runs the first.
// The icon appears whenever the desktop's status area is there, also when it comes later.
// Main thread.
void show_status_icon(std::vector<StatusIconItem> items);

}  // namespace lrk::shell
