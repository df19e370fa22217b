/*
 * Judges a clipboard's format list. It sets the URI-list flag, and picks the first image format in
 * kImageFormats' order that the owner offers, whatever order `formats` lists them in.
 */
#include "core/browser/clipboard_offer.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lrk::browser {

namespace {

constexpr std::string_view kUriList = "text/uri-list";
// Formats that pages decode everywhere, lossless first.
constexpr std::array<std::string_view, 5> kImageFormats = {"image/png", "image/jpeg", "image/gif",
                                                           "image/webp", "image/bmp"};

bool offers(std::span<const std::string> formats, std::string_view format) {
  return std::ranges::find(formats, format) != formats.end();
}

}  // namespace

ClipboardOffer clipboard_offer(std::span<const std::string> formats) {
  ClipboardOffer offer;
  offer.uri_list = offers(formats, kUriList);
  // For example, the formats {"image/webp", "image/png"} give image/png. Names are compared
  // exactly, and with none of the five, image_format stays empty.
  for (const std::string_view format : kImageFormats) {
    if (offers(formats, format)) {
      offer.image_format = std::string(format);
      break;
    }
  }
  return offer;
}

}  // namespace lrk::browser
