#pragma once
// Names for downloaded files. The name a server or page suggests is outside input: it only ever
// names a file inside the download folder, never a folder or a path.
#include <functional>
#include <string>
#include <string_view>

namespace lrk::browser {

// A safe file name made from `suggested`: only its last path component, control characters and
// path separators removed, leading dots and spaces and trailing dots and spaces trimmed, at most
// 200 bytes (cut at a UTF-8 boundary, the extension kept). "download" when nothing is left, or
// when what is left is "." or "..".
[[nodiscard]] std::string safe_file_name(std::string_view suggested);

// `name` when `taken(name)` is false, else the first of "stem (1).ext", "stem (2).ext", ... that
// is not taken. The extension is the part from the last dot ("archive.tar.gz" gives
// "archive.tar (1).gz"); a name without a dot gets "name (1)".
[[nodiscard]] std::string unused_file_name(const std::string& name,
                                           const std::function<bool(const std::string&)>& taken);

}  // namespace lrk::browser
