// probes.h: the probes of the end-point test (verdict.h), which look for a
// point near the end point X with a lower -2 log L, one source a family
// (probe_directions, probe_steeper, probe_guard, probe_curvature,
// probe_curve, probe_quasi_newton, probe_plateau), within the bounds of
// the estimation methods (bounds.h).
//
// probe_directions(X, F0, G, bounds, VALUE, CASES, TOL): the smooth probe.
// G is the projected gradient of F = -log L at X (value F0); the directions
// are -G and, for the largest entries above TOL (at most PROBE_COORDINATES),
// the coordinate against the sign of its entry. Along each unit direction d
// (slope s = G.d) the first trial step is t1 = -s / (0.25 CASES), the step
// to the minimum of a parabola whose curvature is that of a logistic
// intercept at its steepest; the value there gives the curvature H of the
// parabola through F0 with slope s, and a second trial goes to its minimum
// -s/H (when it differs from t1 by more than a quarter) and a third to the
// end of the probe's reach (when that lies more than twice as far: a step
// or bend of the likelihood may lie lower there), or, where the values bend
// down (H <= 0), trials go to 4 t1 and 16 t1 while F keeps falling. The
// reach is the grid's spacing; no step goes past a bound.
// The result holds the largest decrease of F found, its direction (the
// coordinate, or 0 for -G) and its point.
//
// probe_steeper(X, F0, VALUE, VALUES): the probe of slopes that run off. For every
// item row of a family with slopes (dichotomous, partial credit, graded,
// nominal: its largest difference of two category slopes)
// whose largest slope times the grid's spacing exceeds GENTLE, F with the
// row's free slopes and intercepts times 2, 4 and 8: the item steeper at
// the same location (a steep nominal item of three categories or more
// also each boundary between categories of neighbouring slopes alone,
// about where it crosses the trait); a row whose F rises at the first trial ends there
// unless the slope times the spacing exceeds STEEP (its curve passes from
// about 0.1 to 0.9 within a grid step). Such a steep item on one trait is
// also made steeper about either node beside its location and, when its
// boundaries cross the trait nearest different nodes, each boundary about
// its own node (a partial credit step's predictor, a graded boundary's):
// the lowest F of these counts. Each set of codes once; the trials of
// every item at one factor go together (to VALUES, where given, at once).
// The result holds
// the largest decrease of F found and the item row; rising is set (and that row kept) when, for
// a row with a free slope (a slope the model file fixes cannot run off:
// such a row's trials only move its location, and may find a lower point),
// F falls at each of the three trials by more than the rounding of
// F: the likelihood still rises along the slope's direction, towards a
// supremum where the item separates the grid points, however little it
// gains there (at a maximum of finite slope F rises again beyond it);
// rising_rows holds every row that does so.
//
// probe_curvature(X, F0, G, bounds, VALUE, GRADIENT): the probe of a
// stationary point that is not a minimum of F (a saddle, which symmetric
// data make exact). A Lanczos run of CURVATURE_STEPS products of the
// Hessian with a vector (each the difference of the gradient a small step
// away from the gradient at X)
// estimates the smallest curvatures of F at X; along each Ritz vector with
// a negative one, both ways, steps to where the parabola predicts a fall
// of 4 PROBE_TOLERANCE and to the grid's spacing (within the bounds), code
// 1. Where every curvature found is positive, the Newton step within the
// Lanczos vectors, d = -Q T^-1 Q'G (the start of the run leans on G), at
// most the grid's spacing long and within the bounds, code 2: at a point
// where the gradient is small along directions of little curvature the
// maximum may still lie more than PROBE_TOLERANCE lower. Parameters at a
// bound of their range stay out of the directions. With exact products the
// run goes on past CURVATURE_STEPS, to at most four times as many, while
// the last step added a tenth of the tolerance or more to the gain that the
// Newton step within its vectors predicts, or while that gain lies between
// half the tolerance and the tolerance (ten steps may hold only part of
// the gain along a direction of little curvature) unless it creeps there:
// at the pace of its last three steps, twice over, the steps left would
// not lift it to the tolerance (the gain of each further step shrinks, so
// the Newton step it has is all but the run's last; the descent that
// follows a Newton step gaining a tenth of the tolerance or more takes it
// on). Past its first few steps the exact products read the rows'
// posterior weights that one product kept (products.h,
// PRODUCTS_BEFORE_HOLDING), at under half the cost. And it stops before
// CURVATURE_STEPS, from the fourth step on, where it has settled what the
// probe decides: T positive definite, the predicted gain growing by ever
// less (each step's increment at most 0.7 of the one before) and, with ten
// times the last increment, still below half the tolerance and on the same
// side of a tenth of it, and the smallest Ritz value at least 0.7 of the
// one before (a direction of much smaller curvature, a saddle's among
// them, shows as that value falls).
// The result holds the largest decrease of F found and its point, and for
// a Newton step taken whole where no parameter lies at a bound the
// quadratic model's gradient there, G + H d, from the run's own vectors
// (H Q = Q T + r e_k': no product). A product by differences
// costs one walk of F and G (and the gradient at X one more, unless the
// caller has it); an exact product (PRODUCT) far less. DIAGONAL, when
// given, holds each parameter's own curvature (positive where known), and
// the run is made in the parameters divided by the root of its inverse,
// on S H S with S G, S = DIAGONAL^-1/2: there every parameter's curvature
// is about 1, and the directions of little curvature that the Newton step
// needs are found in a few steps where the model's own units put
// curvatures several orders apart (the coefficients of a Ramsay curve's
// tails beside the items' parameters); the steps, the Ritz vectors and
// their curvatures are taken back to the model's units. NEGLIGIBLE, when
// given, is a gain below which the caller acts on no fall: a Newton step
// taken whole, shorter than a thousandth of the grid's spacing, whose
// predicted gain lies below it is not walked (the result holds no point;
// so short a step gains what the quadratic model predicts, to within a
// small part of it).
//
// probe_beyond_guard(X, F0, B, VALUE): the probe of a lower asymptote held at
// its guard B.hi (0.99) below the model's end 1: F with the asymptote a
// quarter, half and three quarters of the way from the guard to 1, at
// each the item's other free parameters (intercepts and slopes of its
// row) re-fitted by Newton steps on differences of F, each trial starting
// from the last one's. rising is set where a trial lies lower than X by
// more than the rounding of F: the likelihood still rises beyond the
// guard, towards a maximum of the model that no estimator reaches (an item
// all but every case answers right pulls its asymptote towards 1, its
// curve a step below it). The result holds the largest fall of F found and
// its point.
//
// probe_curve_off(X, F0, IY, FARRAY): the probe of a Ramsay curve that runs
// off (one dimension). For every interior grid point where the curve at X
// has left less than WEIGHT_OFF_SHARE of the grid's weight, lightest first:
// the items held as at X (their probabilities FARRAY, the pattern table
// IY), the lowest F over the coefficients whose linear form c'b, c the
// derivative of that point's log weight at X, lies DELTA below its value at
// X, for DELTA = 0, 2, 4 and 8 (Newton steps within each such plane, on the
// exact derivatives of the curve's weights, which are those of an
// exponential family over the grid). The curve runs off there where each
// of these profile values is no higher than the one before (to the
// rounding of F) and the point's weight at the last is below its weight at
// X: the likelihood rises, or no longer changes, as the curve takes the
// weight off that point, towards a supremum where the point has none and
// no coefficients of finite size reach it. At a maximum of finite
// coefficients the profile rises again (by about half DELTA squared times
// the expected number of cases at the point). The first such point is
// returned; none where the curve keeps more than that share everywhere,
// or where the held items' likelihood does not give F0 at X (the model is
// not the one-group curve the probe tabulates).
//
// probe_quasi_newton(X, F0, G0, bounds, VALUE, GRADIENT, PRODUCT, STEPS,
// GTOL): a long descent from X, for a valley or a plateau along which a
// curve's coefficients move far beyond the grid's spacing while the items
// follow, where the likelihood is far from quadratic and the probes' steps
// gain a little of what a long descent reaches. BFGS on the inverse
// Hessian from the exact Hessian's inverse at X (its products with the
// unit vectors, PRODUCT; every curvature taken at its size, so that the
// first step is the Newton step, descending along a direction of negative
// curvature), with G0 the projected gradient at X and GRADIENT giving it
// elsewhere; each step halved until F falls enough, within the bounds
// (parameters at a bound stay out). At most STEPS steps, until the largest
// entry of the gradient is within GTOL (a stationary point) or the last 25
// steps together gained less than a thousandth of the tolerance. The
// result holds the gain and the point reached.
//
// probe_plateau(X, F0, VALUE): the probe of the latent distribution's
// plateaus. Near a latent correlation of +-1 the grid's correlated weights
// all but stop changing with it, and a variance or group SD far from the
// trait's scale makes every item a step on the grid (or flat): there the
// likelihood is all but flat in that parameter, its gradient entry far
// within the tolerance, though the maximum may lie well below. For every
// free parameter in such a region (plateau_parameters: a correlation
// beyond PLATEAU_CORRELATION in size, a variance outside
// PLATEAU_VARIANCE_LOW to PLATEAU_VARIANCE_HIGH, a group SD outside
// PLATEAU_SD_LOW to PLATEAU_SD_HIGH), F with that parameter alone moved a
// quarter, half and all of the way to its neutral value, the others held:
// a correlation along atanh r towards 0 (its covariance the correlation
// times the traits' SDs), a variance or SD along its logarithm towards 1
// (a variance's trait keeps its correlations with the others); where the
// quarter of the way still lies in the region, first to the region's edge
// (0.98, 100, 10, ...). A variance whose trait has free slopes, or a
// group SD whose group has free slopes of its own (no other group's rows
// carry them), is tried so a second time with those slopes times the old
// SD over the new: their items see the trait as before, and only the
// items of fixed slopes see its new scale (an estimator that drifted to a
// variance of 1E6 with the free slopes shrunk to match leaves one fixed
// slope a step on the grid, and moved alone the variance flattens every
// other item). Three to eight evaluations a parameter, none where no
// parameter lies in such a region. The result holds the largest fall of F
// found, the parameter, its value there, whether the slopes moved along,
// and the point.
//
// probe_step_maxima(X, F0, bounds, VALUE, VALUES, STARTS): the probe of
// items that are steps on the grid. An item whose boundary slope (a_d; a
// nominal item's largest difference of two category slopes) times the
// spacing of trait d's nodes is STEP_SPAN or more passes from below 0.01
// to above 0.99 between two neighbouring nodes, fixed or free: the grid
// sees little more of it than which nodes lie on either side of each
// boundary, and the likelihood has a maximum for about each interval
// between nodes where a boundary may lie (the other items following the
// cases the step splits), which one an estimator reaches depending on its
// path. For each such item (each set of codes once), F with its location
// moved by 1 .. NQUAD-1 nodes either way along each trait that makes it a
// step (its free intercepts changed together, the rest held) and, with
// more than one boundary, each boundary alone so along its steepest
// trait; a boundary (a dichotomous item's location) also onto each node,
// where its curve is one half: between nodes a very steep boundary leaves
// the likelihood flat, and its maxima lie where it meets a node. 3 NQUAD
// - 2 evaluations a move at most (to VALUES, where given, at once), none
// where no item is a step (no allocation then). The result holds the
// largest fall of F found, its item, move (location or boundary), shift
// on the trait and point, the step items with their slopes, and each
// move's STARTS trials of lowest F, from which the end-point test re-fits
// the other parameters: a maximum of another interval may lie lower only
// so (on the 2PL of examples/example.dat with item 1's slope fixed at 20,
// -2 log L from the item alone moved a node down rises by 131, and with
// the others re-fitted falls by 170).
//
// VALUE(x) gives F at a model vector x (any probability tables it needs
// rebuilt for x).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "estimation/end_point/bounds.h"
#include "likelihood/prob_arrays.h"

