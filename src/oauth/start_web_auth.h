#pragma once
// The sign-in command: the web app signs the user in through the user's own browser.
#include <string>
#include <vector>

#include "oauth/result_slot.h"

namespace lrk::oauth {

// The page command's name.
inline constexpr std::string_view kStartWebAuth = "start_web_auth";

// Checks `url`, then starts a browser sign-in anchored on the window labelled `window_label` and
// answers `done` once with its result. A refused URL is answered at once, before anything
// reaches the main thread. After a successful sign-in the main window comes forward. Nothing is
// logged: the URL carries sign-in state. Any thread; the check runs on a background task.
void start_web_auth(std::string window_label, std::string url, SignInReceiver done);

// Registers start_web_auth as a page command. Main thread, before the first window exists.
void register_commands();

// The system asked larkfold to open `urls`. While a sign-in waits, the first callback URL among
// them that answers its request ends it and is not also a deep link; a callback that does not
// answer it is dropped with one "[oauth]" line, and the sign-in keeps waiting. Every other URL
// goes to the deep-link service as before. Main thread.
void open_urls(const std::vector<std::string>& urls);

}  // namespace lrk::oauth
