// counts.cpp: read_factors and read_burn_in.
#include "input/counts.h"

#include <algorithm>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/errors.h"
#include "input/patfil.h"
#include "input/scanners.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// A whole number after "=" with GETVAL's MODE; none when GETVAL reported it
// (its message already names why). GETVAL sets ERRCODE to 1 rather than
// adding to it, so the count of errors before the call is kept aside.
std::optional<int32_t> read_whole(std::span<const char> STMT, int32_t& POS, int32_t MODE) {
  const int32_t errors_before = RUNOPT.ERRCODE;
  RUNOPT.ERRCODE = 0;
  int32_t ival = 1, end = 0;  // the echo from the statement's first character
  double fval = 0.0;
  GETONE(POS, static_cast<int32_t>(STMT.size()), ival, fval, STMT, end, MODE);
  const bool read = RUNOPT.ERRCODE == 0;
  RUNOPT.ERRCODE = std::max(RUNOPT.ERRCODE, errors_before);
  if (!read) return std::nullopt;
  return ival;
}

}  // namespace

std::optional<int32_t> read_factors(std::span<const char> STMT, int32_t& POS,
                                    std::string_view SECTION) {
  const std::optional<int32_t> n = read_whole(STMT, POS, 10);
  if (!n) return std::nullopt;
  if (*n < 1 || *n > MAX_LIST_FACTOR) {
    STMERR(SECTION, STMT,
           "FACTORS= " + std::to_string(*n) + " IS OUTSIDE 1 TO " +
               std::to_string(MAX_LIST_FACTOR) + ".");
    return std::nullopt;
  }
  return n;
}

std::optional<int32_t> read_burn_in(std::span<const char> STMT, int32_t& POS, std::string& FAULT) {
  FAULT.clear();
  const std::optional<int32_t> b = read_whole(STMT, POS, 11);
  if (!b) return std::nullopt;
  if (*b > MAX_BURN_IN) {
    FAULT = wrap_why("THE BURN-IN " + std::to_string(*b) + " IS ABOVE " +
                     std::to_string(MAX_BURN_IN) +
                     ": THE CHAIN (THE BURN-IN AND 1000 ITERATIONS MORE) HOLDS AT MOST "
                     "2147483647 ITERATIONS.");
    return std::nullopt;
  }
  return b;
}

}  // namespace pellam
