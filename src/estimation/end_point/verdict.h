// verdict.h: the verdict on the end point of an MML estimation, which
// the convergence line of the estimate report prints from SOLVER_END
// (model_records.h).
//
// Each method first records how its solver stopped: SOLVER_END.converged 1
// when the solver's own stop rule was met; else 0 with the solver's reason,
// and SOLVER_END.no_descent 1 when the only complaint was that the search
// found no lower point (a line search or global step that failed, or
// L-BFGS-B's iterations that no longer lower F: at a maximum no step lowers
// F in its last digits). settle_convergence(X, IY, COV) then tests the point
// itself, so that "CONVERGED" is printed only at a maximum:
//   1. an item answered in one category only (of a group whose row has a
//      free parameter): its likelihood rises without end along its
//      parameters, so no point is a maximum; then a category no case of a
//      group gives whose intercept runs off (runaway_intercepts), named
//      with the item and the intercept;
//   2. the gradient (GIRTFCNGDNALL at X), projected on the bounds that the
//      estimation methods keep (model_bounds, bounds.h: a lower
//      asymptote in [0, 0.99]; a graded threshold at least 0.01 above the
//      one before it; a group standard deviation and the multilevel scales
//      at least 0.01): where a parameter lies within 0.001 of a bound and the
//      gradient of -log L points out of the range, the bound holds it at
//      the bounded maximum (the Karush-Kuhn-Tucker conditions), and that
//      component counts as zero;
//   3. the probe of slopes that run off (probe_steeper): an item whose
//      likelihood does not fall as it grows steeper (about its location, a
//      node beside it, or each boundary about its own node) has no maximum
//      at a finite slope along that way from X, however little the
//      likelihood still gains towards its supremum (judged where the
//      gradient is small, or where no point lies lower off the items that
//      run off); a maximum of finite slopes may lie elsewhere; before
//      that is said, a row whose slope the model file fixes so steep that
//      it is a step on the grid is moved by whole nodes (8): another item
//      may run off only to follow the cases the step misplaces, and a
//      point so lower fails with the step's reason (which, lower, replaces
//      even an iteration limit's);
//   4. the largest entry of the projected gradient must be within
//      GRADIENT_TOLERANCE times the square root of the number of cases
//      (the sum of the pattern frequencies; for a Ramsay-curve density at
//      the item parameters on the curve's own scale, as the estimation
//      has them: the driver takes them back there, rcurve.h); a parameter
//      at a bound whose gradient points into the range fails as held at
//      that bound. A larger entry fails; the probes along the projected
//      gradient and the coordinates with large entries (probe_directions)
//      and by the Newton step (probe_curvature) look for a lower point by
//      more than PROBE_TOLERANCE, where the estimator may go on, or keep
//      one lower by less (PointCheck.nearer), nearer the maximum;
//      then a parameter held at a guard of the estimators (the asymptote's
//      upper end 0.99, below the model's 1) whose entry points out of the
//      range fails (PointFault::guard) where that entry is above the
//      tolerance or F falls beyond the guard with the item's other
//      parameters re-fitted (probe_beyond_guard): the model's maximum lies
//      beyond, where no estimator goes;
//      with a Ramsay curve, a grid point from which the curve has all but
//      taken the weight while F, the items held, does not rise as that
//      weight falls further (probe_curve_off): the curve runs off there
//      (PointFault::curve, no_maximum, weight_off), unless the long descent
//      of 7 reaches a point lower by more than PROBE_TOLERANCE that keeps
//      at least that weight there, from which the estimator goes on (the
//      reason, before 4's gradient test where that fails);
//   5. a steeper item that lowers -2 log L by more than PROBE_TOLERANCE;
//      then a free latent correlation, variance or group SD where the
//      likelihood is all but flat in it (a correlation beyond 0.98 in
//      size, a variance outside 0.01 to 100, an SD outside 0.1 to 10:
//      its gradient entry is small whatever the maximum) that, moved alone
//      a quarter, half or all of the way to its neutral value, or to the
//      region's edge, or so with the free slopes that read a variance's or
//      SD's scale moved along (probe_plateau), lowers -2 log L by more
//      than PROBE_TOLERANCE (PointFault::plateau); no evaluation where
//      none lies there; then an item where the likelihood is all but flat
//      in its parameters (probe_item_plateaus: a slope that makes a step
//      on the grid, a curve on its asymptote over the grid, a lower
//      asymptote on a ridge) that, moved off that stretch with its other
//      parameters re-fitted, lowers -2 log L by more than PROBE_TOLERANCE
//      (with the descent of 6 from its point; an asymptote on a ridge by
//      more than half of it alone), PointFault::plateau;
//   6. at a point that has passed, the curvature probe: a direction of
//      negative curvature along which -2 log L falls by more than
//      PROBE_TOLERANCE (a saddle), or the Newton step from the point that
//      lowers it so (a small gradient along directions of little
//      curvature); where the Newton step gains a tenth of the tolerance
//      but not the tolerance, a descent from its point (quasi-Newton
//      steps, each at most the grid's spacing, at most DESCENT_STEPS)
//      that gains the tolerance together with it (a curved valley of
//      little curvature that one Newton step does not follow);
//   7. with a Ramsay curve, or where the Newton step of 6 predicted half
//      the tolerance or more and gained less than half of that, at a
//      point that has passed, a long descent from the exact Hessian
//      (probe_quasi_newton, at most CURVE_DESCENT_STEPS steps; models of
//      up to CURVE_DESCENT_PARAMETERS parameters) that lowers F by more
//      than the tolerance: the curve's coefficients, or steep items'
//      slopes and asymptotes, may move far along a valley or plateau where
//      the likelihood is far from quadratic;
//   8. at a point that has passed, the items that are steps on the grid
//      (probe_step_maxima: a boundary slope times the nodes' spacing of
//      STEP_SPAN or more, fixed or free), whose likelihood has a maximum
//      for about each interval between nodes where the location lies:
//      the item's location and boundaries moved by whole nodes and onto
//      each node, the rest held, and the two lowest trials of each move
//      re-fitted (quasi-Newton steps, first with the moved intercepts
//      held: the other items follow the cases the step splits anew); a
//      point lower by more than PROBE_TOLERANCE fails it
//      (PointFault::step_maxima), the estimator going on from there, so
//      that the estimators, whose paths reach different maxima, end at the
//      same; else the note names the step items. Nothing where no item is
//      a step (no allocation).
// Any failure sets converged 0 with its reason (the first failure found,
// in this order), replacing the solver's, except after a stop for another
// reason than no descent (a limit, an error), whose reason stays unless
// the data give the truer one (PointCheck.no_maximum: an item answered in
// one category, a slope or a Ramsay curve that runs off, along which no
// number of iterations reaches a maximum); a method's own Hessian test
// (uncmin_branch.h) adds
// to these. With a Ramsay curve, a lower point that takes still more
// weight off a grid point where the curve has left almost none gets the
// reason that names that point (the curve may take the weight off it
// without end). When every test passes and the solver's only complaint was no
// descent, the point meets the optimality conditions: converged 1, the
// reason cleared. SOLVER_END.note receives the check's note. The iteration
// limit stays a stop (the report's own test). Nothing is written (the
// likelihood's diagnosis lines are held back). The tests cost one
// evaluation of F and G (none where L-BFGS-B's last walk was at X, and no
// walk of F where EM's last E-step was: END_POINT_WALK; with covariates a
// walk of F, the gradient coming from the products' tables), and the
// probes evaluations of F and the curvature probe up to CURVATURE_STEPS
// products of the Hessian with a vector (fewer where the run has settled
// what it decides): exact, from tables formed once at X
// (products.h; a product less than a walk of F and G, the
// tables about half a walk), which also give the probes' values of F where
// a few items move (probe_steeper's trials of one factor together in one
// pass over the rows; with covariates or a second level any point), else
// a walk of F and G each, differenced from the gradient test's own; the
// probability tables are sized for the call.
// A failure with a lower point keeps it in PointCheck.better, and the
// estimators go on from it (go_on_from_end_point: the MML driver,
// gmmlirt.cpp, and the unconstrained minimiser, uncmin_branch.cpp).
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "estimation/end_point/tolerances.h"

