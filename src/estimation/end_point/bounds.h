// bounds.h: the bounds of the estimation methods, which the end-point test
// (verdict.h) and its probes (probes.h) respect.
//
// model_bounds(X): the bounds that the estimation methods keep, in the model
// parameters: for every free lower asymptote (slot 1 of a dichotomous item
// row) [ASYMPTOTE_LOW, ASYMPTOTE_HIGH], the upper end a guard; for every
// free group
// standard deviation, the multilevel residual scale D1CODE and the level-2
// scales at least 0.01; for every free graded threshold (slot 4 and up of a
// JPTYPE 4 item) at least 0.01 above the slot before it and, before a fixed
// one, at least 0.01 below that (single-precision
// constants widened); for every free latent variance of a single-level
// model with VARIANCES at least 0.01; for every free latent correlation of
// one group's traits (a covariance over the SDs of its two traits) within
// +-CORRELATION_LIMIT. Each bound once. Every estimator keeps the same
// bounds (the unconstrained minimiser through maps whose limits they are).
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace pellam {

// The range of a free lower asymptote c in every estimator. From 0, where
// a 3PL item is the 2PL item: a floor above 0 would hold c where the
// likelihood still rises below it, short of the model's maximum (on data
// without guessing the 3PL's maximum is the 2PL's). The upper end keeps
// P(0) = (1 - c)(1 - F) away from 0; the likelihood falls long before it
// on any item answered 0 by some cases.
inline constexpr double ASYMPTOTE_LOW = 0.0;
inline constexpr double ASYMPTOTE_HIGH = double(0.99f);

// The working limit of a latent correlation in every estimator. Where the
// data hold two traits as one, the likelihood rises towards a correlation
// of 1, where the correlation matrix is singular; near it the grid's
// correlated weights all but stop changing, and an estimator drifting
// there crawls. Held here, the estimate is the bounded maximum (a
// correlation at its limit counts as a maximum where the likelihood rises
// beyond it). L-BFGS-B, EM and the minimiser bound each entry of the
// correlations' triangular factor by CORRELATION_FACTOR_LIMIT, which holds
// every correlation within the limit (with two traits at it exactly).
inline constexpr double CORRELATION_LIMIT = 0.999;
// r / sqrt(1 - r^2) at the limit.
inline constexpr double CORRELATION_FACTOR_LIMIT = 22.343905770087243;

// X(v) - (u >= 1 ? X(u) : base) lies in [lo, hi], divided by the SDs of
// traits si and sk where si is not 0 (si, sk the codes of their variances:
// a covariance bounded as a correlation). guard_hi: hi is a guard of the
// estimators inside the model's range, not the model's own end (the
// asymptote's 0.99 below 1): a point held there while the likelihood rises
// beyond it is no maximum of the model. what: the parameter's name in the
// line that says it is held there (nullptr: no line).
struct ModelBound {
  int32_t v = 0;
  int32_t u = 0;
  double base = 0.0;
  double lo = -HUGE_VAL;
  double hi = HUGE_VAL;
  bool guard_hi = false;
  const char* what = nullptr;
  int32_t si = 0;
  int32_t sk = 0;
};
// The divisor of B's value at X: the product of the SDs of B's traits (1
// for a bound of no traits).
double bound_scale(const ModelBound& B, std::span<const double> X);
std::vector<ModelBound> model_bounds(std::span<const double> X);
// The bounded value X(v) - (u >= 1 ? X(u) : base) of B at X.
double bound_value(const ModelBound& B, std::span<const double> X);
// The end of its range at which X lies for B (within NEAR_BOUND,
// tolerances.h): 1 the lower, -1 the upper, 0 neither.
int32_t bound_side(const ModelBound& B, std::span<const double> X);

// The directions in which the model vector X may move while it keeps every
// bound of BOUNDS that it lies at (bound_side): for each of the first N
// entries 0 when it is held (a bound of its own: a lower asymptote at 0, a
// standard deviation at its floor), else the number k >= 1 of its
// direction; entries joined by a difference bound at its floor (a graded
// threshold 0.01 above the one before it) share one and move together.
// Every entry has a direction of its own when X lies at no bound.
std::vector<int32_t> free_directions(std::span<const double> X, std::size_t N,
                                     std::span<const ModelBound> BOUNDS);

using ProbeValue = std::function<double(std::span<const double>)>;

// A slope of F into the range, per unit of the bounded value, that its
// rounding could make: far below any slope a bound holds.
inline constexpr double SLOPE_ROUNDING = 1.0e-4;

// The bounds that a point lies at, in groups that share entries: a graded
// item whose thresholds lie 0.01 apart in a row has one bound for each
// step, and the steps' normals are not orthogonal (two steps share the
// threshold between them). Bounds of different groups move no common
// entry and are projected, tested and moved alone; those of one group
// together. The storage of group_bounds and project_on_bounds, kept
// between calls (their callers' loops allocate nothing after the first).
struct HeldBounds {
  // The indices into BOUNDS of the bounds X lies at, in BOUNDS' order, the
  // side of each (bound_side) and the position in active of the first
  // bound of its group.
  std::vector<std::size_t> active;
  std::vector<int32_t> side, first;
  // Scratch: per entry of X the position of a bound that moves it; the
  // positions of one group; its Gram matrix, the multipliers and the
  // least-squares solution on the bounds that hold.
  std::vector<int32_t> owner, members;
  std::vector<double> gram, rhs, lambda, z, factor;
  std::vector<char> holds, excluded;
};

// Fills WORK.active, side and first from the bounds of BOUNDS that X lies
// at (bound_side).
void group_bounds(std::span<const double> X, std::span<const ModelBound> BOUNDS, HeldBounds& WORK);

// The gradient G of F = -log L projected on the bounds that X lies at: G
// less the combination of their inward normals (at v +1, at u -1, the
// sign of the side) with multipliers of least squares, none negative, that
// leaves the least of it (Lawson and Hanson's NNLS over each group of
// WORK; a bound alone: its normal's component where it points into the
// range). The Karush-Kuhn-Tucker conditions: at a bounded maximum the
// result is 0, its multipliers the slopes of F as each bound moves into
// the range, the others of its group kept. HELD receives the codes v, u
// of the bounds X lies at whose multiplier is 0 (the gradient does not
// press X onto them); BEYOND the code and the entry (multiplier times
// side) of each parameter held at a guard (guard_hi) that the gradient
// presses; PRESSED, where given, the named bound (its what) pressed by the
// largest entry, and that entry.
void project_on_bounds(std::span<const double> X, std::span<const ModelBound> BOUNDS,
                       std::span<double> G, std::vector<int32_t>& HELD,
                       std::vector<std::pair<int32_t, double>>& BEYOND,
                       std::pair<const ModelBound*, double>* PRESSED, HeldBounds& WORK);

// The direction D (entries of X, the others 0) along which the bound at
// position P of WORK.active (after group_bounds) moves one unit into its
// range while every other bound of its group keeps its value: the
// combination of the group's inward normals through the inverse of their
// Gram matrix. False where the normals are dependent.
bool opening_direction(std::span<const ModelBound> BOUNDS, std::size_t P, std::span<double> D,
                       HeldBounds& WORK);

// Whether every bound of BOUNDS that X lies at holds it: F (VALUE; F at X
// on entry) rises as X moves from the bound into the range (its
// multiplier has the right sign; where F falls, however little, the point
// is no maximum on the bound's face either). The slope into the range by
// a one-sided difference of second order, down to SLOPE_ROUNDING: for a
// bound alone, its entries moved apart (or its entry moved) by 1E-4; for
// one of a group (graded thresholds 0.01 apart in a row), along its
// opening_direction, as moving its two thresholds apart alone would
// close the next step.
bool bounds_hold(std::span<const double> X, double F, const ProbeValue& VALUE,
                 std::span<const ModelBound> BOUNDS);

// The group of each pattern row (1-based), from the pattern counts of the
// groups; rows past the counts belong to the last group.
std::vector<int32_t> groups_of_patterns(int32_t NPAT);

// Moves the entries of X that lie near a bound of BOUNDS (bound_side) but
// not on it onto it, one by one, each where F (VALUE; F at X on entry) does
// not rise; F becomes F at the new X (one evaluation an entry). An estimator that
// approaches a bound without reaching it (EM's cycles as an asymptote
// tends to 0, the minimiser's maps) leaves a gap there that costs the
// gradient times the gap. True when X changed.
bool snap_to_bounds(std::span<double> X, std::span<const ModelBound> BOUNDS,
                    const ProbeValue& VALUE, double& F);

}  // namespace pellam
