/*
 * Serves larkfold's embedded pages to the web view under the build's asset scheme.
 * register_asset_origin installs a handler that answers each request by looking its path up among
 * the assets and replying with a memory stream over those bytes, their MIME type and status 200,
 * or with a not-found error. It then marks the scheme secure and CORS-enabled. The captured span
 * only refers to the assets, so they must stay alive while the context can still serve requests.
 */
#include "gtk/shell/asset_origin.h"

#include <string>

#include "core/build_settings.h"
#include "core/context/asset_lookup.h"
#include "gtk/shell/callback.h"
#include "gtk/shell/gobject_ptr.h"

namespace lrk::gtk {

namespace {

void serve_asset(WebKitURISchemeRequest* request, std::span<const EmbeddedAsset> assets) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is looked up as the root "/".
  const EmbeddedAsset* asset = find_asset(assets, path ? path : "/");
  if (!asset) {
    // An unknown path ends the request with an error rather than an empty response.
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The bytes live in the binary for the life of the process: no copy is needed.
  auto stream = adopt(g_memory_input_stream_new_from_data(
      asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr));
  auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset->bytes.size())));
  webkit_uri_scheme_response_set_content_type(response.get(), asset->mime_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_origin(WebKitWebContext* context, std::span<const EmbeddedAsset> assets) {
  const std::string scheme(build::kAssetScheme);
  const auto serve =
      callback({"[assets]", "serving a page"},
               [assets](WebKitURISchemeRequest* request) { serve_asset(request, assets); });
  // serve.release goes in as the destroy notify, so the captured span is freed when the context
  // lets go of the handler.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve.function, serve.data,
                                         serve.release);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace lrk::gtk