namespace pellam {

inline constexpr int32_t PROBE_COORDINATES = 8;
inline constexpr double STEEP = 4.0;
inline constexpr double GENTLE = 1.0;
inline constexpr int32_t CURVATURE_STEPS = 10;

// A Ramsay curve whose weight at a grid point is below this share of the
// grid's whole weight has all but taken the weight off that point.
inline constexpr double WEIGHT_OFF_SHARE = 1.0e-4;

struct ProbeResult {
  double gain = 0.0;       // the largest decrease of F found (0 when none)
  int32_t code = 0;  // probe_directions: the coordinate, 0 for -G; probe_curvature: 1 a
                     // direction of negative curvature, 2 the Newton step
  int32_t row = 0;   // probe_steeper: the item row
  // probe_steeper: the way the item grew steeper at the point: 0 about its
  // location, 1 about the node ABOUT beside it, 2 each boundary about its
  // own node, 3 a nominal item's boundary alone.
  int32_t pivot = 0;
  double about = 0.0;
  int32_t evaluations = 0;  // evaluations of F made
  std::vector<double> point;  // the point of the largest decrease (empty when none)
  bool rising = false;        // probe_steeper: F falls at every trial along the row
  std::vector<int32_t> rising_rows;  // probe_steeper: every such row
  // probe_curvature's Newton step (code 2): the gain of F its quadratic
  // model predicts, and whether the step was taken whole (not shortened to
  // a bound or the grid's spacing).
  double predicted = 0.0;
  bool whole_step = false;
  // Its quadratic model's gradient G + H d at its point (taken whole, no
  // parameter at a bound; empty else), from the Lanczos run itself.
  std::vector<double> model_gradient;
};

ProbeResult probe_directions(std::span<const double> X, double F0, std::span<const double> G,
                             std::span<const ModelBound> bounds, const ProbeValue& VALUE,
                             double CASES, double TOL);

// F at each of several points (into the second span), where the caller
// evaluates them together.
using ProbeValues =
    std::function<void(std::span<const std::vector<double>>, std::span<double>)>;

// VALUES, when given, takes each round of trials (every item's at one
// factor) at once instead of VALUE.
ProbeResult probe_steeper(std::span<const double> X, double F0, const ProbeValue& VALUE,
                          const ProbeValues& VALUES = {});

ProbeResult probe_beyond_guard(std::span<const double> X, double F0, const ModelBound& B,
                               const ProbeValue& VALUE);

// The gradient of F at a model vector x into g; false when it cannot be
// evaluated.
using ProbeGradient = std::function<bool(std::span<const double>, std::span<double>)>;

// The product of the Hessian of F at the probe's point with a vector v
// into out; false when it cannot be formed.
using ProbeProduct = std::function<bool(std::span<const double>, std::span<double>)>;

// The parameters' own curvatures DIAGONAL (their first N entries) made fit
// to scale by: a parameter without one (none, or none known) takes their
// mean, and none lies below 1E-8 of the largest. Empty where DIAGONAL has
// fewer than N entries.
std::vector<double> usable_curvatures(std::span<const double> DIAGONAL, std::size_t N);

// PRODUCT, when given, forms the products (products.h), and
// GRADIENT is not called; else GX, when given, is the gradient of F at X
// (unprojected), which the differences start from instead of a walk.
ProbeResult probe_curvature(std::span<const double> X, double F0, std::span<const double> G,
                            std::span<const ModelBound> bounds, const ProbeValue& VALUE,
                            const ProbeGradient& GRADIENT, const ProbeProduct& PRODUCT = {},
                            std::span<const double> GX = {}, std::span<const double> DIAGONAL = {},
                            double NEGLIGIBLE = 0.0);

// The outcome of probe_curve_off: NODE the grid point (1-based, 0 none)
// whose weight the curve takes off, the logarithms of its weight at X
// (FROM) and at POINT (TO, each a share of the grid's weight; TO -infinity
// where the weight is taken off whole), and the fall of F from X to POINT
// (at least 0): X with the coefficients of the last profile point (empty
// where F no longer sees the weight at X, to its rounding).
struct CurveRunOff {
  int32_t node = 0;
  double from = 0.0, to = 0.0, gain = 0.0;
  std::vector<double> point;
};
CurveRunOff probe_curve_off(std::span<const double> X, double F0, std::span<const int32_t> IY,
                            const ProbArray& FARRAY);

// The logarithms of the Ramsay curve's weights at X at the grid's points,
// each a share of the grid's weight (-infinity at the ends), formed so
// that none overflows or underflows; empty without a curve of usable
// settings.
std::vector<double> curve_log_shares(std::span<const double> X);

// The regions where the likelihood is all but flat in a parameter of the
// latent distribution: a correlation beyond this in size, a variance or a
// group SD outside these ranges.
inline constexpr double PLATEAU_CORRELATION = 0.98;
inline constexpr double PLATEAU_VARIANCE_LOW = 0.01;
inline constexpr double PLATEAU_VARIANCE_HIGH = 100.0;
inline constexpr double PLATEAU_SD_LOW = 0.1;
inline constexpr double PLATEAU_SD_HIGH = 10.0;

// A free parameter of the latent distribution at X: its kind, its code,
// the traits (I, K) of a correlation, the trait of a variance or the group
// of an SD, and its value there (r, V or SD).
struct PlateauParameter {
  enum class Kind { correlation, variance, sd };
  Kind kind = Kind::correlation;
  int32_t code = 0;
  int32_t trait = 0, other = 0;
  double value = 0.0;
};
// The free latent correlations, variances and group SDs of X that lie in
// a plateau region, each code once (empty, without allocation, where none
// does).
std::vector<PlateauParameter> plateau_parameters(std::span<const double> X);

// The outcome of probe_plateau: the largest fall of F found (0 when none),
// the parameter moved and its value at POINT (empty when none), whether
// the free slopes that read its scale moved along, and the evaluations of
// F made.
struct PlateauFall {
  double gain = 0.0;
  PlateauParameter parameter;
  double to = 0.0;
  bool along = false;
  std::vector<double> point;
  int32_t evaluations = 0;
  // The lowest trial at the bound of a parameter's range (empty when none
  // was tried): its point, F there and the parameter.
  std::vector<double> at_bound;
  double at_bound_value = 0.0;
  PlateauParameter bound_parameter;
};
PlateauFall probe_plateau(std::span<const double> X, double F0, const ProbeValue& VALUE);

// The pace of a re-fit's quasi-Newton steps, which asks whether they come
// below a level (the end point's F less the tolerance): settled_above(FALL,
// GAP) takes a step's fall of F and the gap then left above the end point,
// and says, from the STEPS-th step on, whether the gap is more than SLOW
// times the fall of the last STEPS steps. A re-fit that creeps so slowly
// has settled far above the end point, typically along a slope that runs
// off where the likelihood is nearly flat, each step gaining thousandths.
// (Over the verdict sweeps' re-fits that came below the end point, none
// had a gap of more than 13.1 times the fall of its 8 steps before, while
// some went through a slow stretch first: 580 above, falls of 1 to 2.5 a
// step for a while, then down by tens. The re-fits of a nominal run of 20
// cases that never came below crept on, 16 to 250 above, for their 60
// steps.) No allocation.
struct RefitPace {
  static constexpr int32_t STEPS = 8;
  static constexpr double SLOW = 50.0;
  std::array<double, STEPS> falls{};
  int32_t taken = 0;
  bool settled_above(double fall, double gap) {
    falls[std::size_t(taken % STEPS)] = fall;
    if (++taken < STEPS) return false;
    double pace = 0.0;
    for (const double f : falls) pace += f;
    return gap > SLOW * pace;
  }
};

// A descent whose falls shrink geometrically: after four falls whose
// three ratios each lie at most SHRINK and within STEADY of each other, the
// rest of it falls at most the last times r / (1 - r), r the largest
// ratio; where FAR times that lies below GAP, the way to the descent's
// target, the target is out of its reach. (The plateau probe's re-fit with
// a correlation of 0.99 held at its bound fell 0.022, 0.0090, 0.0041,
// 0.0019, ... each about 0.45 of the one before, for all its 20 steps, a
// walk of the gradient each, to end 0.357 above the end point it had to
// reach: 1.3 G instructions of a run of 2.6 G. Falls that shrink unevenly,
// as a descent's through a slow stretch, go on.)
struct ShrinkingFalls {
  static constexpr double SHRINK = 0.8;
  static constexpr double STEADY = 1.5;
  static constexpr double FAR = 4.0;
  std::array<double, 4> falls{};
  int32_t taken = 0;
  bool out_of_reach(double fall, double gap) {
    for (std::size_t k = 0; k + 1 < falls.size(); ++k) falls[k] = falls[k + 1];
    falls[3] = fall;
    if (++taken < 4) return false;
    double lo = HUGE_VAL, hi = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
      if (!(falls[k] > 0.0)) return false;
      const double r = falls[k + 1] / falls[k];
      lo = std::min(lo, r);
      hi = std::max(hi, r);
    }
    return hi <= SHRINK && hi <= STEADY * lo && gap > FAR * falls[3] * hi / (1.0 - hi);
  }
};

