// irtproblem.cpp: the item-response problem of the DONLP2 solver (see
// irtproblem.h).
#include "legacy/irtproblem.h"

#include <algorithm>

#include "DONLP2/o8.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "estimation/irt_psqp.h"
#include "model/item_terms.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double ORDER_GAP = double(0.01f);

std::span<const double> point(Vec1 X) {
  return std::span<const double>(X.data(), std::min<std::size_t>(X.size(), std::size_t(std::max(PARVAL.NFRCE, 0))));
}

// The variable of free code C (its renumbering-table entry).
int32_t variable_of(int32_t C) {
  return C >= 1 && C <= Parmap::PARAMS ? PARMAP.renumber[std::size_t(C - 1)] : 0;
}

// The value of slot S of item J at X; a code 0 writes the message of its
// kind and counts as 0.0.
double slot(int32_t J, int32_t S, Vec1 X, bool threshold) {
  const int32_t c = PATTERN_MATRIX.at(J, S);
  if (c == 0) {
    if (threshold)
      rt::write_list(CTLCOM.listing_unit, {std::string_view("B variables inside GRM Items"),
                                           std::string_view("should be either free or fixed")});
    else
      rt::write_list(CTLCOM.listing_unit, {std::string_view("Gamma inside 3PL Items"),
                                           std::string_view("should be either free or fixed")});
    return 0.0;
  }
  return code_value(c, point(X));
}

}  // namespace

void reset_dnpset() { DNPSET = Dnpset{}; }

void IrtProblem::SETUP0() {
  if (FACINF.FACTORS < 1) FACINF.FACTORS = 1;
  O8.N = PARVAL.NFRCE;
  for (int32_t p = 1; p <= std::min(O8.N, MAXN); ++p) O8.X[std::size_t(p)] = 0.5;

  Dnpset& d = DNPSET;
  d = Dnpset{};
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  for (int32_t j = 1; j <= IVB; ++j) {
    if (PARMAP.IUSE[std::size_t(j - 1)] != 1 || ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] != 4)
      continue;
    for (int32_t k = 1; k <= ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] - 2; ++k) {
      d.ORDITEM.push_back(j);
      d.ORDSLOT.push_back(k);
    }
  }
  d.NORDC = int32_t(d.ORDITEM.size());
  for (int32_t j = 1; j <= IVB; ++j)
    if (PARMAP.IUSE[std::size_t(j - 1)] == 1 && PATTERN_MATRIX.at(j, 1) > 0)
      d.GUESSITEM.push_back(j);
  d.NGUESS = int32_t(d.GUESSITEM.size());

  O8.NH = 0;
  O8.NG = d.NDIAGC + d.NORDC + 2 * d.NGUESS;
  O8.ANAL = true;
  O8.SILENT = false;
  O8.EPDI = 1.0e-6;
  O8.PROTUNIT = CTLCOM.listing_unit;
  O8.MSGUNIT = CTLCOM.listing_unit;
  O8.NRE = O8.N;
  O8.DEL0 = 1.0;
  O8.TAU0 = 0.01;
  O8.TAU = 0.1;

  const int32_t NG = std::min(O8.NG, MAXRESTR);
  for (int32_t j = 0; j <= NG; ++j) {
    O8.UNITGRAD(1, j) = -1;
    O8.UNITGRAD(2, j) = 0;
    O8.UNITGRAD(3, j) = 0;
  }
  for (int32_t m = 1; m <= d.NGUESS; ++m) {
    const int32_t r = variable_of(PATTERN_MATRIX.at(d.GUESSITEM[std::size_t(m - 1)], 1));
    for (const auto& [j, factor] : {std::pair{d.NDIAGC + d.NORDC + m, 1},
                                    std::pair{d.NDIAGC + d.NORDC + d.NGUESS + m, -1}}) {
      if (j > MAXRESTR) continue;
      O8.UNITGRAD(1, j) = 1;
      O8.UNITGRAD(2, j) = r;
      O8.UNITGRAD(3, j) = factor;
    }
  }
  for (int32_t j = 1; j <= NG; ++j) O8.CONSTGRAD[std::size_t(j)] = true;
}

