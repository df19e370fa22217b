#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/browser/clipboard_offer.h"

namespace lrk::browser {
namespace {

TEST(ClipboardOffer, NamesTheFilesAndTheImageThatTextPasteLeavesOut) {
  struct Case {
    std::vector<std::string> formats;
    bool uri_list;
    std::optional<std::string> image;
  };
  const std::vector<Case> cases = {
      // Text alone: larkfold leaves the paste to the engine.
      {{}, false, std::nullopt},
      {{"TARGETS", "UTF8_STRING", "text/plain", "text/html"}, false, std::nullopt},
      // A screenshot tool, an image copied in a browser (markup beside it).
      {{"TARGETS", "image/png"}, false, "image/png"},
      {{"text/html", "image/bmp", "image/jpeg", "image/png"}, false, "image/png"},
      // No PNG: the first other format in the order of preference, not the owner's order.
      {{"image/bmp", "image/jpeg"}, false, "image/jpeg"},
      {{"image/x-icon", "image/gif"}, false, "image/gif"},
      // Formats that pages do not decode everywhere, and near-misses of the names.
      {{"image/tiff", "image/x-icon", "image/PNG", "IMAGE/PNG", "image/png "}, false, std::nullopt},
      // Files copied in a file manager; a URI list may also sit beside an image.
      {{"x-special/gnome-copied-files", "text/uri-list", "UTF8_STRING"}, true, std::nullopt},
      {{"text/uri-list", "image/png"}, true, "image/png"},
      {{"x-special/gnome-copied-files"}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const ClipboardOffer offer = clipboard_offer(c.formats);
    const std::string shown = ::testing::PrintToString(c.formats);
    EXPECT_EQ(offer.uri_list, c.uri_list) << shown;
    EXPECT_EQ(offer.image_format, c.image) << shown;
    EXPECT_EQ(offer.holds_more_than_text(), c.uri_list || c.image.has_value()) << shown;
  }
}

}  // namespace
}  // namespace lrk::browser
