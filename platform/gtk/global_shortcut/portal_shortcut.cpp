// The global-shortcut service over the desktop's GlobalShortcuts portal. One portal session per
// binding: CreateSession, then BindShortcuts with one shortcut, each answered later by the
// Response signal of a Request object whose path the caller predicts from its handle_token, so
// that it listens before it asks. Activated and Deactivated then report the presses. Every
// signal is taken only from the portal's own unique bus name.
#include "gtk/global_shortcut/portal_shortcut.h"
#include "core/program_state.h"

#include <gio/gio.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/shortcut/portal_trigger.h"
#include "gtk/shell/activation.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/portal.h"

namespace lrk::gtk {

namespace {

constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kRegistryInterface = "org.freedesktop.host.portal.Registry";
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
// The bus daemon answers its own questions at once; this only bounds a broken bus.
constexpr int kBusTimeoutMs = 5000;

enum class Stage { kProbing, kCreatingSession, kBinding, kBound, kFailed };

struct PortalBinding;
using ResponseStep = void (*)(PortalBinding&, guint32 code, GVariant* results);

// A binding's callbacks hold it weakly: one that has ended (with the program's state) finds
// nothing to act on.
struct PortalBinding : std::enable_shared_from_this<PortalBinding> {
  PortalBinding() = default;
  ~PortalBinding();
  PortalBinding(const PortalBinding&) = delete;
  PortalBinding& operator=(const PortalBinding&) = delete;