namespace pellam {

// The first failed test of the point X (1 to 6 above): its kind and
// reason; gmax the largest entry of the projected gradient (0 when the
// gradient was not reached); note empty. PROBE false leaves out the
// probes.
enum class PointFault {
  none,
  one_category,
  empty_category,
  gradient,
  bound,
  guard,
  slope,
  curve,
  lower_point,
  saddle,
  plateau,
  step_maxima
};
struct PointCheck {
  PointFault fault = PointFault::none;
  std::string reason;
  std::string note;
  double gmax = 0.0;
  // A point a probe found with -2 log L lower by more than PROBE_TOLERANCE,
  // where an estimator may go on (empty when none; for a slope that runs
  // off, only a point that lies so much lower with the items that run off
  // as at X: the likelihood rises along them without end).
  std::vector<double> better;
  // Where the gradient failed and no probe found a point so much lower: a
  // point the probes found lower by less (empty when none), from which an
  // estimator going on from its end point starts, nearer the maximum.
  std::vector<double> nearer;
  // The data leave the likelihood without a maximum (an item answered in
  // one category), or without one along the way from X: a slope, or a
  // Ramsay curve, that runs off (a maximum may still lie elsewhere).
  bool no_maximum = false;
  // The reason is the Ramsay curve's: it runs off at a grid point
  // (probe_curve_off), or its lower point takes the weight off one
  // (settle_convergence).
  bool weight_off = false;
  // F (-log L) at X as the test walked it (NaN where it did not).
  double value = std::numeric_limits<double>::quiet_NaN();
  // A point with a parameter of the latent distribution on the bound of
  // its range (a correlation at +-CORRELATION_LIMIT, a variance or SD at
  // its floor), the others re-fitted, where -2 log L is no higher than at
  // X, though lower by no more than the tolerance (empty when none): X
  // lies on the plateau on the way to the bound, where the likelihood
  // still rises, however little, and the supremum is the bounded one. The
  // run takes it in place of X (go_on_from_end_point) and tests it, with
  // no fault at X.
  std::vector<double> onto_bound;
  // X lies outside a parameter's range (a latent correlation beyond its
  // working limit): never kept as the run's end point, however low
  // (go_on_from_end_point).
  bool outside_range = false;
};

// True for a failure that an estimator may mend by going on (from the
// better point, or from X or the nearer point with a stricter stop rule):
// a gradient entry above the tolerance, a parameter held at a bound, a
// lower nearby point, a saddle, a plateau; where the data leave the likelihood
// without a maximum, only with a better point (that lies lower off the
// items at fault).
bool may_go_on(const PointCheck& check);

// Set while an estimator goes on from a point that the end-point test
// left: the estimator starts from the X it is given instead of its start
// values.
inline bool GO_ON = false;

// -log L below which the end-point test probes a stationary point (steps
// 5 to 8 of maximum_check: the steeper item, the plateaus, the Newton
// descent, the step items' re-fits), where a second estimation from
// another start (the default starts, a reflected covariate effect, a steep
// item made gentle) goes on to its maximum: that end point counts only
// where it lies more than the tolerance below the run's own, so the
// ceiling is the run's -log L less half the tolerance (ProbeCeiling). What
// those probes find at a point above it leads to a third estimation, as
// long as a whole fit on a hard run, that has not once taken such a point
// below the run's end point where it was tried. The gradient test and the
// probes of a failing gradient run at every point. HUGE_VAL (every point)
// otherwise.
inline double PROBE_CEILING = HUGE_VAL;

// The walk of F and G that an estimator made at its end point, which the
// end-point test takes instead of walking again: X the model vector of
// that point bit for bit, F and G (G the model gradient, as GIRTFCNGDNALL
// gives them; empty where the estimator has F alone, as EM's last E-step
// gives it), and the pattern table and covariates of that walk. The
// estimator sets it only where that walk was its last evaluation (so every
// record the likelihood leaves is that of X); maximum_check takes it once
// and clears it, and the estimator clears it when it starts.
struct EndPointWalk {
  std::vector<double> X, G;
  double F = 0.0;
  const int32_t* iy = nullptr;
  std::size_t iy_size = 0;
  const double* cov = nullptr;
  std::size_t cov_size = 0;
};
inline EndPointWalk END_POINT_WALK;

// The most new starts an estimator makes from the points that the
// end-point test leaves (go_on_from_end_point).
inline constexpr int32_t GO_ON_ROUNDS = 6;

// A new start of an estimator (go_on_from_end_point): false when its new
// end point cannot be judged (not finite).
using GoOnStart = std::function<bool(bool LOWER, int32_t LEFT, int32_t& ITERATIONS)>;

// The end-point test of X (settle_convergence) and, while it fails in a
// way that going on can mend (may_go_on), fewer than GO_ON_ROUNDS new
// starts were made and NITER is below LIMIT: X takes the lower point that
// the probes found, SOLVER_END is cleared, and START(LOWER, LEFT,
// ITERATIONS) lets the estimator go on from X within the LEFT = LIMIT -
// NITER iterations left, its ITERATIONS added to NITER; then the test of
// its new end point. Where the probes found no lower point the estimator
// goes on from the end point itself, or from the nearer point the probes
// found (LOWER false), only in the first FROM_END_POINT rounds, else the
// verdict stands. An end point whose test moves a parameter onto its
// bound (PointCheck.onto_bound) is replaced by that point, which is
// tested in turn, once. The verdict (SOLVER_END) is that of the last end
// point tested, unless that point lies higher than the best end point
// tested before by more than GO_ON_WORSE in -2 log L: then X goes back to
// that best point, with its verdict; an end point outside a parameter's
// range (PointCheck.outside_range) is never that best point. False when
// START failed.
bool go_on_from_end_point(std::span<double> X, int32_t& NITER, int32_t LIMIT,
                          std::span<const int32_t> IY, std::span<const double> COV,
                          int32_t FROM_END_POINT, const GoOnStart& START);
// The same, RECORD telling how the end points failed: weight_off when any
// failed with the Ramsay curve's reason (PointCheck.weight_off),
// slope_off when the last failed with a slope that runs off and no lower
// point to go on to.
// moved when X is no longer the estimator's own last end point (the move
// onto a bound, or the return to a better end point): value then gives F
// (-log L) at X, for the estimator's own record of it.
struct GoOnRecord {
  bool weight_off = false;
  bool slope_off = false;
  bool moved = false;
  double value = 0.0;
};
// How much higher in -2 log L the last end point must lie than an earlier
// one for the run to go back to that (half the listing's last digit: a
// difference that the listing shows).
inline constexpr double GO_ON_WORSE = 5.0e-4;
bool go_on_from_end_point(std::span<double> X, int32_t& NITER, int32_t LIMIT,
                          std::span<const int32_t> IY, std::span<const double> COV,
                          int32_t FROM_END_POINT, const GoOnStart& START, GoOnRecord& RECORD);

// The reason of a point X that fails with a LOWER point where a Ramsay
// curve takes the weight off a grid point: the curve's weight there is
// below 1E-4 of the whole at X and less still at the lower point, where
// -log L is lower too. Along such a way the likelihood may rise without
// end, towards a supremum where that point has no weight and no curve of
// finite coefficients is the maximum. Empty when no grid point goes so
// (else the point of the smallest share kept is named); IY the pattern
// table.
std::string curve_takes_weight_off(std::span<const double> X, std::span<const double> LOWER,
                                   std::span<const int32_t> IY);

PointCheck maximum_check(std::span<const double> X, std::span<const int32_t> IY,
                         std::span<const double> COV, bool PROBE = true);

// True when the present responses of item J in the pattern table IY
// (NPAT rows, NITEM items, then the frequency; rows of frequency 0 and
// responses of 998 and up left out) exist and fall in one category.
bool answered_in_one_category(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM, int32_t J);

// Per free parameter (N entries, 0-based): 1 where only items answered in
// one category (answered_in_one_category, over every group) carry it. With
// such an item the likelihood has no maximum: its parameters run off while
// the others settle, and an estimator stops once only they still move (the
// others' gradient within its bound, and its last iteration lowering
// -2 log L by less than SETTLED_GAIN); the end-point test then names the
// item. Empty where no item is answered so, or where every free parameter
// is such an item's (nothing settles: the estimator runs as it would).
std::vector<char> one_category_parameters(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM,
                                          int32_t N);
// The intercepts of a graded, partial credit, rating scale or
// nominal item that carries the probability of a category no case of a
// group gives, in the order of the groups, items and intercepts (each
// parameter once): the likelihood rises as that
// probability falls to 0, so the intercept runs off without a maximum. A
// graded item's lowest and highest categories are carried by its first and
// last thresholds (a middle one by the least gap of two, a bound); a
// partial credit or nominal item's category m by b_m (category 0 by all,
// b_1 named); a rating scale item's by its shared thresholds, the last
// fixed. An intercept that another slot pins (shared by an equality with
// an item or group that gives the category) has a maximum; a fixed one is
// no parameter. CATEGORY is 1-based, as the listing counts them.
struct EmptyCategory {
  int32_t item = 0, group = 0, category = 0, intercept = 0, parameter = 0;
};
std::vector<EmptyCategory> runaway_intercepts(std::span<const int32_t> IY, int32_t NPAT,
                                              int32_t NITEM, int32_t N);
// The middle categories of graded items that no case of a group gives
// (the group answering the item): the likelihood rises as the category's
// probability falls to 0, so the estimators hold the threshold after it,
// B_(c+1) for category c + 1 (1-based), at its least distance 0.01 from
// the one before it, with no standard error of its own. In the order of
// the groups and items; INTERCEPT the held threshold, PARAMETER its free
// parameter (a fixed one is left out).
std::vector<EmptyCategory> held_graded_categories(std::span<const int32_t> IY, int32_t NPAT,
                                                  int32_t NITEM);
// The verdict's reason for E, naming the item, the category and the
// intercept.
std::string runaway_reason(const EmptyCategory& e);

// A fifth of the probes' tolerance on -2 log L (EM's own stop test of
// 385df57 took a gain of 0.002 as the end).
inline constexpr double SETTLED_GAIN = 0.2 * PROBE_TOLERANCE;

// The number of cases of the pattern table IY (NPAT rows, NITEM items, then
// the frequency): the sum of its frequencies, a negative one counting none.
double table_cases(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM);

// Returns the check made (for an estimator that may go on from it); where
// the solver stopped for another reason, only F at X (PointCheck.value).
PointCheck settle_convergence(std::span<const double> X, std::span<const int32_t> IY,
                              std::span<const double> COV);

// A figure of a reason or note line: three significant digits ("%.3G").
std::string reason_number(double v);
// The same of exp(LOG); "BELOW 2.23E-308" where it lies below the smallest
// (normal) double, 0 for LOG -infinity.
std::string reason_exp_number(double LOG);

}  // namespace pellam
