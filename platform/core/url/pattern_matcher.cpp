/*
 * Compiles a pattern's part list into a flat instruction program and runs it as a Pike virtual
 * machine. The constructor appends instructions through the emit helpers. These nest through
 * callbacks, so each modifier or capture wraps the instructions its body emits and patches split
 * targets afterwards; the program ends in one kMatch. match then advances a list of threads one
 * code point at a time, each thread carrying its own capture slots. It returns the groups of the
 * highest-priority thread that reaches kMatch at the end of the input.
 */
#include "core/url/pattern_matcher.h"

namespace lrk::url::detail {
namespace {
// A value above the Unicode range, so no valid code point equals it, and kAnyExcept with it
// excludes nothing.
constexpr char32_t kNoExclusion = 0xFFFFFFFF;
}

ComponentMatcher::ComponentMatcher(const std::vector<Part>& parts, const PatternOptions& options)
    : delimiter_(options.delimiter.empty() ? kNoExclusion : options.delimiter[0]) {
  // The shapes follow the generated regular expression of each part:
  //   fixed text:                  text          or (?:text)<modifier>
  //   no prefix/suffix, none or ?: (wildcard)<modifier>
  //   no prefix/suffix, * or +:    ((?:wildcard)<modifier>)
  //   prefix/suffix, none or ?:    (?:prefix(wildcard)suffix)<modifier>
  //   prefix/suffix, * or +:       (?:prefix((?:wildcard)(?:suffix prefix(?:wildcard))*)suffix)
  //                                followed by ? for *
  for (const Part& part : parts) {
    if (part.type == PartType::kFixedText) {
      emit_modified(part.modifier, [&] { emit_literal(part.value); });
      continue;
    }
    // Groups are numbered in order of the non-fixed parts, so slots 2g and 2g+1 hold the start and
    // end of group g.
    const size_t group = names_.size();
    names_.push_back(part.name);
    const bool repeated =
        part.modifier == PartModifier::kZeroOrMore || part.modifier == PartModifier::kOneOrMore;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (!repeated) {
        emit_modified(part.modifier, [&] { emit_capture(group, [&] { emit_wildcard(part); }); });
      } else {
        emit_capture(group, [&] { emit_modified(part.modifier, [&] { emit_wildcard(part); }); });
      }
      continue;
    }
    if (!repeated) {
      emit_modified(part.modifier, [&] {
        emit_literal(part.prefix);
        emit_capture(group, [&] { emit_wildcard(part); });
        emit_literal(part.suffix);
      });
      continue;
    }
    // The * form is wrapped in ? and the + form is left plain, because the repetition sits inside
    // the capture as (suffix prefix wildcard)*. With prefix "/", the input "/a/b/c" captures
    // "a/b/c" as one group.
    const PartModifier outer =
        part.modifier == PartModifier::kZeroOrMore ? PartModifier::kOptional : PartModifier::kNone;
    emit_modified(outer, [&] {
      emit_literal(part.prefix);
      emit_capture(group, [&] {
        emit_wildcard(part);
        emit_modified(PartModifier::kZeroOrMore, [&] {
          emit_literal(part.suffix);
          emit_literal(part.prefix);
          emit_wildcard(part);
        });
      });
      emit_literal(part.suffix);
    });
  }
  emit(Inst{Op::kMatch});
}

void ComponentMatcher::emit_literal(std::u32string_view text) {
  for (char32_t c : text) emit(Inst{Op::kChar, c});
}

void ComponentMatcher::emit_wildcard(const Part& part) {
  if (part.type == PartType::kSegmentWildcard) {
    // [^delimiter]+? : one code point, then prefer to stop.
    const size_t start = emit(Inst{Op::kAnyExcept, delimiter_});
    const size_t split = emit(Inst{Op::kSplit});
    program_[split].x = program_.size();
    program_[split].y = start;
  } else {
    // .* : greedy; "." does not match line terminators.
    const size_t split = emit(Inst{Op::kSplit});
    program_[split].x = emit(Inst{Op::kAnyButNewline});
    emit(Inst{Op::kJump, 0, split});
    program_[split].y = program_.size();
  }
}

void ComponentMatcher::emit_capture(size_t group, const std::function<void()>& body) {
  emit(Inst{Op::kSave, 0, 2 * group});
  body();
  emit(Inst{Op::kSave, 0, 2 * group + 1});
}

