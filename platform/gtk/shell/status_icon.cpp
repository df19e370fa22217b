// The status icon as a StatusNotifierItem on the session bus, its menu as a com.canonical.dbusmenu
// object, both served here with GDBus. The icon registers with the desktop's
// StatusNotifierWatcher whenever one is on the bus (again after the watcher restarts); without a
// watcher (GNOME without an extension for it) nothing is registered and nothing is logged.
#include "shell/status_icon.h"
#include "core/program_state.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/web_context.h"

namespace lrk::gtk {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// The root of the menu's layout; the items are 1, 2, ...
constexpr gint32 kRootId = 0;

constexpr const char* kInterfacesXml = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
 </interface>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
   <arg name="propertyNames" type="as" direction="in"/>
   <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
   <arg name="properties" type="a(ia{sv})" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
   <arg name="value" type="v" direction="out"/>
  </method>
  <method name="Event">
   <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
   <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
  </method>
  <method name="AboutToShow">
   <arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
   <arg name="ids" type="ai" direction="in"/><arg name="updatesNeeded" type="ai" direction="out"/>
   <arg name="idErrors" type="ai" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
   <arg name="updatedProps" type="a(ia{sv})"/><arg name="removedProps" type="a(ias)"/>
  </signal>
  <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
  <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
 </interface>
</node>)xml";

struct StatusIcon {
  std::vector<shell::StatusIconItem> items;
  GObjectPtr<GDBusConnection> bus;
  GDBusNodeInfo* interfaces = nullptr;  // lives as long as the process
  std::string bus_name;                 // the item's own well-known name
  bool served = false;
};

StatusIcon& icon() {
  return program_state<StatusIcon>();
}

// Runs item `id` (1-based) when there is one.
void run_item(gint32 id) {
  const auto& items = icon().items;
  if (id < 1 || static_cast<std::size_t>(id) > items.size()) return;
  if (const auto& activate = items[static_cast<std::size_t>(id) - 1].activate) activate();
}

// The default icon as the item's pixmap: ARGB32 in network byte order, from RGBA rows.
GVariant* icon_pixmap() {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  const RgbaImage& image = app_context().default_icon;
  if (image.width > 0 && image.pixels.size() == std::size_t{image.width} * image.height * 4) {
    std::vector<std::uint8_t> argb(image.pixels.size());
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
      argb[i] = image.pixels[i + 3];
      argb[i + 1] = image.pixels[i];
      argb[i + 2] = image.pixels[i + 1];
      argb[i + 3] = image.pixels[i + 2];
    }
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(guint8));
    g_variant_builder_add(&pixmaps, "(ii@ay)", static_cast<gint32>(image.width),
                          static_cast<gint32>(image.height), bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

std::string app_id() {
  GApplication* app = g_application_get_default();
  const char* id = app ? g_application_get_application_id(app) : nullptr;
  return id ? id : "larkfold";
}

std::string title() {
  const char* name = g_get_application_name();
  return name ? name : "larkfold";
}

GVariant* item_property(const gchar* name) {
  const std::string property(name);
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(app_id().c_str());
  if (property == "Title") return g_variant_new_string(title().c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconName") return g_variant_new_string(app_id().c_str());
  if (property == "IconPixmap") return icon_pixmap();
  if (property == "OverlayIconName" || property == "AttentionIconName") {
    return g_variant_new_string("");
  }
  if (property == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "",
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), title().c_str(),
                         "");
  }
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

GVariant* menu_property(const gchar* name) {
  const std::string property(name);
  if (property == "Version") return g_variant_new_uint32(3);
  if (property == "TextDirection") return g_variant_new_string("ltr");
  if (property == "Status") return g_variant_new_string("normal");
  if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

// The properties of menu entry `id`: the root holds the items as its submenu.
GVariant* entry_properties(gint32 id) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (id == kRootId) {
    g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
  } else {
    const auto& item = icon().items[static_cast<std::size_t>(id) - 1];
    g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(item.label.c_str()));
    g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&properties);
}

bool known_entry(gint32 id) {
  return id >= kRootId && static_cast<std::size_t>(id) <= icon().items.size();
}

// The layout below `parent`: the root's children are the items; items have none.
GVariant* layout_of(gint32 parent, gint32 depth) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (parent == kRootId && depth != 0) {
    for (std::size_t i = 0; i < icon().items.size(); ++i) {
      g_variant_builder_add(&children, "v", layout_of(static_cast<gint32>(i + 1), depth - 1));
    }
  }
  return g_variant_new("(i@a{sv}av)", parent, entry_properties(parent), &children);
}

