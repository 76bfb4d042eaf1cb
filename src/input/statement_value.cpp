// statement_value.cpp: the value of a VARIANCES or CONSTRAINTS statement.
#include "input/statement_value.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <system_error>

#include "core/option_blocks.h"
#include "input/errors.h"
#include "input/scanners.h"

namespace pellam {

namespace {

// A bound as the messages print it: 0, 0.99, -1, 3.4E+38.
std::string bound_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2G", v);
  return text;
}

bool value_digit(char c) { return c >= '0' && c <= '9'; }

// A sign, digits with at most one point (one digit at least), and an
// exponent letter with its sign and digits (one at least).
bool one_number(std::string_view w) {
  std::size_t i = 0;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < w.size(); ++i) {
    if (value_digit(w[i])) {
      ++digits;
    } else if (w[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < w.size() && (w[i] == 'E' || w[i] == 'D')) {
    ++i;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    for (; i < w.size() && value_digit(w[i]); ++i) ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == w.size();
}

constexpr std::string_view kNumberForms = "SUCH AS 2, -0.5 OR 1.5E-3";

// The decimal exponent of the first digit other than 0 of W, a number of
// one_number's form (1 for 12.5, -3 for 0.0015, 40 for 1E40), clamped far
// beyond every exponent a double reaches; nullopt when every digit is 0.
std::optional<int64_t> leading_exponent(std::string_view w) {
  std::size_t i = 0;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  int64_t before_point = 0, first = -1, seen = 0;
  bool point = false;
  for (; i < w.size() && (value_digit(w[i]) || w[i] == '.'); ++i) {
    if (w[i] == '.') {
      point = true;
      continue;
    }
    if (!point) ++before_point;
    if (first < 0 && w[i] != '0') first = seen;
    ++seen;
  }
  if (first < 0) return std::nullopt;
  int64_t exponent = 0;
  if (i < w.size()) {  // E or D, a sign and digits
    ++i;
    bool negative = false;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
    for (; i < w.size(); ++i) exponent = std::min<int64_t>(exponent * 10 + (w[i] - '0'), 1000000);
    if (negative) exponent = -exponent;
  }
  return before_point - 1 - first + exponent;
}

// The number W (one_number's form) as single precision keeps it: rounded
// to the nearest single from its exact decimal value, as a single rounds
// any number (ties to even). A number of which that gives infinity is no
// finite single; one other than 0 of which it gives 0 is lost in it.
struct Rounded {
  double value = 0.0;  // the number, rounded to the nearest double
  float single = 0.0f;
  bool infinite = false;  // rounds to infinity in single precision
  bool vanishes = false;  // not 0, but rounds to 0 in single precision
};

Rounded rounded(std::string_view w) {
  std::string text(w.starts_with('+') ? w.substr(1) : w);
  std::replace(text.begin(), text.end(), 'D', 'E');
  const char* const first = text.data();
  const char* const last = text.data() + text.size();
  const bool negative = text.starts_with('-');
  const std::optional<int64_t> exponent = leading_exponent(w);
  Rounded r;
  if (!exponent) return r;  // 0, however written (-0 too)
  const double sign = negative ? -1.0 : 1.0;
  const auto [dp, de] = std::from_chars(first, last, r.value);
  if (de == std::errc::result_out_of_range || dp != last)
    r.value = *exponent > 0 ? sign * HUGE_VAL : 0.0;
  float single = 0.0f;
  const auto [sp, se] = std::from_chars(first, last, single);
  if (se == std::errc::result_out_of_range || sp != last || std::isinf(single) || single == 0.0f) {
    // Beyond the largest single or below half the smallest one above 0
    // (7.1E-46 still rounds to 1.4E-45).
    if (*exponent > 0)
      r.infinite = true;
    else
      r.vanishes = true;
    r.single = *exponent > 0 ? float(sign) * std::numeric_limits<float>::infinity() : 0.0f;
    return r;
  }
  r.single = single;
  return r;
}

// The refusal of a number that single precision does not hold, HEAD naming
// it (THE VALUE 1E400, C=1E400); empty when it holds it.
std::string single_fault(const std::string& head, const Rounded& r) {
  if (r.infinite)
    return wrap_why(head +
                    " IS NOT A FINITE NUMBER OF SINGLE PRECISION: IT ROUNDS TO INFINITY THERE "
                    "(THE LARGEST FINITE NUMBER IS 3.4028235E+38).");
  if (r.vanishes)
    return wrap_why(head +
                    " IS 0 IN SINGLE PRECISION, IN WHICH IT IS KEPT: IT ROUNDS TO 0 THERE "
                    "(THE SMALLEST NUMBER ABOVE 0 IS 1.4E-45).");
  return {};
}

// GETVAL with the count of errors kept aside: GETVAL sets ERRCODE to 1
// rather than adding to it. True when GETVAL reported the number.
bool getval_reports(int32_t& pos, int32_t last, int32_t& ival, double& frac,
                    std::span<const char> stmt, int32_t& end, char stop1, char stop2, char term,
                    int32_t mode) {
  const int32_t errors_before = RUNOPT.ERRCODE;
  RUNOPT.ERRCODE = 0;
  GETVAL(pos, last, ival, frac, stmt, end, stop1, stop2, term, mode);
  const bool reported = RUNOPT.ERRCODE != 0;
  RUNOPT.ERRCODE = std::max(RUNOPT.ERRCODE, errors_before);
  return reported;
}

// The text of STMT from FROM up to the first of STOPS (or the end).
std::string number_text(std::span<const char> stmt, int32_t from, std::string_view stops) {
  std::string w;
  for (int32_t p = std::max(from, 1); p <= int32_t(stmt.size()); ++p) {
    const char c = stmt[std::size_t(p - 1)];
    if (stops.find(c) != std::string_view::npos) break;
    w.push_back(c);
  }
  return w;
}

// The refusal of WRITTEN, which is not one number, in a statement's value.
std::string not_a_number(const std::string& written) {
  if (written.empty()) return "NO NUMBER FOLLOWS THE \"=\".";
  return wrap_why("THE VALUE " + written + " IS NOT ONE NUMBER, " + std::string(kNumberForms) +
                  ".");
}

}  // namespace

StatementValue read_number_value(std::span<const char> stmt, int32_t& from, char stop1, char stop2,
                                 char term, int32_t mode, bool line) {
  StatementValue v;
  const int32_t start = from;
  v.written = number_text(stmt, from, std::string{stop1, stop2, term});
  if (!one_number(v.written)) {
    v.fault = not_a_number(v.written);
    return v;
  }
  int32_t ival = 1, end = 0;  // the echo from the statement's first character
  double frac = 0.0;
  v.reported =
      getval_reports(from, int32_t(stmt.size()), ival, frac, stmt, end, stop1, stop2, term, mode);
  if (!v.reported && stop1 == ',' && stop2 == ',' &&
      comma_cut(stmt, from, int32_t(stmt.size()), term, line)) {
    // One number, cut by a comma (1,5): the value as written up to the
    // terminator is refused, and the reading goes on from there.
    v.written = number_text(stmt, start, std::string{term});
    v.comma = true;
    v.fault = wrap_why("THE VALUE " + v.written + " IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.");
    while (from < int32_t(stmt.size()) && stmt[std::size_t(from - 1)] != term) ++from;
    return v;
  }
  v.given = !v.reported;
  v.value = double(ival) + frac;
  v.single = float(ival) + float(std::clamp(frac, -double(FLT_MAX), double(FLT_MAX)));
  if (v.given && (mode % 100) / 10 == 0) {
    // A real number: its value from the text as written, not summed digit
    // by digit, and its single from that text by one rounding.
    const Rounded r = rounded(v.written);
    v.value = r.value;
    v.single = r.single;
    v.infinite = r.infinite;
    v.vanishes = r.vanishes;
  }
  return v;
}

std::string keyword_value_fault(std::string_view what, std::string_view head,
                                const StatementValue& value, const ValueRange& range) {
  const std::string named(head);
  if (value.comma) return wrap_why(named + " IS NOT ONE NUMBER: A NUMBER HOLDS NO COMMA.");
  if (!value.fault.empty()) {
    if (value.written.empty()) return named + " GIVES NO NUMBER.";
    return wrap_why(named + " IS NOT ONE NUMBER, " + std::string(kNumberForms) + ".");
  }
  double x = value.value;
  const std::string lies = std::string(what) + " LIES " + (range.closed_low ? "FROM " : "ABOVE ") +
                           bound_text(range.low) + (range.closed_high ? " TO " : " AND BELOW ") +
                           bound_text(range.high) + ".";
  if (range.single) {
    Rounded r;
    r.infinite = value.infinite || std::isinf(x);
    r.vanishes = value.vanishes;
    if (const std::string fault = single_fault(named, r); !fault.empty()) return fault;
    // A number that rounds to the largest single is that single.
    x = std::clamp(x, -double(FLT_MAX), double(FLT_MAX));
  }
  const bool above = range.closed_low ? x >= range.low : x > range.low;
  const bool below = range.closed_high ? x <= range.high : x < range.high;
  if (!above || !below) return wrap_why(named + " IS OUTSIDE ITS RANGE: " + lies);
  // A value kept in single precision must lie in the range there too: a
  // positive one must not become 0 (1E-46), a fraction not 1
  // (0.99999999999).
  if (range.single) {
    const double kept = value.given ? double(value.single) : double(float(x));
    const bool kept_above = range.closed_low ? kept >= range.low : kept > range.low;
    const bool kept_below = range.closed_high ? kept <= range.high : kept < range.high;
    if (!kept_above || !kept_below) {
      char text[32];
      std::snprintf(text, sizeof text, "%.9G", kept);
      return wrap_why(named + " IS " + text + " IN SINGLE PRECISION, IN WHICH IT IS KEPT: " + lies);
    }
  }
  return {};
}

std::string statement_form_fault(std::string_view stmt) {
  if (stmt.find("==") != std::string_view::npos)
    return "IT HOLDS \"==\": ONE \"=\" STANDS BETWEEN TWO PARTS OF A STATEMENT.";
  return {};
}

StatementValue read_statement_value(std::span<const char> stmt, int32_t from, char stop,
                                    int32_t mode) {
  StatementValue v;
  const int32_t last = int32_t(stmt.size());
  auto at = [&](int32_t p) { return p >= 1 && p <= last ? stmt[std::size_t(p - 1)] : ';'; };
  if (at(from) == '*') {
    v.start = true;
    if (at(from + 1) != ';') v.fault = "TEXT FOLLOWS THE \"*\": A START VALUE ENDS WITH \"*;\".";
    return v;
  }
  v.written = number_text(stmt, from, std::string{stop, '*', ';'});
  if (!one_number(v.written)) {
    v.fault = not_a_number(v.written);
    return v;
  }
  int32_t pos = from, ival = 1, end = 0;
  double frac = 0.0;
  v.reported = getval_reports(pos, last, ival, frac, stmt, end, stop, '*', ';', mode);
  if (v.reported) return v;
  v.given = true;
  // The value from the text as written, and its single by one rounding.
  const Rounded r = rounded(v.written);
  v.value = r.value;
  v.single = r.single;
  v.infinite = r.infinite;
  v.vanishes = r.vanishes;
  if (end == 0) {
    v.fault = "A SECOND \"" + std::string(1, stop) + "\" FOLLOWS THE VALUE " + v.written + ".";
    v.given = false;
    return v;
  }
  if (end == -1) {
    v.start = true;
    if (at(pos + 1) != ';') {
      v.fault = "TEXT FOLLOWS THE \"*\" OF THE START VALUE " + v.written +
                ": A START VALUE ENDS WITH \"*;\".";
      return v;
    }
  }
  v.fault = single_fault("THE VALUE " + v.written, r);
  // A number that rounds to the largest single is that single.
  if (v.fault.empty()) v.value = std::clamp(v.value, -double(FLT_MAX), double(FLT_MAX));
  return v;
}

std::string value_in_range(const StatementValue& value, std::string_view what, double low,
                           bool closed_low, double high, bool closed_high) {
  const double x = value.value;
  // Above a bound of 0, a value that is 0 in single precision, as it is
  // stored, is none.
  const bool above = closed_low ? x >= low : x > low && !(low == 0.0 && float(x) == 0.0f);
  const bool below = closed_high ? x <= high : x < high;
  if (above && below) return {};
  std::string range = (closed_low ? "FROM " : "ABOVE ") + bound_text(low);
  if (!std::isinf(high)) range += (closed_high ? " TO " : " AND BELOW ") + bound_text(high);
  const std::string head = "THE VALUE " + value.written + " IS NO " + std::string(what) + ":";
  const std::string tail =
      std::string(value.start ? "A START VALUE" : "A FIXED ONE") + " LIES " + range + ".";
  // Within 65 characters a line, as the messages under a statement stand.
  return head + (head.size() + 1 + tail.size() > 65 ? "\n" : " ") + tail;
}

}  // namespace pellam
