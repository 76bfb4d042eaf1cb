// legacy_tables.cpp: the pattern table of the older likelihood routines.
#include "legacy/legacy_tables.h"

#include "data/readiy.h"

namespace pellam {

// Keeps the shared pattern table and hands out views of it: while none is held, legacy_patterns
// reads into the caller's vector, which must then outlive the returned view.
void hold_legacy_patterns() {
  LEGACY_SAVED.IY = read_pattern_table();
  LEGACY_SAVED.held = true;
}

void release_legacy_patterns() {
  LEGACY_SAVED.IY.clear();
  LEGACY_SAVED.IY.shrink_to_fit();
  LEGACY_SAVED.held = false;
}

void reset_legacy_saved() {
  release_legacy_patterns();
  LEGACY_SAVED.evaluations = 0;
}

std::span<const int32_t> legacy_patterns(std::vector<int32_t>& OWN) {
  if (LEGACY_SAVED.held) return LEGACY_SAVED.IY;
  OWN = read_pattern_table();
  return OWN;
}

}  // namespace pellam
