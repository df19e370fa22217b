/*
 * Checks XDG activation tokens and passes them on: read_activation_token accepts non-empty UTF-8
 * of at most 4096 bytes without control characters, the launch token moves into
 * DESKTOP_STARTUP_ID, and use_activation_token gives a valid one to a Wayland display.
 */
#include "gtk/shell/activation.h"

#include <gdk/gdk.h>
#include <glib.h>

#include <cstdlib>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace lrk::gtk {

namespace {

constexpr std::size_t kMaxTokenLength = 4096;

}  // namespace

std::optional<std::string> read_activation_token(std::string_view text) {
  if (text.empty() || text.size() > kMaxTokenLength) return std::nullopt;
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return std::nullopt;
  }
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // This rejects C0 controls and DEL; a newline (0x0a), for example, fails.
    if (byte < 0x20 || byte == 0x7f) return std::nullopt;
  }
  return std::string(text);
}

void adopt_launch_activation_token() {
  const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
  if (!token) return;
  const char* startup_id = std::getenv("DESKTOP_STARTUP_ID");
  // A non-empty DESKTOP_STARTUP_ID that is already set wins, and the token is copied only when it
  // passes validation.
  if ((!startup_id || !*startup_id) && read_activation_token(token)) {
    g_setenv("DESKTOP_STARTUP_ID", token, TRUE);
  }
  // The variable is cleared in every case, so processes started later do not inherit this token.
  g_unsetenv("XDG_ACTIVATION_TOKEN");
}

void use_activation_token([[maybe_unused]] std::string_view token) {
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) return;
  const auto valid = read_activation_token(token);
  if (!valid) return;
  // GTK hands this token to the compositor with the next focus request and then forgets it.
  gdk_wayland_display_set_startup_notification_id(display, valid->c_str());
#endif
}

}  // namespace lrk::gtk
