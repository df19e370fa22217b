/*
 * Opens a URL in the desktop's default handler, returning GIO's error message when launching
 * fails.
 */
#include "shell/opener.h"

#include <gio/gio.h>

#include <string>

#include "gtk/shell/gobject_ptr.h"

namespace lrk::shell {

Result<void> open_url(std::string_view url) {
  // Copied so GIO gets a NUL-terminated string.
  const std::string text(url);
  gtk::GErrorPtr error;
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, gtk::ErrorOut(error))) {
    return fail(error ? error->message : "no handler for this URL");
  }
  return {};
}

}  // namespace lrk::shell
