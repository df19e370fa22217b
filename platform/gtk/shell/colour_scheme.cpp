/*
 * Keeps GTK's prefer-dark setting, which pages read, in step with the desktop Settings portal, and
 * separately swaps a named CSS theme onto the screen for the window chrome.
 * follow_desktop_colour_scheme first records GTK's own preference, then subscribes to
 * SettingChanged and sends one asynchronous Read. Both paths unwrap the answer through read_value
 * and end in apply_portal_value. Everything shares one DesktopScheme from program_state: followed
 * makes later calls return at once, gtk_prefers_dark is the fallback for "no preference", and
 * chrome remembers the provider now on the screen so set_chrome_theme can remove it before adding
 * another.
 */
#include "gtk/shell/colour_scheme.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/program_state.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/portal.h"

namespace lrk::gtk {

namespace {

// The portal interface, and the one setting in it that is read and watched; any other namespace or
// key is ignored.
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

struct DesktopScheme {
  // Set by the first follow_desktop_colour_scheme call and never cleared, even when no session bus
  // is found.
  bool followed = false;
  bool gtk_prefers_dark = false;  // GTK's own setting before larkfold changed anything
  // Null when the session bus could not be reached; then no signal is watched and nothing is read.
  GObjectPtr<GDBusConnection> bus;
  // The chrome's theme now. Owned by GTK's cache of named themes.
  GtkCssProvider* chrome = nullptr;
};

DesktopScheme& desktop() {
  return program_state<DesktopScheme>();
}

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
void apply_portal_value(std::uint32_t value) {
  // Values 1 and 2 decide; 0 or any other number, for example 7, falls back to the preference
  // recorded before following began.
  const bool dark = value == 1 ? true : value == 2 ? false : desktop().gtk_prefers_dark;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE,
               nullptr);
}

// The value inside the portal's answer, which wraps it in one or two variants.
bool read_value(GVariant* value, std::uint32_t& out) {
  // A reference of its own, so the loop can replace inner with each unwrapped child while the
  // caller's variant stays untouched. A v holding a v holding a u unwraps twice.
  VariantPtr inner(g_variant_ref(value));
  while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) {
    inner.reset(g_variant_get_variant(inner.get()));
  }
  // On any other type, out keeps its value and false tells the caller to ignore the answer.
  if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) return false;
  out = g_variant_get_uint32(inner.get());
  return true;
}

void on_read(GObject* source, GAsyncResult* result) {
  GErrorPtr error;
  const VariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, ErrorOut(error)));
  if (!reply) return;  // no portal: GTK's own setting stands
  // The reply has type (v), so child 0 is the wrapped setting.
  const VariantPtr value(g_variant_get_child_value(reply.get(), 0));
  std::uint32_t scheme = 0;
  if (read_value(value.get(), scheme)) apply_portal_value(scheme);
}

void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters) {
  // SettingChanged carries namespace, key and value; a payload of any other shape is dropped.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  // "&s" borrows the strings from parameters, which outlives their use here.
  g_variant_get_child(parameters, 0, "&s", &name_space);
  g_variant_get_child(parameters, 1, "&s", &key);
  const VariantPtr value(g_variant_get_child_value(parameters, 2));
  std::uint32_t scheme = 0;
  if (g_strcmp0(name_space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0 &&
      read_value(value.get(), scheme)) {
    apply_portal_value(scheme);
  }
}

std::string base_theme_name() {
  gchar* raw = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-theme-name", &raw, nullptr);
  const GCharPtr name(raw);
  // An unset theme name falls back to a fixed default.
  std::string base = name ? name.get() : "Adwaita";
  // Strips a dark suffix so the dark look is asked for only through the variant argument:
  // "Foo-dark" becomes "Foo".
  for (const char* suffix : {"-dark", "-Dark", ":dark"}) {
    if (base.ends_with(suffix)) base.resize(base.size() - std::string(suffix).size());
  }
  return base;
}

}  // namespace

void follow_desktop_colour_scheme() {
  // exchange returns the old flag, so only the first call goes on.
  if (std::exchange(desktop().followed, true)) return;
  gboolean prefers_dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefers_dark,
               nullptr);
  // Stored before any portal answer overwrites the setting, so a later "no preference" restores
  // GTK's own value.
  desktop().gtk_prefers_dark = prefers_dark != FALSE;
  // Errors are discarded; without a bus GTK's setting stays as it is.
  desktop().bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!desktop().bus) return;
  const auto changed = callback({"[theme]", "following the desktop's colour scheme"}, on_changed);
  // Subscribed before the Read, so a change sent while the read is in flight still arrives.
  g_dbus_connection_signal_subscribe(desktop().bus.get(), kPortalName, kSettings, "SettingChanged",
                                     kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                     changed.function, changed.data, changed.release);
  const auto read = when_ready({"[theme]", "reading the desktop's colour scheme"}, on_read);
  // Waits at most 2000 ms; on timeout or error on_read gets no reply and changes nothing.
  g_dbus_connection_call(desktop().bus.get(), kPortalName, kPortalPath, kSettings, "Read",
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, read.function, read.data);
}

void set_chrome_theme(shell::Theme theme) {
  // A reference to the stored pointer, so the assignment at the end updates the shared state.
  GtkCssProvider*& current = desktop().chrome;
  GdkScreen* screen = gdk_screen_get_default();
  // Without a default screen nothing is changed and chrome keeps its old value.
  if (!screen) return;
  // GTK caches named providers, so the same name and variant give the same pointer, which makes
  // the comparison below meaningful.
  GtkCssProvider* wanted = gtk_css_provider_get_named(
      base_theme_name().c_str(), theme == shell::Theme::kDark ? "dark" : nullptr);
  // The same provider again: removing and re-adding it would only restyle every widget for
  // nothing.
  if (wanted == current) return;
  // The previous theme leaves first, so at most one chrome theme is on the screen.
  if (current) gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(current));
  // Just above the desktop's theme, below larkfold's own rules.
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(wanted),
                                            GTK_STYLE_PROVIDER_PRIORITY_THEME + 1);
  current = wanted;
}

}  // namespace lrk::gtk
