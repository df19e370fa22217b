#pragma once
// Matching of one URL pattern component. The part list is compiled to the program of a small
// Pike virtual machine that gives the same match and groups as the regular expression the URL
// Pattern standard generates, for the parts this program supports (fixed text, segment and full
// wildcards, groups with modifiers). It runs in time proportional to input times program size,
// without recursion over the input, so a long page URL can neither hang nor exhaust the stack.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/url/pattern_parts.h"

namespace lrk::url::detail {

class ComponentMatcher {
 public:
  // Parts of type kRegexp are not accepted: the caller refuses such patterns first.
  ComponentMatcher(const std::vector<Part>& parts, const PatternOptions& options);

  // Matches the whole input; on success, one value per group (nullopt for a group that took no
  // part in the match), in the order of group_names().
  [[nodiscard]] std::optional<std::vector<std::optional<std::u32string>>> match(
      std::u32string_view input) const;
  const std::vector<std::u32string>& group_names() const { return names_; }

  friend bool operator==(const ComponentMatcher&, const ComponentMatcher&) = default;

 private:
  enum class Op { kChar, kAnyExcept, kAnyButNewline, kSplit, kJump, kSave, kMatch };
  struct Inst {
    Op op;
    char32_t c = 0;  // kChar: the code point; kAnyExcept: the excluded one (kNoExclusion: none)
    size_t x = 0;    // kSplit: preferred target; kJump: target; kSave: slot
    size_t y = 0;    // kSplit: other target
    friend bool operator==(const Inst&, const Inst&) = default;
  };

  void emit_literal(std::u32string_view text);
  void emit_wildcard(const Part& part);
  void emit_capture(size_t group, const std::function<void()>& body);
  void emit_modified(PartModifier modifier, const std::function<void()>& body);
  size_t emit(Inst inst) {
    program_.push_back(inst);
    return program_.size() - 1;
  }

  std::vector<Inst> program_;
  std::vector<std::u32string> names_;
  char32_t delimiter_;
};

}  // namespace lrk::url::detail
