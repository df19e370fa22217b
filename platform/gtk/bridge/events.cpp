#include "gtk/bridge/events.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/bridge/arguments.h"
#include "core/bridge/event_name.h"
#include "core/bridge/json_text.h"
#include "core/guarded.h"
#include "core/program_state.h"
#include "gtk/bridge/bridge.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/web_context.h"
#include "gtk/shell/window_registry.h"
#include "shell/events.h"
#include "shell/tasks.h"

namespace lrk::gtk::bridge {

using lrk::bridge::invalid_arg;
using lrk::bridge::string_arg;
using lrk::bridge::unsigned_arg;

namespace {

struct AppListener {
  std::string event;
  shell::EventHandler handler;
};

// Listeners of the documents shown in web views.
struct PageListener {
  WebKitWebView* view;
  std::string event;
};

struct Listeners {
  std::atomic<shell::ListenerId> next_id{1};
  // larkfold's own listeners; listen and unlisten may come from any thread.
  std::mutex app_mutex;
  std::map<shell::ListenerId, AppListener> app;
  std::map<shell::ListenerId, PageListener> page;  // main thread only
};

Listeners& listeners() {
  return program_state<Listeners>();
}

std::map<shell::ListenerId, AppListener>& app_listeners() {
  return listeners().app;
}

std::map<shell::ListenerId, PageListener>& page_listeners() {
  return listeners().page;
}

void forget_view(WebKitWebView* view) {
  std::erase_if(page_listeners(), [view](const auto& entry) { return entry.second.view == view; });
}

// A new document has no listeners: those of the previous one went with it.
void load_changed(WebKitWebView* view, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) forget_view(view);
}

// Runs the page side's dispatch in the views that listen for `event`. The payload reaches the
// page as a string literal that the page parses, so no text from a sender becomes script.
void deliver_to_pages(std::string_view event, std::string_view payload_json,
                      const std::string* target) {
  std::vector<WebKitWebView*> views;
  for (const auto& [id, listener] : page_listeners()) {
    if (listener.event != event) continue;
    if (std::find(views.begin(), views.end(), listener.view) != views.end()) continue;
    if (target) {
      const std::string* label = window_label_of(listener.view);
      if (!label || *label != *target) continue;
    }
    views.push_back(listener.view);
  }
  if (views.empty()) return;
  const std::string script = "window.__LRK_BRIDGE__&&window.__LRK_BRIDGE__.__dispatch(" +
                             lrk::bridge::write_json(std::string(event)) + "," +
                             lrk::bridge::write_json(std::string(payload_json)) + ");";
  for (WebKitWebView* view : views) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

void deliver_to_app(const std::string& event, const std::string& payload_json) {
  std::vector<shell::EventHandler> handlers;
  {
    std::lock_guard lock(listeners().app_mutex);
    for (const auto& [id, listener] : app_listeners()) {
      if (listener.event == event) handlers.push_back(listener.handler);
    }
  }
  for (const auto& handler : handlers) {
    guarded("[bridge]", ("a listener of " + event).c_str(), [&] { handler(payload_json); });
  }
}

Result<std::string> event_arg(const nlohmann::json& args, std::string_view command) {
  auto event = string_arg(args, command, "event");
  if (event && !lrk::bridge::is_valid_event_name(*event)) {
    return std::unexpected(
        invalid_arg(command, "event",
                    "event names use letters, digits and the characters -/:_ and are not empty"));
  }
  return event;
}

// The payload is JSON text; pages send it as written by JSON.stringify. Other JSON values are
// taken as the payload itself. Payload text nested deeper than the bridge's limit is refused like
// the arguments themselves.
Result<std::string> payload_arg(const nlohmann::json& args, std::string_view command) {
  const auto it = args.find("payload");
  if (it == args.end() || it->is_null()) return std::string("null");
  if (!it->is_string()) return lrk::bridge::write_json(*it);
  const auto& text = it->get_ref<const std::string&>();
  if (!lrk::bridge::within_depth(text)) {
    return std::unexpected(invalid_arg(command, "payload", "the payload is nested too deeply"));
  }
  if (!nlohmann::json::accept(text)) {
    return std::unexpected(invalid_arg(command, "payload", "the payload is not JSON text"));
  }
  return text;
}

void op_listen(const nlohmann::json& args, const Call& call, Reply reply) {
  auto event = event_arg(args, call.operation);
  if (!event) return reply(std::unexpected(event.error()));
  const shell::ListenerId id = listeners().next_id++;
  page_listeners().emplace(id, PageListener{call.view, std::move(*event)});
  reply(nlohmann::json(id));
}

void op_unlisten(const nlohmann::json& args, const Call& call, Reply reply) {
  auto event = event_arg(args, call.operation);
  if (!event) return reply(std::unexpected(event.error()));
  auto id = unsigned_arg(args, call.operation, "id");
  if (!id) return reply(std::unexpected(id.error()));
  // A page removes only listeners of its own web view.
  if (auto it = page_listeners().find(*id);
      it != page_listeners().end() && it->second.view == call.view) {
    page_listeners().erase(it);
  }
  reply(nlohmann::json(nullptr));
}

void op_emit(const nlohmann::json& args, const Call& call, Reply reply) {
  auto event = event_arg(args, call.operation);
  if (!event) return reply(std::unexpected(event.error()));
  auto payload = payload_arg(args, call.operation);
  if (!payload) return reply(std::unexpected(payload.error()));
  reply(nlohmann::json(nullptr));
  shell::emit(*event, *payload);
}

void op_emit_to(const nlohmann::json& args, const Call& call, Reply reply) {
  auto target = string_arg(args, call.operation, "target");
  if (!target) return reply(std::unexpected(target.error()));
  auto event = event_arg(args, call.operation);
  if (!event) return reply(std::unexpected(event.error()));
  auto payload = payload_arg(args, call.operation);
  if (!payload) return reply(std::unexpected(payload.error()));
  reply(nlohmann::json(nullptr));
  shell::emit_to(*target, *event, *payload);
}

}  // namespace

void install_event_channel() {
  register_operation("event.listen", op_listen);
  register_operation("event.unlisten", op_unlisten);
  register_operation("event.emit", op_emit);
  register_operation("event.emit_to", op_emit_to);
  add_web_view_hook([](WebKitWebView* view, const std::string&) {
    connect(view, "load-changed", {"[bridge]", "forgetting a document's listeners"}, load_changed);
    // A view that goes takes its listeners with it.
    connect(GTK_WIDGET(view), "destroy", {"[bridge]", "forgetting a web view's listeners"},
            [view](GtkWidget*) { forget_view(view); });
  });
}

}  // namespace lrk::gtk::bridge

