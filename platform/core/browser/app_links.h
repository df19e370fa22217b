#pragma once
// Links that belong to other applications on the desktop (meeting, chat, music apps...).
#include <string>
#include <string_view>
#include <vector>

namespace lrk::browser {

// Whether a refused link in `scheme` may be offered to the desktop's application for it, once
// the user says yes. Not for the schemes handed over at once (http, https, mailto, tel), not for
// larkfold's own (`app_schemes` and the local asset scheme), and never for schemes that show
// local content or run code in a page (file, javascript, data and their kind).
[[nodiscard]] bool asks_before_opening(std::string_view scheme,
                                       const std::vector<std::string>& app_schemes);

}  // namespace lrk::browser
