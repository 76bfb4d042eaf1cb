// statement_value.cpp: the value of a VARIANCES or CONSTRAINTS statement.
#include "input/statement_value.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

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
  const double x = value.value;
  const std::string lies = std::string(what) + " LIES " + (range.closed_low ? "FROM " : "ABOVE ") +
                           bound_text(range.low) + (range.closed_high ? " TO " : " AND BELOW ") +
                           bound_text(range.high) + ".";
  if (range.single && !(std::fabs(x) <= double(FLT_MAX)))
    return wrap_why(
        named + " IS NOT A FINITE NUMBER OF SINGLE PRECISION (AT MOST 3.4E+38 IN SIZE): " + lies);
  const bool above = range.closed_low ? x >= range.low : x > range.low;
  const bool below = range.closed_high ? x <= range.high : x < range.high;
  if (!above || !below) return wrap_why(named + " IS OUTSIDE ITS RANGE: " + lies);
  // A value kept in single precision must lie in the range there too: a
  // positive one must not become 0 (1E-46), a fraction not 1
  // (0.99999999999).
  if (range.single) {
    const double kept = double(float(x));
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
  v.value = double(ival) + frac;
  // Integer part and fraction each in single precision, held within its
  // range (a value beyond it is refused below).
  v.single = float(ival) + float(std::clamp(frac, -double(FLT_MAX), double(FLT_MAX)));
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
  if (!std::isfinite(v.value) || std::fabs(v.value) > double(FLT_MAX))
    v.fault = "THE VALUE " + v.written +
              " IS NOT A FINITE NUMBER OF SINGLE PRECISION\n(AT MOST 3.4E+38 IN SIZE).";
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
