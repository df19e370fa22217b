#include "gtk/update_installer/running_instance.h"

#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "gtk/shell/gobject_ptr.h"

namespace lrk::update_installer {
namespace {

constexpr int kTimeoutMs = 5000;

// One call to the bus itself; null when it fails.
gtk::VariantPtr ask_bus(GDBusConnection* bus, const char* method, GVariant* arguments,
                        const char* reply_type) {
  return gtk::VariantPtr(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      arguments, G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr));
}

}  // namespace

bool instance_running(const std::string& application_id) {
  if (!g_dbus_is_name(application_id.c_str())) return false;
  auto bus = gtk::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  auto owner =
      ask_bus(bus.get(), "GetNameOwner", g_variant_new("(s)", application_id.c_str()), "(s)");
  if (!owner) return false;
  const gchar* unique_name = nullptr;
  g_variant_get(owner.get(), "(&s)", &unique_name);
  auto pid =
      ask_bus(bus.get(), "GetConnectionUnixProcessID", g_variant_new("(s)", unique_name), "(u)");
  if (!pid) return false;
  guint32 process = 0;
  g_variant_get(pid.get(), "(u)", &process);
  // Not this process: before it became the watcher (exec keeps its id) it owned the name itself.
  const auto owner_pid = static_cast<pid_t>(process);
  return owner_pid > 0 && owner_pid != getpid() && (kill(owner_pid, 0) == 0 || errno == EPERM);
}

}  // namespace lrk::update_installer
