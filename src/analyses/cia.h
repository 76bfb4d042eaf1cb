// cia.h: the classical item analysis with the start values of the item
// response model, and its quintile frequency tables.
//
// CIA counts the valid responses of every item per category, correlates the
// item with the total score (RPPL, the point-polyserial correlation, Pearson
// over the item's valid responses; RPLS, the maximum-likelihood polyserial
// correlation (with the item's thresholds) of the item and the standardised
// total score, always within [-1, 1]), derives
// start values for the slope and
// the thresholds, lists them in one table ("CLASSICAL ITEM ANALYSIS") with a
// summary of the total scores, and when asked adds the quintile tables.
//
// Coding: a response x of an item of n categories is valid when n = 2 and x
// is 0 or 1 (category x + 1), or n >= 3 and 1 <= x <= n (category x). The
// omitted code and the second special code (OMITCODES) stay as they are;
// any other invalid response becomes MISCODE in RESP, for every later phase.
// An item of fewer than two categories has no valid response and its column
// is left alone. The columns of the MODEL section's item, subject and group
// covariates (is_covariate_variable), read among the items, are no items:
// they take no categories, no part in the total score, no row of the table
// and no place in N ITEMS.
//
// The table has a b column for every threshold of the item of most
// categories (at least MAXCAT - 1); an item of fewer shows a dash under the
// b columns it has not, so that every figure, its slope a included, ends
// under its heading. Every statistic of an item is taken over its valid
// responses only, and each data row counts as often as its frequency
// (column IVB + 1 of RESP when RUNOPT.JFREQ is set; below 0 counts as 0), so
// every figure equals that of the data with each row repeated in place.
//
// Start values (a slope a and thresholds b_k, k = 1 .. n - 1, per item) take
// RPLS as the two-step ratio RPPL * SD(item) / sum of phi(z_k), which can
// pass 1 (it is cut below);
// the model family is that of the first item (JPTYPE(1)):
//   slope      a = RPLS / sqrt(1 - RPLS^2) within [-0.99, 0.99] (0.99 the
//              single-precision constant), 1 above, -1 below; 1 when the
//              correlations cannot be computed (no valid response, all in
//              one category, or all takers with one total score)
//   general    b_k = z_k / RPLS (b_k = z_k when RPLS is 0 or not computed)
//   partial credit (JPTYPE(1) = 2, model index 5 of JPTYPE + 3 below 11,
//              JPTYPE - 10 from 11 on)
//              b_k = -(z'_k / RPLS + (m_k - mean) / SD), with z'_k the normal
//              quantile of n_{k+1} / (n_k + n_{k+1}) (0 when that proportion
//              is 0, 1 or undefined), m_k the mean total score of the takers
//              in categories k and k + 1 (single precision), mean and SD of
//              the total scores; a term without a value (no such takers,
//              SD 0) counts 0.
// At print level above 1 the thresholds are then multiplied by the slope
// and the slope by 1.7 (single precision), listed under " STARTING VALUES",
// and handed over so scaled.
//
// Hand-over to the parameter layout: threshold k of item j is element
// (j, k + 1) of THRESH (the parameter layout reads column c into slot c + 1,
// and threshold k belongs in slot k + 2, boundary k); THRESH2 is all 0;
// SLOPE(j) the slope. The arrays are (IVB, MAXCAT) by columns.
//
// Quintile section (RUNOPT.STATQU >= 1): the positions 1..N of the cases
// sorted by total score are cut into five runs of nearly equal size (N/5,
// the first N mod 5 one larger), and all cases of one score go to the
// quintile whose run holds their mid-rank, the middle of their positions
// ((first + last) / 2; a middle between two runs goes to the lower one).
// Tied scores thus share a quintile, the quintiles do not depend on the
// order of the cases and their score ranges do not overlap; without ties
// they are the runs themselves, with ties their sizes differ from N/5 and
// one can be empty. Per item it lists the counts of
// every category per group, the group means of the item score (category
// code k - 1 for a two-category item, k otherwise) and the proportions of
// each group above each category ("Monotonicity"); means and proportions are
// over the group's valid responses to the item, and a group without any (an
// empty group, or one whose cases all left the item out) shows a dash for
// them; its counts stay 0. The last line gives every group's score range,
// "(    -,    -)" for an empty group.
// With RUNOPT.IRTEST > 0 the proportions also go to the R matrix file
// "fort.11" in the current folder (unit 11), one assignment per item:
//   X<item><-matrix(c(  P values, ...  ),ncol=5,byrow=TRUE)
// rows the proportions above each category boundary, the last row their
// averages; NA where the listing shows a dash. A file that cannot be opened
// or written is reported on the listing and removed.
//
// Records read: DATDES.IVB, DATDES.NNN (data rows), RUNOPT.MAXCAT, JFREQ,
// STATQU, STATDI, IRTEST, ITEM_CATEGORY_TABLE.JITEMC and JPTYPE(1),
// FACINF.FACTORS (header columns a_1 ..), OMITCODES, TECOPT.MISCODE,
// CTLCOM.print_level. Nothing is written into FRCE here.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pellam {

// The arrays of CIA, named by their place in its argument list; items =
// IVB, rows = NNN, C = MAXCAT, all (first index fastest) by columns. Every
// array is written only where it has room. The codes of the categories
// (argument 41) are not taken from the caller: category k of an item has
// code k - 1 when the item has two categories and k otherwise.
struct CiaArgs {
  std::span<int32_t> RESP;         //  1 responses (rows, items [+1]); invalid -> MISCODE
  std::span<const int32_t> ITEMV;  //  2 item variable numbers
  std::span<double> SXY;           //  3 per (item, category): sum of score * response
  std::span<double> SX;            //  4 sum of score
  std::span<double> SY;            //  5 sum of response
  std::span<double> SXX;           //  6 sum of score^2
  std::span<double> SYY;           //  7 sum of response^2
  std::array<std::span<double>, 5> SPECIAL;  // 8..12 special-response arrays (items, 3), zeroed
  std::span<double> RPPL;          // 13 point-polyserial correlation
  std::span<double> SPEC1;         // 14 special-response correlations (items, 3), zeroed
  std::span<double> RPLS;          // 15 polyserial correlation
  std::span<double> SPEC2;         // 16 special-response correlations (items, 3), zeroed
  std::span<double> FREQ;          // 19 cumulative category frequencies (items, C)
  std::span<int32_t> NCAT;         // 23 categories per item (JITEMC)
  std::span<int32_t> SCORE;        // 24 total score per data row
  std::span<int32_t> QUINT;        // 28 quintile of each data row (its first copy)
  std::array<std::span<int32_t>, 5> QCOUNT;  // 29..33 counts per quintile (items, C)
  std::span<char> FLAGS;           // 40 category flags (items, C), blanks
  std::span<int32_t> HIGH;         // 42 highest score per quintile
  std::span<int32_t> LOW;          // 43 lowest score per quintile
  std::span<int32_t> SIZES;        // 44 cases per quintile
  std::span<int32_t> UPPER;        // 45 sorted score at the end of each run
  std::span<double> THRESH;        // 46 thresholds, threshold k in column k + 1
  std::span<double> THRESH2;       // 47 second thresholds, 0
  std::span<double> SLOPE;         // 48 slopes
};

void CIA(const CiaArgs& A);

}  // namespace pellam
