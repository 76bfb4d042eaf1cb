// pfuncsc.h: PFUNCSC and PGRADSC, the category probability of an item row at
// a point of the quadrature grid in a model with item, subject and group
// covariates, and its derivative by an item parameter or a covariate effect.
//
// Item, family, slot values, grid point and category as PFUNC (pfunc.h). COV
// is one response pattern's covariate row: NI = COVCOM.NICOVT item-covariate
// values x_r, then NS = COVCOM.NSCOVT subject-covariate values w_q, then one
// value per group covariate (COVCOM.NGCOVT of them), read by truncation
// toward zero as a level l. The effects are looked up by the item j of the
// row (not by the row, so every group's row of item j shares them), each
// code by the code rule (model_records.h):
//   beta_r   item category table column 2 + r of item j
//   gamma_q  COVCOM.SCCODE(q)
//   delta_l  COVCOM.GCEFF(l, j), l = 1 .. 10
// and give the terms IC = sum beta_r x_r, SC = sum gamma_q w_q, GC = sum of
// delta_l over the group covariates whose level is 1 .. 10 (a level of 0 or
// below, or above 10, selects no effect). SC is added to the slopes the item
// has (covariate_slopes; families 1, 2, 4), to the unit slope of every
// dimension (rating scale: (1 + SC) theta_d) and to every category slope s_k
// (nominal); IC + GC is added to every predictor after the intercept, the
// same for every category (item_terms.h). Covariate values beyond COV's end
// count as not a number (a group level of 0).
//
// PFUNCSC(row, X, cat, cov, g): as PFUNC from there on: through prob_guard,
// the guard's value for a model code without a family. With no
// covariates it is bit for bit PFUNC.
//
// PGRADSC(row, s, X, cat, cov, g): the derivative of the unguarded
// probability by slot s, with R = 2*MAXCAT + FACTORS + 3:
//   1 .. R                  the item row's slots, as PGRAD (pgrad.h)
//   R + r, r = 1 .. NI      effect of item covariate r: F x_r
//   R + NI + q, q = 1 .. NS effect of subject covariate q: the derivative
//                           through the nodes of the traits whose slope the
//                           term joins (their sum), times w_q
//   R + NI + NS + l, l = 1 .. 10
//                           effect of group level l: F when l is the level
//                           of the last group covariate, else 0
// F being the derivative by the shift IC + GC. Every other slot, and a model
// code without a family, gives 0. With no covariates slots 1 .. R give bit
// for bit PGRAD.
//
// Both read only; no state between calls; nothing is allocated.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "model/item_terms.h"

namespace pellam {

// The traits whose slope item row ROW has, bit d-1 for trait d (d = 1 ..
// FACTORS): each slope slot that is free or fixed at a value other than 0
// (the code rule). A slope fixed at 0 -- on a trait the item's factor lists
// do not name, or set to 0 by CONSTRAINTS -- is no slope, and the
// subject-covariate term does not join it; a slope fixed at another value
// (a Rasch item's 1, a CONSTRAINTS value) is one the item has. A rating-scale
// item (no slope slots) gives the traits its factor lists name; nominal
// items and rows outside the table give every trait. Reads the PATTERN MATRIX, the item
// category table and FXCE; callers read it once per item row, outside their
// loops over points.
uint32_t covariate_slopes(int32_t row);

// Every trait of D (D <= MAX_DIMS).
inline uint32_t all_traits(int32_t D) {
  return D >= 32 ? ~uint32_t(0) : (uint32_t(1) << std::max(D, int32_t(0))) - 1u;
}

// The sum of THETA[d] over the traits of SLOPES (d < D), added in trait
// order from the first of them (every trait: plain_trait_sum's value, bit
// for bit); 0 when SLOPES holds none. By it a predictor moves with the
// subject-covariate term.
inline double slope_trait_sum(int32_t D, uint32_t slopes, const double* theta) {
  double s = 0.0;
  bool any = false;
  for (int32_t d = 0; d < D; ++d) {
    if (((slopes >> d) & 1u) == 0) continue;
    s = any ? s + theta[d] : theta[d];
    any = true;
  }
  return s;
}

// Item terms IT with a pattern's covariate terms, as PFUNCSC takes them:
// IC + GC shift the predictors; with subject covariates (SUBJECT) SC joins
// each slope a_d of SLOPES (covariate_slopes; families 1, 2, 4) and every
// category slope s_k (nominal), while the rating scale family takes it on
// theta, (1 + SC) theta_d, which the caller scales. A row without a family
// keeps its terms.
inline void add_covariate_terms(ItemTerms& it, double IC, double GC, bool subject, double SC,
                                uint32_t slopes) {
  if (it.family == 0) return;
  it.ic = IC;
  it.gc = GC;
  if (!subject) return;
  switch (it.family) {
    case 1:
    case 2:
    case 4:
      for (int32_t d = 0; d < it.D; ++d)
        if (((slopes >> d) & 1u) != 0) it.a[std::size_t(d)] += SC;
      break;
    case 5:
      for (int32_t k = 1; k < it.K; ++k) it.s[std::size_t(k)] += SC;
      break;
    default:
      break;
  }
}

// The covariate terms of one pattern's covariate row COV (read as PFUNCSC
// reads it) for item J, its terms IT resolved from a row of item J whose
// traits with slopes are SLOPES (covariate_slopes): IC + GC and SC go into
// IT as add_covariate_terms puts them; SC and the level of the last group
// covariate are returned in SC and LEVEL. The value is the factor the
// family's traits take: 1 + SC for the rating scale family with subject
// covariates, else 1.
double covariate_terms(int32_t j, uint32_t slopes, std::span<const double> X,
                       std::span<const double> cov, ItemTerms& it, double& SC, int32_t& level);

// Item terms IT of item row ROW (as resolve_item gave them) with the
// covariate terms of one pattern's covariate row COV (covariate_terms at
// the row's slopes); COV empty or a row without a family leaves IT as it
// is. Returns the factor the family's traits take (1 without covariates).
double pattern_covariate_terms(int32_t row, std::span<const double> X, std::span<const double> cov,
                               ItemTerms& it);

// Item J's covariate effects at X (1 <= J <= the item table's rows): its NI
// item-covariate effects beta(j, r) into BETA[0 .. NI-1] and, for LEVELS
// above 0, its group-covariate effects delta(j, l), l = 1 .. LEVELS, into
// DELTA[0 .. LEVELS-1].
void item_covariate_effects(int32_t j, int32_t NI, std::span<const double> X, double* beta,
                            int32_t levels, double* delta);

double PFUNCSC(int32_t row, std::span<const double> X, int32_t cat, std::span<const double> cov,
               std::span<const int32_t> g);
double PGRADSC(int32_t row, int32_t s, std::span<const double> X, int32_t cat,
               std::span<const double> cov, std::span<const int32_t> g);

}  // namespace pellam