void IrtProblem::SETUP() {
  O8.SHORTLOG = true;
  O8.ITERMA = TECOPT.ITENOR;
  // Directions no longer than |x| + 1 (the solver's default allows four
  // times that). Every variable starts at 0.5, so the first point that meets
  // the ordering restrictions has each graded item's thresholds 0.01 apart:
  // there the gradient is of order 1e4 and the quasi-Newton matrix still the
  // identity, so the early directions are steepest-descent directions
  // hundreds of units long, and the cut alone sets their length. Cut at
  // 4(|x| + 1) they carry a slope and its outer thresholds out to where the
  // 0.001 floor of the category probabilities holds and the likelihood is
  // flat, and the search ends there, far from the maximum. Near a solution
  // the directions are short and the bound does not act.
  O8.CUTFAC = 1.0;
}

void IrtProblem::EF(Vec1 X, double& FX) {
  O8.NFEVAL += 1;
  OBJ(PARVAL.NFRCE, point(X), FX, IY_, COV_);
}

void IrtProblem::EGRADF(Vec1 X, Vec1 GRAD) {
  O8.NGFEVAL += 1;
  DOBJ(PARVAL.NFRCE, point(X),
       std::span<double>(GRAD.data(), std::min<std::size_t>(GRAD.size(), std::size_t(std::max(PARVAL.NFRCE, 0)))),
       IY_, COV_);
}

void IrtProblem::EH(int32_t I, Vec1, double&) { O8.NCEVAL[std::size_t(I)] += 1; }

void IrtProblem::EGRADH(int32_t I, Vec1, Vec1 GRAD) {
  O8.NCGEVAL[std::size_t(I)] += 1;
  for (int32_t i = 1; i <= O8.N; ++i) GRAD(i) = 0.0;
}

void IrtProblem::EG(int32_t I, Vec1 X, double& GXI) {
  O8.NCEVAL[std::size_t(O8.NH + I)] += 1;
  const Dnpset& d = DNPSET;
  int32_t m = I - d.NDIAGC;
  if (I >= 1 && m <= 0) {
    GXI = slot(I, RUNOPT.MAXCAT + 2 + I, X, false);
    return;
  }
  if (m >= 1 && m <= d.NORDC) {
    const int32_t j = d.ORDITEM[std::size_t(m - 1)], k = d.ORDSLOT[std::size_t(m - 1)];
    GXI = slot(j, k + 3, X, true) - slot(j, k + 2, X, true) - ORDER_GAP;
    return;
  }
  m -= d.NORDC;
  if (m >= 1 && m <= d.NGUESS) {
    GXI = slot(d.GUESSITEM[std::size_t(m - 1)], 1, X, false) - 0.05;
    return;
  }
  m -= d.NGUESS;
  if (m >= 1 && m <= d.NGUESS) GXI = 0.95 - slot(d.GUESSITEM[std::size_t(m - 1)], 1, X, false);
}

void IrtProblem::EGRADG(int32_t I, Vec1, Vec1 GRAD) {
  for (int32_t i = 1; i <= O8.N; ++i) GRAD(i) = 0.0;
  const Dnpset& d = DNPSET;
  const auto set = [&](int32_t J, int32_t S, double v) {
    const int32_t c = PATTERN_MATRIX.at(J, S);
    const int32_t r = c > 0 ? variable_of(c) : 0;
    if (r >= 1 && r <= O8.N) GRAD(r) += v;
  };
  int32_t m = I - d.NDIAGC;
  if (I >= 1 && m <= 0) {
    set(I, RUNOPT.MAXCAT + 2 + I, 1.0);
    return;
  }
  if (m >= 1 && m <= d.NORDC) {
    const int32_t j = d.ORDITEM[std::size_t(m - 1)], k = d.ORDSLOT[std::size_t(m - 1)];
    set(j, k + 3, 1.0);
    set(j, k + 2, -1.0);
    return;
  }
  m -= d.NORDC;
  if (m >= 1 && m <= d.NGUESS) {
    set(d.GUESSITEM[std::size_t(m - 1)], 1, 1.0);
    return;
  }
  m -= d.NGUESS;
  if (m >= 1 && m <= d.NGUESS) set(d.GUESSITEM[std::size_t(m - 1)], 1, -1.0);
}

}  // namespace pellam
