// legacy_tables.h: what the older likelihood routines share: the pattern
// table, the value of a parameter code, and the slots of the PATTERN MATRIX
// they read.
//
// Slots of an item row (MAXCAT = RUNOPT.MAXCAT): 1 the lower asymptote c,
// 3 the location b (the first intercept slot; slot 2 is never free), and
// MAXCAT + 2 + d the slope a_d on dimension d. The response function keeps
// the form c + (1 - c) / (1 + exp(-a (theta - b))).
//
// Pattern table: IY, NNN = DATDES.NNN rows and IVB + 1 columns by columns
// (responses, then the frequency), as READIY reads it from the pattern
// scratch file (unit 15). A driver may hold one copy for the duration of its
// estimation (hold_legacy_patterns), so that an evaluation reads no file;
// otherwise every evaluation reads the file afresh. A missing or short file
// ends the run with READIY's read-error line (status 1).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"

namespace pellam {

struct LegacySaved {
  std::vector<int32_t> IY;  // the held pattern table
  bool held = false;
  int64_t evaluations = 0;  // LOGLIK calls since the last reset (for benchmarks)
};
inline LegacySaved LEGACY_SAVED;

// Reads the pattern table once and holds it until release_legacy_patterns.
void hold_legacy_patterns();
void release_legacy_patterns();
void reset_legacy_saved();

// The held table, or the table read now into OWN.
std::span<const int32_t> legacy_patterns(std::vector<int32_t>& OWN);

// Slot numbers of the item rows.
inline int32_t legacy_slot_c() { return 1; }
inline int32_t legacy_slot_b() { return 3; }
inline int32_t legacy_slot_a(int32_t d) { return RUNOPT.MAXCAT + 2 + d; }

// The value of code K: K > 0 X(K) (NaN past the end of X), 0 gives 0.0, -1
// gives 1.0, below -1 FXCE(-K-1) (NaN past its end).
inline double legacy_code_value(int32_t K, std::span<const double> X) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if (K > 0) return std::size_t(K) <= X.size() ? X[std::size_t(K - 1)] : nan;
  if (K == 0) return 0.0;
  if (K == -1) return 1.0;
  const std::size_t m = std::size_t(-int64_t(K) - 1);
  return m >= 1 && m <= PARVAL.FXCE.size() ? PARVAL.FXCE[m - 1] : nan;
}

}  // namespace pellam
