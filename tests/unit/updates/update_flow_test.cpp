// The update flow driven by fakes: scripted dialog answers, exact log lines.
#include "updater/update_flow.h"

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <thread>

namespace lrk::updater {
namespace {

using Answer = std::optional<std::size_t>;

// Builds an offer from 0.3.0 to the given version; FakeSession reads only the version.
updates::UpdateRecord record(std::string version) {
  updates::UpdateRecord r;
  r.current_version = "0.3.0";
  r.version = std::move(version);
  r.download_url = "https://larkfold.app/desktop/larkfold.tar.gz";
  r.signature = "sig";
  return r;
}

// Scripted results for one run. The defaults are a successful prepare, a check that finds no
// update and a successful install.
struct Script {
  Result<void> prepared = {};
  Result<std::optional<updates::UpdateRecord>> checked = std::optional<updates::UpdateRecord>{};
  Result<void> installed = {};
  // Each answer is the index of the chosen button, or nullopt for a dismissed dialog.
  std::deque<Answer> answers = {};  // one per dialog, in order
  bool quit_while_waiting = false;  // the application ends during the startup wait
  bool quitting = false;            // the application is ending: requests are cut short
};

// Everything the flow did, in order.
struct Trace {
  std::vector<std::string> events;
  std::vector<shell::MessageDialog> dialogs;
  std::vector<std::string> log;
};

// Each call on this session is recorded in the trace and answered from the script.
class FakeSession final : public shell::UpdateInstaller {
 public:
  FakeSession(Script& script, Trace& trace, std::function<void()> during_install)
      : script_(script), trace_(trace), during_install_(std::move(during_install)) {}
  Result<std::optional<updates::UpdateRecord>> check() override {
    trace_.events.push_back("check");
    return script_.checked;
  }
  Result<void> download_and_install(const updates::UpdateRecord& update) override {
    trace_.events.push_back("install " + update.version);
    // The hook lets a test hold one run inside the install step while another run starts.
    if (during_install_) during_install_();
    return script_.installed;
  }

