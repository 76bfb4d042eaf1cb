// ldindex.h: the local dependence index of binary items after an MML
// estimation: per item pair the observed 2 x 2 table of the two items'
// answers beside the table the fitted one-dimensional model predicts, with
// their Pearson X^2 and likelihood-ratio G^2, and the standardised
// differences of the phi coefficients ("Phi") and of the log odds ratios
// ("Tau").
//
// LDINDEX(IY, X, INDX, LABELS): IY the pattern table (NPAT = DATDES.NNN rows
// by columns, 0-based responses, 998 and above missing, column IVB + 1 the
// frequency; every pattern of every group); X the estimates; INDX the item
// variable numbers; LABELS the label store (32 characters per variable).
//   MAXCAT > 2: "(//2X,'LDINDEX ONLY APPLIES TO BINARY DATA')", nothing else.
//   FACTORS > 1: nothing at all.
//   Otherwise LDINDEX1, which writes "(//'  LOCAL DEPENDENCY INDEX'/)" and,
//   with TECOPT.LDMETH 1 or 3, the X^2 and G^2 table in blocks of ten
//   columns, with LDMETH 2 or 3 the Phi and Tau triangle (X^2 first).
//
// Pair (j, k), j > k: its observed table counts the cases that answered
// both items (the pattern frequencies); its expected count of cell
// (r_j, r_k) is that number of cases times
//   I = sum_q P_j(r_j, q) P_k(r_k, q) QWGT(q),
// the model's item probabilities (GETPROB) at the nodes QNODE (times the
// trait's SD when its one dimension has a variance of its own,
// latent_variance_scales), in double precision: mirt's residuals(type =
// "LD") on the same nodes. A statistic without a defined value (an
// expected count of 0 for X^2 and G^2, an empty row or column or a
// variance that is not positive for Phi, an empty cell for Tau) prints a
// dash in its field, and a line under its table says why; a value too wide
// for its F8.2 or F9.3 field keeps the field (score_cell, pscore_output.h).
//
// GETPROB(X, R, J, Q): the probability of answer R (0 or 1) of item J at
// node Q, PFUNC (pfunc.h): the model's own, for every family, through the
// one guard (item_terms.h; for the dichotomous family c + (1 - c) e^z /
// (1 + e^z), z = (sum_d a_d s_d) QNODE(Q) - b, s_d the dimension's
// NODE_SCALE, and 1 - P of it from the same exponential).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

void LDINDEX(std::span<const int32_t> IY, std::span<const double> X, std::span<const int32_t> INDX,
             std::span<const char> LABELS);
void LDINDEX1(std::span<const int32_t> IY, std::span<const double> X,
              std::span<const int32_t> INDX, std::span<const char> LABELS);
double GETPROB(std::span<const double> X, int32_t R, int32_t J, int32_t Q);

// The four statistics of one pair from its observed table O and expected
// table E, cells in the order (0,0), (0,1), (1,0), (1,1); NaN where a
// statistic has no defined value.
struct PairStatistics {
  double x2, g2, phi, tau;
};
PairStatistics ld_pair_statistics(const double O[4], const double E[4]);

// The tables and statistics of every pair, in pair order (2,1), (3,1),
// (3,2), ...: O and E four cells a pair.
struct LdTables {
  std::vector<double> O, E;
  std::vector<PairStatistics> stats;
};
LdTables ld_tables(std::span<const int32_t> IY, std::span<const double> X);

}  // namespace pellam
