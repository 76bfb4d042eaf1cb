// ncaseg.h: the per-group case and pattern counts NCASEG and NPATG (GRPCOM)
// as the pattern builders leave them, and the number of clusters.
//
// The patterns of group g are the NPATG(g) rows after those of groups
// 1..g-1 (pattern_offset(g) rows), in every reader of the pattern table.
#pragma once

#include <cstdint>

namespace pellam {

// NCLUST: number of clusters of a multilevel run (the parameter layout sets
// it from NGRP before it sets NGRP to 1); MLDATA counts the cases of
// clusters 1..NCLUST.
inline int32_t NCLUST = 0;

// NCASEG(1..300) := 0 and NPATG(1..300) := 0.
void clear_group_counts();

// Patterns before group g: NPATG(1) + ... + NPATG(g-1), g = 1..301.
int32_t pattern_offset(int32_t g);
// Cases before group g: NCASEG(1) + ... + NCASEG(g-1), g = 1..301.
int32_t case_offset(int32_t g);
// The group (1..NGRP) whose rows hold pattern p; 0 when p lies outside the
// NGRP groups' patterns.
int32_t group_of_pattern(int32_t p);

// Restores NCLUST.
void reset_group_words();

}  // namespace pellam