 private:
  Script& script_;
  Trace& trace_;
  std::function<void()> during_install_;
};

// Every port captures the script and trace by reference, so both must outlive the flow run that
// uses the ports.
FlowPorts fake_ports(Script& script, Trace& trace, std::function<void()> during_install = {}) {
  return {
      .wait =
          [&trace, &script](std::chrono::milliseconds ms) {
            // A false return tells the flow the application quit during the wait; the cases expect
            // no request after it.
            trace.events.push_back("wait " + std::to_string(ms.count()));
            return !script.quit_while_waiting;
          },
      .prepare = [&script, &trace,
                  during_install]() -> Result<std::unique_ptr<shell::UpdateInstaller>> {
        trace.events.push_back("prepare");
        if (!script.prepared) return std::unexpected(script.prepared.error());
        return std::make_unique<FakeSession>(script, trace, during_install);
      },
      .ask = [&script, &trace](const shell::MessageDialog& dialog) -> Answer {
        trace.events.push_back("ask " + dialog.message);
        trace.dialogs.push_back(dialog);
        // A dialog with no scripted answer fails the test and is treated as dismissed.
        EXPECT_FALSE(script.answers.empty()) << "unexpected dialog: " << dialog.message;
        if (script.answers.empty()) return std::nullopt;
        Answer a = script.answers.front();
        script.answers.pop_front();
        return a;
      },
      .restart = [&trace] { trace.events.push_back("restart"); },
      .log = [&trace](std::string_view line) { trace.log.emplace_back(line); },
      .stopping = [&script] { return script.quitting; },
  };
}

// Expected event strings for the two dialogs whose text holds no version.
const std::string kUpToDate = "ask larkfold is up to date.";
const std::string kRestartQ = "ask installed. restart to finish?";

// One scripted run: its kind, its script, and the exact events and log lines it must produce.
struct Case {
  const char* name;
  RunKind kind;
  Script script;
  std::vector<std::string> events;
  std::vector<std::string> log;
};

TEST(UpdateFlow, RunsAsScripted) {
  const auto update = std::optional<updates::UpdateRecord>(record("0.4.0"));
  // Startup runs wait 3000 ms before preparing, and interactive runs do not. A failed check shows
  // no dialog even when interactive. A failure while stopping() is true is logged as cut short at
  // quit rather than as failed. Answer 0 moves on, while answer 1 or a dismissal ends the flow.
  const Case cases[] = {
      {"startup, no update: wait, then nothing shown",
       RunKind::kStartup,
       {},
       {"wait 3000", "prepare", "check"},
       {}},
      {"startup, quitting during the wait: no request",
       RunKind::kStartup,
       {.quit_while_waiting = true},
       {"wait 3000"},
       {}},
      {"interactive, no update: up-to-date notice",
       RunKind::kInteractive,
       {.answers = {0}},
       {"prepare", "check", kUpToDate},
       {}},
      {"prepare fails",
       RunKind::kStartup,
       {.prepared = fail("no update endpoint is configured")},
       {"wait 3000", "prepare"},
       {"[updater] could not build updater: no update endpoint is configured"}},
      {"interactive check fails: no dialog",
       RunKind::kInteractive,
       {.checked = fail("request failed: Could not resolve host")},
       {"prepare", "check"},
       {"[updater] check failed: request failed: Could not resolve host"}},
      {"startup check fails: no dialog",
       RunKind::kStartup,
       {.checked = fail("offline")},
       {"wait 3000", "prepare", "check"},
       {"[updater] check failed: offline"}},
      {"later downloads nothing",
       RunKind::kInteractive,
       {.checked = update, .answers = {1}},
       {"prepare", "check", "ask larkfold 0.4.0 is available. update now?"},
       {}},
      {"dismissed question downloads nothing",
       RunKind::kStartup,
       {.checked = update, .answers = {std::nullopt}},
       {"wait 3000", "prepare", "check", "ask larkfold 0.4.0 is available. update now?"},
       {}},
      {"failed install: one line, no restart question",
       RunKind::kInteractive,
       {.checked = update,
        .installed = fail("the package signature does not verify"),
        .answers = {0}},
       {"prepare", "check", "ask larkfold 0.4.0 is available. update now?", "install 0.4.0"},
       {"[updater] download_and_install failed: the package signature does not verify"}},
      {"check cut short at quit: says so, once",
       RunKind::kInteractive,
       {.checked = fail("request to U failed: stopped because larkfold is quitting"),
        .quitting = true},
       {"prepare", "check"},
       {"[updater] check cut short at quit (request to U failed: stopped because larkfold is "
        "quitting); nothing was installed and no partial file is left"}},
      {"download cut short at quit: no restart question",
       RunKind::kInteractive,
       {.checked = update,
        .installed = fail("request to U failed: stopped because larkfold is quitting"),
        .answers = {0},
        .quitting = true},
       {"prepare", "check", "ask larkfold 0.4.0 is available. update now?", "install 0.4.0"},
       {"[updater] download_and_install cut short at quit (request to U failed: stopped because "
        "larkfold is quitting); nothing was installed and no partial file is left"}},
      {"installed, restart",
       RunKind::kStartup,
       {.checked = update, .answers = {0, 0}},
       {"wait 3000", "prepare", "check", "ask larkfold 0.4.0 is available. update now?",
        "install 0.4.0", kRestartQ, "restart"},
       {}},
      {"installed, later",
       RunKind::kInteractive,
       {.checked = update, .answers = {0, 1}},
       {"prepare", "check", "ask larkfold 0.4.0 is available. update now?", "install 0.4.0",
        kRestartQ},
       {}},
      {"installed, restart question dismissed",
       RunKind::kInteractive,
       {.checked = update, .answers = {0, std::nullopt}},
       {"prepare", "check", "ask larkfold 0.4.0 is available. update now?", "install 0.4.0",
        kRestartQ},
       {}},
  };
  // Each case is copied so its script's answers can be popped while the table stays const.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    Trace trace;
    run_update_flow(c.kind, fake_ports(c.script, trace));
    EXPECT_EQ(trace.events, c.events);
    EXPECT_EQ(trace.log, c.log);
    // Every scripted answer must have been used, so a case cannot pass by showing fewer dialogs
    // than it lists.
    EXPECT_TRUE(c.script.answers.empty()) << "dialogs not shown";
  }
}

// Button order sets the meaning of an answer index: 0 is update or restart, 1 is later.
TEST(UpdateFlow, DialogsCarryTitleAndButtons) {
  Script script{.checked = std::optional<updates::UpdateRecord>(record("1.0.0-rc.1")),
                .answers = {0, 1}};
  Trace trace;
  run_update_flow(RunKind::kInteractive, fake_ports(script, trace));
  ASSERT_EQ(trace.dialogs.size(), 2u);
  EXPECT_EQ(trace.dialogs[0].title, "larkfold");
  EXPECT_EQ(trace.dialogs[0].message, "larkfold 1.0.0-rc.1 is available. update now?");
  EXPECT_EQ(trace.dialogs[0].buttons, (std::vector<std::string>{"update", "later"}));
  EXPECT_EQ(trace.dialogs[1].title, "larkfold");
  EXPECT_EQ(trace.dialogs[1].buttons, (std::vector<std::string>{"restart", "later"}));

  Script none{.answers = {0}};
  Trace quiet;
  run_update_flow(RunKind::kInteractive, fake_ports(none, quiet));
  ASSERT_EQ(quiet.dialogs.size(), 1u);
  EXPECT_EQ(quiet.dialogs[0].title, "larkfold");
  EXPECT_TRUE(quiet.dialogs[0].buttons.empty());  // the single OK button
}

// A run that reaches the install step while another run is installing must fail that step with a
// log line, without calling download_and_install.
TEST(UpdateFlow, SecondRunDoesNotInstallWhileOneIsInstalling) {
  const auto update = std::optional<updates::UpdateRecord>(record("0.4.0"));
  std::promise<void> first_installing, let_first_finish;
  auto released = let_first_finish.get_future().share();

  Script first_script{.checked = update, .answers = {0, 1}};
  Trace first_trace;
  // The first run's install hook signals that installing has begun, then blocks until the test
  // releases it.
  std::thread first([&] {
    run_update_flow(RunKind::kInteractive, fake_ports(first_script, first_trace, [&] {
                      first_installing.set_value();
                      released.wait();
                    }));
  });
  // Waiting here makes sure the second run starts only while the first is inside its install.
  first_installing.get_future().wait();

  Script second_script{.checked = update, .answers = {0}};
  Trace second_trace;
  // The second run still prepares, checks and asks; only its install is refused, so no install
  // event appears.
  run_update_flow(RunKind::kInteractive, fake_ports(second_script, second_trace));
  EXPECT_EQ(second_trace.events,
            (std::vector<std::string>{"prepare", "check",
                                      "ask larkfold 0.4.0 is available. update now?"}));
  EXPECT_EQ(second_trace.log,
            (std::vector<std::string>{"[updater] download_and_install failed: another update is "
                                      "being installed"}));

  // Releasing the first run lets it finish its install and reach the restart question, which it
  // answers with later.
  let_first_finish.set_value();
  first.join();
  EXPECT_EQ(first_trace.events.back(), kRestartQ);
  EXPECT_TRUE(first_trace.log.empty());

  // Once the first run is done, the next run installs again.
  Script third_script{.checked = update, .answers = {0, 1}};
  Trace third_trace;
  run_update_flow(RunKind::kInteractive, fake_ports(third_script, third_trace));
  // Index 3 is the event after prepare, check and the question, so the install guard was released
  // when the first run ended.
  EXPECT_EQ(third_trace.events.at(3), "install 0.4.0");
}

}  // namespace
}  // namespace lrk::updater