// Whether a step item's free re-fit has brought its moved intercepts back
// to the end point's interval: the part of their shift from X that the
// point Y keeps (the projection of Y - X on the move's own shift SHIFT of
// the codes MOVED) is below RETURNED of the move. The trial asks whether a
// maximum lies with the item in another interval; a re-fit that took the
// item back is the descent towards the end point's own maximum, which the
// other probes settle (on a nominal run of 20 cases such re-fits crept on
// for up to 50 more steps to within thousandths above the end point; over
// the verdict sweeps every re-fit that came below the end point kept
// nearly all of its move, 0.89 of it or more). False where the move has no
// shift. No allocation.
inline constexpr double RETURNED = 0.1;
inline bool moved_back(std::span<const double> Y, std::span<const double> X,
                       std::span<const int32_t> MOVED, std::span<const double> SHIFT) {
  double kept = 0.0, whole = 0.0;
  for (std::size_t i = 0; i < MOVED.size() && i < SHIFT.size(); ++i) {
    const std::size_t u = std::size_t(MOVED[i] - 1);
    kept += (Y[u] - X[u]) * SHIFT[i];
    whole += SHIFT[i] * SHIFT[i];
  }
  return whole > 0.0 && kept < RETURNED * whole;
}

// Newton steps on F over the entries CODES of X (on entry F = F at X), at
// most STEPS, the derivatives by central differences of VALUE: X and F the
// lowest point found (probe_beyond_guard's re-fit of an item). Every step
// keeps the bounds BOUNDS (a step that leaves them is shortened), and a
// code that lies at one of them stays there. The steps end where the gain
// the next one predicts (a positive definite quadratic model's) lies below
// the rounding of F, and where F lies above LEVEL by more than
// STAYS_ABOVE times that gain: a caller that asks only whether the re-fit
// falls below LEVEL has its answer (each Newton step's gain here is the
// predicted one to a few per cent, and the steps after it gain far less).
inline constexpr double STAYS_ABOVE = 10.0;
void refit_entries(std::span<double> X, double& F, std::span<const int32_t> CODES,
                   const ProbeValue& VALUE, int32_t STEPS = 10,
                   std::span<const ModelBound> BOUNDS = {}, double LEVEL = HUGE_VAL);

