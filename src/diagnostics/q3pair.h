// q3pair.h: Yen's Q3 statistic of local dependence after an MML
// estimation: the correlations over the cases of the item residuals
// d = u - E(u | theta), theta the case's EAP estimate.
//
// Q3PAIR(IY, X, INDX, LABELS, IC): IY the pattern table (NPAT = DATDES.NNN
// rows by columns, 0-based responses, 998 and above missing), X the
// estimates (writable: the EAP scorer may read a parameter file into it),
// INDX the item variable numbers, LABELS the label store, IC the case table
// (NTOTAL rows by columns, column IVB + 1 each case's pattern).
//   1. APABILI in mode 1 gives every pattern its EAP estimate.
//   2. Per pattern p of group g and item i: E_i = sum_c c PFUNCAB(row, X, c,
//      theta_p) over the categories c = 1 .. K_i - 1, row (g - 1) IVB + i
//      (the group's own item rows), and d = u - E_i for an answered item;
//      the cases of a pattern share its residuals, each case counting once.
//   3. PCORR: the correlation of the residuals of every pair of items over
//      the cases that answered both, plus 1 / (NTOTAL - 3) (the diagonal
//      1 + 1 / (NTOTAL - 3)); PRTCOR prints the lower triangle under
//      "Yen's Q3 CORRELATIONS" in blocks of twelve columns.
//   Print level exactly 3: per case n <= 10 and n > NTOTAL - 10 the lines
//   "I=" (theta), "RES " (answers and the sum of u - 1), "EXP " (expected
//   scores and their sum) and "RES " (residuals); print level 3 or more:
//   "<Q3PAIR> NNN=", "<Q3PAIR> RESIDUALS IN 30 SAMPLES" and the residuals
//   of the cases n <= 30 and n > NTOTAL - 20. A missing answer shows its
//   code among the answers and a dash among the expected scores' residuals.
//
// PCORR(D, W, NPAT, NITEM, NTOTAL, Q3): D the residuals (NPAT x NITEM by
// columns, NaN for a missing answer), W the number of cases of each
// pattern; Q3 the packed lower triangle by rows, (i, j), i >= j, at
// i(i-1)/2 + j (1-based). A value without definition (fewer than two cases
// or no spread in a pair, NTOTAL <= 3) is NaN and prints as a dash. One
// weighted cross-product over the patterns: the cost grows with the
// patterns and the item pairs, not the cases.
//
// PFUNCAC(row, X, cat, theta): the dichotomous response function for the
// keyed answer, for every model code: c + (1 - c) e^z / (1 + e^z),
// z = sum_d a_d theta_d - b, with c slot 1, b slot 3, a_d slot MAXCAT + 2 + d
// of PATTERN MATRIX row ROW, free codes taken as X(code) directly; no cap
// and no guard; CAT is not read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

void Q3PAIR(std::span<const int32_t> IY, std::span<double> X, std::span<const int32_t> INDX,
            std::span<char> LABELS, std::span<const int32_t> IC);
void PCORR(std::span<const double> D, std::span<const double> W, int32_t NPAT, int32_t NITEM,
           double NTOTAL, std::span<double> Q3);
void PRTCOR(std::span<const double> Q3, int32_t NITEM, std::span<const int32_t> INDX,
            std::span<const char> LABELS);
// Steps 1 and 2 with their diagnosis lines and PCORR: the packed Q3 matrix.
std::vector<double> q3_correlations(std::span<const int32_t> IY, std::span<double> X,
                                    std::span<const int32_t> INDX, std::span<char> LABELS,
                                    std::span<const int32_t> IC);
double PFUNCAC(int32_t row, std::span<const double> X, int32_t cat, std::span<const double> theta);

}  // namespace pellam
