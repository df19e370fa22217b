#pragma once
// The answers the user gave to permission questions, per origin and kind, and the page zoom
// level: small JSON files in larkfold's configuration folder.
//
// permissions.json: {"version": 1, "answers": {"https://larkfold.app": {"camera": "allow"}}}
// zoom.json:        {"version": 1, "level": 1.25}
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lrk::browser {

enum class Answer { kAllow, kDeny };

class PermissionAnswers {
 public:
  // Reads the file's text; anything it cannot read (bad JSON, unknown version, unknown answer
  // words) is left out, so a damaged file only means the user is asked again.
  [[nodiscard]] static PermissionAnswers parse(std::string_view text);

  [[nodiscard]] std::optional<Answer> find(const std::string& origin,
                                           const std::string& kind) const;
  void remember(const std::string& origin, const std::string& kind, Answer answer);
  [[nodiscard]] std::string serialize() const;

 private:
  std::map<std::string, std::map<std::string, Answer>> answers_;
};

// The zoom level in zoom.json, when the file holds a usable one (snapped to the zoom steps).
[[nodiscard]] std::optional<double> parse_zoom_file(std::string_view text);
[[nodiscard]] std::string serialize_zoom_file(double level);

}  // namespace lrk::browser
