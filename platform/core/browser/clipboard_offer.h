#pragma once
// What the clipboard holds beyond text, judged from the formats its owner offers: the web engine
// hands a page the clipboard's text, markup and URI list, but neither an image nor the files that
// a URI list names, so larkfold reads those itself when the user pastes.
#include <optional>
#include <span>
#include <string>

namespace lrk::browser {

struct ClipboardOffer {
  // A URI list is offered; the files among its URIs (file: URIs) are pasted as files.
  bool uri_list = false;
  // The image format read when no file is pasted: image/png when offered (the bytes as the
  // owner wrote them), otherwise the first other image format in larkfold's order of preference.
  std::optional<std::string> image_format;

  [[nodiscard]] bool holds_more_than_text() const { return uri_list || image_format.has_value(); }
};

// The offer in `formats` (the clipboard's target names, e.g. "image/png", "text/uri-list").
[[nodiscard]] ClipboardOffer clipboard_offer(std::span<const std::string> formats);

}  // namespace lrk::browser
