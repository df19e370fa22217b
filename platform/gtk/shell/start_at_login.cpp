// Starting at login. The desktop's Background portal is asked first (RequestBackground with
// autostart and the command line "larkfold --background"), since a desktop may keep its own list
// of what starts at login; its answer comes in the Response signal of a Request object whose path
// is predicted from the handle_token, so that larkfold listens before it asks. Where no portal
// answers, larkfold writes the XDG autostart entry itself ($XDG_CONFIG_HOME/autostart/{app
// id}.desktop, atomically) or removes exactly that file. Either way the item shows the entry as
// it is found afterwards, not the wish.
#include "gtk/shell/start_at_login.h"
#include "core/program_state.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/autostart/autostart_entry.h"
#include "core/files/atomic_write.h"
#include "core/files/executable_path.h"
#include "core/files/small_file.h"
#include "gtk/shell/actions.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/portal.h"
#include "shell/app.h"

namespace lrk::gtk {

namespace {

constexpr const char* kActionName = "start-at-login";
constexpr const char* kBackgroundInterface = "org.freedesktop.portal.Background";

struct LoginState {
  GSimpleAction* action = nullptr;  // held by the application's action map
  GObjectPtr<GFileMonitor> monitor;
  GObjectPtr<GDBusConnection> bus;
  // Between a request to the portal and its answer; activations meanwhile are ignored.
  bool busy = false;
  bool wanted = false;
  guint response = 0;
};

LoginState& login() {
  return program_state<LoginState>();
}

// The application's id names the entry, as the portal names it; none without an application.
std::optional<std::string> app_id() {
  GApplication* app = g_application_get_default();
  const char* id = app ? g_application_get_application_id(app) : nullptr;
  if (!id) return std::nullopt;
  return std::string(id);
}

std::filesystem::path entry_path() {
  return std::filesystem::path(g_get_user_config_dir()) / "autostart" /
         (app_id().value_or("larkfold") + ".desktop");
}

bool entry_in_force() {
  if (!app_id()) return false;
  const auto text = files::read_small_file(entry_path());
  return text && *text && autostart::starts_at_login(**text);
}

void show_state() {
  if (login().action) {
    g_simple_action_set_state(login().action, g_variant_new_boolean(entry_in_force()));
  }
}

std::string executable() {
  const auto path = files::executable_path();
  return path ? path->string() : std::string(g_get_prgname() ? g_get_prgname() : "larkfold");
}

Result<void> write_entry() {
  const auto id = app_id();
  if (!id) return fail("no application to start");
  const char* name = g_get_application_name();
  auto text = autostart::entry_text({.name = name ? name : *id,
                                     .icon = *id,
                                     .command = {executable(), shell::kBackgroundOption}});
  if (!text) return std::unexpected(text.error());
  std::error_code ec;
  std::filesystem::create_directories(entry_path().parent_path(), ec);
  if (ec) return fail(entry_path().parent_path().string() + ": " + ec.message());
  return files::write_file_atomically(entry_path(), *text);
}

Result<void> remove_entry() {
  std::error_code ec;
  std::filesystem::remove(entry_path(), ec);
  if (ec) return fail(entry_path().string() + ": " + ec.message());
  return {};
}

// The entry itself, with no portal to ask (or one that agreed but left no entry behind).
void apply_entry(bool wanted) {
  if (auto done = wanted ? write_entry() : remove_entry(); !done) {
    std::fprintf(stderr, "[autostart] could not %s the autostart entry: %s\n",
                 wanted ? "write" : "remove", done.error().text.c_str());
  } else {
    std::fprintf(stderr, "[autostart] %s %s\n", wanted ? "wrote" : "removed", entry_path().c_str());
  }
}

void finish() {
  LoginState& state = login();
  if (state.response != 0) g_dbus_connection_signal_unsubscribe(state.bus.get(), state.response);
  state.response = 0;
  state.busy = false;
  show_state();
}

// The error's own text, without GDBus's "GDBus.Error:name:" prefix, on one line.
std::string describe(GError* error) {
  if (!error) return "no answer";
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message ? error->message : "no answer";
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return text.substr(0, 200);
}

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters) {
  LoginState& state = login();
  if (!state.busy || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  guint32 code = 0;
  GVariant* raw = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &raw);
  const VariantPtr results(raw);
  if (code != 0) {
    // The user or the desktop said no: that answer stands.
    std::fprintf(stderr, "[autostart] the desktop portal declined (response %u)\n", code);
    return finish();
  }
  gboolean autostart = FALSE;
  g_variant_lookup(results.get(), "autostart", "b", &autostart);
  std::fprintf(stderr, "[autostart] the desktop portal %s starting at login\n",
               autostart ? "turned on" : "turned off");
  // A portal that agreed without leaving the entry where the session reads it (as some do for
  // programs outside a sandbox) is completed by hand, so the item is what happens at login.
  if (entry_in_force() != state.wanted) apply_entry(state.wanted);
  finish();
}

void on_requested(GObject* source, GAsyncResult* result) {
  GErrorPtr error;
  const VariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, ErrorOut(error)));
  if (reply) return;  // the Response signal follows
  std::fprintf(stderr, "[autostart] no desktop portal for it (%s); using the autostart entry\n",
               describe(error.get()).c_str());
  apply_entry(login().wanted);
  finish();
}

