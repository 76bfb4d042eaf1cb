// latent_weights.h: the grid weights of the correlated-normal and Ramsay-
// curve latent densities, the latent correlation matrix they rest on, and
// the probability tables that the one-group kernel variants (GIRTFCNC,
// GIRTFCNRC, GIRTGDNC, GIRTGDNRC) fill at the grid points before their walk.
//
// Correlated normal density (FACINF.VARFORM != 0): CORRM in CORCOM is filled
// from the codes RPATMX (packed lower triangle by rows, (i, j) at i(i-1)/2 +
// j): 0 gives 0.0, -1 gives 1.0, m < -1 gives FXCE(-m-1), m > 0 gives X(m)
// (the code indexes X directly). Where the traits have variances of their
// own (trait_variances_scale, girtfcn.h) each trait is read at its SD times
// the nodes (TraitScales) and CORRM holds the correlations: entry (i, j)
// divided by sqrt(V_i V_j), a diagonal of 1 (a variance that is not
// positive leaves IER 1). The weights of a density ratio of the covariance
// matrix on the unit nodes would integrate a trait of SD 1.6 over +-2.5 SD
// of the default grid only, and so differ from the same model written with
// unit variances. A copy is inverted in place by DPINV
// (tolerance 0, iteration 0, label "CORRM"), which also leaves the
// determinant. The status of the inversion is kept in CORCOM.IER: 0 the
// inverse and determinant are usable; 1 or 2 CORRM is not positive definite
// (DPINV has listed it) and the inverse is left partly transformed, so no
// weight is formed from it; 3 more dimensions than the packed arrays hold.
// A grid point's weight is then W(l) = prod_d QWGT(i_d) x MNDF(i), all of
// them scaled so that their sum equals that of the product weights: on a
// finite grid the density's factor sums to the grid's own total only near
// R = I, and unscaled weights would let the likelihood grow without bound
// as a correlation tends to 1 (at R = I nothing changes).
//
// Ramsay-curve density (MLRCOM.BSP != 0, one dimension): RCURVE gives the
// density RC at the unscaled nodes, and W(q) = RC(q) x QWGT(q) x
// 2.5066282749176025 / exp(-QNODE(q)^2 / 2): the normal weight divided back
// out, leaving the density times the node spacing, then scaled so that the
// weights sum to the sum of QWGT. RC is 0 at the first and last node, so
// those nodes weigh 0.
//
// A likelihood that finds CORRM not positive definite returns F = +infinity
// and does not walk the patterns; a gradient adds nothing (the one-group
// gradients leave G cleared). Callers tell this case from an evaluated one
// by CORCOM.IER != 0: the direct driver treats it as a failed trial point
// of its line search (lbfgsb.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "likelihood/prob_arrays.h"