void menu_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const std::string name(method);
  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = 0;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, nullptr);
    if (!known_entry(parent)) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                                 "no such menu entry");
      return;
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", 1U, layout_of(parent, depth)));
  } else if (name == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai@as)", &ids, nullptr);
    GVariantBuilder found;
    g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id)) {
      if (known_entry(id)) g_variant_builder_add(&found, "(i@a{sv})", id, entry_properties(id));
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &found));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const gchar* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    VariantPtr all(known_entry(id) ? g_variant_ref_sink(entry_properties(id)) : nullptr);
    VariantPtr value(all ? g_variant_lookup_value(all.get(), property, nullptr) : nullptr);
    if (!value) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                                 "no such property");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
  } else if (name == "Event") {
    gint32 id = 0;
    const gchar* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (std::string(event) == "clicked") run_item(id);
  } else if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    std::vector<gint32> clicked;
    gint32 id = 0;
    const gchar* event = nullptr;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
      if (!known_entry(id)) {
        g_variant_builder_add(&errors, "i", id);
      } else if (std::string(event) == "clicked") {
        clicked.push_back(id);
      }
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const gint32 each : clicked) run_item(each);
  } else if (name == "AboutToShow") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                 gpointer) {
  if (std::string(interface) == "com.canonical.dbusmenu") {
    menu_call(method, parameters, invocation);
  } else {
    // A click on the icon shows larkfold; the others are the desktop's business.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (std::string(method) == "Activate") run_item(1);
  }
}

// A call whose answer failed is answered with an error, so the desktop does not wait for it.
constexpr auto kCallFailed = [](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant*, GDBusMethodInvocation* invocation,
                                gpointer) noexcept {
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                             "internal error");
};

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                       const gchar* property, GError** error, gpointer) {
  GVariant* value = std::string(interface) == "com.canonical.dbusmenu" ? menu_property(property)
                                                                       : item_property(property);
  if (!value) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  }
  return value;
}

// A property whose read failed is reported as unknown.
constexpr auto kPropertyFailed = [](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* property, GError** error,
                                    gpointer) noexcept -> GVariant* {
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
};

constexpr Guard kCallGuard{"[status-icon]", "a call from the desktop"};
constexpr Guard kPropertyGuard{"[status-icon]", "a property read"};
constexpr GDBusInterfaceVTable kVTable = {entry<&method_call, kCallGuard, kCallFailed>,
                                          entry<&get_property, kPropertyGuard, kPropertyFailed>,
                                          nullptr,
                                          {}};

// Serves the item and its menu (once) and owns the item's bus name.
bool serve() {
  StatusIcon& state = icon();
  if (state.served) return true;
  GErrorPtr error;
  state.interfaces = g_dbus_node_info_new_for_xml(kInterfacesXml, ErrorOut(error));
  if (!state.interfaces) return false;
  for (const auto& [path, index] : {std::pair{kItemPath, 0}, std::pair{kMenuPath, 1}}) {
    if (g_dbus_connection_register_object(state.bus.get(), path,
                                          state.interfaces->interfaces[index], &kVTable, nullptr,
                                          nullptr, ErrorOut(error)) == 0) {
      return false;
    }
  }
  state.bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  g_bus_own_name_on_connection(state.bus.get(), state.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                               nullptr, nullptr, nullptr, nullptr);
  state.served = true;
  return true;
}

void on_registered(GObject* source, GAsyncResult* result) {
  GErrorPtr error;
  VariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, ErrorOut(error)));
  if (!reply && error) {
    g_dbus_error_strip_remote_error(error.get());
    std::fprintf(stderr, "[status-icon] the desktop's status area refused the icon: %s\n",
                 error->message);
  }
}

// A watcher is (again) on the bus: the icon registers with it.
void on_watcher(GDBusConnection* bus, const gchar*, const gchar*) {
  if (!serve()) return;
  const auto registered = when_ready({"[status-icon]", "the registration"}, on_registered);
  g_dbus_connection_call(bus, kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem",
                         g_variant_new("(s)", icon().bus_name.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, registered.function, registered.data);
}

}  // namespace

}  // namespace lrk::gtk

namespace lrk::shell {

void show_status_icon(std::vector<StatusIconItem> items) {
  gtk::StatusIcon& state = gtk::icon();
  GApplication* app = g_application_get_default();
  GDBusConnection* bus = app ? g_application_get_dbus_connection(app) : nullptr;
  if (!bus || !state.items.empty()) return;
  state.items = std::move(items);
  state.bus = gtk::retain(bus);
  const auto appeared =
      gtk::callback({"[status-icon]", "a status area appearing"}, gtk::on_watcher);
  g_bus_watch_name_on_connection(bus, gtk::kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                 appeared.function, nullptr, appeared.data, appeared.release);
}

}  // namespace lrk::shell
