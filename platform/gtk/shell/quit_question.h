#pragma once
// Quitting from the menu or its key asks first when quitting would lose work (a download that
// is still running): "Quit" goes on, "Cancel" keeps larkfold running.
#include <functional>
#include <optional>
#include <string>

namespace lrk::gtk {

// Returns the question to ask, or nullopt when quitting loses nothing. Main thread.
using QuitConcern = std::function<std::optional<std::string>()>;
void add_quit_concern(QuitConcern concern);

// Quits at once when no concern speaks, else after the user chose "Quit". Main thread.
void quit_after_asking();

// What a quit must not leave behind (a running download's partial file) is undone by a step
// that runs just before the loop ends, whichever way the quit came. Main thread.
using QuitStep = std::function<void()>;
void add_quit_step(QuitStep step);

// Quits without asking, as a quit that nobody can answer does (a signal from the session): the
// quit steps run, then the loop ends. Main thread.
void quit_without_asking();

}  // namespace lrk::gtk
