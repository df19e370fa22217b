#include "oauth/start_web_auth.h"

#include <cstdio>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/url/url.h"
#include "oauth/authorization_url.h"
#include "shell/commands.h"
#include "shell/services.h"
#include "shell/tasks.h"
#include "shell/web_auth.h"
#include "shell/window.h"

namespace lrk::oauth {

namespace {

// After a successful sign-in the user returns to larkfold: the main window comes back from the
// task bar, shows and takes focus. A failure of any step leaves the others to run.
void bring_main_window_forward() {
  shell::bring_forward(shell::kMainWindow);
}

// Runs on the main thread: starts the session; the slot answers once, whoever comes first.
void start_on_main_thread(const std::string& window_label, std::string url,
                          const std::shared_ptr<ResultSlot>& slot) {
  if (!shell::on_main_thread()) {
    return slot->deliver(fail("sign-in was not started on the main thread"));
  }
  auto started = shell::start_web_auth_session(window_label, std::move(url),
                                               [slot](shell::WebAuthOutcome outcome) {
                                                 if (outcome && *outcome)
                                                   bring_main_window_forward();
                                                 slot->deliver(std::move(outcome));
                                               });
  if (!started) slot->deliver(std::unexpected(started.error()));
}

}  // namespace

void start_web_auth(std::string window_label, std::string url, SignInReceiver done) {
  shell::spawn_task([window_label = std::move(window_label), url = std::move(url),
                     done = std::move(done)]() mutable {
    if (auto valid = validate_authorization_url(url); !valid) {
      return done(std::unexpected(valid.error()));
    }
    // The browser is given the URL exactly as it was checked: its serialisation, so that no
    // other reading of the page's text can open something else.
    auto checked = url::Url::parse(url);
    if (!checked) return done(fail(std::string(kInvalidSignInUrl)));
    auto slot = std::make_shared<ResultSlot>(std::move(done));
    // Work dropped without running drops its reference: the slot then answers on its own.
    shell::run_on_main([window_label = std::move(window_label), href = checked->href(), slot] {
      start_on_main_thread(window_label, href, slot);
    });
  });
}

void register_commands() {
  shell::register_command(
      std::string(kStartWebAuth),
      [](const nlohmann::json& args, const shell::CommandCall& call, shell::CommandReply reply) {
        auto url = shell::command_string_arg(args, call.command, "url");
        if (!url) return reply(std::unexpected(url.error()));
        start_web_auth(call.window_label, std::move(*url),
                       [reply = std::move(reply)](SignInResult result) {
                         if (!result) return reply(std::unexpected(result.error()));
                         reply(*result ? nlohmann::json(**result) : nlohmann::json(nullptr));
                       });
      });
}

void open_urls(const std::vector<std::string>& urls) {
  std::vector<std::string> links;
  bool answered = false;
  bool ignored = false;
  for (const auto& url : urls) {
    if (!answered && is_auth_callback(url)) {
      const auto delivery = shell::complete_web_auth_session(url);
      if (delivery == shell::CallbackDelivery::kEnded) {
        answered = true;
        continue;
      }
      // Not the waiting sign-in's own callback (a forged or a stale one): it neither ends the
      // sign-in nor reaches the page as a link.
      if (delivery == shell::CallbackDelivery::kNotItsCallback) {
        std::fprintf(stderr,
                     "[oauth] ignored a sign-in callback that does not match the waiting "
                     "sign-in\n");
        ignored = true;
        continue;
      }
    }
    links.push_back(url);
  }
  if ((!answered && !ignored) || !links.empty()) shell::deep_links_opened(links);
}

}  // namespace lrk::oauth
