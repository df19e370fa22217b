#pragma once
// Names for files saved in the download folder. The name a server or page suggests, and a page's
// title, are outside input: they only ever name a file inside the download folder, never a
// folder or a path.
#include <functional>
#include <string>
#include <string_view>

namespace lrk::browser {

// A safe file name made from `suggested`: only its last path component, control characters and
// path separators removed, leading dots and spaces and trailing dots and spaces trimmed, at most
// 200 bytes (cut at a UTF-8 boundary, the extension kept). "download" when nothing is left, or
// when what is left is "." or "..".
[[nodiscard]] std::string safe_file_name(std::string_view suggested);

// A file name for a document that a page titled `title` saves (a print to a file): the title
// with `extension` (".pdf"), cleaned as safe_file_name() cleans. A title is not a path: a slash
// or backslash in it stays in the name as "_" ("Q3/Q4" gives "Q3_Q4.pdf"). `fallback` stands
// for a title that leaves nothing.
[[nodiscard]] std::string titled_file_name(std::string_view title, std::string_view extension,
                                           std::string_view fallback);

// `name` when `taken(name)` is false, else the first of "stem (1).ext", "stem (2).ext", ... that
// is not taken. The extension is the part from the last dot ("archive.tar.gz" gives
// "archive.tar (1).gz"); a name without a dot gets "name (1)".
[[nodiscard]] std::string unused_file_name(const std::string& name,
                                           const std::function<bool(const std::string&)>& taken);

}  // namespace lrk::browser
