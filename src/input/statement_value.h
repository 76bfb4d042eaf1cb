// statement_value.h: the real numbers of the model file, read and checked
// by one rule: the value of a VARIANCES or CONSTRAINTS statement, and the
// real numbers of the TECHNICAL section and of the grid's half-width.
//
// A number is written as one number and nothing else: a sign, digits with
// at most one point (one digit at least) and an exponent (E or D, a sign,
// one digit at least). 1.5-2, --1, 1.5E, 1.5.3 and an empty value are none.
//
// A statement value is a number followed by ";" (a fixed value) or by "*"
// and the statement's ";" (a start value), or "*" alone (a start value the
// section chooses). The rule refuses:
//   - "==" anywhere in the statement (a token or a value left out);
//   - a value that is not one number (above);
//   - text after the "*" of a start value (1.0*2);
//   - a value where a second "=" follows the number (1=2);
//   - a number that single precision does not hold: one that rounds to
//     infinity there (3.4028236E38 and larger in size; 3.4028235E38 is
//     the largest single), and one other than 0 that rounds to 0 there
//     (7E-46; 7.1E-46 is the smallest single above 0, 1.4E-45). A number
//     is rounded once, from its decimal value to the nearest single.
// Each section adds its own range (a variance above 0, a lower asymptote
// from 0 to 0.99) through value_in_range, which words the refusal alike.
// A keyword's number (TECHNICAL's C, T and QUADRATURE range, the grid's
// half-width DE of PRINT and MODEL) is read by read_number_value and held
// in its keyword's range by keyword_value_fault, which refuses a number
// that single precision does not hold as above where it is kept there. A
// number that rounds to the largest single lies where that single lies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

struct StatementValue {
  bool reported = false;  // GETVAL refused the number (its message is out)
  bool given = false;     // a number is written (false for "*" alone)
  bool start = false;     // "*" follows: a start value; else a fixed value
  bool comma = false;     // a comma cut the number (1,5): no list separator
  double value = 0.0;
  float single = 0.0f;  // the value in single precision, as it is stored
  bool infinite = false;  // a real number that rounds to infinity in single precision
  bool vanishes = false;  // one other than 0 that rounds to 0 there
  std::string written;  // the number as written, for the messages
  std::string fault;    // why the statement is refused; empty when sound
};

// The fault of the statement as a whole ("==" in it); empty when none.
std::string statement_form_fault(std::string_view stmt);

// Reads the value of STMT that begins at position FROM (1-based, the
// character after its "="), with GETVAL's MODE. STOP is the character
// besides "*" and ";" that ends the number ("=": a second "=" after the
// value is a fault). GETVAL reports the faults it finds in a number (a sign
// where MODE forbids one) as it does for every section, and REPORTED says
// so; the faults above come back in FAULT.
StatementValue read_statement_value(std::span<const char> stmt, int32_t from, char stop,
                                    int32_t mode);

// Reads the number of STMT from FROM (1-based) up to the first of STOP1,
// STOP2 or TERM (GETVAL's stops) or the statement's end, with GETVAL's MODE.
// With "," as both stops the value is one number: a comma that cuts it
// (comma_cut of scanners.h, LINE for a record of a line-read section; 1,5)
// is refused in FAULT with COMMA set, WRITTEN the value up to TERM, and
// FROM on TERM.
// A text that is not one number is refused in FAULT without reading it;
// GETVAL's own refusals (a sign MODE forbids, a fraction it wants whole)
// come back as REPORTED, their message written. On return FROM is on the
// character that ended the number.
StatementValue read_number_value(std::span<const char> stmt, int32_t& from, char stop1, char stop2,
                                 char term, int32_t mode, bool line = false);

// The range of a keyword's number: LOW .. HIGH, each bound taken or not.
// SINGLE: the value is kept in single precision, so it must round to a
// finite single other than 0 (unless it is 0), and lie in the range there.
struct ValueRange {
  double low = 0.0;
  bool closed_low = false;
  double high = 0.0;
  bool closed_high = true;
  bool single = true;
};

// The refusal of VALUE, a number that read_number_value read, when it is
// not one number or lies outside RANGE; empty when it is sound. HEAD names
// the value as written (C=1E-46), WHAT the number whose range the message
// gives (C). Lines of at most 65 characters, "\n" between them.
std::string keyword_value_fault(std::string_view what, std::string_view head,
                                const StatementValue& value, const ValueRange& range);

// The refusal of VALUE outside LOW .. HIGH (each bound taken or not by
// CLOSED_LOW/CLOSED_HIGH) for the parameter named WHAT, empty inside it.
std::string value_in_range(const StatementValue& value, std::string_view what, double low,
                           bool closed_low, double high, bool closed_high);

}  // namespace pellam