void request(bool wanted) {
  LoginState& state = login();
  state.wanted = wanted;
  GApplication* app = g_application_get_default();
  GDBusConnection* bus = app ? g_application_get_dbus_connection(app) : nullptr;
  if (!bus) {
    apply_entry(wanted);
    return show_state();
  }
  state.bus = retain(bus);
  state.busy = true;
  GCharPtr token(g_strdup_printf("larkfold_login_%08x", g_random_int()));
  const std::string path = portal_request_path(bus, token.get());
  const auto response = callback({"[autostart]", "the portal's answer"}, on_response);
  state.response = g_dbus_connection_signal_subscribe(
      bus, kPortalName, kRequestInterface, "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, response.function, response.data, response.release);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.get()));
  g_variant_builder_add(&options, "{sv}", "reason",
                        g_variant_new_string("Start larkfold at login, in the background, so "
                                             "that the capture shortcut works at once"));
  g_variant_builder_add(&options, "{sv}", "autostart", g_variant_new_boolean(wanted));
  const std::string program = executable();
  const char* command[] = {program.c_str(), shell::kBackgroundOption, nullptr};
  g_variant_builder_add(&options, "{sv}", "commandline", g_variant_new_strv(command, -1));
  g_variant_builder_add(&options, "{sv}", "dbus-activatable", g_variant_new_boolean(FALSE));
  // A bus without the portal answers at once; the timeout only bounds a portal that hangs.
  constexpr int kTimeoutMs = 25000;
  const auto requested = when_ready({"[autostart]", "the portal's request"}, on_requested);
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kBackgroundInterface, "RequestBackground",
                         g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, requested.function,
                         requested.data);
}

void on_entry_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent) {
  if (!login().busy) show_state();
}

}  // namespace

GObjectPtr<GSimpleAction> make_start_at_login_action() {
  auto action =
      make_stateful_action(kActionName, g_variant_new_boolean(entry_in_force()), [](GVariant*) {
        if (login().busy) return;
        request(!entry_in_force());
      });
  login().action = action.get();
  // Whoever changes the entry (the desktop's settings, the user), the item follows.
  if (!app_id()) return action;
  auto file = adopt(g_file_new_for_path(entry_path().c_str()));
  login().monitor = adopt(g_file_monitor_file(file.get(), G_FILE_MONITOR_NONE, nullptr, nullptr));
  if (login().monitor) {
    connect(login().monitor.get(), "changed", {"[autostart]", "a change of the autostart entry"},
            on_entry_changed);
  }
  return action;
}

}  // namespace lrk::gtk
