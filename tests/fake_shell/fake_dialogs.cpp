// The dialog service of the recording shell: each dialog is recorded by its message and gets the
// next answer the test scripted; with none left it counts as dismissed.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "fake_shell.h"
#include "recording.h"
#include "shell/dialogs.h"

namespace lrk::fake_shell {

namespace {

struct Dialogs {
  std::mutex lock;
  std::deque<std::optional<std::size_t>> answers;
};

Dialogs& dialogs() {
  static Dialogs d;
  return d;
}

}  // namespace

void answer_dialogs(std::vector<std::optional<std::size_t>> answers) {
  const std::lock_guard held(dialogs().lock);
  dialogs().answers.assign(answers.begin(), answers.end());
}

void reset_dialogs() {
  const std::lock_guard held(dialogs().lock);
  dialogs().answers.clear();
}

}  // namespace lrk::fake_shell

namespace lrk::shell {

std::optional<std::size_t> ask(const MessageDialog& dialog) {
  (void)fake_shell::record("", "ask " + dialog.message);
  auto& d = fake_shell::dialogs();
  const std::lock_guard held(d.lock);
  if (d.answers.empty()) return std::nullopt;
  const auto answer = d.answers.front();
  d.answers.pop_front();
  return answer;
}

}  // namespace lrk::shell
