#include "gtk/bridge/bridge.h"

#include <libsoup/soup.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/build_settings.h"
#include "core/policy/check.h"
#include "gtk/bridge/event_channel.h"
#include "gtk/bridge/window_operations.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/web_context.h"
#include "gtk/shell/window_registry.h"
#include "shell/tasks.h"

namespace lrk::embedded {
extern const std::string_view kBridgeScript;
}  // namespace lrk::embedded

namespace lrk::gtk::bridge {

namespace {

// A call body larger than this is refused unread.
constexpr gsize kMaxBody = 8 * 1024 * 1024;

struct Registry {
  std::map<std::string, Operation, std::less<>> operations;
  std::vector<std::string> top_frame_scripts;
  bool installed = false;
};

Registry& registry() {
  static Registry state;
  return state;
}

std::string bridge_script() {
  std::string script(embedded::kBridgeScript);
  const std::string endpoint = std::string(build::kBridgeScheme) + "://bridge/";
  const std::string placeholder = "@ENDPOINT@";
  if (const auto at = script.find(placeholder); at != std::string::npos) {
    script.replace(at, placeholder.size(), endpoint);
  }
  return script;
}

// Answers one bridge request. CORS headers echo the caller's origin, so that the page may read
// the answer; they grant nothing, since the check does not depend on them.
void respond(WebKitURISchemeRequest* request, const std::string& origin, guint status,
             std::string body, const char* content_type) {
  // The bytes own the text; the stream keeps the bytes as long as the engine reads them.
  auto* text = new std::string(std::move(body));
  const auto size = text->size();
  GBytesPtr bytes(g_bytes_new_with_free_func(
      text->data(), size, +[](gpointer owner) { delete static_cast<std::string*>(owner); }, text));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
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

// Every answer is a 200 response whose JSON body says how the call ended: {"result": value} or
// {"error": message}, so the page reads all answers the same way.
void respond_error(WebKitURISchemeRequest* request, const std::string& origin,
                   std::string message) {
  respond(request, origin, 200, nlohmann::json{{"error", std::move(message)}}.dump(),
          "application/json");
}

void respond_result(WebKitURISchemeRequest* request, const std::string& origin,
                    const nlohmann::json& result) {
  respond(request, origin, 200, nlohmann::json{{"result", result}}.dump(), "application/json");
}

// Reads a call's body without blocking the main thread (the engine may still be delivering
// it), then runs `done` on the main thread with the text or a failure.
struct BodyRead {
  GObjectPtr<GInputStream> stream;
  std::string body;
  std::function<void(Result<std::string>)> done;
  bool too_large = false;
};

void read_more(BodyRead* read);

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GErrorPtr error;
  GBytesPtr bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result,
                                                   ErrorOut(error)));
  if (!bytes) {
    return read->done(fail(error ? error->message : "could not read the call"));
  }
  gsize size = 0;
  const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  if (size == 0) {
    if (read->too_large) return read->done(fail("the call is too large"));
    return read->done(std::move(read->body));
  }
  // An oversized body is read to its end but not kept; the call then fails.
  if (!read->too_large) read->body.append(chunk, size);
  if (read->body.size() > kMaxBody) {
    read->too_large = true;
    read->body.clear();
  }
  read_more(read.release());
}

void read_more(BodyRead* read) {
  g_input_stream_read_bytes_async(read->stream.get(), 65536, G_PRIORITY_DEFAULT, nullptr,
                                  on_chunk, read);
}

void read_body(WebKitURISchemeRequest* request, std::function<void(Result<std::string>)> done) {
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return done(std::string());
  read_more(new BodyRead{std::move(stream), std::string(), std::move(done), false});
}

std::string operation_of(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string raw = path ? path : "";
  if (!raw.empty() && raw.front() == '/') raw.erase(0, 1);
  GCharPtr decoded(g_uri_unescape_string(raw.c_str(), nullptr));
  return decoded ? std::string(decoded.get()) : raw;
}

