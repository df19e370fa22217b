#include "gtk/bridge/bridge.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <utility>

#include "core/bridge/caller_filter.h"
#include "core/bridge/dispatcher.h"
#include "core/bridge/operation_name.h"
#include "core/build_settings.h"
#include "core/guarded.h"
#include "core/program_state.h"
#include "gtk/bridge/caller_filter.h"
#include "gtk/bridge/events.h"
#include "gtk/bridge/window_operations.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/user_script_ptr.h"
#include "gtk/shell/web_context.h"
#include "gtk/shell/window_registry.h"
#include "shell/tasks.h"

namespace lrk::embedded {
extern const std::string_view kBridgeScript;
}  // namespace lrk::embedded

namespace lrk::gtk::bridge {

namespace {

using Dispatcher = lrk::bridge::Dispatcher<WebKitWebView*>;

struct Registry {
  Dispatcher dispatcher;
  std::vector<std::string> top_frame_scripts;
  bool installed = false;
  bool scheme_registered = false;  // on the web context, with the first web view
};

Registry& registry() {
  return program_state<Registry>();
}

std::string bridge_script() {
  std::string script(embedded::kBridgeScript);
  const std::string endpoint = std::string(build::kBridgeScheme) + "://bridge/";
  const std::string placeholder = "@ENDPOINT@";
  if (const auto at = script.find(placeholder); at != std::string::npos) {
    script.replace(at, placeholder.size(), endpoint);
  }
  const auto admitted = lrk::bridge::admitted_frame_expressions(
      app_context().access_policy, build::kAssetScheme, build::kAssetHost);
  const std::string frames_placeholder = "@ADMITTED_FRAMES@";
  if (const auto at = script.find(frames_placeholder); at != std::string::npos) {
    script.replace(at, frames_placeholder.size(),
                   admitted ? nlohmann::json(*admitted).dump() : std::string("null"));
  }
  return script;
}

using HeldRequest = std::shared_ptr<GObjectPtr<WebKitURISchemeRequest>>;

// The calls of one web view that are not answered yet. Main thread only: calls arrive there and
// are answered there.
using InFlight = std::shared_ptr<std::size_t>;

InFlight in_flight_of(WebKitWebView* view) {
  static const GQuark key = g_quark_from_static_string("lrk-bridge-in-flight");
  if (!view) return std::make_shared<std::size_t>(0);
  if (auto* held = static_cast<InFlight*>(g_object_get_qdata(G_OBJECT(view), key))) return *held;
  const auto held = box<InFlight>(std::make_shared<std::size_t>(0));
  g_object_set_qdata_full(G_OBJECT(view), key, held.value, held.release);
  return *held.value;
}

// Answers one bridge request. CORS headers echo the caller's origin, so that the page may read
// the answer; they grant nothing, since the check does not depend on them.
void respond(WebKitURISchemeRequest* request, const std::string& origin, std::string body,
             const char* content_type) {
  // The bytes own the text; the stream keeps the bytes as long as the engine reads them.
  const auto text = box<std::string>(std::move(body));
  const auto size = text.value->size();
  GBytesPtr bytes(g_bytes_new_with_free_func(text.value->data(), size, text.release, text.value));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!origin.empty()) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  }
  soup_message_headers_append(headers, "Vary", "Origin");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
  soup_message_headers_append(headers, "Access-Control-Max-Age", "600");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Every answer is a 200 response whose JSON body says how the call ended, so the page reads all
// answers the same way.
void respond_json(WebKitURISchemeRequest* request, const std::string& origin,
                  std::string envelope) {
  respond(request, origin, std::move(envelope), "application/json");
}

// The caller: the web view the request came from and the origin of the frame that made it.
policy::Caller caller_of(WebKitWebView* view, const std::string& origin) {
  const std::string* label = view ? window_label_of(view) : nullptr;
  return policy::Caller{
      .window_label = label ? *label : std::string(),
      .webview_label = label ? *label : std::string(),
      .page = policy::classify_origin(origin, build::kAssetScheme, build::kAssetHost)};
}

// Checks the caller first, then decodes the arguments and runs the call. The arguments travel
// in the URL's query; the request's body is never read: the engine cannot hand over a body
// backed by a Blob or a file (asking for one ends the process), and a page may send any body.
void handle_request(WebKitURISchemeRequest* request) {
  const char* method_text = webkit_uri_scheme_request_get_http_method(request);
  const std::string method = method_text ? method_text : "";
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin_text = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const std::string origin = origin_text ? origin_text : "";
  if (g_ascii_strcasecmp(method.c_str(), "OPTIONS") == 0) {
    respond(request, origin, "", "text/plain");
    return;
  }
  if (g_ascii_strcasecmp(method.c_str(), "POST") != 0) {
    respond_json(request, origin, lrk::bridge::error_envelope("bridge calls are POST requests"));
    return;
  }

  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const InFlight in_flight = in_flight_of(view);
  if (*in_flight >= lrk::bridge::kMaxCallsInFlight) {
    respond_json(request, origin, lrk::bridge::error_envelope(lrk::bridge::kTooManyInFlight));
    return;
  }
  ++*in_flight;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(retain(request));
  // The answer may come from any thread; the request is finished on the main thread.
  lrk::bridge::Respond answer = [held, origin, in_flight](std::string envelope) {
    shell::run_on_main([held, origin, in_flight, envelope = std::move(envelope)]() mutable {
      --*in_flight;
      guarded("[bridge]", "answering a call",
              [&] { respond_json(held->get(), origin, std::move(envelope)); });
    });
  };
  registry().dispatcher.handle(app_context().access_policy, caller_of(view, origin), view,
                               uri ? uri : "", std::move(answer));
}

void on_web_view(WebKitWebView* view, const std::string&) {
  if (!std::exchange(registry().scheme_registered, true)) {
    compile_caller_filter();
    const std::string scheme(build::kBridgeScheme);
    WebKitWebContext* context = web_context();
    const auto calls = callback({"[bridge]", "a call"}, handle_request);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), calls.function, calls.data,
                                           calls.release);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  apply_caller_filter(view);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const auto add = [content](const std::string& source, WebKitUserContentInjectedFrames frames) {
    const UserScriptPtr script(webkit_user_script_new(
        source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
  };
  add(bridge_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  for (const auto& source : registry().top_frame_scripts) {
    add(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  }
}

}  // namespace

void install() {
  if (registry().installed) return;
  registry().installed = true;
  add_web_view_hook(on_web_view);
  install_event_channel();
  install_window_operations();
}

void register_operation(std::string name, Operation operation) {
  registry().dispatcher.add(
      std::move(name),
      [operation = std::move(operation)](
          const nlohmann::json& args, const lrk::bridge::Call<WebKitWebView*>& call, Reply reply) {
        operation(args,
                  Call{.operation = call.operation,
                       .window_label = call.window_label,
                       .view = call.frame,
                       .scopes = call.scopes},
                  std::move(reply));
      });
}

void add_top_frame_script(std::string source) {
  registry().top_frame_scripts.push_back(std::move(source));
}

}  // namespace lrk::gtk::bridge
