// girtfcn.h: the negative marginal log-likelihood of the response-pattern
// table over the quadrature grid, its entry GIRTFCNALL with the dispatch on
// the model's settings, and GETMEANSD.
//
// Every variant returns F = -sum over pattern rows p of f_p log L_p, f_p the
// frequency (column IVB+1 of IY) and L_p the sum over the grid points of the
// point's weight times the product of the item category probabilities of the
// row's responses. IY: NROW = DATDES.NNN rows, IVB+1 columns, by columns;
// responses are categories counted from 0, 998 and above missing; the rows
// of group g follow those of group g-1, GRPCOM.NPATG(g) of them. An item row
// enters only when its use flag PARMAP.IUSE is 1; a missing response, and an
// item row not in use, contribute the factor 1; each factor below 0.001 is
// raised to 0.001. A row whose terms all underflow is summed on the log scale
// (pattern_walk.h), so F stays finite. N (NFRCE) is not read; X is the
// model parameter vector, free code n at X(renumber(n)).
//
// Diagnosis print level above 1: the listing gets F, "(/,'<GIRTFCN1> log
// likelihood=',F15.5)" from GIRTFCN1 and "(/,' 1 log likelihood=',F15.5)"
// from GIRTFCN_M.
//
// GIRTFCNALL(N, X, F, IY, COV, farray) picks the variant:
//   BSP != 0, several groups (NGRP != 1): the window line "Ramsy Curve Method
//       doesn't support correlation matrix now!", F = -1
//   BSP != 0, one group: GIRTFCN_M (NCOVT = 0) or GIRTFCNRC
//   one group: MLFLAG = 1 GIRTFCN_ML; VARFORM != 0 GIRTFCN_M; FACTORS = 1
//       and NCOVT = 0 GIRTFCN1; NCOVT = 0 GIRTFCN_M; else GIRTFCN
//   several groups: VARFORM != 0 the window line "MultiGroup Model doesn't
//       support correlation matrix now!", F = -1; NCOVT = 0 GIRTFCN_M; else
//       GIRTFCN
// The MML driver's model check refuses these two combinations before any
// estimation, so no optimizer ever sees the -1.
//
// Built here: GIRTFCN1 (one group, one dimension, no covariates, normal
// density), GIRTFCN_M over farray (any number of groups and dimensions;
// standard normal, correlated normal or, on one dimension, Ramsay-curve
// density), GIRTFCN (covariates, any groups), GIRTFCN_ML (multilevel), and
// the one-group kernel forms GIRTFCNC (correlated normal) and GIRTFCNRC
// (Ramsay curve), whose weights latent_weights.h gives. A correlated form
// whose CORRM is not positive definite at X returns F = +infinity with
// CORCOM.IER != 0 and walks nothing. A Ramsay curve on several dimensions is
// refused: reaching it writes "(/' *** ERROR *** ',A,' IS NOT AVAILABLE IN
// THIS VERSION.  PROGRAM STOPPED')" on the listing and stops the run
// (status 1); the model check refuses such models first.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"

