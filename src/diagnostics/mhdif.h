// mhdif.h: the Mantel-Haenszel test of differential item functioning
// between groups 1 and 2, stratified by the total score.
//
// MHDIF(DATA, INDX, LABELS, GROUP, SCORE, SORTED): DATA is the case response
// matrix of DATDES.NNN rows by columns (IVB + 2 columns: the coded responses
// of items 1..IVB, the weight, which is not read, and the group code). A
// row belongs to group 1 or 2 when its group code equals GCODE(1) or
// GCODE(2) (GROUP receives 1, 2 or 0); rows of other groups take no part.
// Its total score is the sum of its answered responses: a response that the
// pattern table holds as missing (pattern_code 998 and above, such as the
// special response codes) adds nothing to it and puts the row in no cell of
// that item's tables, while the row takes part in the tables of the items
// it answered. The strata are the distinct scores of the rows that take
// part, found by one sort (SORTED: the sorted scores).
//
// Groups 1 and 2 may differ in size, as every row takes part by its own
// group code: the listing gives "BALANCED GROUP SIZE n" or both sizes with
// their codes. A run with one group, or a group of the two without cases,
// gets no table: an error on the listing and the window, ERRCODE + 1 (the
// run ends after the pass, status 2). So does a run with items of more than
// two categories (JITEMC above 2, coded from 1), which have no 2 x 2 table:
// the error names each (the window the first ten) and the two ways to a
// dichotomous run. Otherwise per
// item and stratum the 2 x 2 table (rows: groups 1, 2; columns: response 1,
// 0; other responses in no cell) of a stratum that both groups show adds
//   S1 += a12 a21 / T,  S2 += a11 a22 / T,  S3 += (a12 a21 - a11 a22) / T,
//   V  += (a11 + a12)(a21 + a22)(a11 + a21)(a12 + a22) / (T^2 (T - 1));
// chi-square (|S3| - 0.5)^2 / V with one degree of freedom (SA01AD), the
// continuity-corrected Mantel-Haenszel statistic; delta the ETS MH D-DIF
// -2.35 ln alpha_MH with alpha_MH = S2 / S1 (group 1 the reference, group 2
// the focal group), marked "@" when |delta| > 0.5. A zero V prints dashes
// for chi-square and p, a zero S1 or S2 a dash for delta and no mark; each
// cause of a dash found in the table gets its line under the table (alpha_MH
// 0, infinite or 0/0, no variance). Lines under the table state both
// conventions. Print level 1 adds the grouping
// variable, the first and last rows and the group sizes.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// One item's sums and statistics (chi and p 0 where V is 0, delta 0 where
// S1 or S2 is 0).
struct MhItem {
  double S1 = 0.0, S2 = 0.0, S3 = 0.0, V = 0.0, chi = 0.0, p = 0.0, delta = 0.0;
};

// RESULT, when not empty, receives item i's figures in RESULT(i).
void MHDIF(std::span<const int32_t> DATA, std::span<const int32_t> INDX,
           std::span<const char> LABELS, std::span<int32_t> GROUP, std::span<int32_t> SCORE,
           std::span<int32_t> SORTED, std::span<MhItem> RESULT = {});

}  // namespace pellam
