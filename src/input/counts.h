// counts.h: the counts that more than one section reads, each by one rule:
// the factors of an exploratory model (MODEL FACTORS=, FACTOR FACTORS=) and
// the burn-in of the Gibbs sampler (MODEL BURN=, TECHNICAL B=).
//
// Both read a whole number after "=" with GETVAL (a fraction is dropped with
// its note; a number beyond 2147483647 in size is GETVAL's error 16), from
// POS of STMT (1-based, the statement's last character its last position),
// the statement echoed from its first character. On return POS is on the
// character that ended the number. A value GETVAL reported, or one outside
// its range, is refused: no value comes back, and the count keeps the value
// it had.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

// The factors, 1 to MAX_LIST_FACTOR (each takes a slope slot of an item's
// row). Outside it the counted error (STMERR of SECTION, naming STMT and its
// record) "FACTORS= n IS OUTSIDE 1 TO 26." (-0 is 0).
std::optional<int32_t> read_factors(std::span<const char> STMT, int32_t& POS,
                                    std::string_view SECTION);

// The largest burn-in: the sampler runs B + min(B, 1000) iterations, a count
// that must fit an int32.
inline constexpr int32_t MAX_BURN_IN = 2147483647 - 1000;

// The burn-in B, 0 to MAX_BURN_IN (a negative number is GETVAL's error 13).
// Above it FAULT gets the refusal (lines of at most 65 characters, "\n"
// between them), for the caller's section to report; FAULT is left empty
// otherwise. The sampler itself asks for 10 or more.
std::optional<int32_t> read_burn_in(std::span<const char> STMT, int32_t& POS, std::string& FAULT);

}  // namespace pellam
