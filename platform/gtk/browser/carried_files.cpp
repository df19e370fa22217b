/*
 * Reads local files a user pastes or drops, tags each with a name, MIME type and modification
 * time, and hands them as base64 JSON to a script that lives in a world of its own in the page.
 * read_local_files reads the files within one shared size budget. add_carried_files_world installs
 * the receiving script once per view, before any page script runs. offer_files and withdraw_files
 * then call that script through run_in_world, with offer_files first checking that the view shows
 * a product page.
 */
#include "gtk/browser/carried_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "core/browser/product_origin.h"
#include "core/files/small_file.h"
#include "gtk/browser/features.h"
#include "gtk/shell/gobject_ptr.h"
#include "gtk/shell/user_script_ptr.h"

namespace lrk::embedded {
extern const std::string_view kCarriedFilesScript;
}  // namespace lrk::embedded

namespace lrk::gtk::browser {

namespace {

// The script world of larkfold's own that receives the files; pages cannot reach it.
constexpr const char* kWorld = "larkfold-carried-files";

// Guesses from both the file name and the content, so a file without an extension can still get a
// type.
std::string mime_type(const std::string& name, const std::string& bytes) {
  gboolean uncertain = FALSE;
  GCharPtr content_type(g_content_type_guess(
      name.c_str(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &uncertain));
  GCharPtr mime(g_content_type_get_mime_type(content_type.get()));
  // GIO's name for bytes it cannot place; pages know an unknown type as "".
  if (!mime || std::string_view(mime.get()) == "application/octet-stream") return {};
  return mime.get();
}

Result<CarriedFile> read_one(const std::filesystem::path& named, std::size_t budget) {
  // The user chose this file, a link to one included: the file it leads to is read.
  std::error_code failed;
  // Resolving links here means the size check, stat and read all apply to the file they lead to,
  // while the name shown to the page stays the one the user picked.
  const std::filesystem::path path = std::filesystem::canonical(named, failed);
  if (failed) return fail(named.string() + ": " + failed.message());
  auto read = files::read_small_file(path, budget);
  if (!read) return fail(named.string() + ": " + read.error().text);
  if (!*read) return fail(named.string() + ": no such file");
  struct stat info {};
  // Falls back to 0 when stat fails; otherwise seconds and nanoseconds become milliseconds, e.g.
  // 1000 s and 250000000 ns give 1000250.
  const std::int64_t modified_ms =
      ::stat(path.c_str(), &info) == 0
          ? (std::int64_t{info.st_mtim.tv_sec} * 1000) + (info.st_mtim.tv_nsec / 1000000)
          : 0;
  CarriedFile file{named.filename().string(), {}, modified_ms, std::move(**read)};
  file.type = mime_type(file.name, file.bytes);
  return file;
}

std::string call_text(std::string_view call, const nlohmann::json& arguments) {
  // The guard makes the call do nothing when the script is absent, e.g. call_text("withdraw", [])
  // gives "window.__lrkCarried && window.__lrkCarried.withdraw();".
  std::string text = "window.__lrkCarried && window.__lrkCarried.";
  text += call;
  text += "(";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ",";
    // The replace handler turns invalid UTF-8 in names or types into replacement characters
    // instead of throwing.
    text += arguments[i].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return text + ");";
}

void run_in_world(WebKitWebView* view, const std::string& script) {
  // No callback is given, so the script's result and any error are ignored.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      kWorld, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

Result<std::vector<CarriedFile>> read_local_files(const std::vector<std::string>& uris) {
  std::vector<CarriedFile> files;
  std::size_t budget = kMaxCarriedBytes;
  for (const std::string& uri : uris) {
    GCharPtr path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    // Non-file URIs yield no path and are skipped, not failed.
    if (!path) continue;
    auto file = read_one(path.get(), budget);
    // The first failure drops every file already read.
    if (!file) return std::unexpected(file.error());
    // Each file shrinks what the next may use: with 64 MiB in all, a 40 MiB file leaves 24 MiB for
    // the rest.
    budget -= file->bytes.size();
    files.push_back(std::move(*file));
  }
  return files;
}

void add_carried_files_world(WebKitWebView* view) {
  const std::string source(embedded::kCarriedFilesScript);
  // Injected only into the top frame, at document start, so the world is ready before page scripts
  // run.
  const UserScriptPtr script(webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr));
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view),
                                         script.get());
}

void offer_files(WebKitWebView* view, CarryPurpose purpose, const std::vector<CarriedFile>& files) {
  const char* uri = webkit_web_view_get_uri(view);
  const auto origin = uri ? lrk::browser::origin_of(uri) : std::nullopt;
  // A page off the product origins gets nothing, and anything offered earlier is withdrawn.
  if (!origin || !shows_product_page(view)) return withdraw_files(view);
  auto list = nlohmann::json::array();
  for (const CarriedFile& file : files) {
    // Raw bytes cannot go into JSON text, so they travel as base64.
    GCharPtr data(
        g_base64_encode(reinterpret_cast<const guchar*>(file.bytes.data()), file.bytes.size()));
    list.push_back({{"name", file.name},
                    {"type", file.type},
                    {"lastModified", file.last_modified_ms},
                    {"data", data.get()}});
  }
  const char* name = purpose == CarryPurpose::kPaste      ? "paste"
                     : purpose == CarryPurpose::kPasteKey ? "paste-key"
                                                          : "drop";
  // The origin seen at offer time goes to the script along with the purpose name and the files.
  run_in_world(view, call_text("offer", nlohmann::json::array({name, *origin, list})));
}

void withdraw_files(WebKitWebView* view) {
  run_in_world(view, call_text("withdraw", nlohmann::json::array()));
}

}  // namespace lrk::gtk::browser
