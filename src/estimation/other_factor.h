// other_factor.h: the start from the items' residual factor, where one trait
// is fitted to items that hold two.
//
// Fitted to the items of two factors, the likelihood of one trait has a
// maximum for each factor the trait may take (ltm's Science, seven graded
// items: 5993.743 with the trait on items 1, 3, 4 and 7, 5996.263 with it
// on items 2, 5 and 6), and which one an estimation reaches depends on its
// way from its start: over generated sets of 4+3, 5+2 and 6+2 items
// (2PL and graded) that have two maxima, L-BFGS-B from the default starts,
// EM from its ranks, intercepts matched to the marginals, slopes from the
// first principal component of the items, each reached the lesser one in
// about half of them. No start finds the better one alone; a second start
// from the other factor does.
//
// At an end point X of a one-trait model, the factor the trait does not
// take shows in the residual correlations of the item scores (the category
// index 0 .. K-1): the observed covariance of items j and k less the one
// the model implies,
//   R(j, k) = C(j, k) - sum_q w_q E_j(q) E_k(q) + mu_j mu_k,   j != k,
// E_j(q) the expected score of item j at grid node q, mu_j its mean over
// the grid's weights w_q (summing to 1), C the covariance over the cases
// (a missing response counted at the item's mean; over every s-th pattern,
// s the least that keeps the products f d_j d_k to about 500000, or to
// those of 1000 patterns where the items are more than 31), each
// divided by the items' observed SDs; R(j, j) = 0; then projected off the
// trait the end point has (P R P, P = I - u u', u the unit vector of the
// loadings a / sqrt(a^2 + 1.702^2)): a model that misfits every item
// alike leaves residuals along the trait itself. Where the model holds, R is sampling
// noise, whose largest eigenvalue lies below 2 sqrt(J / N) + J / N (J
// items, N cases: the edge (1 + sqrt(J / N))^2 of the eigenvalues of a
// sample correlation matrix, less its diagonal's 1); a second factor of
// some size gives an eigenvalue far above it.
//
// residual_factor(X, IY, NPAT, NITEM, LEVEL, WORTH, F): the largest
// eigenvalue of R (F.value) and F.noise = 2 sqrt(J / N) + J / N, N the
// cases of the patterns taken; where F.value lies above LEVEL and WORTH
// times F.noise, true with its eigenvector (F.loadings = the eigenvector
// times the root of the eigenvalue, each within +-0.9), else false. One
// group, one trait of variance 1 (no VARIANCES section), no covariates
// (the grid is the standard normal of QUADGR); false where the model is not such, or a value is not
// finite. Reads the PATTERN MATRIX, the item table, QUADGR, RUNOPT.NQUAD.
//
// other_factor_start(X, F, Y): the point X with the trait moved onto the
// residual factor: each item with a free slope takes the slope of its
// loading l, 1.702 l / sqrt(1 - l^2) (the normal ogive's loading in the
// logistic metric), and its free intercepts (thresholds) are scaled by
// sqrt(1.702^2 + a'^2) / sqrt(1.702^2 + a^2), so that its marginal
// proportions stay where the end point put them (the logistic curve
// averaged over a normal trait is about the normal ogive of b over that
// root). Other parameters keep their values. Y receives the point; the
// result is the number of slopes so moved (a slope shared by items counts
// once: a 1PL or rating scale model has none of its own to move).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

struct ResidualFactor {
  double value = 0.0;            // the largest eigenvalue of R
  double noise = 0.0;            // 2 sqrt(J / N) + J / N
  std::vector<double> loadings;  // per item, eigenvector times sqrt(value)
};

bool residual_factor(std::span<const double> X, std::span<const int32_t> IY, int32_t NPAT,
                     int32_t NITEM, double level, double worth, ResidualFactor& F);

int32_t other_factor_start(std::span<const double> X, const ResidualFactor& F,
                           std::vector<double>& Y);

}  // namespace pellam