  std::string text;
  std::string id;
  std::string description;
  std::string trigger;
  std::function<void(shell::KeyState)> handler;
  GObjectPtr<GDBusConnection> bus;
  // The portal's unique bus name, once known; signals from anyone else are ignored.
  std::string portal;
  std::string session;
  Stage stage = Stage::kProbing;
  std::string request_path;
  ResponseStep on_response = nullptr;
  guint response_subscription = 0;
  guint activated_subscription = 0;
  guint deactivated_subscription = 0;
  guint closed_subscription = 0;
  bool down = false;
};

// Main thread only.
struct PortalBindings {
  std::vector<std::shared_ptr<PortalBinding>> all;
  unsigned tokens = 0;      // tokens made so far
  bool registered = false;  // whether larkfold's id was given to the portal's registry
};

PortalBindings& portal() {
  return program_state<PortalBindings>();
}

std::vector<std::shared_ptr<PortalBinding>>& bindings() {
  return portal().all;
}

void unsubscribe(PortalBinding& b, guint& subscription) {
  if (subscription != 0) g_dbus_connection_signal_unsubscribe(b.bus.get(), subscription);
  subscription = 0;
}

PortalBinding::~PortalBinding() {
  for (guint* subscription : {&response_subscription, &activated_subscription,
                              &deactivated_subscription, &closed_subscription}) {
    unsubscribe(*this, *subscription);
  }
}

// The end of a binding: the one line that says why, and nothing left listening.
void give_up(PortalBinding& b, const std::string& reason) noexcept {
  if (b.stage == Stage::kFailed) return;
  const bool was_bound = b.stage == Stage::kBound;
  b.stage = Stage::kFailed;
  unsubscribe(b, b.response_subscription);
  unsubscribe(b, b.activated_subscription);
  unsubscribe(b, b.deactivated_subscription);
  unsubscribe(b, b.closed_subscription);
  if (!b.session.empty() && !was_bound) {
    g_dbus_connection_call(b.bus.get(), b.portal.c_str(), b.session.c_str(), kSessionInterface,
                           "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                           nullptr);
  }
  if (was_bound) {
    std::fprintf(stderr, "[global-shortcut] %s is no longer bound: %s\n", b.text.c_str(),
                 reason.c_str());
  } else {
    std::fprintf(stderr, "[global-shortcut] failed to register %s: %s\n", b.text.c_str(),
                 reason.c_str());
  }
}

// Whether a binding whose step failed (threw) is given up, or only that step is lost.
enum class OnFailure { kGiveUp, kKeep };

using SignalStep = void (*)(PortalBinding& b, GVariant* parameters);
using ReplyStep = void (*)(PortalBinding& b, GObject* source, GAsyncResult* result);

// Subscribes `step` to the portal's signal `member` of `interface` at `path`.
guint subscribe(PortalBinding& b, const char* interface, const char* member, const char* path,
                const char* what, SignalStep step, OnFailure on_failure) {
  std::weak_ptr<PortalBinding> binding = b.weak_from_this();
  const auto handler = callback(
      {"[global-shortcut]", what},
      [binding, step](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters) {
        if (const auto held = binding.lock()) step(*held, parameters);
      },
      [binding, on_failure](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant*) noexcept {
        const auto held = binding.lock();
        if (held && on_failure == OnFailure::kGiveUp) give_up(*held, "internal error");
      });
  return g_dbus_connection_signal_subscribe(b.bus.get(), b.portal.c_str(), interface, member, path,
                                            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, handler.function,
                                            handler.data, handler.release);
}

// The callback of a call whose reply `step` takes; a step that fails gives the binding up.
auto when_replied(PortalBinding& b, const char* what, ReplyStep step) {
  std::weak_ptr<PortalBinding> binding = b.weak_from_this();
  return callback_once(
      {"[global-shortcut]", what},
      [binding, step](GObject* source, GAsyncResult* result) {
        if (const auto held = binding.lock()) step(*held, source, result);
      },
      [binding](GObject*, GAsyncResult*) noexcept {
        if (const auto held = binding.lock()) give_up(*held, "internal error");
      });
}

// Text from the bus as one short line: whatever answers on the bus chooses it.
std::string one_line(std::string_view text) {
  constexpr std::size_t kMaxLength = 300;
  std::string out(text.substr(0, kMaxLength));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

// The error's own text, without GDBus's "GDBus.Error:name:" prefix, and the D-Bus error name.
std::string describe(GError* error) {
  if (!error) return "unknown error";
  GCharPtr remote(g_dbus_error_get_remote_error(error));
  g_dbus_error_strip_remote_error(error);
  std::string text = one_line(error->message ? error->message : "unknown error");
  if (remote) text += " (" + one_line(remote.get()) + ")";
  return text;
}

// A token for handle_token and session_handle_token: a valid object path element, new each time.
std::string new_token() {
  GCharPtr token(g_strdup_printf("larkfold_%u_%08x", ++portal().tokens, g_random_int()));
  return token.get();
}

void on_response(PortalBinding& b, GVariant* parameters) {
  if (b.stage == Stage::kFailed || !b.on_response) return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  guint32 code = 0;
  GVariant* raw_results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &raw_results);
  VariantPtr results(raw_results);
  unsubscribe(b, b.response_subscription);
  const ResponseStep step = std::exchange(b.on_response, nullptr);
  step(b, code, results.get());
}

void listen_for_response(PortalBinding& b, const std::string& path) {
  unsubscribe(b, b.response_subscription);
  b.request_path = path;
  b.response_subscription = subscribe(b, kRequestInterface, "Response", path.c_str(),
                                      "portal response", on_response, OnFailure::kGiveUp);
}

void on_request_started(PortalBinding& b, GObject* source, GAsyncResult* result) {
  GErrorPtr error;
  VariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, ErrorOut(error)));
  if (b.stage == Stage::kFailed) return;
  if (!reply) {
    give_up(b, "the desktop portal refused the request: " + describe(error.get()));
    return;
  }
  const gchar* handle = nullptr;
  g_variant_get(reply.get(), "(&o)", &handle);
  // A portal older than handle_token names the request itself; listen there instead.
  if (handle && b.request_path != handle && b.on_response) {
    listen_for_response(b, handle);
  }
}

// Listens for the Response of the request that `token` names, then makes the call.
void start_request(PortalBinding& b, const char* method, GVariant* parameters,
                   const std::string& token, ResponseStep step) {
  b.on_response = step;
  listen_for_response(b, portal_request_path(b.bus.get(), token));
  const auto started = when_replied(b, "portal request", on_request_started);
  g_dbus_connection_call(b.bus.get(), b.portal.c_str(), kPortalPath, kShortcutsInterface, method,
                         parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         started.function, started.data);
}

std::string refusal(guint32 code) {
  if (code == 1) return "the request was cancelled on the desktop";
  return "the desktop portal refused it (response " + std::to_string(code) + ")";
}

// Whether the portal's list of bound shortcuts, when it sent one, holds ours.
bool bound_in(const PortalBinding& b, GVariant* results) {
  VariantPtr shortcuts(g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
  if (!shortcuts) return true;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts.get());
  const gchar* id = nullptr;
  GVariant* properties = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
    VariantPtr owned(properties);
    if (id && b.id == id) return true;
  }
  return false;
}