// probe_item_plateaus(X, F0, VALUE): the probe of an item that lies where
// the likelihood is all but flat in its parameters, so that its gradient
// entries are small whatever the maximum, and an estimator that reached
// it (from a start, or along the way) stops there:
//  - a step: a free slope so steep (its largest slope times the trait's
//    SD times the grid's spacing above STEEP) that the item's curve passes
//    from about 0.1 to 0.9 within a grid step. Its slopes and intercepts
//    are scaled down together (the item keeps its location) until that
//    product is STEEP / 2, and GENTLE / 2;
//  - a curve on its asymptote: a dichotomous item whose predictor keeps
//    one sign beyond FLAT_PREDICTOR at every point of the grid (every
//    probability within 1E-5 of the asymptote, or of 1). Its intercept is
//    moved a half, three quarters and all of the way to where the item's
//    location is the trait's mean;
//  - an asymptote on a ridge: a free lower asymptote inside its range that
//    the data hardly hold, moved to 0, where the item is the 2PL item, and
//    half of the way: fewer than RIDGE_CASES of the CASES (the trait
//    standard normal, each trait at its SD) lie where the item's predictor
//    is below -2, where its curve lies within 0.12 of the way from the
//    asymptote to 1 (an easy item: the curve is low only where few cases
//    lie).
// At each trial the item's other free parameters (its intercepts, slopes
// and asymptote) are re-fitted by Newton steps on differences of F. Where
// several items lie on their asymptotes, their best trials are also taken
// together (an estimator would leave each of them only when the others are
// moved). The result holds the largest fall of F found, the kind, the item
// row, the parameter moved (its code, value at X and at the point) and
// the point. No evaluation where no item lies so.
struct ItemPlateauFall {
  enum class Kind { none, step, asymptote, ridge };
  Kind kind = Kind::none;
  double gain = 0.0;
  int32_t row = 0, code = 0, items = 0;
  double from = 0.0, to = 0.0;
  std::vector<double> point;
  int32_t evaluations = 0;
};
inline constexpr double FLAT_PREDICTOR = 12.0;
inline constexpr double RIDGE_CASES = 20.0;
inline constexpr int32_t GENTLE_STARTS = 2;
// The item rows whose free slope makes a step on the grid at X (as
// probe_item_plateaus finds them), each as X with that row made gentle:
// its free slopes and intercepts scaled together (its location kept) until
// its largest slope times the trait's SD times the grid's spacing is
// GENTLE / 2. From there an estimator may reach a maximum that the step
// hides: where the other items have followed the step item (two traits,
// one of them the step item alone), moving that item alone loses, and
// only the whole model re-fitted finds the better point. At most
// GENTLE_STARTS rows, the steepest first. Empty, without allocation, where
// no row is so steep.
struct GentleStart {
  int32_t row = 0, code = 0;
  double slope = 0.0, gentle = 0.0;
  std::vector<double> x;
};
std::vector<GentleStart> gentle_item_starts(std::span<const double> X);
ItemPlateauFall probe_item_plateaus(std::span<const double> X, double F0,
                                    const ProbeValue& VALUE, double CASES,
                                    std::span<const ModelBound> BOUNDS = {});
