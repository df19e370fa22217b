#pragma once
// JSON text that crosses the bridge, read and written without exceptions.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace lrk::bridge {

// Arrays and objects nested deeper than this are refused: writing such a value again recurses
// once per level, and nothing larkfold exchanges with pages comes close.
inline constexpr std::size_t kMaxJsonDepth = 256;

// True when no array or object in `text` lies deeper than `max_depth` levels. Only nesting is
// looked at; whether the text is JSON at all is the parser's question.
[[nodiscard]] bool within_depth(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Parses JSON text of at most kMaxJsonDepth levels. Fails with "the JSON text is nested too
// deeply" or "the text is not JSON".
[[nodiscard]] Result<nlohmann::json> read_json(std::string_view text);

// Writes `value` as compact JSON text; bytes that are not UTF-8 become U+FFFD instead of failing.
[[nodiscard]] std::string write_json(const nlohmann::json& value);

}  // namespace lrk::bridge
