// em_population.h: the parts of the EM cycle over the product grid that
// carry the latent density: the grid weights of a cycle, the M-steps of the
// latent correlations and of the Ramsay-curve coefficients, and the
// likelihood and gradient of the convergence check.
//
// em_cycle_weights(X, base, W): W := the product weights BASE, times MNDF
// with CORRM filled and inverted for X when VARFORM != 0, or the Ramsay-curve
// weights when BSP > 0 (one dimension); false when CORRM is not positive
// definite (latent_weights.h).
//
// The correlation M-step (VARFORM = 1, every strictly lower code RPATMX
// free) works on the entries l(a, j) of a unit-diagonal lower-triangular
// factor of R, built from the current correlations by a Cholesky
// decomposition taken row by row (each row's entries divided by its
// diagonal); EMCORRXTOXD maps any l to correlations. It walks no patterns:
//   EM step  l1 maximises the latent density's share of the expected
//            complete-data log-likelihood, Q(l) = sum over the grid points g
//            of n(g) log W(g), n(g) the E-step's expected number of persons
//            at g and W(g) the point's weight under the correlated normal
//            (the product weight times MNDF, scaled to a fixed sum): L-BFGS-B
//            (5 corrections, factr 10, pgtol 1.0E-5, unbounded, no printing)
//            with the analytic gradient, from the current l0. Counts that
//            follow the grid density of some R give R back.
//   Newton   where the items tell little about the correlations (few items
//            a dimension, a correlation near 1) the E-step's counts hold
//            most of the information missing, EM steps are short and the
//            cycles crawl. The way from l0 to l1 is taken on the scale z =
//            asinh(l) of each entry (for one correlation z = atanh r, on
//            which the likelihood is far nearer a parabola than on l):
//            l(t) = sinh(z0 + t dz), dz = asinh(l1) - asinh(l0), l(1) = l1.
//            At l0 the derivative of Q is that of the marginal
//            log-likelihood with the items fixed; its second derivative along
//            the way is, by Louis' identity, v'Q''v plus the variance of
//            the score s(g) = d log W(g) / dl along v under each pattern's
//            posterior, summed with the frequencies, plus Q' w (v = l'(0),
//            w = l''(0)). The step is l(alpha): alpha the Newton step of the
//            marginal likelihood along the way where it is concave, else
//            (rising along the way) the edge of the trust region
//            (CorrelationStep::radius); at most that edge and 10^4, at
//            least 1 (the EM step).
// EM_M tries the Newton point when alpha > 1 and keeps it when the
// likelihood there is no worse than at the cycle's start; otherwise it
// takes the EM point, where it is never worse (em_m.h).
//
// The spline M-step (BSP > 0): the optimizer vector is X(IKNOTS(1..KNOTS)).
// First the EM step of the density: the same solver minimises
// -sum_q n(q) log W(q) over the E-step's expected counts n(q) of the grid
// points; then the step is doubled along its direction while GIRTFCNRC
// falls; then the solver minimises GIRTFCNRC itself from there. Both
// objectives by forward differences of step 1.0E-6 (single precision) in
// each coefficient; X holds the final point.
//
// em_check_likelihood / em_check_gradient: the F and G of the convergence
// check and of the end: GIRTFCNRC and GIRTGDNRC for a Ramsay curve on one
// dimension; GIRTFCNC and GIRTGDNC for correlated dimensions, the entries of
// the free correlations then replaced by forward differences of GIRTFCNC in
// l with step 0.001 (single precision), each undone; otherwise GIRTFCN_M
// and GIRTGDN_M over farray (rebuilt at X, and garray too).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "estimation/em1.h"
#include "likelihood/prob_arrays.h"

namespace pellam {

bool em_cycle_weights(std::span<const double> X, std::span<const double> base, std::span<double> W);

// The optimizer vector l of the current correlations in X and its map FMAP
// (D x D by columns, FMAP(a, j) at (j-1)*D + a-1, 1-based positions, 0 where
// the entry is not free); returns the number of free entries.
int32_t em_correlation_factor(std::span<const double> X, std::vector<double>& l,
                              std::vector<int32_t>& FMAP);

// The E-step's sums for the correlation M-step over the patterns i, of
// frequency f_i and posterior weight p_i(g) = W(g) v_i(g) / f_i at point g:
//   vsum(g) = sum_i v_i(g), so that n(g) = W(g) vsum(g);
//   U = sum_i u_i u_i' / f_i, u_i = sum_g W(g) v_i(g) s(g) (f_i times the
//       posterior mean score).
// start(X, grid, base) takes the scores at X's correlations (central
// differences of log W, step 1.0E-5 in each l) and W = grid.weight, and
// clears the sums; K is then the number of free correlations (0: nothing is
// gathered). add(v, f) adds one pattern, its sums over the points in one
// pass (em_score_sum, eight partial sums).
class CorrelationSums {
 public:
  void start(std::span<const double> X, const EmGrid& grid, std::span<const double> base);
  void add(const double* v, double f);
  int32_t K = 0;
  std::vector<double> vsum, U;
  std::vector<double> s;  // s_k(g) at k*NG + g

