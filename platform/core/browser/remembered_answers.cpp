/*
 * Reads and writes two small versioned JSON files, with parse_versioned as the shared gate.
 * PermissionAnswers maps each origin to a map from kind to Answer: parse fills it, remember
 * changes it in memory, and serialize writes the whole of it back. A stored zoom level is passed
 * through snap_zoom, so it comes back as a step.
 */
#include "core/browser/remembered_answers.h"

#include <nlohmann/json.hpp>

#include "core/browser/zoom_steps.h"

namespace lrk::browser {

namespace {

constexpr int kVersion = 1;

std::optional<nlohmann::json> parse_versioned(std::string_view text) {
  // With exceptions off, text that does not parse yields a discarded value, which is not an
  // object, so the next check refuses it too.
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  const auto version = json.find("version");
  // A version written as 1.0 is a floating-point number to nlohmann, not an integer, so it is
  // refused like any other version.
  if (version == json.end() || !version->is_number_integer() || *version != kVersion) {
    return std::nullopt;
  }
  return json;
}

}  // namespace

PermissionAnswers PermissionAnswers::parse(std::string_view text) {
  PermissionAnswers result;
  const auto json = parse_versioned(text);
  if (!json) return result;
  const auto answers = json->find("answers");
  if (answers == json->end() || !answers->is_object()) return result;
  for (const auto& [origin, kinds] : answers->items()) {
    if (!kinds.is_object()) continue;
    for (const auto& [kind, word] : kinds.items()) {
      // Any word other than allow or deny, or a value that is not a string, matches neither
      // comparison and leaves that kind unanswered.
      if (word == "allow") result.answers_[origin][kind] = Answer::kAllow;
      if (word == "deny") result.answers_[origin][kind] = Answer::kDeny;
    }
  }
  return result;
}

std::optional<Answer> PermissionAnswers::find(const std::string& origin,
                                              const std::string& kind) const {
  const auto by_origin = answers_.find(origin);
  if (by_origin == answers_.end()) return std::nullopt;
  const auto answer = by_origin->second.find(kind);
  if (answer == by_origin->second.end()) return std::nullopt;
  return answer->second;
}

void PermissionAnswers::remember(const std::string& origin, const std::string& kind,
                                 Answer answer) {
  answers_[origin][kind] = answer;
}

std::string PermissionAnswers::serialize() const {
  nlohmann::json answers = nlohmann::json::object();
  for (const auto& [origin, kinds] : answers_) {
    for (const auto& [kind, answer] : kinds) {
      // Origins and kinds come out in sorted key order, so the same answers always give the same
      // text.
      answers[origin][kind] = answer == Answer::kAllow ? "allow" : "deny";
    }
  }
  return nlohmann::json{{"version", kVersion}, {"answers", answers}}.dump(2) + "\n";
}

std::optional<double> parse_zoom_file(std::string_view text) {
  const auto json = parse_versioned(text);
  if (!json) return std::nullopt;
  const auto level = json->find("level");
  if (level == json->end() || !level->is_number()) return std::nullopt;
  // A stored level that lies between steps is moved to the nearest one, e.g. 1.3 becomes 1.25
  // (0.05 away, against 0.2 to 1.5).
  return snap_zoom(level->get<double>());
}

std::string serialize_zoom_file(double level) {
  return nlohmann::json{{"version", kVersion}, {"level", level}}.dump(2) + "\n";
}

}  // namespace lrk::browser
