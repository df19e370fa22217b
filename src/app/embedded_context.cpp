/*
 * Turns the JSON configuration that the build embedded into an AppContext. The identity, the main
 * capability's access policy, the updater settings and the deep-link schemes are read and checked
 * in that order, and the first failure stops creation with its message. The splash page becomes
 * the one asset at /index.html, and the default icon's size and pixels come from the embedded
 * symbols.
 */
#include "app/embedded_context.h"

#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/policy/build_policy.h"
#include "core/updates/settings.h"

namespace lrk::embedded {
extern const std::string_view kConfiguration;
extern const std::string_view kSplashPage;
extern const std::uint32_t kDefaultIcon_width;
extern const std::uint32_t kDefaultIcon_height;
extern const std::span<const std::uint8_t> kDefaultIcon;
}  // namespace lrk::embedded

namespace lrk::app {

namespace {

Result<Identity> read_identity(const nlohmann::json& config) {
  Identity identity;
  // at() throws on a missing key and get<> throws on a wrong type; the catch below turns either
  // into one "identity: ..." failure, so no JSON exception leaves this function.
  try {
    identity.product_name = config.at("productName").get<std::string>();
    identity.version = config.at("version").get<std::string>();
    // The version text must also parse as a version; the parsed form is kept beside the text.
    auto semver = updates::parse_version(identity.version);
    if (!semver) return fail("version '" + identity.version + "': " + semver.error().text);
    identity.semver = *semver;
    identity.bundle_id = config.at("identifier").get<std::string>();
    identity.description = config.at("description").get<std::string>();
    identity.package_name = config.at("packageName").get<std::string>();
    identity.authors = config.at("authors").get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("identity: ") + e.what());
  }
  return identity;
}

// The deep-link service's schemes: {"deep-link": {"desktop": {"schemes": [...]}}}.
Result<std::vector<std::string>> read_deep_link_schemes(const nlohmann::json& services) {
  // A path that is absent yields the null default, which fails the array check just as an empty
  // list does.
  const auto schemes = services.value("/deep-link/desktop/schemes"_json_pointer, nlohmann::json());
  if (!schemes.is_array() || schemes.empty()) return fail("deep-link schemes are missing");
  std::vector<std::string> out;
  for (const auto& scheme : schemes) {
    // One non-string entry rejects the whole list; nothing is skipped.
    if (!scheme.is_string()) return fail("a deep-link scheme is not a text");
    out.push_back(scheme.get<std::string>());
  }
  return out;
}

}  // namespace

Result<AppContext> create_app_context() {
  // With exceptions off, malformed text gives a discarded value instead of throwing; well-formed
  // JSON that is not an object is refused too.
  const auto config = nlohmann::json::parse(embedded::kConfiguration, nullptr, false);
  if (config.is_discarded() || !config.is_object()) return fail("configuration is not JSON");
  auto identity = read_identity(config);
  if (!identity) return std::unexpected(identity.error());
  // An absent capabilities/main yields null and fails the object check below.
  auto capability_main = config.value("/capabilities/main"_json_pointer, nlohmann::json());
  if (!capability_main.is_object()) return fail("capability 'main' is missing");
  // Label globs and URL patterns are parsed here: a policy that does not build stops startup.
  auto access_policy = policy::build_policy(capability_main);
  if (!access_policy) return fail("access policy: " + access_policy.error().text);
  // Update endpoints must be https: any other scheme is refused here, at startup.
  const auto services = config.value("services", nlohmann::json::object());
  auto updater = updates::read_updater_settings(services.value("updater", nlohmann::json()));
  if (!updater) return fail("updater settings: " + updater.error().text);
  auto schemes = read_deep_link_schemes(services);
  if (!schemes) return std::unexpected(schemes.error());

  // Each moved result was already checked to hold a value.
  AppContext context{
      .identity = std::move(*identity),
      .assets = {{"/index.html", embedded::kSplashPage, "text/html; charset=utf-8"}},
      .default_icon = {embedded::kDefaultIcon_width, embedded::kDefaultIcon_height,
                       embedded::kDefaultIcon},
      .deep_link_schemes = std::move(*schemes),
      .updater = std::move(*updater),
      .access_policy = std::move(*access_policy),
  };
  return context;
}

}  // namespace lrk::app
