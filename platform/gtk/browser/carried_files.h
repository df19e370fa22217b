#pragma once
// Files that larkfold carries into a page itself, where the web engine does not: an image on the
// clipboard and files from the desktop, for a paste or a drop. They reach the page as bytes
// (File objects made in the page), so the web process needs no path of the user's: its sandbox
// stays closed to every file.
#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"

namespace lrk::gtk::browser {

// Together, the files of one paste or drop are read up to this size; more is not carried.
inline constexpr std::size_t kMaxCarriedBytes = std::size_t{64} * 1024 * 1024;

struct CarriedFile {
  std::string name;
  std::string type;  // a MIME type, "" when unknown
  std::int64_t last_modified_ms = 0;
  std::string bytes;
};

// What an offer is for: the next trusted paste event (the menu's Paste, run right after the
// offer); the paste that the next trusted paste key (Ctrl+V, Shift+Insert) leads to, if the
// page lets that key paste, and nothing after that key; or the next trusted drop.
enum class CarryPurpose { kPaste, kPasteKey, kDrop };

// The local files that `uris` name (file: URIs; others are skipped), read whole. Fails for a
// file that cannot be read, one that is not a regular file (a folder, a FIFO...) or files over
// kMaxCarriedBytes together.
[[nodiscard]] Result<std::vector<CarriedFile>> read_local_files(
    const std::vector<std::string>& uris);

// Adds the script world that receives carried files to `view` (once per web view).
void add_carried_files_world(WebKitWebView* view);

// Offers `files` to the next trusted `purpose` event of the page that `view` shows, if that page
// is on a product origin; otherwise withdraws what was offered. Main thread.
void offer_files(WebKitWebView* view, CarryPurpose purpose, const std::vector<CarriedFile>& files);

// Withdraws what was offered and not taken. Sent after the event, it reaches the page after it.
void withdraw_files(WebKitWebView* view);

}  // namespace lrk::gtk::browser
