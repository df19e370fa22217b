// Recovery: when the web process crashes or is killed the window does not stay blank; the last
// allowed page is loaded again and a quiet line over it says so (at most three times a minute,
// then a failure notice with retry). When a navigation fails for want of a network after the
// app has loaded, an offline notice takes the place of the engine's error page; it retries on
// its own once the network is back, and on its retry button.
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "core/browser/log_url.h"
#include "core/browser/restart_budget.h"
#include "core/build_settings.h"
#include "gtk/browser/features.h"
#include "gtk/browser/notice_page.h"
#include "gtk/browser/reload_note.h"
#include "gtk/shell/callback.h"

namespace lrk::gtk::browser {

namespace {

using namespace std::chrono_literals;

struct Recovery {
  std::string last_allowed;  // the last page committed that was larkfold's own or the product's
  bool app_loaded = false;   // a product page has finished loading once
  lrk::browser::RestartBudget budget{3, 60s};
};

Recovery* recovery_of(gpointer data) {
  return static_cast<Recovery*>(data);
}

bool is_own_page(const std::string& uri) {
  return uri.starts_with(std::string(build::kAssetScheme) + ":");
}

// Probes the address (any answer will do) and loads it once it answers: when the network comes
// back, and otherwise on a growing interval.
constexpr const char* kAutomaticRetry =
    "(function(){var delay=2000,timer=null;"
    "function probe(){timer=null;fetch(target,{mode:'no-cors',cache:'no-store'}).then("
    "function(){location.replace(target);},schedule);}"
    "function schedule(){if(timer)return;timer=setTimeout(probe,delay);"
    "delay=Math.min(delay*2,60000);}"
    "addEventListener('online',function(){clearTimeout(timer);timer=null;probe();});"
    "schedule();})();";

std::string escape_html(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  Recovery* r = recovery_of(data);
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return;
  const std::string page = uri;
  const bool product = product_origins().contains(page);
  if (event == WEBKIT_LOAD_COMMITTED && (product || is_own_page(page))) r->last_allowed = page;
  if (event == WEBKIT_LOAD_FINISHED && product) r->app_loaded = true;
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    default:
      return "was terminated";
  }
}

void web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
  Recovery* r = recovery_of(data);
  const std::string page = r->last_allowed;
  if (page.empty()) {
    std::fprintf(stderr, "[web] the web process %s; nothing to reload\n", termination_text(reason));
    return;
  }
  if (r->budget.try_spend(std::chrono::steady_clock::now())) {
    std::fprintf(stderr, "[web] the web process %s; reloading %s\n", termination_text(reason),
                 lrk::browser::loggable_url(page).c_str());
    webkit_web_view_load_uri(view, page.c_str());
    show_reload_note(view);
    return;
  }
  std::fprintf(stderr,
               "[web] the web process %s again; it ended more than three times in a minute, so "
               "larkfold shows the failure notice\n",
               termination_text(reason));
  hide_reload_note(view);  // the notice says more
  const std::string html = notice_page("something went wrong", page, Retry::kManual);
  webkit_web_view_load_alternate_html(view, html.c_str(), page.c_str(), nullptr);
}

// Whether `error` means the network could not be reached (rather than a refusal, a cancelled
// load, or a download taking over).
bool is_network_failure(const GError* error) {
  if (!error) return false;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
      error->domain == WEBKIT_PLUGIN_ERROR || error->domain == WEBKIT_JAVASCRIPT_ERROR) {
    return false;
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    return error->code == WEBKIT_NETWORK_ERROR_FAILED ||
           error->code == WEBKIT_NETWORK_ERROR_TRANSPORT;
  }
  if (error->domain == G_IO_ERROR) return !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  return error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR;
}

gboolean load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError* error,
                     gpointer data) {
  Recovery* r = recovery_of(data);
  if (!r->app_loaded || !failing_uri || !is_network_failure(error)) return FALSE;
  if (!product_origins().contains(failing_uri)) return FALSE;
  std::fprintf(stderr, "[web] could not load %s: %s; showing the offline notice\n",
               lrk::browser::loggable_url(failing_uri).c_str(),
               error && error->message ? error->message : "network failure");
  hide_reload_note(view);
  const std::string html = notice_page("no connection", failing_uri, Retry::kAutomatic);
  webkit_web_view_load_alternate_html(view, html.c_str(), failing_uri, nullptr);
  return TRUE;
}

}  // namespace

std::string notice_page(const std::string& message, const std::string& retry_url, Retry retry) {
  // The retry address travels as a JSON string inside the script, with "<" escaped so that it
  // cannot end the script element.
  std::string target = nlohmann::json(retry_url).dump();
  for (std::string::size_type at = 0; (at = target.find('<', at)) != std::string::npos;) {
    target.replace(at, 1, "\\u003c");
  }
  return "<!doctype html><html lang='en'><head><meta charset='utf-8'><title>larkfold</title>"
         "<style>html,body{margin:0;width:100%;height:100%;background:#0f0f10}"
         "body{display:flex;align-items:center;justify-content:center;"
         "font-family:ui-monospace,SFMono-Regular,Menlo,monospace;color:#a1a1aa;font-size:13px;"
         "letter-spacing:0.02em}#status{display:flex;align-items:center;gap:0.6em}"
         ".dot{opacity:0.5}#retry{font:inherit;color:inherit;background:none;border:none;"
         "padding:0;margin:0;cursor:pointer}#retry:hover{color:#d4d4d8}"
         "#retry:focus-visible{outline:1px solid #a1a1aa;outline-offset:2px}</style></head>"
         "<body><div id='status' role='status' aria-live='polite'><span>" +
         escape_html(message) +
         "</span><span class='dot'>\u00b7</span>"
         "<button type='button' id='retry' autofocus>retry</button></div><script>"
         "var target=" +
         target +
         ";document.getElementById('retry').addEventListener('click',function(){"
         "location.replace(target);});document.getElementById('retry').focus();" +
         (retry == Retry::kAutomatic ? kAutomaticRetry : "") + "</script></body></html>";
}

void attach_recovery(WebKitWebView* view) {
  Recovery* recovery = &attach<Recovery>(G_OBJECT(view), "lrk-recovery");
  connect(
      view, "load-changed", {"[web]", "a load step"},
      [recovery](WebKitWebView* v, WebKitLoadEvent event) { load_changed(v, event, recovery); });
  connect(view, "web-process-terminated", {"[web]", "recovering the web process"},
          [recovery](WebKitWebView* v, WebKitWebProcessTerminationReason reason) {
            web_process_terminated(v, reason, recovery);
          });
  connect(view, "load-failed", {"[web]", "a failed load"},
          [recovery](WebKitWebView* v, WebKitLoadEvent event, gchar* uri, GError* error) {
            return load_failed(v, event, uri, error, recovery);
          });
}

}  // namespace lrk::gtk::browser