void on_bound(PortalBinding& b, guint32 code, GVariant* results) {
  if (code != 0) return give_up(b, refusal(code));
  if (!bound_in(b, results)) return give_up(b, "the desktop did not bind it");
  b.stage = Stage::kBound;
}

void bind_shortcut(PortalBinding& b) {
  b.stage = Stage::kBinding;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "description",
                        g_variant_new_string(b.description.c_str()));
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                        g_variant_new_string(b.trigger.c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", b.id.c_str(), &properties);
  const std::string token = new_token();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  start_request(b, "BindShortcuts",
                g_variant_new("(oa(sa{sv})sa{sv})", b.session.c_str(), &shortcuts, "", &options),
                token, on_bound);
}

void on_session_closed(PortalBinding& b, GVariant* /*parameters*/) {
  b.session.clear();
  give_up(b, "the desktop closed its shortcut session");
}

void on_session(PortalBinding& b, guint32 code, GVariant* results) {
  if (code != 0) return give_up(b, "no shortcut session: " + refusal(code));
  // The portal documents an object path; some send it as a string.
  VariantPtr handle(g_variant_lookup_value(results, "session_handle", nullptr));
  if (handle && (g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH) ||
                 g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING))) {
    const gchar* path = g_variant_get_string(handle.get(), nullptr);
    if (g_variant_is_object_path(path)) b.session = path;
  }
  if (b.session.empty()) return give_up(b, "the desktop portal named no shortcut session");
  b.closed_subscription = subscribe(b, kSessionInterface, "Closed", b.session.c_str(),
                                    "portal session end", on_session_closed, OnFailure::kGiveUp);
  bind_shortcut(b);
}

// Activated and Deactivated: (session, shortcut id, timestamp, options).
bool is_ours(const PortalBinding& b, GVariant* parameters, GVariant** options) {
  if (b.stage != Stage::kBound) return false;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return false;
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  guint64 timestamp = 0;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, options);
  return b.session == session && b.id == id;
}

void on_activated(PortalBinding& b, GVariant* parameters) {
  GVariant* raw_options = nullptr;
  const bool ours = is_ours(b, parameters, &raw_options);
  VariantPtr options(raw_options);
  if (!ours) return;
  // The desktop may hand over the right to come forward with the press.
  const gchar* token = nullptr;
  if (g_variant_lookup(options.get(), "activation_token", "&s", &token) && token) {
    use_activation_token(token);
  }
  // Each activation is a press: the portal reports activations, not key repeats, and a
  // desktop that never reports the release must not leave the shortcut dead.
  b.down = true;
  b.handler(shell::KeyState::kPressed);
}

void on_deactivated(PortalBinding& b, GVariant* parameters) {
  GVariant* raw_options = nullptr;
  const bool ours = is_ours(b, parameters, &raw_options);
  VariantPtr options(raw_options);
  if (!ours || !b.down) return;
  b.down = false;
  b.handler(shell::KeyState::kReleased);
}

void create_session(PortalBinding& b) {
  b.stage = Stage::kCreatingSession;
  b.activated_subscription = subscribe(b, kShortcutsInterface, "Activated", kPortalPath,
                                       "shortcut activation", on_activated, OnFailure::kKeep);
  b.deactivated_subscription = subscribe(b, kShortcutsInterface, "Deactivated", kPortalPath,
                                         "shortcut release", on_deactivated, OnFailure::kKeep);
  const std::string token = new_token();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(new_token().c_str()));
  start_request(b, "CreateSession", g_variant_new("(a{sv})", &options), token, on_session);
}

void on_portal_owner(PortalBinding& b, GObject* source, GAsyncResult* result) {
  GErrorPtr error;
  VariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, ErrorOut(error)));
  if (!reply)
    return give_up(b, "the desktop portal left the session bus: " + describe(error.get()));
  const gchar* owner = nullptr;
  g_variant_get(reply.get(), "(&s)", &owner);
  b.portal = owner ? owner : "";
  if (b.portal.empty()) return give_up(b, "the desktop portal has no owner on the session bus");
  create_session(b);
}

// The portal answers for GlobalShortcuts only when a desktop backend implements them.
void on_probed(PortalBinding& b, GObject* source, GAsyncResult* result) {
  GErrorPtr error;
  VariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, ErrorOut(error)));
  if (!reply) {
    return give_up(b, "the desktop portal offers no global shortcuts (" +
                          std::string(kShortcutsInterface) + "): " + describe(error.get()));
  }
  const auto owner = when_replied(b, "portal lookup", on_portal_owner);
  g_dbus_connection_call(b.bus.get(), kBusName, kBusPath, kBusName, "GetNameOwner",
                         g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(s)"),
                         G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, owner.function,
                         owner.data);
}