 private:
  std::vector<double> ws_, u_;  // W(g) s_k(g); one pattern's u
  std::size_t ng_ = 0;
};

// The correlation M-step from the E-step's sums: X receives the EM step's
// correlations and STEP the step (l0, l1, alpha and the factor's map).
// The Newton step moves each entry's z = asinh(l) (Fisher's z of a lone
// correlation) by at most RADIUS, the trust region: 0.25 at the start;
// where a step reached its edge and the next EM step goes on the same way
// (d'd_before > 0) it doubles (up to 2), where the next EM step turns back
// it halves (down to 0.01). The likelihood's tail near r = +-1 is flat and
// convex: a Newton step from r 0.5 overshot a maximum at -0.912 to -0.98
// in one cycle, from where the EM steps crept back (alpha 1); a turn now
// finds the maximum within the last step, and a convex stretch with the
// slope up the way takes the step to the region's edge.
struct CorrelationStep {
  std::vector<int32_t> FMAP;
  std::vector<double> l0, l1;
  double alpha = 1.0;
  double radius = 0.25;
  std::vector<double> d_before;  // the last step's direction l1 - l0
  bool capped = false;           // the last step took the whole limit
};
void em_correlation_mstep(std::span<double> X, const EmGrid& grid, std::span<const double> base,
                          const CorrelationSums& sums, CorrelationStep& step);
// X's correlations at l(t) = sinh(z0 + t dz) (above), at l1 itself for t =
// 1, each entry within the factor's limit.
void em_correlation_point(const CorrelationStep& step, double t, std::span<double> X);

// The objective of the EM step over the factor entries l (as
// em_correlation_factor orders them), -Q up to a constant, and its gradient
// into G; log_weights gives log W(g) at l up to a constant (0 at the points
// of product weight 0). COUNTS may be empty (no objective, only weights).
class CorrelationObjective {
 public:
  CorrelationObjective(std::span<const int32_t> FMAP, const EmGrid& grid,
                       std::span<const double> base, std::span<const double> counts);
  double operator()(std::span<const double> l, std::span<double> G);
  void log_weights(std::span<const double> l, std::span<double> out);

 private:
  std::size_t D_;
  std::span<const int32_t> FMAP_;
  const EmGrid& grid_;
  std::vector<int64_t> points_;  // the points of positive product weight
  std::vector<double> c_, t_;    // log b(g) + x'x / 2 of those points; log W + const
  std::vector<double> S_;        // sum_g n(g) x_g x_g'
  double N_ = 0.0;               // sum_g n(g)
  double top_ = 0.0, Z_ = 0.0;   // the largest t_ and sum exp(t_ - top_)
  // D x D by rows: L, its inverse, R, P = R^-1, dQ/dP, dQ/dR, scratch.
  std::vector<double> L_, Li_, R_, P_, T_, G_, H_;
  std::vector<double> d_;  // the diagonal of L L'
  std::size_t at(std::size_t a, std::size_t j) const { return a * D_ + j; }
  std::size_t pos(std::size_t a, std::size_t j) const;
  void density(std::span<const double> l);  // L .. P, t_, top_ and Z_ at l
};

void em_spline_mstep(std::span<double> X, std::span<const double> counts,
                     std::span<const int32_t> IY);

// The Ramsay curve nearest the normal density: the coefficients in X
// (MLRCOM.IKNOTS) that maximise sum_q QWGT(q) log W(q), the normal grid
// weights' expected log curve weight (the curve of the least Kullback-
// Leibler distance from the normal on the grid), found from X's own.
void ramsay_nearest_normal(std::span<double> X);

double em_check_likelihood(std::span<const double> X, std::span<const int32_t> IY,
                           ProbArray& farray);
void em_check_gradient(std::span<double> X, std::span<const int32_t> IY, std::span<double> G,
                       ProbArray& farray, ProbArray& garray);

// EMCORRXTOXD(x, X, FMAP): the free latent correlations in X from the
// strictly lower entries l(a, j) of a unit-diagonal triangular factor L,
// l(a, j) = x(FMAP(a, j)) (FMAP D x D by columns, (a, j) at (j-1)*D + a-1,
// positions 1-based): r(a, j) = (L L')(a, j) / sqrt(d(a) d(j)), d(a) = 1 +
// sum over w < a of l(a, w)^2, written to X at the code RPATMX(a(a-1)/2 + j)
// of every free entry. Does nothing when VARFORM is 0. Every off-diagonal
// code must be free (the EM driver refuses other models).
void EMCORRXTOXD(std::span<const double> x, std::span<double> X, std::span<const int32_t> FMAP);

}  // namespace pellam
