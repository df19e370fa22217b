#include <gio/gio.h>

#include <string>

#include "core/bridge/arguments.h"
#include "core/browser/app_links.h"
#include "core/guarded.h"
#include "core/policy/opener_scope.h"
#include "core/url/url.h"
#include "gtk/bridge/bridge.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/web_context.h"
#include "shell/opener.h"
#include "shell/services.h"
#include "shell/tasks.h"

namespace lrk::embedded {
extern const std::string_view kOpenerClickScript;
}  // namespace lrk::embedded

namespace lrk::gtk::bridge {

using lrk::bridge::invalid_arg;
using lrk::bridge::optional_string_arg;
using lrk::bridge::string_arg;

namespace {

// Opens with the desktop's default handler off the main thread: launching may take a moment.
void open_in_background(std::string uri, Reply reply) {
  shell::spawn_task([uri = std::move(uri), reply = std::move(reply)] {
    guarded("[opener]", "opening a URL", [&] {
      auto opened = shell::open_url(uri);
      reply(opened ? Result<nlohmann::json>(nullptr) : std::unexpected(opened.error()));
    });
  });
}

void op_open_url(const nlohmann::json& args, const Call& call, Reply reply) {
  auto url = string_arg(args, call.operation, "url");
  if (!url) return reply(std::unexpected(url.error()));
  auto program = optional_string_arg(args, call.operation, "with");
  if (!program) return reply(std::unexpected(program.error()));
  // 6. The URL must lie within the granted scope. A named program is only reported: an allowed
  // URL always opens with the desktop's default handler, so a page cannot pick what runs.
  auto admitted = policy::check_open_url(call.scopes, *url, *program);
  if (!admitted) {
    // Another application's link (a meeting, a chat...): the user is asked, as for a link the
    // page follows, and the desktop's application for its scheme opens it on Open.
    auto parsed = url::Url::parse(*url);
    if (parsed && !*program &&
        browser::asks_before_opening(parsed->scheme(), app_context().deep_link_schemes) &&
        shell::open_in_app_after_asking(parsed->href(), std::string(parsed->scheme()))) {
      return reply(Result<nlohmann::json>(nullptr));
    }
    return reply(std::unexpected(admitted.error()));
  }
  // What opens is the URL the check judged, in its serialisation, never the page's raw text.
  open_in_background(std::move(*admitted), std::move(reply));
}

Result<std::string> file_uri(const nlohmann::json& args, const std::string& command) {
  auto path = string_arg(args, command, "path");
  if (!path) return std::unexpected(path.error());
  if (!g_path_is_absolute(path->c_str())) {
    return std::unexpected(invalid_arg(command, "path", "expected an absolute path"));
  }
  GErrorPtr error;
  GCharPtr uri(g_filename_to_uri(path->c_str(), nullptr, ErrorOut(error)));
  if (!uri) return fail(error ? error->message : "not a file path");
  return std::string(uri.get());
}

void op_open_path(const nlohmann::json& args, const Call& call, Reply reply) {
  auto uri = file_uri(args, call.operation);
  if (!uri) return reply(std::unexpected(uri.error()));
  open_in_background(std::move(*uri), std::move(reply));
}

void op_reveal_item_in_dir(const nlohmann::json& args, const Call& call, Reply reply) {
  auto path = string_arg(args, call.operation, "path");
  if (!path) return reply(std::unexpected(path.error()));
  GCharPtr folder(g_path_get_dirname(path->c_str()));
  auto uri = file_uri(nlohmann::json{{"path", folder.get()}}, call.operation);
  if (!uri) return reply(std::unexpected(uri.error()));
  open_in_background(std::move(*uri), std::move(reply));
}

}  // namespace

}  // namespace lrk::gtk::bridge

namespace lrk::shell {

void register_opener_service() {
  using namespace gtk::bridge;
  install();
  register_operation("opener.open_url", op_open_url);
  register_operation("opener.open_path", op_open_path);
  register_operation("opener.reveal_item_in_dir", op_reveal_item_in_dir);
  add_top_frame_script(std::string(embedded::kOpenerClickScript));
}

}  // namespace lrk::shell
