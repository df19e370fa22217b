#include <glib.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/bridge/json_text.h"
#include "core/program_state.h"
#include "core/url/url.h"
#include "gtk/bridge/bridge.h"
#include "gtk/shell/gobject_ptr.h"
#include "shell/events.h"
#include "shell/services.h"

namespace lrk::gtk::bridge {

namespace {

// The links the application was last opened with; absent until the first arrive.
struct CurrentLinks {
  std::mutex mutex;
  std::optional<std::vector<std::string>> links;
};

CurrentLinks& current() {
  return program_state<CurrentLinks>();
}

void op_get_current(const nlohmann::json&, const Call&, Reply reply) {
  auto& current_links = current();
  std::lock_guard lock(current_links.mutex);
  reply(current_links.links ? nlohmann::json(*current_links.links) : nlohmann::json(nullptr));
}

// The desktop file declares the scheme when larkfold is installed; the running application
// registers nothing, so these answer what the installation decided.
void op_not_at_run_time(const nlohmann::json&, const Call& call, Reply reply) {
  reply(fail(call.operation + " is not available while larkfold runs"));
}

}  // namespace

}  // namespace lrk::gtk::bridge

namespace lrk::shell {

void register_deep_link_service() {
  using namespace gtk::bridge;
  install();
  register_operation("deep_link.get_current", op_get_current);
  register_operation("deep_link.register", op_not_at_run_time);
  register_operation("deep_link.unregister", op_not_at_run_time);
  register_operation("deep_link.is_registered", op_not_at_run_time);
}

void deep_links_opened(const std::vector<std::string>& urls) {
  using namespace gtk::bridge;
  std::vector<std::string> links;
  for (const auto& raw : urls) {
    // Pages receive text: bytes that are not UTF-8 become U+FFFD, as the launch that handed
    // the links over has already done for links of a later launch.
    gtk::GCharPtr valid(g_utf8_make_valid(raw.c_str(), static_cast<gssize>(raw.size())));
    const std::string text(valid.get());
    // Each link in its URL Standard serialisation; one the parser cannot read passes unchanged.
    auto parsed = url::Url::parse(text);
    links.push_back(parsed ? parsed->href() : text);
  }
  shell::emit(kNewUrlEvent, lrk::bridge::write_json(links));
  auto& current_links = current();
  std::lock_guard lock(current_links.mutex);
  current_links.links = std::move(links);
}

}  // namespace lrk::shell
