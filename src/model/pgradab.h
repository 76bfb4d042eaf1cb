// pgradab.h: derivatives of an item row's category probability by the latent
// trait, for maximum-likelihood and maximum-a-posteriori person scoring.
//
// PGRADAB_T and PHESSAB_T give the first and second derivative of the
// unguarded probability of category CAT at THETA per unit of the
// row's linear predictor u (z = sum a_d theta_d for dichotomous, partial
// credit and graded rows; T = sum theta_d for rating-scale and nominal rows):
// the derivative by theta_d is the value times the slope-matrix entry of the
// row and d (GETALPHAAB, pfuncab.h), the second by theta_d and theta_e the
// value times both entries. With the category score w_k (k in the partial
// credit and rating-scale families, the category slope s_k in the nominal
// family), mu and var its mean and variance under the category
// probabilities: G = P_cat (w_cat - mu), H = P_cat ((w_cat - mu)^2 - var).
// Dichotomous: G = (1-c) e/(1+e)^2, H = (1-c) e(1-e)/(1+e)^3, sign reversed
// for category 0. Graded: differences of the boundary terms. A model code
// without a family gives 0.
//
// PGRADAB(row, L, X, cat, theta): the derivative by theta_L directly, the
// slope-matrix entry for dimension L times PGRADAB_T; 0 for L outside
// 1 .. FACTORS.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

double PGRADAB_T(int32_t row, std::span<const double> X, int32_t cat,
                 std::span<const double> theta);
double PHESSAB_T(int32_t row, std::span<const double> X, int32_t cat,
                 std::span<const double> theta);
double PGRADAB(int32_t row, int32_t L, std::span<const double> X, int32_t cat,
               std::span<const double> theta);

}  // namespace pellam
