// lbfgsb.h: LBFGSB, the direct MML estimation: L-BFGS-B (SETULB) over all
// free parameters at once, on the optimizer vector (xtoxd.h).
//
// LBFGSB(X, FVAL, NITER, IY, COV):
//   bounds  a free lower asymptote (slot 1) in [0, 0.99]; a free graded
//           threshold increment (slot 4 and up of a JPTYPE 4 item) and a free
//           group standard deviation at least 0.01 (single-precision
//           constants widened); multilevel, the residual scale D1CODE
//           and the level-2 scales RPATMX(i(i+1)/2), i = 1..MLSIZE1, at
//           least 0.01; single-level, a latent variance freed in
//           VARIANCES (RPATMX(i(i+1)/2), i = 1..FACTORS) at least 0.01;
//           everything else unbounded;
//   start   STATPRES = 1: FRCE (graded increments taken between the given
//           thresholds); else 0.2 everywhere, so graded thresholds start 0.2
//           apart; free means of groups 2.. at 0, their SDs at 1;
//           multilevel, the level-2 terms (rows 500+i, slots 1..MLSIZE2) at
//           0, D1CODE and the level-2 scales at 1; single-level, a free
//           latent variance at its start value (FRCE, from its VARIANCES
//           statement);
//   loop    5 correction pairs, FACTR 1.0E7, PGTOL 1.0E-5, print level -1,
//           on the mean of F and G per case, F measured from its value at
//           the start point ((F - F0) / W and G / W, W the sum of the
//           pattern frequencies): the solver's gradient test bounds the
//           projected gradient by min(PGTOL W, B), B half the end-point
//           verdict's tolerance GRADIENT_TOLERANCE sqrt(W) (end_point/tolerances.h);
//           the relative-reduction test, made by the driver after each
//           iteration with the solver's formula (the solver gets FACTR 0),
//           compares the decrease with the part of F gained since the start
//           and ends the run only where the projected gradient is within B.
//           With latent variances and covariances (OptimizerSpace.latent)
//           both tests also bound the model gradient of those entries by B
//           (near a correlation of 1 the solver's factor entries see it
//           through a small derivative), and the solver's own gradient
//           test is made by the driver with it. B is GRADIENT_SHARE times
//           that half tolerance.
//           Up to about 250000 cases the stop is the same for any number of
//           cases; beyond, B keeps the end point within the verdict.
//           Where the data hold items answered in one category
//           (one_category_parameters, end_point/verdict.h), whose parameters run
//           off for ever, the run also stops once only they still move:
//           an iteration that lowered -2 log L by less than SETTLED_GAIN
//           with the projected gradient of every other entry within B
//           (word "STOP: ONLY ITEMS ANSWERED IN ONE CATEGORY MOVE").
//           At every request of F and G: XTOXD, MAKEFARRAY and MAKEGARRAY
//           (models without covariates, not multilevel, other than one group
//           on one dimension, whose fast path tabulates itself), GIRTFCNALL and
//           GIRTGDNALL at the model vector, and the chain rule of the graded
//           thresholds (the gradient of an optimizer threshold entry sums the
//           model gradients of every threshold it reaches through free
//           slots, each code once); multilevel, each free level-2
//           correlation by a forward difference (FDSTEP) of GIRTFCN_ML in
//           the optimizer vector. After each iteration the window line
//           "(A,I4,A,F15.3)" "Iteration:", NITER, " -2*Marginal
//           Loglikelihood:", 2F; the loop goes on while the solver reports
//           NEW_X and NITER < ITENOR. ITENOR 0 (ITER=0) asks for no
//           iteration: after the start point's evaluation the loop ends
//           there with NITER = 0 (its window line with 0) at the limit,
//           not converged. A trial point of a line search at
//           which the latent correlations form no positive definite matrix
//           (the likelihood reports CORCOM.IER != 0, latent_weights.h) is a
//           failed trial point: the solver gets F above its base by the
//           decrease promised for the step, with the base's gradient, and
//           shortens the step; at the start point it ends with its "F OR G
//           IS NAN OR INFINITE" word;
//   result  X the model form of the solver's final point (its last iterate,
//           which it restores after a failed line search), FVAL(1) = F there,
//           FVAL(2) = 2F, NITER the last iteration's number; with a
//           Ramsay-curve density the item parameters re-expressed for the
//           curve's mean and SD (RCURVE, RCNORM, XDRCNORM); the window lines
//           "(A,E12.4)" " Largest gradient entry:" with the largest
//           entry of the projected gradient at the end, and "End of
//           Estimation using General Optimizer". SOLVER_END
//           (model_records.h) is converged only when the solver's word
//           begins with CONVERGENCE; after another word than NEW_X it
//           carries that word. Without free
//           parameters (NFRCE 0) F is evaluated once at the fixed values,
//           NITER = 0 and no iteration line is written.
// farray and garray are sized from the run (prob_arrays.h) for the call; a
// failed allocation writes "error: couldn't allocate memory for farray:"
// (or garray) and NQUAD^FACTORS on the window and stops the run (status 1).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pellam {