// Decodes the arguments and hands the call to its operation.
void run_call(const std::shared_ptr<GObjectPtr<WebKitURISchemeRequest>>& held, WebKitWebView* view,
              const std::string& origin, const std::string& operation,
              const std::string& window_label, std::vector<policy::Scope> scopes,
              Result<std::string> body) {
  WebKitURISchemeRequest* request = held->get();
  if (!body) {
    respond_error(request, origin, body.error().text);
    return;
  }
  nlohmann::json args = nlohmann::json::object();
  if (!body->empty()) {
    args = nlohmann::json::parse(*body, nullptr, false);
    if (args.is_discarded() || !args.is_object()) {
      respond_error(request, origin,
                    "invalid args for command `" + operation + "`: expected a JSON object");
      return;
    }
  }

  const auto found = registry().operations.find(operation);
  if (found == registry().operations.end()) {
    respond_error(request, origin, "Command " + operation + " not found");
    return;
  }

  // The reply may come from any thread and at most once; the request is finished on the main
  // thread.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Reply reply = [held, answered, origin](Result<nlohmann::json> result) {
    if (answered->exchange(true)) return;
    shell::run_on_main([held, origin, result = std::move(result)]() mutable {
      if (result) {
        respond_result(held->get(), origin, *result);
      } else {
        respond_error(held->get(), origin, std::move(result.error().text));
      }
    });
  };
  const Call call{.operation = operation,
                  .window_label = window_label,
                  .view = view,
                  .scopes = std::move(scopes)};
  found->second(args, call, reply);
}

// Checks and runs one call once its body has arrived. Nothing runs before the check passes.
void decide(const std::shared_ptr<GObjectPtr<WebKitURISchemeRequest>>& held,
            const std::shared_ptr<WebKitWebView>& view, const std::string& origin,
            const std::string& method, Result<std::string> body) {
  WebKitURISchemeRequest* request = held->get();
  if (g_ascii_strcasecmp(method.c_str(), "OPTIONS") == 0) {
    respond(request, origin, 200, "", "text/plain");
    return;
  }
  if (g_ascii_strcasecmp(method.c_str(), "POST") != 0) {
    respond_error(request, origin, "bridge calls are POST requests");
    return;
  }

  // The caller: the web view the request came from and the origin of the frame that made it.
  const std::string operation = operation_of(request);
  const std::string* label = view ? window_label_of(view.get()) : nullptr;
  const policy::Caller caller{
      .window_label = label ? *label : std::string(),
      .webview_label = label ? *label : std::string(),
      .page = policy::classify_origin(origin, build::kAssetScheme, build::kAssetHost)};

  auto permitted = policy::check(app_context().access_policy, operation, caller);
  if (!permitted) {
    respond_error(request, origin, permitted.error().text);
    return;
  }
  run_call(held, view.get(), origin, operation, caller.window_label,
           std::move(permitted->scopes), std::move(body));
}

void handle(WebKitURISchemeRequest* request, gpointer) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(retain(request));
  // The web view stays alive until the call has been handed to its operation.
  std::shared_ptr<WebKitWebView> view(retain(webkit_uri_scheme_request_get_web_view(request))
                                          .release(),
                                      GObjectUnref());
  read_body(request, [held, view, origin = std::string(origin ? origin : ""),
                      method = std::string(method ? method : "")](Result<std::string> body) {
    decide(held, view, origin, method, std::move(body));
  });
}

void on_web_view(WebKitWebView* view, const std::string&) {
  static bool scheme_registered = false;
  if (!scheme_registered) {
    scheme_registered = true;
    const std::string scheme(build::kBridgeScheme);
    WebKitWebContext* context = web_context();
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const auto add = [content](const std::string& source, WebKitUserContentInjectedFrames frames) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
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
  registry().operations.insert_or_assign(std::move(name), std::move(operation));
}

void add_top_frame_script(std::string source) {
  registry().top_frame_scripts.push_back(std::move(source));
}

}  // namespace lrk::gtk::bridge
