#pragma once
// The desktop's portal on the session bus: where its interfaces live.

namespace lrk::gtk {

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

}  // namespace lrk::gtk
