// convergence.h: the verdict on the end point of an MML estimation, which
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
//      parameters, so no point is a maximum;
//   2. a category that the data hold but whose probability is held at the
//      floor 0.001 at every grid point (models with probability tables):
//      the likelihood is flat there, its gradient zero, and raising the
//      category's probability above the floor gains likelihood;
//   3. an item that separates the grid points (models with probability
//      tables): at every point all its categories but one are held at the
//      floor (a dichotomous one capped at 1 counts so), the step of a slope
//      run off towards infinity, where the likelihood is flat but still
//      rises without end;
//   4. the gradient (GIRTFCNGDNALL at X), projected on the bounds that the
//      estimation methods keep (a lower asymptote in [0.01, 0.99], for SQP
//      [0.05, 0.95]; a graded threshold at least 0.01 above the one before
//      it; a group standard deviation and the multilevel scales at least
//      0.01): where a parameter lies within 0.001 of a bound and the
//      gradient of -log L points out of the range, the bound holds it at
//      the bounded maximum (the Karush-Kuhn-Tucker conditions), and that
//      component counts as zero. The largest entry left must be within
//      GRADIENT_TOLERANCE times the square root of the number of cases (the
//      sum of the pattern frequencies; not tested for a Ramsay-curve
//      density, whose reported item parameters are re-expressed for the
//      curve's mean and SD). A parameter at a bound whose gradient points
//      into the range fails as held at that bound.
//   5. where that entry is larger, the probe (convergence_probe.h) along the
//      projected gradient and along each coordinate with a large entry: a
//      point within a grid step that lowers -2 log L by more than
//      PROBE_TOLERANCE fails the point; else it may lie at a step of the
//      likelihood, which the cap of a dichotomous probability at exactly 1
//      makes (-log L jumps down where exp(z) passes 1000), and where the
//      gradient has no zero (test 7 decides);
//   6. at a point that has passed, the probe of steep items: where an item
//      whose curve passes from 0.02 to 0.98 within a grid step, made steeper
//      at the same location, lowers -2 log L by more than PROBE_TOLERANCE,
//      its slope runs off towards infinity and the point is no maximum;
//   7. then the probe across the cap: where moving an intercept until a
//      probability reaches the cap lowers -2 log L by more than
//      PROBE_TOLERANCE, the point is no maximum. A point with a large
//      gradient entry (test 5) passes only where a capped probability lies
//      at the edge of the cap (exp(z) within 1 % of 1000) with a jump of more
//      than PROBE_TOLERANCE / 10: the check's note names it. (The floor
//      bends -log L to the lower of two smooth functions, where no minimum
//      can lie, and the likelihood of a model without probability tables is
//      not probed across the cap: there a large entry fails.)
// Any failure sets converged 0 with its reason (the first failure found,
// in this order), replacing the solver's, except after a stop for another
// reason than no descent (a limit, an error), whose reason stays (and the
// probes are not run); a method's own Hessian test (uncmin_branch.h) adds
// to these. When every test passes and the solver's only complaint was no
// descent, the point meets the optimality conditions: converged 1, the
// reason cleared. SOLVER_END.note receives the check's note. The iteration
// limit stays a stop (the report's own test). Nothing is written (the
// likelihood's diagnosis lines are held back); the tests cost one
// evaluation of F and G, the probes a few evaluations of F each, and the
// probability tables are sized for the call.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pellam {

// Gradient entries up to this times the square root of the number of cases
// count as zero. The distance to the maximum is about the entry over the
// information, which grows with the cases as the squared standard error
// shrinks: where each case adds an information of 0.2 to a parameter, such
// a point lies within 0.02 standard errors of the maximum, at any number
// of cases.
inline constexpr double GRADIENT_TOLERANCE = 0.01;

// The probes' tolerance on -2 log L: a point that no probe lowers by more
// counts as a maximum. A gradient entry at GRADIENT_TOLERANCE leaves about
// 0.0005 of -2 log L along its coordinate; this is what the e2e cases ask
// of an estimate's -2 log L against an independent maximum.
inline constexpr double PROBE_TOLERANCE = 0.01;

// The first failed test of the point X (1 to 7 above): its kind and
// reason; gmax the largest entry of the projected gradient (0 when the
// gradient was not reached), note what a point that passed with a larger
// entry is (empty otherwise). PROBE false leaves out tests 5 to 7: a larger
// gradient entry then fails.
enum class PointFault { none, one_category, floor, flat, gradient, bound, slope, lower_point, saddle };
struct PointCheck {
  PointFault fault = PointFault::none;
  std::string reason;
  std::string note;
  double gmax = 0.0;
  // A point a probe found with -2 log L lower by more than PROBE_TOLERANCE,
  // where an estimator may go on (empty when none, and for a slope that
  // runs off: the likelihood rises there without end).
  std::vector<double> better;
};

// True for a failure that an estimator may mend by going on (from the
// better point, or from X with a stricter stop rule): a gradient entry
// above the tolerance, a parameter held at a bound, a lower nearby point,
// a saddle.
bool may_go_on(const PointCheck& check);

// Set while an estimator goes on from a point that the end-point test
// left: the estimator starts from the X it is given instead of its start
// values.
inline bool GO_ON = false;
PointCheck maximum_check(std::span<const double> X, std::span<const int32_t> IY,
                         std::span<const double> COV, bool PROBE = true);

// True when the present responses of item J in the pattern table IY
// (NPAT rows, NITEM items, then the frequency; rows of frequency 0 and
// responses of 998 and up left out) exist and fall in one category.
bool answered_in_one_category(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM,
                              int32_t J);

// The number of cases of the pattern table IY (NPAT rows, NITEM items, then
// the frequency): the sum of its frequencies, a negative one counting none.
double table_cases(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM);

// Returns the check made (for an estimator that may go on from it).
PointCheck settle_convergence(std::span<const double> X, std::span<const int32_t> IY,
                              std::span<const double> COV);

// A figure of a reason or note line: three significant digits ("%.3G").
std::string reason_number(double v);

}  // namespace pellam