namespace pellam {

void GIRTFCNALL(int32_t N, std::span<const double> X, double& F, std::span<const int32_t> IY,
                std::span<const double> COV, const ProbArray& farray);

// Group IG's latent mean and standard deviation from its codes MEANCD(IG)
// and SDCD(IG): 0 gives 0.0, -1 gives 1.0, m < -1 gives FXCE(-m-1), m > 0
// gives X(m) (the code indexes X directly). A code past X or FXCE gives NaN.
// Group 1 of a model whose one latent dimension has a variance V of its own
// (latent_variance_scales) has the SD sqrt(V).
void GETMEANSD(std::span<const double> X, int32_t IG, double& GMEAN, double& GSD);

// True when the VARIANCES section sets the variance of the one latent
// dimension of a single-level model without a Ramsay curve (a free or fixed
// code in RPATMX(1)): the variance V then scales the trait, theta = sqrt(V)
// z with z standard normal, so that every routine that evaluates the items
// at group 1's nodes takes sqrt(V) QNODE (GETMEANSD) and the grid keeps its
// standard-normal weights (the correlated-normal factor of one dimension is
// 1, fill_corrm). With several dimensions the variances stand on the
// diagonal of the correlated normal's matrix instead.
bool latent_variance_scales();

// True when a single-level model of several latent dimensions without a
// Ramsay curve has a VARIANCES section that sets the variance of one of its
// traits (a free or fixed code other than -1 on RPATMX's diagonal). Its
// traits are then theta_d = sqrt(V_d) z_d with z of unit variances and the
// correlations R = D^-1/2 V D^-1/2 (trait_sds): every routine that evaluates
// the items at group 1's grid points reads dimension d at sqrt(V_d) QNODE
// (NODE_SCALE, set by TraitScales), and the grid's weights carry R alone
// (fill_corrm). So a trait of variance V sees the nodes that the same model
// written with unit variances and slopes times sqrt(V) sees, and both
// integrate alike on any grid.
bool trait_variances_scale();

// S(d) := sqrt(V_d) for d = 1..FACTORS (at most S.size()), V_d the value at X
// of diagonal code d of RPATMX; false when one is not positive and finite
// (its S is then NaN).
bool trait_sds(std::span<const double> X, std::span<double> S);

// While it lives, NODE_SCALE holds group G's trait SDs at X: trait_sds for
// group 1 of a model whose correlated traits have variances of their own
// (trait_variances_scale), 1 otherwise; the scales of before are put back
// at its end. set() moves it to another group or X.
class TraitScales {
 public:
  explicit TraitScales(std::span<const double> X, int32_t G = 1);
  ~TraitScales();
  TraitScales(const TraitScales&) = delete;
  TraitScales& operator=(const TraitScales&) = delete;
  static void set(std::span<const double> X, int32_t G);

