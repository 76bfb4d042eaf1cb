// statement_value.cpp: the value of a VARIANCES or CONSTRAINTS statement.
#include "input/statement_value.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "input/scanners.h"

namespace pellam {

namespace {

// A bound as the messages print it: 0, 0.99, -1.
std::string bound_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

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
    if (at(from + 1) != ';')
      v.fault = "TEXT FOLLOWS THE \"*\": A START VALUE ENDS WITH \"*;\".";
    return v;
  }
  int32_t pos = from, ival = 1, end = 0;
  double frac = 0.0;
  GETVAL(pos, last, ival, frac, stmt, end, stop, '*', ';', mode);
  v.given = true;
  v.value = double(ival) + frac;
  // Integer part and fraction each in single precision, held within its
  // range (a value beyond it is refused below).
  v.single = float(ival) + float(std::clamp(frac, -double(FLT_MAX), double(FLT_MAX)));
  const int32_t end_pos = std::clamp(pos, from, last + 1);
  v.written.assign(stmt.begin() + (from - 1), stmt.begin() + (std::max(end_pos, from) - 1));
  if (end == 0) {
    if (stop == '=')
      v.fault = "A SECOND \"=\" FOLLOWS THE VALUE " + v.written + ".";
    v.given = false;
    v.open = true;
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
  const bool above = closed_low ? x >= low : x > low;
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
