// uncmin_branch.h: estimation by the unconstrained minimiser (NEWTON 3 of
// the MML driver), with the packing and printing of its Hessian.
//
// uncmin_estimate(N, NITEM, X, FVAL, NITER, SE, LEN, WORK_FIRST, FCN, GRD)
//   Minimises FCN (the negative marginal log-likelihood, gradient GRD when
//   TECOPT.IGRADN is 1, else finite differences) over the N free parameters
//   with OPTIF9, method 3 (More-Hebdon) and secant updates: NDIGIT 12, ITNLIM
//   ITENOR, GRADTL = STEPTL = 1.0E-7 (single precision), unit typical sizes,
//   STEPMX = 1.0E5 NITEM sqrt(NITEM), print level CTLCOM.print_level on the
//   listing. Then the finite-difference Hessian at the solution (FDHESS), the
//   packed Hessian with sign correction (MVDAT3), its inverse (DPINV, name
//   "HESSIAN ") and the standard errors SE(i) = sqrt of the i-th diagonal of
//   the inverse. A Hessian that is not positive definite (a diagonal entry
//   that is not positive, a failed inversion, or an inverse whose diagonal
//   is not positive) gives no standard errors: every SE(i) is NaN (a dash in
//   the tables) and the listing gets "(/' NOTE: THE HESSIAN IS NOT
//   POSITIVE DEFINITE: NO STANDARD ERRORS')". Results: X = the solution, FVAL =
//   (F, 2F), NITER = the iterations, SE(1..N).
//   Listing by print level: 1 the start ("XD"), the solution ("XPLS"), the
//   gradient and the standard errors; 2 also the packed Hessian; 3 also the
//   inversion status with the determinant and the inverse.
//   Work space: the branch's layout takes 3N**2 + 23N words of the work
//   array from WORK_FIRST; when WORK_FIRST - 1 + that exceeds LEN the memory
//   message (phase 6) is written and 1 is returned with nothing changed.
//   When the minimiser refuses its settings or the analytic gradient fails
//   its check, X keeps the start values, FVAL is (F, 2F) there, NITER 0, SE
//   NaN (no standard errors), a warning line names the status, and 2 is
//   returned. Else 0.
//   Without free parameters (N = 0) FCN is evaluated once at the fixed
//   values: FVAL = (F, 2F), NITER 0.
//
// uncmin_mml(X, FVAL, NITER, SE, IY, COV, WORK)
//   The branch over the run's model: N = NFRCE, NITEM = IVB, the objective
//   GIRTFCNALL and the gradient GIRTGDNALL, with farray and garray rebuilt
//   at every point for tabled models other than the one-group
//   one-dimensional fast path. The minimiser works on an unbounded vector z
//   over L-BFGS-B's optimizer vector (optimizer_space, lbfgsb.h: its start
//   values, graded increments and bounds): an entry bounded below is
//   L + exp(z), one bounded on both sides (a lower asymptote) L + (U - L)
//   (1 - cos z)/2, which reaches either end at a finite z, the rest z
//   itself; the model vector is XTOXD of it. Steps are at most
//   LONGEST long in z (a longer one can carry thresholds far out, where
//   the likelihood of the extreme categories is all but flat); after five
//   steps of that length in a row (termination code 5) the minimiser goes
//   on from its end point, unless the likelihood has no maximum there (an
//   item answered in one category, a slope that runs off: maximum_check's
//   no_maximum) and no point lies lower off the items at fault: the steps
//   then run along those items, gaining ever less without end, and the
//   verdict names the item. Where the data hold an item answered in one
//   category (one_category_parameters, end_point/verdict.h), the minimiser stops
//   once only that item's parameters still move: after an iteration that
//   lowered -2 log L by less than SETTLED_GAIN where the optimizer
//   gradient of every other entry is within half the end-point verdict's
//   tolerance (GRADIENT_TOLERANCE sqrt(cases), as L-BFGS-B's bound),
//   termination code 6. NITER counts all passes, within
//   ITENOR. At the solution X is the model vector, FVAL the
//   likelihood there, and SE (status 0) the standard errors of
//   uncmin_errors from the Hessian in the model parameters.
//   SOLVER_END (model_records.h) receives how the minimiser stopped:
//   converged for termination codes 1 and 2, no_descent for 3; then
//   the end-point test (go_on_from_end_point, end_point/verdict.h): where it
//   finds a lower point the minimiser goes on from it, as a new start
//   within ITENOR (optimizer_space of the point under GO_ON, then z by the
//   inverse of the maps above, a bounded entry at least 1E-8 inside its
//   bounds), at most GO_ON_ROUNDS times, NITER counting every pass. At the
//   last end point a Hessian
//   that is not positive definite is no convergence either ("THE HESSIAN
//   OF THE LIKELIHOOD IS NOT POSITIVE DEFINITE"). The Hessian of function
//   values (FDHESS) has the rounding of F over the square of its step,
//   which along directions of little curvature (lower asymptotes, flat
//   slopes) can make a maximum look indefinite: where it is not positive
//   definite, the Hessian from differences of the analytic gradient
//   (GIRTHESALL) decides, and gives the standard errors when it is. At a
//   point where parameters lie at a bound (free_directions,
//   end_point/bounds.h) that holds them, both are taken over the
//   directions that keep those bounds: the held parameters have no
//   standard error (NaN) and the listing gets BOUND_NOTE (donlp2se.h). The
//   end point of each pass goes onto a bound that it lies within 0.001 of
//   where F is no higher there (snap_to_bounds: the maps reach a bound
//   only in their limit). The work-space check
//   runs against the run's LEN for WORK running to the end of the work array
//   (RUN_LEN 0, as in tests: against WORK's own 2*size words). Returns the
//   status of uncmin_estimate.
//
// MVDAT3(H, P, W, N): P(i(i-1)/2 + j) = H(j, i) for j <= i (the upper
//   triangle of the square H, N x N by columns, packed by rows); then every
//   row and column i whose diagonal H(i, i) is negative changes sign (an
//   element in two such lines keeps its sign). W is not used.
// PRTSYM(P, N, TITLE): "(/A8,' MATRIX')" with TITLE as 8 characters, then
//   row i of the packed P with "(8E14.4)".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "optim/uncmin_kernels.h"

