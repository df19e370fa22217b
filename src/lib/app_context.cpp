/*
 * Builds the AppContext from data embedded in the program. The embedded configuration JSON
 * supplies the identity fields, the service settings and the main capability, while the splash
 * page and the default icon are taken as they are. A configuration that is not an object, a
 * missing or mistyped identity field, or a main capability that is absent or not an object fails
 * the whole build with a message.
 */
#include "lib/app_context.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace lrk::embedded {
extern const std::string_view kConfiguration;
extern const std::string_view kSplashPage;
extern const std::uint32_t kDefaultIcon_width;
extern const std::uint32_t kDefaultIcon_height;
extern const std::span<const std::uint8_t> kDefaultIcon;
}  // namespace lrk::embedded

namespace lrk::lib {

namespace {

Result<Identity> read_identity(const nlohmann::json& config) {
  Identity identity;
  // at throws on a missing key and get throws on a wrong type; both are json exceptions, so the
  // first failing field ends the read as one "identity: …" error.
  try {
    identity.product_name = config.at("productName").get<std::string>();
    identity.version = config.at("version").get<std::string>();
    identity.bundle_id = config.at("identifier").get<std::string>();
    identity.description = config.at("description").get<std::string>();
    identity.package_name = config.at("packageName").get<std::string>();
    identity.authors = config.at("authors").get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("identity: ") + e.what());
  }
  return identity;
}

}  // namespace

Result<AppContext> create_app_context() {
  // With exceptions off, text that does not parse yields a discarded value instead of throwing.
  const auto config = nlohmann::json::parse(embedded::kConfiguration, nullptr, false);
  if (config.is_discarded() || !config.is_object()) return fail("configuration is not JSON");
  auto identity = read_identity(config);
  if (!identity) return std::unexpected(identity.error());

  // The splash page is served as "/index.html", the page the main window is first pointed at.
  AppContext context{
      .identity = std::move(*identity),
      .assets = {{"/index.html", embedded::kSplashPage, "text/html; charset=utf-8"}},
      .default_icon = {embedded::kDefaultIcon_width, embedded::kDefaultIcon_height,
                       embedded::kDefaultIcon},
      .service_settings = config.value("services", nlohmann::json::object()),
      .capability_main = config.value("/capabilities/main"_json_pointer, nlohmann::json()),
  };
  // An absent capability reads as null and is refused here, as is one that is present but not an
  // object.
  if (!context.capability_main.is_object()) return fail("capability 'main' is missing");
  return context;
}

}  // namespace lrk::lib
