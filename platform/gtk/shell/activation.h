#pragma once
// Activation tokens: the desktop's permission for a window to come forward. In a Wayland session
// a client may only take the focus with a token (xdg-activation) that the desktop handed to
// whatever the user acted on: the launcher of a second launch, or the shortcut portal.
#include <optional>
#include <string>
#include <string_view>

namespace lrk::gtk {

// A token as the desktop hands it over, when it is one: non-empty, at most 4096 bytes of
// printable ASCII or valid UTF-8 without control characters.
[[nodiscard]] std::optional<std::string> read_activation_token(std::string_view text);

// Before GTK starts: a launcher that hands its token over as XDG_ACTIVATION_TOKEN (the
// xdg-activation convention) is heard as well as one that uses DESKTOP_STARTUP_ID, which GTK 3
// reads and a second launch forwards to the running instance with its platform data. The
// variable is taken out of the environment so that programs larkfold starts do not inherit it.
void adopt_launch_activation_token();

// Lets the next focus request of a window use `token`. Main thread only; does nothing outside a
// Wayland session.
void use_activation_token(std::string_view token);

}  // namespace lrk::gtk