void probe(PortalBinding& b) {
  const auto probed = when_replied(b, "portal probe", on_probed);
  g_dbus_connection_call(b.bus.get(), kPortalName, kPortalPath, "org.freedesktop.DBus.Properties",
                         "Get", g_variant_new("(ss)", kShortcutsInterface, "version"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         probed.function, probed.data);
}

// Whatever the registry said (a portal without one answers with an error), the probe follows.
void on_registered(PortalBinding& b, GObject* source, GAsyncResult* result) {
  GErrorPtr error;
  VariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, ErrorOut(error)));
  probe(b);
}

// Whether the bus has, or can start, something under the portal's name.
Result<void> portal_on_bus(GDBusConnection* bus) {
  GErrorPtr error;
  VariantPtr owned(g_dbus_connection_call_sync(
      bus, kBusName, kBusPath, kBusName, "NameHasOwner", g_variant_new("(s)", kPortalName),
      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, ErrorOut(error)));
  if (!owned) return fail("the session bus did not answer: " + describe(error.get()));
  gboolean has_owner = FALSE;
  g_variant_get(owned.get(), "(b)", &has_owner);
  if (has_owner) return {};
  VariantPtr activatable(g_dbus_connection_call_sync(
      bus, kBusName, kBusPath, kBusName, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, ErrorOut(error)));
  if (activatable) {
    GVariantIter* names = nullptr;
    g_variant_get(activatable.get(), "(as)", &names);
    const gchar* name = nullptr;
    bool found = false;
    while (g_variant_iter_loop(names, "&s", &name)) found = found || g_str_equal(name, kPortalName);
    g_variant_iter_free(names);
    if (found) return {};
  }
  return fail("this Wayland session has no desktop portal (" + std::string(kPortalName) +
              ") on the session bus to bind global shortcuts");
}

std::string shortcut_id(std::string_view description) {
  std::string id;
  for (const char c : description) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum) {
      id += c;
    } else if (c >= 'A' && c <= 'Z') {
      id += static_cast<char>(c - 'A' + 'a');
    } else if (!id.empty() && id.back() != '-') {
      id += '-';
    }
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  return id.empty() ? "shortcut" : id;
}

}  // namespace

Result<void> register_portal_shortcut(std::string_view text,
                                      const shortcut::Accelerator& accelerator,
                                      std::string_view description,
                                      std::function<void(shell::KeyState)> handler) {
  GApplication* app = g_application_get_default();
  GDBusConnection* bus = app ? g_application_get_dbus_connection(app) : nullptr;
  GObjectPtr<GDBusConnection> owned_bus =
      bus ? retain(bus) : adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!owned_bus) return fail("no session bus, so no desktop portal to bind global shortcuts");
  if (auto found = portal_on_bus(owned_bus.get()); !found) return found;

  auto binding = std::make_shared<PortalBinding>();
  binding->text = std::string(text);
  binding->trigger = shortcut::portal_trigger(accelerator);
  for (const auto& existing : bindings()) {
    if (existing->stage != Stage::kFailed && existing->trigger == binding->trigger) {
      return fail("'" + std::string(text) + "' is already registered");
    }
  }
  binding->description = std::string(description);
  binding->id = shortcut_id(description);
  binding->handler = std::move(handler);
  binding->bus = std::move(owned_bus);
  PortalBinding& b = *bindings().emplace_back(std::move(binding));
  // Asked of the well-known name, which starts the portal when the bus can. A portal that keeps
  // a registry of applications outside a sandbox learns larkfold's id first (once), so that the
  // desktop can name it and remember the user's choice; older portals have no registry.
  const char* app_id = app ? g_application_get_application_id(app) : nullptr;
  if (app_id && !std::exchange(portal().registered, true)) {
    const auto registered_reply = when_replied(b, "portal registration", on_registered);
    g_dbus_connection_call(b.bus.get(), kPortalName, kPortalPath, kRegistryInterface, "Register",
                           g_variant_new("(sa{sv})", app_id, nullptr), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, registered_reply.function,
                           registered_reply.data);
  } else {
    probe(b);
  }
  return {};
}

}  // namespace lrk::gtk