// probe_gentler_steps(X, F0, VALUE, BOUNDS): at a point where a slope runs
// off (probe_steeper), each row whose free slope makes a step on the grid
// (that one, or another that the cases it places follow), and at a point
// where none does, after probe_item_plateaus: each such row at its
// location with its slopes and intercepts scaled together until its
// largest slope times the trait's SD times the grid's spacing is 2 STEEP
// and STEEP (a level within a fifth of the row's own is no trial), its
// other free parameters re-fitted by Newton steps on differences of F at
// each. Where the likelihood is flat in a slope that
// has grown to a step, it may still have a maximum of finite slope that
// the estimator passed on its way out along the flat (three steep 3PL items
// whose slopes of 7 put another item's fixed step between the right nodes:
// from slope 117, -2 log L 0.016 lower with the slope 7 and the item's
// intercept and asymptote re-fitted, 0.031 at the maximum; a slope of 12
// whose likelihood rises on to 20 as the intercept and asymptote follow,
// where trials twice as steep about the location or a node lose). The
// result as
// probe_item_plateaus's (kind step); no evaluation where no row is so steep.
ItemPlateauFall probe_gentler_steps(std::span<const double> X, double F0,
                                    const ProbeValue& VALUE,
                                    std::span<const ModelBound> BOUNDS = {});
