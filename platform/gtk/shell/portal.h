#pragma once
// The desktop's portal on the session bus: where its interfaces live.
#include <gio/gio.h>

#include <string>

namespace lrk::gtk {

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// The interface of the Request object through which the portal answers a call.
inline constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// The path of the Request object that the portal makes for a call of ours with `handle_token`:
// the caller's unique name becomes a path element (":1.42" is "1_42"). Listening there before
// the call, the caller cannot miss the answer.
inline std::string portal_request_path(GDBusConnection* bus, const std::string& handle_token) {
  std::string path = std::string(kPortalPath) + "/request/";
  const char* unique = g_dbus_connection_get_unique_name(bus);
  for (const char* p = unique ? unique : ""; *p; ++p) {
    if (*p != ':') path += *p == '.' ? '_' : *p;
  }
  return path + "/" + handle_token;
}

}  // namespace lrk::gtk
