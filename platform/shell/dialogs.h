#pragma once
// The dialog service: application-modal message dialogs with no parent window.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lrk::shell {

struct MessageDialog {
  std::string title;
  std::string message;
  // Button labels in order; empty means the single OK button.
  std::vector<std::string> buttons;
};

// Shows the dialog on the main thread and blocks the calling background task until the user
// answers. Returns the index of the chosen button, or nullopt when the dialog was dismissed.
// Must not be called on the main thread.
[[nodiscard]] std::optional<std::size_t> ask(const MessageDialog& dialog);

}  // namespace lrk::shell