namespace lrk::shell {

ListenerId listen(std::string event, EventHandler handler) {
  const ListenerId id = gtk::bridge::listeners().next_id++;
  std::lock_guard lock(gtk::bridge::listeners().app_mutex);
  gtk::bridge::app_listeners().emplace(
      id, gtk::bridge::AppListener{std::move(event), std::move(handler)});
  return id;
}

void unlisten(ListenerId id) {
  std::lock_guard lock(gtk::bridge::listeners().app_mutex);
  gtk::bridge::app_listeners().erase(id);
}

// larkfold's own listeners hear every broadcast event; the pages' listeners hear it in each web
// view that listens for it.
void emit(std::string_view event, std::string_view payload_json) {
  run_on_main([event = std::string(event), payload = std::string(payload_json)] {
    guarded("[bridge]", "delivering an event", [&] {
      gtk::bridge::deliver_to_app(event, payload);
      gtk::bridge::deliver_to_pages(event, payload, nullptr);
    });
  });
}

// A targeted event reaches the page listeners of the web views in the window labelled `target`.
void emit_to(std::string_view target, std::string_view event, std::string_view payload_json) {
  run_on_main([target = std::string(target), event = std::string(event),
               payload = std::string(payload_json)] {
    guarded("[bridge]", "delivering an event",
            [&] { gtk::bridge::deliver_to_pages(event, payload, &target); });
  });
}

}  // namespace lrk::shell