 private:
  std::array<double, MAX_DIMS> saved_;
};

// One group, one dimension: tabulates P1 of PRBONE (sized from the run when
// the run needs more than it holds) for every item, category and node, then
// sums the rows over the unscaled nodes with the weights QWGT.
void GIRTFCN1(int32_t N, std::span<const double> X, double& F, std::span<const int32_t> IY);

// Any number of groups and dimensions over farray (built by MAKEFARRAY for
// the same X, each group on its own node scale), weights the product of the
// QWGT of a point's nodes, times MNDF when VARFORM != 0 (CORRM filled and
// inverted for X, one dimension included), or the Ramsay-curve weights when
// BSP != 0; points visited with the first dimension fastest.
void GIRTFCN_M(int32_t N, std::span<const double> X, double& F, std::span<const int32_t> IY,
               const ProbArray& farray);

// Any number of groups and dimensions with the model kernel at every point:
// PFUNC without covariates (NCOVT = 0), else PFUNCSC with the row's values
// COV(p, 1..NCOVT) (COV: NROW rows by columns, item covariates, subject
// covariates, group-covariate levels). Each group's rows on its nodes
// QNODE(q) := sd * QNODE(q) + mean (GETMEANSD, group 1 too), restored on
// return; weights the products of QWGT (standard normal, whatever VARFORM
// and BSP say). No debug line.
void GIRTFCN(int32_t N, std::span<const double> X, double& F, std::span<const int32_t> IY,
             std::span<const double> COV);

// The multilevel model (MLRCOM.MLFLAG = 1), one group, rows 1..NROW single
// cases, each counted once whatever its frequency column. With NB =
// MLSIZE1 level-1 coefficients and NG = MLSIZE2 level-2 terms each, a row's
// latent value at a point of the (NB+1)-dimensional grid is
//   T = B1 + sum_{d>=2} Bd COV(p, d-1) + D1 e,
//   Bd = sum_{k>=2} G(d,k) COV(p, NB+k-2) + G(d,1) + A(d) u_d,
// u_d = QNODE(i_d), e = QNODE(i_(NB+1)); G(d,k) the value of the code in
// PATTERN MATRIX row 500+d, slot k; A(d) that of RPATMX(d(d+1)/2), 0 for a
// coefficient without a U term (random_part_scale, kernel_walk.h), and D1
// that of D1CODE (a code of 0 or -1 giving 1.0). The random parts are
// weighted with CORRM of order NB, filled from RPATMX and inverted (left in
// CORCOM): W = prod_d QWGT(i_d) * MNDFML. Items read at T as PFUNCAB reads
// them. A model that is not multilevel: the window line "MODEL
// SPECIFICATION ERROR: NOT MULTI-LEVEL MODEL", F unchanged. Diagnosis level
// above 1: "(/,' 1 log likelihood=',F15.5)". NB is held up to 13.
void GIRTFCN_ML(int32_t N, std::span<const double> X, double& F, std::span<const int32_t> IY,
                std::span<const double> COV);

// The trait distribution the multilevel model gives each row p = 1..NROW
// of COV (laid out as for GIRTFCN_ML): T is normal with
//   MEAN(p) = sum_d h_d c_d,  SD(p)^2 = D1^2 + sum_d sum_e h_d A(d) R(d,e) A(e) h_e,
// h_1 = 1, h_d = COV(p, d-1), c_d = G(d,1) + sum_{k>=2} G(d,k) COV(p, NB+k-2)
// the coefficients' fixed parts and R the random parts' correlations (unit
// diagonal) at X: the prior of the row's person scores. A variance that is
// not positive gives SD NaN. False (nothing written) when the model is not
// multilevel or holds more coefficients than the likelihood does.
bool multilevel_trait_moments(std::span<const double> X, std::span<const double> COV,
                              int32_t NROW, std::span<double> MEAN, std::span<double> SD);

// One group (rows 1..NROW, item row j for item j), FACTORS dimensions, the
// probabilities of the model kernel at the unscaled nodes, weights MNDF x
// prod QWGT after CORRM has been filled and inverted for X whatever VARFORM
// says. Debug line "(/,' 3 log likelihood=',F15.5)".
void GIRTFCNC(int32_t N, std::span<const double> X, double& F, std::span<const int32_t> IY);
// One group, one dimension, the probabilities of the model kernel (no
// covariate effects), Ramsay-curve weights whatever BSP says; several
// dimensions stop the run (see above). Debug line "(/,' 4 log
// likelihood=',F15.5)".
void GIRTFCNRC(int32_t N, std::span<const double> X, double& F, std::span<const int32_t> IY);

// The refusal of a variant that the likelihood does not compute: the
// listing line above with NAME, and the run stops.
[[noreturn]] void variant_not_available(std::string_view NAME);

// Shared by the likelihood and gradient routines.
// PRBONE sized so that it holds IVB items, the largest JITEMC, NQUAD nodes
// and the regular slots of the run (resized only when it holds less).
void size_prbone_for_run();
// P1(j, k, q) for j = 1..IVB, k = 1..JITEMC(j), q = 1..NQUAD; with SLOTS also
// DP1(j, s, k, q) for every slot s = 1..2*MAXCAT+FACTORS+3 whose code in row
// j is positive.
void tabulate_prbone(std::span<const double> X, bool SLOTS);
// The grid of FACTORS dimensions in the order of the pattern sums (index
// vectors from all ones, first dimension fastest, as linear numbers) and
// the product weights W(l) = prod_d QWGT(i_d), kept in GRID_SCRATCH.
struct GridScratch {
  std::vector<int64_t> order;
  std::vector<double> W;
  std::vector<double> gsum;
  std::vector<double> post;  // posterior counts at the points (correlation_gradient)
};
inline GridScratch GRID_SCRATCH;
void product_grid(int64_t points);

}  // namespace pellam