// An item whose boundaries pass from below 0.01 to above 0.99 between
// neighbouring nodes (slope times spacing 2 ln 99) is a step on the grid.
inline constexpr double STEP_SPAN = 9.19;

// A point a step item's move reached: the item (0 none), the move (0 its
// location, k its boundary k alone), its slope, the shift on the trait and
// the point.
struct StepPoint {
  int32_t item = 0, boundary = 0;
  double slope = 0.0, moved = 0.0;
  std::vector<double> point;
};
// One of a move's trials of lowest F (its VALUE), with the codes it moved.
struct StepStart : StepPoint {
  double value = 0.0;
  std::vector<int32_t> held;
};
// The outcome of probe_step_maxima: the point of the largest fall of F
// found (GAIN, 0 when none); the items that are steps, and their slopes;
// STARTS, each move's trials of lowest F (at most the number asked a move,
// lowest first).
struct StepMaxima : StepPoint {
  double gain = 0.0;
  std::vector<int32_t> items;
  std::vector<double> slopes;
  std::vector<StepStart> starts;
  int32_t evaluations = 0;
};
StepMaxima probe_step_maxima(std::span<const double> X, double F0,
                             std::span<const ModelBound> bounds, const ProbeValue& VALUE,
                             const ProbeValues& VALUES = {}, std::size_t STARTS = 0);

ProbeResult probe_quasi_newton(std::span<const double> X, double F0, std::span<const double> G0,
                               std::span<const ModelBound> bounds, const ProbeValue& VALUE,
                               const ProbeGradient& GRADIENT, const ProbeProduct& PRODUCT,
                               int32_t STEPS, double GTOL);

}  // namespace pellam