// The optimizer vector of the direct MML methods, shared by L-BFGS-B, the
// unconstrained minimiser and sequential quadratic programming: OPT its
// start (the "start" entry above; X receives the model form of it; under
// GO_ON the optimizer vector whose model form is X as given, the latent
// correlations through XTOXD's factor when every one is free), L, U
// and NBD the bounds in the solver's kinds (0 none, 1 lower, 2 both, 3
// upper; the "bounds" entry above).
struct OptimizerSpace {
  std::vector<double> OPT, L, U;
  std::vector<int32_t> NBD;
  bool graded = false;  // graded thresholds are free (threshold_plan)
  // The free codes of the latent variances and correlations (covariances)
  // of a one-group, single-level model of several dimensions with
  // VARIANCES, each once; and scratch for their derivatives.
  std::vector<int32_t> latent;
  // Per entry, 1 where it is an entry of the latent correlations' factor
  // (bounded by +-CORRELATION_FACTOR_LIMIT, end_point/bounds.h), else 0.
  std::vector<char> factor;
  mutable std::vector<double> step, plus, minus, model;
};
void optimizer_space(std::span<double> X, OptimizerSpace& space);

// G(u) = the derivative of F by optimizer entry u at the optimizer point
// OPT, from the model gradient Gm: for a graded threshold through the map
// of the thresholds (thresholds_gradient), else Gm(u); for the latent entries the sum over the latent entries v
// of Gm(v) times the derivative of model entry v by optimizer entry u
// (XTOXD makes the covariances of the optimizer's correlations and the
// variances), by central differences of XTOXD.
void optimizer_gradient(const OptimizerSpace& space, std::span<const double> OPT,
                        std::span<const double> Gm, std::span<double> G);

void LBFGSB(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
            std::span<const int32_t> IY, std::span<const double> COV);

// The share of its gradient bound that LBFGSB asks: 1, but less while it
// goes on from an end point whose gradient failed the end-point test
// without a lower point found (go_on_to_maximum, gmmlirt.h).
inline double GRADIENT_SHARE = 1.0;
// Free parameters (codes) that a run going on from a given point (GO_ON)
// holds at their values there, the others re-fitted about them (the
// steep-item probe of the driver, gmmlirt.h: a step item held gentle).
// Empty in every other run.
inline std::vector<int32_t> HELD_CODES;

// Where set, LBFGSB appends -log L after each iteration (the value of its
// window line, halved), and EM1, EM_M and EM (covariates) after each
// iteration of their stop test by the likelihood (CMETHOD 2; EM_M after
// each cycle, an extrapolated iteration's first too): the
// driver's quick look from another start (gmmlirt.cpp) reads the fall of
// its few iterations. Null in every other run.
inline std::vector<double>* ITERATION_VALUES = nullptr;
// Where set with ITERATION_VALUES, LBFGSB (and EM so) ends after an
// iteration at which it returns true of the values so far and of the
// iterate (the model vector of the last value; the run's end is no
// verdict): the driver's re-fit about a step item held gentle
// (gmmlirt.cpp) ends where it stays far above the end point, its look from
// the default starts where their estimation shows where it leads. Null in
// every other run.
using IterationStop = std::function<bool(std::span<const double>, std::span<const double>)>;
inline const IterationStop* ITERATION_STOP = nullptr;
// An EM iteration's -log L F at its point X to the look that reads them
// (ITERATION_VALUES set): appended, then true where ITERATION_STOP ends the
// run there. Out of line, so that the cycles' own code compiles as without
// it.
bool em_iteration_stops(double F, std::span<const double> X);

// Where set, the first trial point of LBFGSB's last iteration (ITENOR) is
// evaluated by -log L alone, and where that lies below the iterate before,
// the run ends there (X and FVAL that point and its value; its gradient is
// not walked, and the run's end is no verdict): the point where the
// iteration's line search starts, which it takes where it needs no other,
// at the cost of a walk of F in place of a walk of F and G. Elsewhere the
// iteration goes on as always. The driver's quick look from another start
// (gmmlirt.cpp), whose last point is only valued; false in every other
// run.
inline bool LAST_TRIAL_BY_VALUE = false;

// The value of a failed trial point OPT of a line search from the base
// OPT_base (value F_base, gradient G_base): F_base plus the decrease the
// linear model promised, |G_base . (OPT - OPT_base)|, at least 1.0E-8
// max(1, |F_base|). Given with G_base as its gradient, it is a point
// without sufficient decrease, and the search shortens the step.
double failed_trial_value(double F_base, std::span<const double> G_base,
                          std::span<const double> OPT_base, std::span<const double> OPT);

// The bound of L-BFGS-B's relative-reduction test, FACTR times the machine
// precision: the rule the model options name for it (CONVERGENCE has no
// effect on it).
double lbfgsb_relative_criterion();

}  // namespace pellam
