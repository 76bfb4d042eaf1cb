// getdpattern.h: the in-memory pattern store of the older estimation path.
//
// GETDPATTERN reads the pattern records of the pattern scratch file (unit
// 15; the header record of category counts is skipped), lowers the
// responses of items with more than 2 categories by 1, merges the records
// that agree on the items in use (PARMAP item-use flags of group 1) and keeps
// the distinct patterns, in ascending key order, with their summed
// frequencies in LEGPAT. No phase calls it; nothing sets the in-memory flag.
//
// Key of a record: byte j is a blank for an item not in use or a missing
// response (998 and above, or any response outside 0..207, which a key
// cannot hold), else 48 + response. LPAT(d, j) of an item in use is the
// response, 999 for missing; entries of items not in use are left alone.
// LPAT holds 1024 patterns of 29 items; a run that needs more sizes it to
// its own count (rows) and IVB + 1 (columns).
// A file with fewer records than NNN, or records shorter than IVB + 1
// values, leaves the count at 0.
#pragma once

#include <cstdint>
#include <vector>

namespace pellam {

struct Legpat {
  int32_t rows = 1024;  // leading dimension of LPAT
  int32_t cols = 30;    // columns of LPAT
  // LPAT(d, j) at [(j-1)*rows + d-1]: responses of distinct pattern d, column
  // IVB+1 its summed frequency.
  std::vector<int32_t> LPAT = std::vector<int32_t>(std::size_t(1024) * 30);
  int32_t count = 0;      // distinct patterns in LPAT
  int32_t in_memory = 0;  // 1 asks the older likelihood routines to use LPAT; never set

  int32_t& lpat(int32_t d, int32_t j) {
    return LPAT[std::size_t(j - 1) * std::size_t(rows) + std::size_t(d - 1)];
  }
};
inline Legpat LEGPAT;

void GETDPATTERN();

// Restores LEGPAT.
void reset_legpat();

}  // namespace pellam