namespace pellam {

// Words of the work array that the branch lays out for N free parameters.
inline int64_t uncmin_words(int64_t N) { return 3 * N * N + 23 * N; }

int32_t uncmin_estimate(int32_t N, int32_t NITEM, std::span<double> X, std::span<double> FVAL,
                        int32_t& NITER, std::span<double> SE, int32_t LEN, int64_t WORK_FIRST,
                        UncFcn FCN, UncGrd GRD, bool ERRORS = true);

// uncmin_estimate with the longest step STEPMX = LONGEST (when above 0),
// the iteration limit ITNLIM = LIMIT, the minimiser's termination code in
// ITRMCD (0 when it did not run), and the caller's stop test STOP (null
// for none; termination code 6, not converged).
int32_t uncmin_minimise(int32_t N, int32_t NITEM, std::span<double> X, std::span<double> FVAL,
                        int32_t& NITER, std::span<double> SE, int32_t LEN, int64_t WORK_FIRST,
                        UncFcn FCN, UncGrd GRD, bool ERRORS, double LONGEST, int32_t LIMIT,
                        int32_t& ITRMCD, const UncStop* STOP = nullptr);

// The longest step of the minimiser in the unbounded vector of uncmin_mml.
inline constexpr double LONGEST = 4.0;

// The standard errors of the branch at the minimum XPLS (value FPLS): the
// finite-difference Hessian of FCN (FDHESS, NDIGIT digits, unit typical
// sizes), packed with sign correction (MVDAT3), inverted (DPINV), SE(i) the
// square root of the i-th diagonal (all NaN with the warning line when the
// Hessian is not positive definite); listing by print level as
// uncmin_estimate.
// Returns 0 when the Hessian was positive definite (DPINV's IERR 0 and
// every variance positive), else 1.
// NOTE false leaves out the listing's line on a Hessian that is not
// positive definite (the caller judges it).
// ITER: the iterations that led to XPLS, which the inversion's line names
// when the Hessian there is not positive definite.
int32_t uncmin_errors(int32_t N, std::span<double> XPLS, double FPLS, UncFcn FCN,
                      std::span<double> SE, int32_t NDIGIT, bool NOTE = true, int32_t ITER = 0);

int32_t uncmin_mml(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
                   std::span<double> SE, std::span<const int32_t> IY, std::span<const double> COV,
                   std::span<const double> WORK);

void MVDAT3(std::span<const double> H, std::span<double> P, std::span<double> W, int32_t N);
void PRTSYM(std::span<const double> P, int32_t N, std::string_view TITLE);

}  // namespace pellam
