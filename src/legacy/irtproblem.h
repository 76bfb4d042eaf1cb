// irtproblem.h: the item-response problem that the DONLP2 solver solves for
// the older MML driver: the free parameters of the PATTERN MATRIX are the
// variables, the objective is the negative marginal log-likelihood, and
// inequalities keep the thresholds of graded items ordered and the free
// lower asymptotes inside 0.05..0.95.
//
// DNPSET, the problem's record (SETUP0 fills it):
//   NDIAGC  size of the first restriction group, always 0 (a slope of item
//           row d on dimension d kept at or above 0)
//   NORDC   ordering restrictions, ORDITEM/ORDSLOT the item and k of each
//           (it compares slots k+2 and k+3)
//   NGUESS  items with a free lower asymptote, GUESSITEM the items
// The tables are sized from the run.
//
// Restrictions g_j(x) >= 0, NH = 0 (slot values: code c > 0 gives
// x(PARMAP renumber(c)), -1 gives 1.0, below -1 FXCE(-c-1)):
//   NDIAGC + m, m = 1..NORDC   slot k+3 - slot k+2 - 0.01 (the 4-byte 0.01),
//                               gradient +1/-1 at the free slots' variables
//   NDIAGC + NORDC + m          c - 0.05 for item GUESSITEM(m) (unit gradient)
//   NDIAGC + NORDC + NGUESS + m 0.95 - c (unit gradient, factor -1)
// Every gradient is constant. A code 0 met by EG writes one list-directed
// listing line ("B variables inside GRM Items" or "Gamma inside 3PL Items",
// then "should be either free or fixed") and the operand counts as 0.0, the
// value that code fixes.
//
// SETUP0: FACTORS below 1 becomes 1; N = NFRCE, every variable starts at
//   0.5; NG as above; ANAL, not SILENT, EPDI 1e-6, protocol and messages on
//   the listing, NRE = N, DEL0 1.0, TAU0 0.01, TAU 0.1; the unit-gradient
//   kinds and CONSTGRAD. Tables beyond the solver's limits are not written:
//   the solver's start refuses such a problem before any evaluation.
// SETUP: SHORTLOG, ITERMA = ITENOR, and CUTFAC 1: directions are cut to
//   |x| + 1 (the solver's default is four times that), so that the long
//   steepest-descent steps of the first iterations from the start 0.5 do
//   not carry slopes and thresholds out to where the floor of the category
//   probabilities makes the likelihood flat.
// EF, EGRADF: count in NFEVAL/NGFEVAL; the objective and gradient that the
//   SQP estimation takes (estimation/irt_psqp.h OBJ and DOBJ: one group,
//   one dimension and no covariates GIRTFCN1/GIRTGDN1; else the general
//   forms, the population terms of later groups by differences) over the
//   pattern table IY and the covariates COV the problem was made with.
// EH, EGRADH: count; no equalities (EGRADH gives 0).
// EG: counts in NCEVAL(NH+I); EGRADG: does not count.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "DONLP2/problem.h"

namespace pellam {

struct Dnpset {
  int32_t NDIAGC = 0;
  int32_t NORDC = 0;
  int32_t NGUESS = 0;
  std::vector<int32_t> ORDITEM;
  std::vector<int32_t> ORDSLOT;
  std::vector<int32_t> GUESSITEM;
};
inline Dnpset DNPSET;
void reset_dnpset();

class IrtProblem : public O8Problem {
 public:
  IrtProblem(std::span<const int32_t> IY, std::span<const double> COV) : IY_(IY), COV_(COV) {}
  void SETUP0() override;
  void SETUP() override;
  void EF(Vec1 X, double& FX) override;
  void EGRADF(Vec1 X, Vec1 GRAD) override;
  void EH(int32_t I, Vec1 X, double& HXI) override;
  void EGRADH(int32_t I, Vec1 X, Vec1 GRAD) override;
  void EG(int32_t I, Vec1 X, double& GXI) override;
  void EGRADG(int32_t I, Vec1 X, Vec1 GRAD) override;

 private:
  std::span<const int32_t> IY_;
  std::span<const double> COV_;
};

}  // namespace pellam
