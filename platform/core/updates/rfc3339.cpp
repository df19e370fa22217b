/*
 * Checks that a text is an RFC 3339 date-time by reading it left to right with a cursor that moves
 * forward only on a successful match. Each part is read and its range checked before the next part
 * is read, and the first part that fails names the reason in the returned error.
 */
#include "core/updates/rfc3339.h"

#include <string>

namespace lrk::updates {
namespace {

// Each reader advances only when it matches, so a failed read leaves the position where it was.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Reads exactly `count` digits as a number.
  bool digits(std::size_t count, int& out) {
    if (pos_ + count > text_.size()) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    out = value;
    return true;
  }
  bool literal(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool any_of(std::string_view set, char& out) {
    if (pos_ < text_.size() && set.find(text_[pos_]) != std::string_view::npos) {
      out = text_[pos_++];
      return true;
    }
    return false;
  }
  bool digit_run() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }
  bool at_end() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Gregorian rule: 2000 is a leap year, 1900 is not. `month` must already be 1 to 12, since it
// indexes the table.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

Result<void> check_rfc3339(std::string_view text) {
  auto bad = [&](std::string_view why) {
    return fail("\"" + std::string(text) + "\" is not an RFC 3339 date-time (" + std::string(why) +
                ")");
  };
  Reader r(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char sep = 0;
  // 1. full-date
  if (!r.digits(4, year) || !r.literal('-') || !r.digits(2, month) || !r.literal('-') ||
      !r.digits(2, day))
    return bad("date");
  if (month < 1 || month > 12) return bad("month");
  // The day is checked against the real month length, so 2023-02-29 fails while 2024-02-29 passes.
  if (day < 1 || day > days_in_month(year, month)) return bad("day");
  // 2. "T" separator
  if (!r.any_of("Tt", sep)) return bad("separator");
  // 3. partial-time
  if (!r.digits(2, hour) || !r.literal(':') || !r.digits(2, minute) || !r.literal(':') ||
      !r.digits(2, second))
    return bad("time");
  // Second 60 is accepted at any date and time, as a leap second.
  if (hour > 23 || minute > 59 || second > 60) return bad("time");
  // A '.' must be followed by at least one digit, and a run of any length is taken.
  if (r.literal('.') && !r.digit_run()) return bad("fraction");
  // 4. time-offset
  char zone = 0;
  if (!r.any_of("Zz+-", zone)) return bad("offset");
  if (zone == '+' || zone == '-') {
    int oh = 0, om = 0;
    if (!r.digits(2, oh) || !r.literal(':') || !r.digits(2, om) || oh > 23 || om > 59)
      return bad("offset");
  }
  if (!r.at_end()) return bad("trailing text");
  return {};
}

}  // namespace lrk::updates
