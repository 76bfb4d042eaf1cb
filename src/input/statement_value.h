// statement_value.h: the value written after the "=" of a VARIANCES or
// CONSTRAINTS statement, read and checked by one rule for both sections.
//
// A value is a number followed by ";" (a fixed value) or by "*" and the
// statement's ";" (a start value), or "*" alone (a start value the section
// chooses). The rule refuses:
//   - "==" anywhere in the statement (a token or a value left out);
//   - text after the "*" of a start value (1.0*2);
//   - a value where a second "=" follows the number (1=2);
//   - a number that is not finite in single precision (at most 3.4E+38 in
//     size; 1E400 and larger are no parameter value).
// Each section adds its own range (a variance above 0, a lower asymptote
// from 0 to 0.99) through value_in_range, which words the refusal alike.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

struct StatementValue {
  bool given = false;  // a number is written (false for "*" alone)
  bool start = false;  // "*" follows: a start value; else a fixed value
  bool open = false;   // STOP ended the number: no value (a CONSTRAINTS "1-")
  double value = 0.0;
  float single = 0.0f;  // the value in single precision, as it is stored
  std::string written;  // the number as written, for the messages
  std::string fault;    // why the statement is refused; empty when sound
};

// The fault of the statement as a whole ("==" in it); empty when none.
std::string statement_form_fault(std::string_view stmt);

// Reads the value of STMT that begins at position FROM (1-based, the
// character after its "="), with GETVAL's MODE. STOP is the character
// besides "*" and ";" that ends the number: "=" (a second "=" after the
// value is a fault), or "-" for CONSTRAINTS, where a "-" after the number
// leaves the statement without a value (OPEN). GETVAL reports the faults of
// the number itself (a letter in it, a sign where MODE forbids one) as it
// does for every section; the faults above come back in FAULT.
StatementValue read_statement_value(std::span<const char> stmt, int32_t from, char stop,
                                    int32_t mode);

// The refusal of VALUE outside LOW .. HIGH (each bound taken or not by
// CLOSED_LOW/CLOSED_HIGH) for the parameter named WHAT, empty inside it.
std::string value_in_range(const StatementValue& value, std::string_view what, double low,
                           bool closed_low, double high, bool closed_high);

}  // namespace pellam
