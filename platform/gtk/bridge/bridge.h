#pragma once
// The page bridge on WebKitGTK: pages call larkfold's operations by name with JSON arguments,
// over the `lrk-ipc` URI scheme. This backend only moves bytes; core/bridge/dispatcher.h decides
// each call. The caller is the frame that made it, as the engine reports it (the web view and the
// request's Origin), and is checked before anything of the call's body is read.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/policy/access_policy.h"

namespace lrk::gtk::bridge {

// What an operation learns about the call that reached it.
struct Call {
  std::string operation;
  std::string window_label;
  WebKitWebView* view;                // the calling web view; valid while the handler runs
  std::vector<policy::Scope> scopes;  // scope values of the grants that matched
};

// Answers the call, from any thread; the first answer counts, later ones are dropped. A value
// resolves the page's promise with it; an error rejects it with the error's text.
using Reply = std::function<void(Result<nlohmann::json>)>;

// Runs on the main thread after the call passed the policy. An exception it throws answers the
// call with an error.
using Operation = std::function<void(const nlohmann::json& args, const Call& call, Reply reply)>;

// Makes the bridge part of every web view created from now on: the page-side global in every
// frame before the page's own scripts, and the transport on the shared web context. Call once,
// before the first window exists.
void install();

// Adds an operation under `name` ("event.emit", "start_web_auth", ...). Main thread, before or
// after install().
void register_operation(std::string name, Operation operation);

// Adds a page script that runs at the start of every top-level document of every web view.
void add_top_frame_script(std::string source);

}  // namespace lrk::gtk::bridge
