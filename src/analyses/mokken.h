// mokken.h: Mokken scale analysis (analysis type ESTIMATE = 4).
//
// MOKKEN computes Loevinger's scalability coefficients from covariances
// (Mokken, A Theory and Procedure of Scale Analysis, 1971; Sijtsma and
// Molenaar, Introduction to Nonparametric Item Response Theory, 2002):
//   V_ij     covariance of items i and j over the cases (divisor N)
//   Vmax_ij  the largest covariance the two marginal distributions allow:
//            the covariance of the two columns each sorted ascending
//   H_ij = V_ij / Vmax_ij,  H_i = sum_j V_ij / sum_j Vmax_ij (j != i),
//   H = sum_i sum_j!=i V_ij / sum_i sum_j!=i Vmax_ij,
// and their z statistics with r = sqrt(N - 1):
//   Z_ij = V_ij r / sqrt(V_ii V_jj),
//   Z_i  = sum_j!=i V_ij r / sqrt(V_ii sum_j!=i V_jj),
//   Z    = sum_i<j V_ij r / sqrt(sum_i<j V_ii V_jj)   (single precision).
// It lists HI, H, ZI, Z, ZC and LOWBND and then selects scales: each starts
// from the free pair of largest H_ij with H_ij >= LOWBND and |Z_ij| >= ZC
// (of equal values, single precision, the later pair of the j-then-k scan)
// and takes in, one at a time, the free item whose NEWH value is largest
// (strictly greater, so the earlier of equal values) while that value is at
// least LOWBND. No qualifying pair: "LESS THAN TWO ITEMS TO BE SELECTED" and
// the end; every item placed: the end without that line.
//
// Which cases and items enter:
// - A case with a response outside its item's codes (0/1 for two
//   categories, 1..JITEMC for more: omitted codes and the missing code stand
//   in the case matrix as read) is left out; a NOTE gives their number.
// - With a frequency variable (RUNOPT.JFREQ) each case row stands for its
//   frequency, IY(row, IVB + 1) of its pattern row (column IVB + 1 of the
//   case matrix); N is the sum of the weights. A frequency below 0 counts 0.
// - An item without variance over the kept cases lists HI and ZI 0.000, is
//   left out of H, Z and the selection, and a NOTE names it.
// The sums of products are formed exactly in 64-bit integers; Vmax comes
// from each item's category frequencies (the sorted columns paired run by
// run), so the cost is O(N I^2) for the covariances and O(N I) else.
//
// Arguments (packed: (i, j), i >= j, at i(i-1)/2 + j, 1-based):
//   LABELS  32 characters per variable; item j is named by INDX(j)
//   DATA    case matrix, NTOTAL rows by columns: items 1..IVB, then the
//           case-to-pattern map
//   IY      pattern table, NPAT rows by columns, column IVB + 1 frequency
//           (read only with a frequency variable)
//   SORTED  NTOTAL x IVB: each item's responses of the kept cases, ascending
//   V, VMAX, HIJ, ZIJ  packed, IVB(IVB + 1)/2 each
//   HI, ZI, MEAN  per item;  HNEW  NEWH's value of each candidate of the
//           last step;  ISCALE  scale of each item (0 free);  ICODE, LIST,
//           NFREE  work (membership codes, candidates, free counts per step)
// Records read: RUNOPT.JFREQ, ITEM_CATEGORY_TABLE.JITEMC.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

inline constexpr double MOKKEN_ZC = 2.0;
inline constexpr double MOKKEN_LOWBND = double(0.3f);  // 0.30000001192092896

void MOKKEN(std::span<const char> LABELS, std::span<const int32_t> DATA, int32_t NTOTAL,
            int32_t IVB, std::span<const int32_t> INDX, std::span<const int32_t> IY, int32_t NPAT,
            std::span<int32_t> SORTED, std::span<double> V, std::span<double> VMAX,
            std::span<double> HIJ, std::span<double> HI, std::span<double> ZIJ,
            std::span<double> ZI, std::span<double> MEAN, std::span<double> HNEW,
            std::span<int32_t> ISCALE, std::span<int32_t> ICODE, std::span<int32_t> LIST,
            std::span<int32_t> NFREE);

// NEWH: H of the scale formed by the items with ICODE 1 and the candidate
// K (1-based), the sums held in single precision; -97 when the candidate's
// Z in that scale is below ZC, -98 when its H is below LOWBND (-98 wins).
// ISC, the scale number, is not used; RN is sqrt(N - 1). An item whose
// variance is 0 never has ICODE 1 (MOKKEN keeps it out).
void NEWH(int32_t K, std::span<const double> V, std::span<const double> VMAX, double& H,
          std::span<const int32_t> ICODE, double LOWBND, double ZC, int32_t ISC, double RN);

}  // namespace pellam