void ComponentMatcher::emit_modified(PartModifier modifier, const std::function<void()>& body) {
  // In every case the split's x is the preferred branch. ? prefers entering the body. * is the
  // same with a jump back to the split after each pass. + runs the body once, then prefers another
  // pass over leaving.
  switch (modifier) {
    case PartModifier::kNone:
      body();
      return;
    case PartModifier::kOptional: {
      const size_t split = emit(Inst{Op::kSplit});
      program_[split].x = program_.size();
      body();
      program_[split].y = program_.size();
      return;
    }
    case PartModifier::kZeroOrMore: {
      const size_t split = emit(Inst{Op::kSplit});
      program_[split].x = program_.size();
      body();
      emit(Inst{Op::kJump, 0, split});
      program_[split].y = program_.size();
      return;
    }
    case PartModifier::kOneOrMore: {
      const size_t start = program_.size();
      body();
      const size_t split = emit(Inst{Op::kSplit});
      program_[split].x = start;
      program_[split].y = program_.size();
      return;
    }
  }
}

std::optional<std::vector<std::optional<std::u32string>>> ComponentMatcher::match(
    std::u32string_view input) const {
  using Slots = std::vector<std::ptrdiff_t>;
  struct Thread {
    size_t pc;
    Slots slots;
  };
  // Slots hold -1 until a kSave sets them; a group with an unset start or end comes back as
  // nullopt.
  const size_t slot_count = 2 * names_.size();
  std::vector<Thread> current, next;
  // mark[pc] holds the last position at which pc was added, so each instruction enters a list at
  // most once per position. This bounds each step by the program size.
  std::vector<size_t> mark(program_.size(), SIZE_MAX);
  std::optional<Slots> matched;

  // Follows jumps, splits and saves from pc in priority order, adding the threads that wait on a
  // code point (or the match) to `list`. A pc already reached at this position is skipped: the
  // earlier, higher-priority path owns it, as in backtracking.
  auto add_thread = [&](auto&& self, std::vector<Thread>& list, size_t pc, Slots slots,
                        size_t pos) -> void {
    if (mark[pc] == pos) return;
    mark[pc] = pos;
    const Inst& inst = program_[pc];
    switch (inst.op) {
      case Op::kJump:
        self(self, list, inst.x, std::move(slots), pos);
        return;
      case Op::kSplit:
        // Each branch gets its own copy of slots, so captures made on one path never leak into the
        // other.
        self(self, list, inst.x, slots, pos);
        self(self, list, inst.y, std::move(slots), pos);
        return;
      case Op::kSave:
        slots[inst.x] = static_cast<std::ptrdiff_t>(pos);
        self(self, list, pc + 1, std::move(slots), pos);
        return;
      default:
        list.push_back(Thread{pc, std::move(slots)});
    }
  };

  add_thread(add_thread, current, 0, Slots(slot_count, -1), 0);
  for (size_t pos = 0;; ++pos) {
    next.clear();
    const bool at_end = pos == input.size();
    // current is in priority order, and stepping threads in that order keeps next in priority
    // order too.
    for (Thread& t : current) {
      const Inst& inst = program_[t.pc];
      if (inst.op == Op::kMatch) {
        if (at_end) {
          // Anchored at both ends: the first thread to match at the end wins; lower-priority
          // threads are cut off.
          matched = std::move(t.slots);
          break;
        }
        continue;
      }
      if (at_end) continue;
      const char32_t c = input[pos];
      bool ok = false;
      switch (inst.op) {
        case Op::kChar:
          ok = c == inst.c;
          break;
        case Op::kAnyExcept:
          ok = c != inst.c;
          break;
        case Op::kAnyButNewline:
          ok = c != '\n' && c != '\r' && c != 0x2028 && c != 0x2029;
          break;
        default:
          break;
      }
      // Only a thread whose code point test passes moves on; the others end here.
      if (ok) add_thread(add_thread, next, t.pc + 1, std::move(t.slots), pos + 1);
    }
    // Stops at the end of the input, or when no thread survives, which means there is no match.
    if (at_end || next.empty()) break;
    std::swap(current, next);
  }
  if (!matched) return std::nullopt;
  std::vector<std::optional<std::u32string>> groups;
  for (size_t g = 0; g < names_.size(); ++g) {
    const auto begin = (*matched)[2 * g], end = (*matched)[2 * g + 1];
    // A group inside an optional or repeated part that was skipped has unset slots.
    if (begin < 0 || end < 0) {
      groups.emplace_back();
    } else {
      groups.emplace_back(std::u32string(
          input.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin))));
    }
  }
  return groups;
}

}  // namespace lrk::url::detail
