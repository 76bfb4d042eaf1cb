// ncaseg.cpp: the per-group case and pattern counts (see ncaseg.h).
#include "data/ncaseg.h"

#include <algorithm>

#include "core/option_blocks.h"

namespace pellam {

// Zeroes the per-group counts and turns them into positions: offsets and group lookups are summed
// afresh from NCASEG and NPATG on each call, so they follow whatever the counts hold at that
// moment.
void clear_group_counts() {
  GRPCOM.NCASEG.fill(0);
  GRPCOM.NPATG.fill(0);
}

int32_t pattern_offset(int32_t g) {
  int32_t s = 0;
  for (int32_t k = 1; k < std::min(g, 301); ++k) s += GRPCOM.NPATG[std::size_t(k - 1)];
  return s;
}

int32_t case_offset(int32_t g) {
  int32_t s = 0;
  for (int32_t k = 1; k < std::min(g, 301); ++k) s += GRPCOM.NCASEG[std::size_t(k - 1)];
  return s;
}

int32_t group_of_pattern(int32_t p) {
  if (p < 1) return 0;
  const int32_t ng = std::clamp(GRPCOM.NGRP, 0, 300);
  int32_t last = 0;
  for (int32_t g = 1; g <= ng; ++g) {
    last += GRPCOM.NPATG[std::size_t(g - 1)];
    // With NPATG = 3, 0, 2, pattern 4 passes empty group 2, whose running total stays 3, and lands
    // in group 3.
    if (p <= last) return g;
  }
  return 0;
}

void reset_group_words() { NCLUST = 0; }

}  // namespace pellam