namespace pellam {

// W := W x WANT / HAVE, unless HAVE is not positive and finite or equals
// WANT (the weights' sum HAVE brought to WANT).
void scale_to_sum(std::span<double> W, double WANT, double HAVE);

// Fills CORRM and its inverse and determinant for X; returns CORCOM.IER.
// The variance of one latent dimension scales its nodes instead
// (latent_variance_scales, girtfcn.h): CORRM is then 1, and IER is 1 when
// the variance is not positive.
int32_t fill_corrm(std::span<const double> X);

// W(l) := W(l) x MNDF(node vector of point l), l = 1..W.size(), over CORCOM
// as fill_corrm left it.
void correlated_weights(std::span<double> W);

// True when the likelihood weights the grid of several traits by the
// correlated normal (a single-level model of one group with a VARIANCES
// section): every figure that integrates over the traits, or puts a prior
// on them, then takes the same correlation matrix (fill_corrm) and the
// traits' own SDs (TraitScales). One trait never: its variance scales the
// nodes alone.
bool correlated_traits();

// The codes of the latent correlations whose likelihood entries
// correlation_gradient gives: in a model whose traits take the correlated
// normal (correlated_traits()) in one group, each code m > 0 of RPATMX's
// off-diagonal, once, that stands nowhere else (not on its diagonal, not
// in an item row's slots: those entries stay with the differences) and
// indexes G (m <= NG).
struct CorrelationCodes {
  std::array<int32_t, 78> code{};  // 13 traits: 78 correlations at most
  int32_t n = 0;
};
CorrelationCodes analytic_correlation_codes(std::size_t NG);

// G(m) := dF/dX(m) for the codes of C, F = -sum_p f_p log L_p, from the
// posterior counts POST(l) = sum_p f_p t_p(l) / L_p at the grid points
// (by point number: walk_gradient's POST) and the weights W that the walk
// took (correlated_weights, W(l) proportional to the product weights times
// MNDF). The weights, scaled to a fixed sum, move with the code only
// through -x' R^-1 x / 2 at the unit nodes x(l): with u(l) = R^-1 x(l),
// a(l) = the sum over the code's entries (i, j) of u_i(l) u_j(l) / (s_i
// s_j) (s the traits' SDs where they scale the nodes, trait_variances_scale,
// the entry being a covariance; else 1), and abar = sum_l W(l) a(l) /
// sum_l W(l), dF/dX(m) = -sum_l POST(l) (a(l) - abar). CORCOM must hold
// the matrix of X (fill_corrm); where it is not positive definite, or the
// weights have no positive sum, G is left as it was.
void correlation_gradient(std::span<const double> X, std::span<const double> W,
                          std::span<const double> POST, const CorrelationCodes& C,
                          std::span<double> G);

// RHO(c, l) := d log W(l) / dX(m) for the codes m of C (c-th of them) at
// the grid points l = 1..W.size(), W the weights at X as above: a(l) -
// abar, exact, so that -sum_l POST(l) RHO(c, l) is correlation_gradient's
// entry (RHO by codes, each a run of W.size() values). A central
// difference of log W in the correlation errs by h^2/6 times its third
// derivative, which grows as (1 - |r|)^-4: at r 0.996 on a grid of 61 x 61
// points a step of 1E-5 gave an entry of 0.70 where it is 0.0002. False
// where correlation_gradient leaves G (RHO then holds nothing usable).
bool correlation_log_weight_derivatives(std::span<const double> X, std::span<const double> W,
                                        const CorrelationCodes& C, std::span<double> RHO);

// B(c, c2) := sum_l N(l) d2 log W(l) / dX(m) dX(m2) for the c-th and c2-th
// codes m, m2 of C (B C.n x C.n by rows), exact: with E the symmetric
// matrix of a code's entries (the factor of u_i u_j at (i, j) and (j, i)),
// a(l) = u'E u / 2 and c(l) = -(E u)' R^-1 (E2 u), d2 log W(l) = c(l) -
// cbar - (the W-weighted covariance of a and a2). The same conditions as
// above; false, B as it was, where they fail.
bool correlation_log_weight_curvature(std::span<const double> X, std::span<const double> W,
                                      std::span<const double> N, const CorrelationCodes& C,
                                      std::span<double> B);

// RINV(k, m), k, m = 1..D (D x D, dense, by columns) := the inverse of the
// correlation matrix that fill_corrm left in CORCOM, read as the full
// symmetric matrix. Nothing is written unless D is 1..13 (fill_corrm's
// limit) and RINV holds D x D values.
void correlation_inverse(int32_t D, std::span<double> RINV);

// W(q) for q = 1..NQUAD from the Ramsay curve at X (W holds NQUAD values).
void ramsay_weights(std::span<const double> X, std::span<double> W);

// The weights of the table-driven form (GIRTFCN_M, GIRTGDN_M) over the
// product weights W that product_grid() formed: BSP != 0 replaces them by
// the Ramsay-curve weights (one dimension only: more dimensions stop the run
// as a form not available), else VARFORM != 0 fills CORRM and multiplies
// them by MNDF (for any number of dimensions). Returns false when CORRM is
// not positive definite; W is then not usable.
bool density_weights(std::span<const double> X, std::span<double> W);

// The probability tables of the one-group kernel variants: f(j, k, l) the
// probability of category k-1 of item j at grid point l, and, when asked,
// g(j, s, k, l) its derivative by the value of slot s, for the items in use
// (rows 1..IVB), the categories of each item and the slots with a positive
// code, at the unscaled nodes (layout of farray and garray, prob_arrays.h).
// Kept between calls and grown only when a run needs more.
struct KernelTables {
  ProbArray f;
  ProbArray g;
};
inline KernelTables KERNEL_TABLES;

// Fills KERNEL_TABLES at X over POINTS grid points (SLOTS: the derivatives
// too). A table beyond GRID_ELEMENT_LIMIT writes "error: couldn't allocate
// memory for farray:" (or garray) with the points on the window and stops
// the run (status 1).
void tabulate_kernel(std::span<const double> X, int64_t points, bool SLOTS);

// The one-group walks over the kernel tables at X, with the grid order and
// weights of GRID_SCRATCH (product_grid() and the density's weights formed
// for POINTS points): F := -sum_p f_p log L_p over rows 1..NROW, item row j
// for item j; the gradient adds the item-parameter entries into G and, with
// POST, leaves the posterior counts at the POINTS points there
// (walk_gradient).
void kernel_likelihood(std::span<const double> X, int64_t points, std::span<const int32_t> IY,
                       double& F);
void kernel_gradient(std::span<const double> X, int64_t points, std::span<const int32_t> IY,
                     std::span<double> G, std::vector<double>* POST = nullptr);

// G(renumber(code)) += GSUM(j, s) for the items j = 1..IVB in use and the
// regular slots s = 1..R with a positive code (GSUM by slots, leading
// dimension IVB).
void scatter_one_group(std::span<double> G, std::span<const double> GSUM, int32_t IVB, int32_t R);

// G(1..NFRCE) := 0.
void clear_gradient(std::span<double> G);

}  // namespace pellam
