// verdict.cpp: the verdict on the end point of an MML estimation (see
// verdict.h).
#include "estimation/end_point/verdict.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "estimation/end_point/data_faults.h"
#include "estimation/end_point/probes.h"
#include "estimation/end_point/products.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "likelihood/pattern_walk.h"
#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"

namespace pellam {

namespace {

// A change of F that its rounding cannot make: this times |F|.
constexpr double F_ROUNDING = 1.0e-12;
// The descent from the curvature probe's Newton step: its most steps and
// the pairs of its quasi-Newton matrix.
constexpr int32_t DESCENT_STEPS = 30;
constexpr int32_t DESCENT_PAIRS = 5;
// The steps of the long descent from the end point of a Ramsay curve's
// estimation (probe_quasi_newton), at most, and the most parameters for
// which it is made (it forms the Hessian by that many products, and its
// matrix has their square of entries).
constexpr int32_t CURVE_DESCENT_STEPS = 200;
constexpr int32_t CURVE_DESCENT_PARAMETERS = 150;
// The most steps of the re-fit at a bound that the plateau probe tried.
constexpr int32_t PLATEAU_REFIT_STEPS = 20;
// The step probe's trials re-fitted, at most, of each move of an item
// (its location, a boundary), and the most steps of each re-fit.
constexpr int32_t STEP_REFITS = 2;
constexpr int32_t STEP_REFIT_STEPS = 60;
// Whether the descent from the Newton step's point, whose gradient G the
// quadratic model gives (the Newton step's gain was foretold), may reach
// the tolerance TAU from the gain TOTAL: its first step, along -G scaled
// by INVERSE (the parameters' inverse curvatures where SCALED) to its
// first trial length, gains at most that length times its slope where
// the curvature along it is not negative; where it and every step after
// it, each gaining twice as much, would not reach the tolerance (the test
// the descent makes after each step), or where it gains too little to go
// on, the descent makes no step and keeps the Newton step's point.
bool descent_may_reach(std::span<const double> G, std::span<const double> inverse, bool scaled,
                       double cases, double reach, double total, double tau) {
  double slope = 0.0, length = 0.0;
  for (std::size_t i = 0; i < G.size(); ++i) {
    const double d = -G[i] * (scaled ? inverse[i] : 1.0);
    slope += G[i] * d;
    length += d * d;
  }
  length = std::sqrt(length);
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  const double t = std::min(scaled ? 1.0 : 1.0 / (0.25 * std::max(cases, 1.0)), reach / length);
  const double bound = -t * slope;
  if (total + bound * double(2 * DESCENT_STEPS - 1) <= tau) return false;
  return !(bound < 1.0e-4 * tau && total + bound < 0.9 * tau);
}

// The quasi-Newton model of descend: the last pairs s = step, y = change
// of the gradient, by rows of n in a ring (rho = 1 / s'y), on the first
// model's inverse curvatures INVERSE (1 where not SCALED).
struct DescentPairs {
  DescentPairs(std::size_t n, std::span<const double> inverse, bool scaled)
      : n(n),
        S(pairs * n, 0.0),
        Y(pairs * n, 0.0),
        rho(pairs, 0.0),
        alpha(pairs, 0.0),
        inverse(inverse),
        scaled(scaled) {}

  // d = -H g by the two-loop recursion, newest pair first.
  void direction(std::span<const double> g, std::span<double> d) {
    for (std::size_t i = 0; i < n; ++i) d[i] = -g[i];
    for (std::size_t j = 0; j < kept; ++j) {
      const std::size_t k = (next + pairs - 1 - j) % pairs;
      const double* s = row(S, k);
      const double* y = row(Y, k);
      double dot = 0.0;
      for (std::size_t i = 0; i < n; ++i) dot += s[i] * d[i];
      alpha[k] = rho[k] * dot;
      for (std::size_t i = 0; i < n; ++i) d[i] -= alpha[k] * y[i];
    }
    if (kept > 0) {
      // The first model's curvatures scaled to the newest pair.
      const std::size_t k = (next + pairs - 1) % pairs;
      const double* y = row(Y, k);
      double yy = 0.0;
      for (std::size_t i = 0; i < n; ++i) yy += y[i] * inverse[i] * y[i];
      for (std::size_t i = 0; i < n; ++i) d[i] *= inverse[i] / (rho[k] * yy);
    } else if (scaled) {
      for (std::size_t i = 0; i < n; ++i) d[i] *= inverse[i];
    }
    for (std::size_t j = kept; j-- > 0;) {
      const std::size_t k = (next + pairs - 1 - j) % pairs;
      const double* s = row(S, k);
      const double* y = row(Y, k);
      double dot = 0.0;
      for (std::size_t i = 0; i < n; ++i) dot += y[i] * d[i];
      const double beta = rho[k] * dot;
      for (std::size_t i = 0; i < n; ++i) d[i] += (alpha[k] - beta) * s[i];
    }
  }

  // The pair of the step from AT (gradient G) to TRIAL (gradient G_NEW),
  // kept where s'y is positive.
  void remember(std::span<const double> at, std::span<const double> trial,
                std::span<const double> g, std::span<const double> g_new) {
    double* s = row(S, next);
    double* y = row(Y, next);
    double sy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      s[i] = trial[i] - at[i];
      y[i] = g_new[i] - g[i];
      sy += s[i] * y[i];
    }
    if (sy > 0.0) {
      rho[next] = 1.0 / sy;
      next = (next + 1) % pairs;
      kept = std::min(kept + 1, pairs);
    }
  }

  static constexpr std::size_t pairs = std::size_t(DESCENT_PAIRS);
  std::size_t n;
  std::vector<double> S, Y, rho, alpha;
  std::size_t kept = 0, next = 0;
  std::span<const double> inverse;
  bool scaled;

 private:
  double* row(std::vector<double>& M, std::size_t k) { return M.data() + k * n; }
};

// F at the first point along D from AT (slope SLOPE, the step at most T)
// that lies within BOUNDS and lowers F from F enough, the step halved up
// to 30 times: into TRIAL, and its value (HUGE_VAL where none does).
double descent_trial(std::span<const double> at, std::span<const double> d, double t,
                     double f, double slope, std::span<const ModelBound> bounds,
                     const ProbeValue& VALUE, std::vector<double>& trial) {
  const std::size_t n = trial.size();
  const auto feasible = [&](std::span<const double> p) {
    for (const ModelBound& b : bounds) {
      const double v = bound_value(b, p);
      if (v < b.lo || v > b.hi) return false;
    }
    return true;
  };
  for (int32_t cut = 0; cut < 30; ++cut, t *= 0.5) {
    for (std::size_t i = 0; i < n; ++i) trial[i] = at[i] + t * d[i];
    if (!feasible(trial)) continue;
    const double v = VALUE(trial);
    if (v <= f + 1.0e-4 * t * slope) return v;
  }
  return HUGE_VAL;
}

// The descent of the end-point test from the point of the curvature
// probe's Newton step BEND (F0 the value at X, CASES the number of cases),
// where that step gained a tenth of the tolerance or more: quasi-Newton
// steps (L-BFGS of DESCENT_PAIRS pairs on the gradient GRADIENT, projected
// on the bounds that hold the point), each at most the grid's spacing long
// and within BOUNDS, shortened until F falls enough; at most DESCENT_STEPS,
// while each gains a thousandth of the tolerance or more and the steps
// left could still reach the tolerance, each gaining twice the last
// (quasi-Newton steps gain ever less as they settle). Along a curved
// valley of little curvature the Newton step reaches only part of the way,
// and the quadratic model at X does not reach the rest. Where the steps
// and the Newton step together lower F by more than the tolerance, their
// end and gain replace the probe's own. Given the parameters' own
// curvatures DIAGONAL (HessianProducts::complete_diagonal), the steps take
// them for the curvature of the model they start from (the first step
// the Newton step of that diagonal): along a valley where a curve's
// coefficients trade against the items, the gradient's entries of the
// coefficients are small beside the items' while their curvatures are
// smaller still, and steps on the bare gradient hardly move them.
//
// BEND_GRADIENT gives the projected gradient at the Newton step's point
// (where the caller has a cheaper form than GRADIENT); a step that gains
// too little to go on ends the descent without the gradient at its point.
// FORETOLD: BEND_GRADIENT is the quadratic model's, which foretold the
// Newton step's gain, and where its steps could not reach the tolerance
// (descent_may_reach) the descent makes none.
ProbeResult descend(ProbeResult bend, std::span<const double> X, double F0, double cases,
                    std::span<const ModelBound> bounds, const ProbeValue& VALUE,
                    const ProbeGradient& GRADIENT, const ProbeGradient& BEND_GRADIENT,
                    std::span<const double> DIAGONAL, bool FORETOLD) {
  constexpr double tau = 0.5 * PROBE_TOLERANCE;
  const std::size_t n = std::min(bend.point.size(), X.size());
  if (bend.code != 2 || !(bend.gain >= 0.1 * tau) || bend.gain > tau || n == 0) return bend;
  const double reach = RUNOPT.NQUAD >= 2 && QUADGR.QNODE[1] != QUADGR.QNODE[0]
                           ? std::abs(QUADGR.QNODE[1] - QUADGR.QNODE[0])
                           : 1.0;
  std::vector<double> at = bend.point, g(n, 0.0), g_new(n, 0.0), d(n, 0.0), trial(n, 0.0);
  // The inverse curvatures of the first model (1 without them).
  std::vector<double> inverse(n, 1.0);
  const std::vector<double> own = usable_curvatures(DIAGONAL, n);
  const bool scaled = !own.empty();
  for (std::size_t i = 0; scaled && i < n; ++i) inverse[i] = 1.0 / own[i];
  DescentPairs model(n, inverse, scaled);
  double f = F0 - bend.gain, total = bend.gain;
  if (!BEND_GRADIENT(at, g)) return bend;
  if (FORETOLD && !descent_may_reach(g, inverse, scaled, cases, reach, total, tau)) return bend;
  for (int32_t step = 0; step < DESCENT_STEPS && !(total > tau); ++step) {
    model.direction(g, d);
    double slope = 0.0, length = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      slope += g[i] * d[i];
      length += d[i] * d[i];
    }
    length = std::sqrt(length);
    if (!(slope < 0.0) || !(length > 0.0) || !std::isfinite(length)) break;
    // The first step to the minimum of a parabola whose curvature is that
    // of a logistic intercept at its steepest (as probe_directions).
    const double t = std::min(
        model.kept == 0 && !scaled ? 1.0 / (0.25 * std::max(cases, 1.0)) : 1.0, reach / length);
    const double f_new = descent_trial(at, d, t, f, slope, bounds, VALUE, trial);
    if (!std::isfinite(f_new)) break;
    const double gain = f - f_new;
    // The last step, one that gains too little to go on or after which the
    // steps left, each gaining twice as much, would not reach the
    // tolerance: its point and gain count, its gradient is not needed.
    if (!(gain >= 1.0e-3 * tau) ||
        total + gain + 2.0 * gain * double(DESCENT_STEPS - step - 1) <= tau) {
      at.swap(trial);
      total += gain;
      break;
    }
    if (!GRADIENT(trial, g_new)) break;
    model.remember(at, trial, g, g_new);
    at.swap(trial);
    g.swap(g_new);
    f = f_new;
    total += gain;
  }
  if (total > tau) {
    bend.gain = total;
    bend.point = std::move(at);
  }
  return bend;
}

// Holds back the likelihood's diagnosis lines while it lives.
struct QuietLikelihood {
  int32_t level = CTLCOM.print_level;
  QuietLikelihood() { CTLCOM.print_level = 0; }
  ~QuietLikelihood() { CTLCOM.print_level = level; }
  QuietLikelihood(const QuietLikelihood&) = delete;
  QuietLikelihood& operator=(const QuietLikelihood&) = delete;
};

// The share of that weight that the lower point keeps, at most.
constexpr double WEIGHT_KEPT = 0.9;

}  // namespace

std::string curve_takes_weight_off(std::span<const double> X, std::span<const double> lower,
                                   std::span<const int32_t> IY) {
  if (MLRCOM.BSP <= 0 || FACINF.FACTORS != 1 || lower.empty() || lower.size() > X.size())
    return {};
  const std::size_t Q = std::size_t(std::clamp(RUNOPT.NQUAD, 0, int32_t(QUADGR.QNODE.size())));
  std::vector<double> W(Q), L(Q);
  ramsay_weights(X, W);
  std::vector<double> y(X.begin(), X.end());
  std::copy(lower.begin(), lower.end(), y.begin());
  ramsay_weights(y, L);
  double total = 0.0;
  for (const double w : W) total += w;
  std::size_t off = Q;
  double kept = WEIGHT_KEPT;
  for (std::size_t q = 0; q < Q; ++q)
    if (W[q] > 0.0 && W[q] < WEIGHT_OFF_SHARE * total && L[q] < kept * W[q]) {
      kept = L[q] / W[q];
      off = q;
    }
  if (off == Q) return {};
  const QuietLikelihood quiet;
  std::vector<double> x(X.begin(), X.end());
  double F = 0.0, G = 0.0;
  GIRTFCNRC(PARVAL.NFRCE, x, F, IY);
  GIRTFCNRC(PARVAL.NFRCE, y, G, IY);
  if (!(G < F)) return {};
  return "THE CURVE TAKES THE WEIGHT OFF THE POINT " + reason_number(QUADGR.QNODE[off]) +
         ": -2 LOG L FALLS BY " + reason_number(2.0 * (F - G)) + " AS ITS WEIGHT FALLS FROM " +
         reason_number(W[off]) + " TO " + reason_number(L[off]);
}

std::string reason_number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3G", v);
  return text;
}

std::string reason_exp_number(double LOG) {
  if (!(LOG > -HUGE_VAL)) return "0";
  // Below the smallest double the weight is no figure that the run (or a
  // reader of the listing) holds: the line gives that bound.
  if (!(LOG >= std::log(DBL_MIN))) return "BELOW " + reason_number(DBL_MIN);
  return reason_number(std::exp(LOG));
}


namespace {

// The end-point test of maximum_check from its second test on, its steps
// in the order the verdict takes them, filling the caller's CHECK: the
// tables at X, the walk there, the gradient projected on the bounds, the
// probes' values and products from the same tables, and the tests 3 to 7.
class EndPointTest {
 public:
  EndPointTest(std::span<const double> X, std::span<const int32_t> IY,
               std::span<const double> COV, bool PROBE, PointCheck& check)
      : IY(IY),
        COV(COV),
        PROBE(PROBE),
        check(check),
        GMAX(check.gmax),
        NPAT(DATDES.NNN),
        NITEM(DATDES.IVB),
        N(PARVAL.NFRCE),
        NGRP(std::max(GRPCOM.NGRP, 1)),
        X(X) {}
  EndPointTest(const EndPointTest&) = delete;
  EndPointTest& operator=(const EndPointTest&) = delete;

  // The probability tables of the grid and the parameters at X; false
  // where they cannot be sized. (The item probabilities at X are formed
  // where a walk at X reads them: tables_at_x.)
  bool size_tables() {
    tabled = NCOVT == 0 && MLRCOM.MLFLAG == 0;
    const int64_t NG = grid_points(RUNOPT.NQUAD, FACINF.FACTORS);
    const int64_t NR = int64_t(NITEM) * NGRP;
    if (NG < 1) return false;
    if (!size_prob_array(farray, 0, NR, 0, RUNOPT.MAXCAT, tabled ? NG : 1) ||
        !size_prob_array(garray, 1, NR, regular_slots(), RUNOPT.MAXCAT, tabled ? NG : 1))
      return false;
    x.assign(X.begin(), X.begin() + N);
    G.assign(std::size_t(N), 0.0);
    return true;
  }

  // The item probabilities at X where they are tabled, before the walks
  // at X read them (once: a walk leaves them so; none is needed where
  // the estimator left F and G, or the products' tables give G).
  void tables_at_x() {
    if (tabled && !x_tabled) MAKEFARRAY(N, x, IY, farray);
    x_tabled = true;
  }

  // 2. F and the gradient at X: the estimator's own walk at X where it
  // left one; else, where the probes build the products' tables (and
  // always with covariates), the walk of F and the gradient from those
  // tables (a walk of the gradient costs the walk of F twice or more, the
  // tables about half of it); else the walk. False where F is not finite.
  bool walk_end_point() {
    fast_path = GRPCOM.NGRP == 1 && FACINF.FACTORS == 1 && FACINF.VARFORM == 0 &&
                MLRCOM.BSP == 0 && NCOVT == 0 && MLRCOM.MLFLAG != 1;
    quiet.emplace();
    x0 = x;
    EndPointWalk walk = std::move(END_POINT_WALK);
    END_POINT_WALK = EndPointWalk{};
    const bool walked = walk.X == x && walk.iy == IY.data() && walk.iy_size == IY.size() &&
                        walk.cov == COV.data() && walk.cov_size == COV.size();
    if (walked && walk.G.size() == G.size()) {
      F = walk.F;
      G = walk.G;
    } else if ((NCOVT > 0 || PROBE) && MLRCOM.MLFLAG == 0 && HessianProducts::applies()) {
      // (F alone where EM left it.)
      if (walked && walk.G.empty()) {
        F = walk.F;
      } else {
        tables_at_x();
        GIRTFCNALL(N, x, F, IY, COV, farray);
      }
      built = std::isfinite(F) && hessian.build(x, IY, COV, F, {});
      if (built) {
        std::copy(hessian.gradient().begin(), hessian.gradient().end(), G.begin());
      } else if (std::isfinite(F)) {
        tables_at_x();
        if (tabled && !fast_path) MAKEGARRAY(N, x, IY, garray);
        GIRTGDNALL(N, x, G, IY, COV, farray, garray);
      }
    } else {
      tables_at_x();
      if (tabled && !fast_path) MAKEGARRAY(N, x, IY, garray);
      GIRTFCNGDNALL(N, x, F, G, IY, COV, farray, garray);
    }
    check.value = F;
    return std::isfinite(F);
  }

  // The gradient projected on the bounds that hold X, its largest entry
  // (GMAX, WORST) and the tolerances.
  void project_gradient() {
    // The gradient at X serves the curvature probe's differences when the
    // walk left X as it was to the last bit (a forward difference of a
    // population parameter restores it by subtraction).
    G_at_x = x == x0 ? std::span<const double>(G) : std::span<const double>();
    bounds = model_bounds(x);
    Gp = G;
    std::pair<const ModelBound*, double> pressed{nullptr, 0.0};
    project_on_bounds(x, bounds, Gp, held, beyond, &pressed, held_bounds);
    if (pressed.first != nullptr) check.note = held_note(*pressed.first, pressed.second);
    cases = table_cases(IY, NPAT, NITEM);
    for (int32_t i = 1; i <= N; ++i) {
      const double g = std::abs(Gp[std::size_t(i - 1)]);
      if (!(g <= GMAX)) {
        GMAX = g;
        worst = i;
      }
    }
    tol = GRADIENT_TOLERANCE * std::sqrt(std::max(cases, 1.0));
  }

  // The line that says a parameter is held at a bound of its range while
  // the likelihood rises beyond it (the gradient entry G points out): the
  // bounded maximum, where no other test fails.
  std::string held_note(const ModelBound& b, double g) const {
    const bool low = bound_side(b, x) == 1;
    return "PARAMETER " + std::to_string(b.v) + ", " + b.what + ", IS HELD AT " +
           (low ? "THE LOWER" : "THE UPPER") + " END OF ITS RANGE (" +
           reason_number(low ? b.lo : b.hi) + "), WHERE THE LIKELIHOOD RISES BEYOND IT " +
           "(GRADIENT ENTRY " + reason_number(g) + ")";
  }

  // The probes' values of F from the products' tables, where they are
  // built, and the parameters' own curvatures, the scales of the curvature
  // probe.
  void ready_probes() {
    if (PROBE && !built && HessianProducts::applies()) built = hessian.build(x, IY, COV, F, G);
    // (On the tables of one group, or of groups without covariates, only
    // where a few items move, once the walks have indexed the rows: the
    // walk of F is as quick for the others. Before, as after EM, its index
    // would cost more than the tables' pass: 27 M of a walk of 47 M on
    // 10^4 cases of 100 items.)
    afresh = NCOVT > 0 || MLRCOM.MLFLAG == 1 || !walk_has_index(IY);
    if (built)
      probe_value = [this](std::span<const double> at) {
        double f = 0.0;
        return hessian.value(at, f, afresh) ? f : value(at);
      };
    else
      probe_value = [this](std::span<const double> at) { return value(at); };
  }

  // Whether the products serve the probes: the tables built and their
  // second derivatives formed (on the first asking).
  bool curved() { return built && hessian.second_derivatives(); }

  // The parameters' own curvatures from the products' diagonal, formed on
  // the first asking; empty where the products do not serve.
  const std::vector<double>& curvatures() {
    if (!curvatures_asked) {
      curvatures_asked = true;
      if (curved()) {
        own_curvature.assign(std::size_t(N), 0.0);
        hessian.complete_diagonal(own_curvature);
      }
    }
    return own_curvature;
  }

  // 3. A Ramsay curve that runs off at a grid point, the items held: the
  // likelihood rising, or no longer changing, as the curve takes the weight
  // off that point is no maximum (probe_curve_off, on the probabilities of
  // the items at X). And the slopes that run off (probe_steeper: a round
  // of its trials from the tables together, each point they do not serve
  // by the probes' value).
  void probe_run_off() {
    if (PROBE && MLRCOM.BSP != 0 && tabled) {
      MAKEFARRAY(N, x, IY, farray);
      curve_off = probe_curve_off(x, F, IY, farray);
    }
    const ProbeValues table_values = [this](std::span<const std::vector<double>> at,
                                            std::span<double> f) {
      hessian.values(at, f);
      for (std::size_t t = 0; t < at.size(); ++t)
        if (std::isnan(f[t])) f[t] = probe_value(at[t]);
    };
    if (PROBE) steeper = probe_steeper(x, F, probe_value, built ? table_values : ProbeValues());
  }

  // 3b. A latent correlation beyond its working limit (an estimator
  // unbounded in it from its start, drifting towards +-1 where the data
  // hold two traits as one) fails the point, which goes onto the limit,
  // the estimator going on from there within it. True where one does (the
  // check settled).
  bool beyond_limit() {
    for (const ModelBound& b : bounds) {
      if (b.si == 0) continue;
      const double r = bound_value(b, x);
      if (!(r > b.hi || r < b.lo)) continue;
      std::vector<double> y = x;
      y[std::size_t(b.v - 1)] = std::clamp(r, b.lo, b.hi) * bound_scale(b, x);
      fault(PointFault::bound, "PARAMETER " + std::to_string(b.v) + ", " + b.what + " OF " +
                                   reason_number(r) + ", LIES BEYOND ITS WORKING LIMIT " +
                                   reason_number(b.hi));
      check.better = std::move(y);
      check.outside_range = true;
      return true;
    }
    return false;
  }

  // 4. A large gradient entry fails the point; the probes along the
  // gradient and by the Newton step look for the lower point where the
  // estimator may go on, or one lower by less, nearer the maximum. True
  // where the entry is large (the check settled).
  bool gradient_fails() {
    if (!(worst != 0 && GMAX > tol)) return false;
    const std::string g = reason_number(Gp[std::size_t(worst - 1)]);
    const bool at_bound = std::find(held.begin(), held.end(), worst) != held.end();
    const std::string reason = at_bound
                                   ? "PARAMETER " + std::to_string(worst) +
                                         " IS HELD AT A BOUND OF ITS RANGE WITH GRADIENT ENTRY " + g
                                   : "THE GRADIENT ENTRY OF PARAMETER " + std::to_string(worst) +
                                         " IS " + g + ", ABOVE THE TOLERANCE " + reason_number(tol);
    fault(at_bound ? PointFault::bound : PointFault::gradient, reason);
    if (!PROBE) return true;
    if (curve_off.node != 0) {
      curve_runs_off();
      return true;
    }
    ProbeResult probe = probe_directions(x, F, Gp, bounds, probe_value, cases, tol);
    if (!(probe.gain > F_tolerance)) {
      ProbeResult bend = curvature();
      if (bend.gain > probe.gain) probe = std::move(bend);
    }
    // Away from a maximum an item may gain as it grows steeper only for a
    // while: a slope runs off here only where no point lies lower off it.
    if (steeper.rising) {
      if (fixed_step_row() && step_maxima_fail()) return true;
      if (!lower_off_run_off(probe)) {
        runs_off(ProbeResult{});
        return true;
      }
      check.better = std::move(probe.point);
      return true;
    }
    if (probe.gain > F_ROUNDING * std::abs(F)) probe.gain = own_fall(probe.point);
    if (probe.gain > F_tolerance)
      check.better = std::move(probe.point);
    else if (probe.gain > F_ROUNDING * std::abs(F))
      check.nearer = std::move(probe.point);
    return true;
  }

  // 4b. Held at a guard of the estimators while the likelihood rises
  // beyond it (its gradient entry above the tolerance, or -2 log L falling
  // as the asymptote goes on towards 1 with the item's other parameters
  // re-fitted): the model's maximum lies outside the estimators' range, and
  // going on cannot reach it. True where it does (the check settled).
  bool rises_beyond_guard() {
    const auto rises_beyond = [&](int32_t v, double g) {
      if (std::abs(g) > tol) return true;
      if (!PROBE) return false;
      for (const ModelBound& b : bounds)
        if (b.v == v && b.u < 1 && b.guard_hi)
          return probe_beyond_guard(x, F, b, probe_value).rising;
      return false;
    };
    for (const auto& [v, g] : beyond)
      if (rises_beyond(v, g)) {
        fault(PointFault::guard, "PARAMETER " + std::to_string(v) +
                                     " IS HELD AT THE UPPER END OF ITS RANGE WITH GRADIENT "
                                     "ENTRY " +
                                     reason_number(g) + ": THE LIKELIHOOD RISES BEYOND IT");
        return true;
      }
    return false;
  }

  // With the gradient small: a slope or a curve that runs off (3), a
  // steeper item that lowers -2 log L (5), a plateau of the latent
  // distribution (5b), and the stationary point that is no maximum (6, 7).
  void probe_stationary_point() {
    if (steeper.rising) {
      if (fixed_step_row() && step_maxima_fail()) return;
      if (gentler_step_fails()) return;
      runs_off(curvature());
      return;
    }
    if (curve_off.node != 0) {
      curve_runs_off();
      return;
    }
    // 5. A steeper item lowers -2 log L.
    if (steeper.gain > F_tolerance) steeper.gain = own_fall(steeper.point);
    if (steeper.gain > F_tolerance) {
      slope_fault(steeper);
      check.better = std::move(steeper.point);
      return;
    }
    if (plateau_fails() || item_plateau_fails() || gentler_step_fails()) return;
    ProbeResult bend = newton_descent();
    descend_along_curve(bend);
    lower_point_fault(bend);
  }

  // 8. At a point that has passed, the items that are steps on the grid:
  // another maximum lower by more than the tolerance fails the point
  // (step_maxima_fail), else the line under the verdict names them.
  void test_step_maxima() {
    if (check.fault != PointFault::none || !PROBE) return;
    if (!step_maxima_fail()) name_step_maxima();
  }

  // A row whose slopes the model file fixes so steep that it is a step on
  // the grid (its slope times the nodes' spacing STEP_SPAN or more), with
  // a free intercept: its likelihood has a maximum for about each interval
  // between nodes where its location lies, and where the run put it in
  // the wrong one, another item's slope may rise without end only to
  // follow the cases the step misplaces. Such a row's location is moved
  // node by node (step_maxima_fail) before a slope is said to run off.
  bool fixed_step_row() const {
    if (RUNOPT.NQUAD < 2 || QUADGR.QNODE[1] == QUADGR.QNODE[0]) return false;
    const double h = std::abs(QUADGR.QNODE[1] - QUADGR.QNODE[0]);
    const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
    if (M + 2 + D > PatternMatrixRecord::SLOTS) return false;
    const int32_t rows = std::min(NITEM * std::max(NGRP, 1), PatternMatrixRecord::ROWS);
    for (int32_t r = 1; r <= rows; ++r) {
      bool free_slope = false, steep = false;
      for (int32_t d = 1; d <= D; ++d) {
        const int32_t u = PATTERN_MATRIX.at(r, M + 2 + d);
        if (u >= 1 && u <= N) free_slope = true;
        else if (u != 0 && std::abs(slot_value(r, M + 2 + d, x)) * h >= STEP_SPAN)
          steep = true;
      }
      if (steep && !free_slope && row_has_free_code(r)) return true;
    }
    return false;
  }

  // An item that is a step on the grid (probe_step_maxima): its
  // likelihood has a maximum for about each interval between nodes where
  // its location may lie, and which one an estimator reaches depends on
  // its path. Another interval more than the tolerance lower fails the
  // point, the estimator going on from there; else each move's trials of
  // lowest F (at most STEP_REFITS) are re-fitted (refit_holding: first
  // with the item's moved intercepts held, the other items following
  // where the step puts the cases, then with them free), and one that so
  // lies lower by more than the tolerance fails the point likewise.
  // True where one does (the check settled). Skipped, without allocation,
  // where no item is a step.
  bool step_maxima_fail() {
    const ProbeValues table_values = [this](std::span<const std::vector<double>> at,
                                            std::span<double> f) {
      hessian.values(at, f);
      for (std::size_t t = 0; t < at.size(); ++t)
        if (std::isnan(f[t])) f[t] = probe_value(at[t]);
    };
    steps = probe_step_maxima(x, F, bounds, probe_value, built ? table_values : ProbeValues(),
                              std::size_t(STEP_REFITS));
    const auto step_fault = [&](const StepPoint& p, double gain, const char* refit) {
      fault(PointFault::step_maxima,
            "ITEM " + std::to_string(p.item) + " IS A STEP ON THE GRID (SLOPE " +
                reason_number(p.slope) +
                "): THE LIKELIHOOD HAS SEVERAL MAXIMA, ITS LOCATION IN ONE INTERVAL BETWEEN "
                "NODES OR ANOTHER: -2 LOG L FALLS BY " +
                reason_number(2.0 * gain) + " WITH ITS " +
                (p.boundary == 0 ? std::string("LOCATION")
                                 : "BOUNDARY " + std::to_string(p.boundary)) +
                " MOVED BY " + reason_number(p.moved) + refit);
    };
    if (steps.gain > F_tolerance) steps.gain = own_fall(steps.point);
    if (steps.gain > F_tolerance) {
      step_fault(steps, steps.gain, "");
      check.better = std::move(steps.point);
      return true;
    }
    if (steps.starts.empty()) return false;
    for (StepStart& start : steps.starts) {
      const double fy = refit_holding(start.point, start.value, start.held);
      if (!(F - fy > F_tolerance)) continue;
      const double fell = own_fall(start.point);
      if (!(fell > F_tolerance)) continue;
      step_fault(start, fell, " AND THE OTHER PARAMETERS RE-FITTED");
      check.better = std::move(start.point);
      return true;
    }
    return false;
  }

  // The re-fit from Y (F there FY): refit_phase with the codes HELD kept,
  // then, unless Y already lies more than the tolerance below X, with
  // them free (a steep boundary put onto a node at one half moves to its
  // maximum there, which the held steps cannot reach). Y moves to the
  // last point; F there.
  double refit_holding(std::vector<double>& y, double fy, std::span<const int32_t> held) {
    const std::size_t n = x.size();
    std::vector<double>&g = refit_g, &g_new = refit_g_new, &d = refit_d, &trial = refit_trial;
    g.resize(n);
    g_new.resize(n);
    d.resize(n);
    trial.resize(n);
    if (refit_inverse.size() != n) {
      refit_inverse.assign(n, 1.0);
      const std::vector<double> own = usable_curvatures(curvatures(), n);
      for (std::size_t i = 0; i < own.size() && i < n; ++i) refit_inverse[i] = 1.0 / own[i];
    }
    const bool scaled = curvatures().size() == n;
    refit_shift.clear();
    for (const int32_t u : held)
      refit_shift.push_back(y[std::size_t(u - 1)] - x[std::size_t(u - 1)]);
    // One pace for both phases: the free steps go on from where the held
    // ones settled, and a free phase that creeps on as they did ends
    // without 8 steps of its own.
    RefitPace pace;
    DescentPairs model(n, refit_inverse, scaled);
    fy = refit_phase(y, fy, held, model, scaled, pace);
    if (F - fy > F_tolerance) return fy;
    DescentPairs free_model(n, refit_inverse, scaled);
    return refit_phase(y, fy, {}, free_model, scaled, pace, held);
  }

  // Quasi-Newton steps from Y (F there FY), the codes HELD kept (L-BFGS of
  // DESCENT_PAIRS pairs, MODEL, on the gradient projected on the bounds,
  // its first model each parameter's own curvature where SCALED), each
  // shortened until F falls enough: at most STEP_REFIT_STEPS (a walk of
  // the gradient each), while each falls by a thousandth of the tolerance
  // or more, until Y lies more than the tolerance below X, and until the
  // steps creep so slowly far above X that they have settled there
  // (PACE, over both phases), and, in the free phase (MOVED the codes the held one
  // kept), until the moved intercepts have come back to the end point's
  // interval (moved_back). The buffers are the test's own (no allocation
  // in the steps).
  double refit_phase(std::vector<double>& y, double fy, std::span<const int32_t> held,
                     DescentPairs& model, bool scaled, RefitPace& pace,
                     std::span<const int32_t> moved = {}) {
    const std::size_t n = x.size();
    std::vector<double>&g = refit_g, &g_new = refit_g_new, &d = refit_d, &trial = refit_trial;
    const auto hold = [&](std::vector<double>& v) {
      for (const int32_t u : held) v[std::size_t(u - 1)] = 0.0;
    };
    if (!projected_gradient(y, g)) return fy;
    hold(g);
    for (int32_t step = 0; step < STEP_REFIT_STEPS && !(F - fy > F_tolerance); ++step) {
      model.direction(g, d);
      hold(d);
      double slope = 0.0;
      for (std::size_t i = 0; i < n; ++i) slope += g[i] * d[i];
      if (!(slope < 0.0)) break;
      const double t = model.kept == 0 && !scaled ? 1.0 / (0.25 * std::max(cases, 1.0)) : 1.0;
      const double f = descent_trial(y, d, t, fy, slope, bounds, probe_value, trial);
      if (!(f < fy)) break;
      const double gain = fy - f;
      if (!projected_gradient(trial, g_new)) break;
      hold(g_new);
      model.remember(y, trial, g, g_new);
      y.swap(trial);
      g.swap(g_new);
      fy = f;
      if (gain < 1.0e-3 * F_tolerance) break;
      if (pace.settled_above(gain, fy - F)) break;
      if (!moved.empty() && moved_back(y, x, moved, refit_shift)) break;
    }
    return fy;
  }

  // The line under a verdict that the point passed, where the step probe
  // found items that are steps on the grid: it names them (after a
  // bound's line, where there is one).
  void name_step_maxima() {
    if (check.fault != PointFault::none || steps.items.empty()) return;
    const bool one = steps.items.size() == 1;
    std::string items, slopes;
    for (std::size_t i = 0; i < steps.items.size(); ++i) {
      items += (i == 0 ? "" : ", ") + std::to_string(steps.items[i]);
      slopes += (i == 0 ? "" : ", ") + reason_number(steps.slopes[i]);
    }
    std::string line = (one ? "ITEM " + items + " IS A STEP ON THE GRID (SLOPE "
                            : "ITEMS " + items + " ARE STEPS ON THE GRID (SLOPES ") +
                       slopes + "): THE LIKELIHOOD MAY HAVE SEVERAL MAXIMA, " +
                       (one ? "ITS" : "EACH ONE'S") +
                       " LOCATION IN ONE INTERVAL BETWEEN NODES OR ANOTHER; NONE TRIED IN "
                       "ANOTHER, THE OTHER PARAMETERS RE-FITTED, LIES HIGHER";
    check.note = check.note.empty() ? std::move(line) : check.note + "; " + line;
  }

 private:
  void fault(PointFault kind, std::string reason) {
    check.fault = kind;
    check.reason = std::move(reason);
    check.note.clear();
  }

  // The fall of F from X to POINT, the likelihood's own (a walk of F
  // there, not the probes' tables): what a reason names and an estimator
  // goes on to. -infinity where F is not finite there.
  double own_fall(std::span<const double> point) {
    if (point.size() != x.size()) return -HUGE_VAL;
    const double f = value(point);
    return std::isfinite(f) ? F - f : -HUGE_VAL;
  }

  double value(std::span<const double> at) {
    double f = 0.0;
    if (tabled && !fast_path) MAKEFARRAY(N, at, IY, farray);
    GIRTFCNALL(N, at, f, IY, COV, farray);
    return f;
  }

  bool gradient(std::span<const double> at, std::span<double> g) {
    double f = 0.0;
    std::vector<double>& xa = gradient_at;
    if (xa.size() != at.size()) xa.resize(at.size());
    std::copy(at.begin(), at.end(), xa.begin());
    if (tabled && !fast_path) {
      MAKEFARRAY(N, xa, IY, farray);
      MAKEGARRAY(N, xa, IY, garray);
    }
    GIRTFCNGDNALL(N, xa, f, g, IY, COV, farray, garray);
    return std::isfinite(f);
  }

  bool projected_gradient(std::span<const double> at, std::span<double> g) {
    if (!gradient(at, g)) return false;
    std::vector<int32_t> inward;
    std::vector<std::pair<int32_t, double>> out_of_range;
    project_on_bounds(at, bounds, g, inward, out_of_range, nullptr, held_bounds);
    return true;
  }

  // The curvature probe's products: exact where the model allows
  // (products.h), else by differences of the gradient; with covariates
  // its values of F from the same tables.
  ProbeProduct product() {
    return [this](std::span<const double> v, std::span<double> out) {
      hessian.product(v, out);
      return true;
    };
  }

  // NEGLIGIBLE: the gain of a short Newton step below which the caller
  // acts on no fall (probe_curvature).
  ProbeResult curvature(double negligible = 0.0) {
    return probe_curvature(
        x, F, Gp, bounds, probe_value,
        [this](std::span<const double> at, std::span<double> g) { return gradient(at, g); },
        curved() ? product() : ProbeProduct(), G_at_x, curvatures(), negligible);
  }

  // The slope that runs off in a reason: the item's, or a nominal item's
  // category slope of the largest size.
  std::string run_off_slope(int32_t row, int32_t j) {
    ItemTerms it;
    resolve_item(row, x, it);
    if (it.family != 5) return "THE SLOPE OF ITEM " + std::to_string(j);
    int32_t k = 1;
    for (int32_t m = 2; m < it.K; ++m)
      if (std::abs(it.s[std::size_t(m)]) > std::abs(it.s[std::size_t(k)])) k = m;
    return "THE SLOPE OF CATEGORY " + std::to_string(k) + " OF ITEM " + std::to_string(j);
  }

  void slope_fault(const ProbeResult& steeper_row) {
    const int32_t j = (steeper_row.row - 1) % std::max(NITEM, 1) + 1;
    const std::string slope = run_off_slope(steeper_row.row, j);
    // An item that has run off to a step on the grid: the likelihood no
    // longer changes with its slope (a fall within a thousand times F's
    // rounding), and no fall is named.
    if (!(steeper_row.gain > 1.0e3 * F_ROUNDING * std::max(1.0, std::abs(F)))) {
      fault(PointFault::slope, slope +
                                   " RUNS OFF: THE ITEM IS A STEP ON THE GRID, WHERE -2 LOG L "
                                   "NO LONGER CHANGES AS IT GROWS STEEPER");
      return;
    }
    // Where the fall is found names the way the item grew steeper: on a
    // grid a curve all but a step gains only where it passes a node, and
    // about its location -2 log L may rise.
    // (The node as the grid's nodes are written: the middle one of an odd
    // number of nodes is 0, not the last bits of the sums that made it.)
    const double node = std::round(steeper_row.about * 1.0e9) / 1.0e9 + 0.0;
    const std::string way =
        steeper_row.pivot == 1   ? "ABOUT THE NODE " + reason_number(node) +
                                       " BESIDE ITS LOCATION"
        : steeper_row.pivot == 2 ? std::string("WITH EACH BOUNDARY ABOUT ITS OWN NODE")
        : steeper_row.pivot == 3 ? std::string("BY ONE BOUNDARY ALONE")
                                 : std::string("AT ITS LOCATION");
    fault(PointFault::slope, slope + " RUNS OFF: -2 LOG L FALLS BY " +
                                 reason_number(2.0 * steeper_row.gain) +
                                 " AS THE ITEM GROWS STEEPER " + way);
  }

  void curve_fault() {
    fault(PointFault::curve, "THE CURVE TAKES THE WEIGHT OFF THE POINT " +
                                 reason_number(QUADGR.QNODE[std::size_t(curve_off.node - 1)]) +
                                 ": -2 LOG L FALLS BY " + reason_number(2.0 * curve_off.gain) +
                                 " AS ITS WEIGHT FALLS FROM " + reason_exp_number(curve_off.from) +
                                 " TO " + reason_exp_number(curve_off.to));
    check.no_maximum = true;
    check.weight_off = true;
  }

  // The lower point of PROBE with the parameters of the items that run off
  // as at X: true, and PROBE's point that one, where it still lies more
  // than the tolerance below X (the likelihood gains elsewhere too, not
  // only along the slopes that run off).
  bool lower_off_run_off(ProbeResult& probe) {
    if (!(probe.gain > F_tolerance) || probe.point.size() != x.size()) return false;
    const int32_t R = std::min(regular_slots(), PatternMatrixRecord::SLOTS);
    for (const int32_t r : steeper.rising_rows)
      for (int32_t s = 1; s <= R; ++s)
        if (const int32_t u = PATTERN_MATRIX.at(r, s); u >= 1 && u <= N)
          probe.point[std::size_t(u - 1)] = x[std::size_t(u - 1)];
    return F - value(probe.point) > F_tolerance;
  }

  // A slope that runs off fails the point, and the likelihood has no
  // maximum; a lower point off the items that run off is kept. (The
  // likelihood still rising along it is no maximum, and a point lower only
  // along it no start to go on from.)
  void runs_off(ProbeResult probe) {
    // The fall named is the likelihood's own at the steeper item's point.
    if (steeper.point.size() == x.size()) steeper.gain = std::max(own_fall(steeper.point), 0.0);
    slope_fault(steeper);
    check.no_maximum = true;
    if (lower_off_run_off(probe)) check.better = std::move(probe.point);
  }

  // The long descent from X (probe_quasi_newton), from the exact Hessian
  // at X, until the gradient is a thousandth of the tolerance.
  ProbeResult curve_descent() {
    return probe_quasi_newton(
        x, F, Gp, bounds, probe_value,
        [this](std::span<const double> at, std::span<double> g) {
          return projected_gradient(at, g);
        },
        product(), CURVE_DESCENT_STEPS, 1.0e-3 * tol);
  }

  // A curve that runs off at X, the items held, fails the point, unless the
  // long descent, the items free, reaches a point lower by more than the
  // tolerance where the curve keeps at least as much weight at that grid
  // point: the likelihood rises there the other way, and the estimator goes
  // on from that point.
  void curve_runs_off() {
    if (curved() && N <= CURVE_DESCENT_PARAMETERS) {
      ProbeResult descent = curve_descent();
      const std::vector<double> shares =
          descent.gain > F_tolerance ? curve_log_shares(descent.point) : std::vector<double>();
      const std::size_t q = std::size_t(curve_off.node - 1);
      if (q < shares.size() && !(shares[q] < curve_off.from))
        descent.gain = own_fall(descent.point);
      if (q < shares.size() && !(shares[q] < curve_off.from) && descent.gain > F_tolerance) {
        fault(PointFault::lower_point, "A DESCENT FROM THE END POINT LOWERS -2 LOG L BY " +
                                           reason_number(2.0 * descent.gain));
        check.better = std::move(descent.point);
        return;
      }
    }
    curve_fault();
  }

  // 5b. A parameter of the latent distribution where the likelihood is all
  // but flat in it (probe_plateau): its gradient entry is no guide there,
  // and moved towards its neutral value (alone, or with the free slopes
  // that read its scale) it lowers -2 log L. True where it does (the check
  // settled, the lower point kept).
  bool plateau_fails() {
    PlateauFall fall = probe_plateau(x, F, probe_value);
    if (fall.gain > F_tolerance) fall.gain = own_fall(fall.point);
    if (!(fall.gain > F_tolerance)) return refit_at_bound(fall);
    const PlateauParameter& p = fall.parameter;
    using Kind = PlateauParameter::Kind;
    const char* what = p.kind == Kind::correlation ? "A CORRELATION"
                       : p.kind == Kind::variance  ? "A VARIANCE"
                                                   : "A GROUP STANDARD DEVIATION";
    std::string reason = "PARAMETER " + std::to_string(p.code) + ", " + what + " OF " +
                         reason_number(p.value) +
                         ", LIES WHERE THE LIKELIHOOD IS FLAT: -2 LOG L FALLS BY " +
                         reason_number(2.0 * fall.gain) + " WITH IT AT " + reason_number(fall.to);
    if (fall.along)
      reason += p.kind == Kind::variance ? ", ITS TRAIT'S FREE SLOPES SCALED ALONG"
                                         : ", ITS GROUP'S FREE SLOPES SCALED ALONG";
    fault(PointFault::plateau, std::move(reason));
    check.better = std::move(fall.point);
    return true;
  }

  // 3c. A slope that runs off where its item is a step on the grid, the
  // likelihood flat as it grows steeper: the estimator may have passed a
  // maximum of finite slope on its way out along the flat; and at a point
  // where none runs off, a steep item whose intercept and asymptote would
  // follow it steeper than the probes' trials reach. A step item at 8 or
  // 4 per grid step (probe_gentler_steps), its other parameters
  // re-fitted, that lies lower by more than the tolerance fails the point,
  // the estimator going on from there (before a slope is said to run off).
  // True where it fails (the check settled, the lower point kept).
  bool gentler_step_fails() {
    ItemPlateauFall fall = probe_gentler_steps(x, F, probe_value, bounds);
    if (!(fall.gain > F_tolerance) || fall.point.size() != x.size()) return false;
    const double gain = own_fall(fall.point);
    if (!(gain > F_tolerance)) return false;
    const int32_t j = (fall.row - 1) % std::max(NITEM, 1) + 1;
    fault(PointFault::plateau,
          "THE SLOPE OF ITEM " + std::to_string(j) + " (PARAMETER " + std::to_string(fall.code) +
              ", " + reason_number(fall.from) +
              ") MAKES THE ITEM A STEP ON THE GRID, WHERE THE LIKELIHOOD IS FLAT: -2 LOG L "
              "FALLS BY " +
              reason_number(2.0 * gain) + " WITH THE ITEM GENTLER (SLOPE " +
              reason_number(fall.to) + ") AND ITS OTHER PARAMETERS RE-FITTED");
    check.better = std::move(fall.point);
    return true;
  }

  // 5d. An item where the likelihood is all but flat in its parameters
  // (probe_item_plateaus): a slope on a step of the grid, a curve on its
  // asymptote, an asymptote on a ridge. Moved (towards the gentle slope,
  // the trait's mean, the 2PL item) with its other parameters re-fitted,
  // it lowers -2 log L by more than the tolerance, or by less and the
  // descent from there (descend) reaches the tolerance; an asymptote on a
  // ridge fails where its move alone lowers -2 log L by more than half the
  // tolerance (along a ridge every other parameter drifts with it, and the
  // model re-fitted gains more: the estimator goes on from there). True
  // where it fails (the check settled, the lower point kept).
  bool item_plateau_fails() {
    ItemPlateauFall fall = probe_item_plateaus(x, F, probe_value, cases, bounds);
    if (!(fall.gain > 0.0) || fall.point.size() != x.size()) return false;
    double gain = fall.gain;
    std::vector<double> point = std::move(fall.point);
    if (!(gain > F_tolerance)) {
      ProbeResult start;
      start.code = 2;
      start.gain = gain;
      start.point = point;
      const ProbeGradient grad = [this](std::span<const double> at, std::span<double> g) {
        return projected_gradient(at, g);
      };
      ProbeResult steps = descend(start, x, F, cases, bounds, probe_value, grad, grad,
                                  curvatures(), false);
      if (steps.gain > F_tolerance) {
        gain = steps.gain;
        point = std::move(steps.point);
      } else if (!(fall.kind == ItemPlateauFall::Kind::ridge && gain > 0.5 * F_tolerance)) {
        return false;
      }
    }
    // The fall is the likelihood's own at the point named.
    gain = own_fall(point);
    if (!(gain > (fall.kind == ItemPlateauFall::Kind::ridge ? 0.5 : 1.0) * F_tolerance))
      return false;
    const int32_t j = (fall.row - 1) % std::max(NITEM, 1) + 1;
    const std::string item = "ITEM " + std::to_string(j);
    const std::string fell = "-2 LOG L FALLS BY " + reason_number(2.0 * gain);
    using Kind = ItemPlateauFall::Kind;
    std::string reason;
    switch (fall.kind) {
      case Kind::step:
        reason = "THE SLOPE OF " + item + " (PARAMETER " + std::to_string(fall.code) + ", " +
                 reason_number(fall.from) +
                 ") MAKES THE ITEM A STEP ON THE GRID, WHERE THE LIKELIHOOD IS FLAT: " + fell +
                 " WITH THE ITEM GENTLER (SLOPE " + reason_number(fall.to) +
                 ") AND ITS OTHER PARAMETERS RE-FITTED";
        break;
      case Kind::asymptote:
        reason = "THE CURVE OF " + item + " LIES ON ITS ASYMPTOTE OVER THE GRID (PARAMETER " +
                 std::to_string(fall.code) + ", " + reason_number(fall.from) +
                 "), WHERE THE LIKELIHOOD IS FLAT: " + fell + " WITH IT AT " +
                 reason_number(fall.to) +
                 (fall.items > 1 ? " AND " + std::to_string(fall.items - 1) + " OTHER ITEMS MOVED"
                                 : std::string()) +
                 ", THEIR OTHER PARAMETERS RE-FITTED";
        break;
      default:
        reason = "THE LOWER ASYMPTOTE OF " + item + " (PARAMETER " + std::to_string(fall.code) +
                 ", " + reason_number(fall.from) + ") LIES ON A RIDGE OF THE LIKELIHOOD: " + fell +
                 " WITH IT AT " + reason_number(fall.to) +
                 ", THE ITEM'S OTHER PARAMETERS AND THEN THE MODEL RE-FITTED";
        break;
    }
    fault(PointFault::plateau, std::move(reason));
    check.better = std::move(point);
    return true;
  }

  // The bound of P's range on its side of the plateau (a correlation's
  // working limit, a variance's or SD's floor).
  static double region_bound_value(const PlateauParameter& p) {
    return p.kind == PlateauParameter::Kind::correlation ? std::copysign(CORRELATION_LIMIT, p.value)
                                                         : double(0.01f);
  }

  // 5c. A parameter of the latent distribution that the plateau probe put
  // on the bound of its range, the others held, re-fitted there: along a
  // valley towards the bound the other parameters follow it (two traits
  // that the data hold as one: the slopes change as the correlation goes
  // to its limit), and where the likelihood rises towards the bound an
  // estimator may stop at a local maximum inside. Steps along the gradient
  // scaled by each parameter's own curvature, the bounded parameter held,
  // at most PLATEAU_REFIT_STEPS (a walk of the gradient each): a point
  // lower than X by more than the tolerance fails X, the estimator going on
  // from it. True where it does (the check settled). A point lower by less,
  // or level, is the bounded supremum that X lies on the way to, on the
  // plateau: the check keeps it (PointCheck.onto_bound) and X passes.
  bool refit_at_bound(PlateauFall& fall) {
    if (fall.at_bound.size() != x.size() || !std::isfinite(fall.at_bound_value)) return false;
    const PlateauParameter& p = fall.bound_parameter;
    const std::size_t n = x.size(), held_code = std::size_t(p.code - 1);
    std::vector<double> y = std::move(fall.at_bound), g(n, 0.0), d(n, 0.0), trial(n, 0.0);
    double fy = fall.at_bound_value;
    // (It ends where, above F, its shrinking falls cannot take it down to
    // F: neither outcome below can then follow. Below F it goes on, the
    // gradient at its last point deciding whether the bound is taken.)
    ShrinkingFalls pace;
    const std::vector<double>& own = curvatures();
    for (int32_t step = 0; step < PLATEAU_REFIT_STEPS && !(F - fy > F_tolerance); ++step) {
      if (!projected_gradient(y, g)) return false;
      double slope = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double c = own.size() == n ? own[i] : 0.25 * cases;
        d[i] = i == held_code || !(c > 0.0) ? 0.0 : -g[i] / c;
        slope += g[i] * d[i];
      }
      if (!(slope < 0.0)) break;
      const double f = descent_trial(y, d, 1.0, fy, slope, bounds, probe_value, trial);
      if (!(f < fy)) break;
      const double fell = fy - f;
      fy = f;
      y.swap(trial);
      if (pace.out_of_reach(fell, fy - F)) break;
    }
    if (F - fy > F_tolerance) fy = F - own_fall(y);
    if (!(F - fy > F_tolerance)) {
      // No lower by the tolerance, but no higher either: X lies on the
      // plateau on the way to the bound, and the bounded point is the
      // supremum's (the estimators stop anywhere on the way, where the
      // likelihood hardly changes). The run takes it (go_on_from_end_point).
      // (Only where the likelihood at the bound still rises beyond it:
      // a maximum inside, however near, stays the estimators'.)
      const double outward = region_bound_value(p) < p.value ? -1.0 : 1.0;
      if (!(F - own_fall(y) > F) && gradient(y, g) && outward * g[held_code] < 0.0)
        check.onto_bound = std::move(y);
      return false;
    }
    using Kind = PlateauParameter::Kind;
    const char* what = p.kind == Kind::correlation ? "A CORRELATION"
                       : p.kind == Kind::variance  ? "A VARIANCE"
                                                   : "A GROUP STANDARD DEVIATION";
    fault(PointFault::plateau,
          "PARAMETER " + std::to_string(p.code) + ", " + what + " OF " + reason_number(p.value) +
              ", LIES WHERE THE LIKELIHOOD IS FLAT: -2 LOG L FALLS BY " +
              reason_number(2.0 * (F - fy)) + " WITH IT AT THE BOUND " +
              reason_number(region_bound_value(p)) + " AND THE OTHER PARAMETERS RE-FITTED");
    check.better = std::move(y);
    return true;
  }

  // 6. A stationary point that is no maximum: a direction of negative
  // curvature along which -2 log L falls; or a maximum that the Newton step
  // from the point reaches lower (a small gradient along directions of
  // little curvature). Where the quadratic model of the exact products
  // foretold the Newton step's gain within a tenth, its gradient at that
  // point, G + H d (one product), stands for a walk of the gradient there.
  ProbeResult newton_descent() {
    // (A gain below a tenth of the tolerance starts no descent and fails
    // nothing: a short Newton step predicted to gain less than half of
    // that is not walked; such steps gain their prediction to 0.1 %.)
    ProbeResult newton = curvature(0.05 * F_tolerance);
    const bool foretold = curved() && newton.code == 2 && newton.whole_step &&
                          newton.point.size() == x.size() &&
                          std::abs(newton.gain - newton.predicted) <= 0.1 * newton.predicted;
    // (The run gives it without a product where no parameter lies at a
    // bound.)
    const std::vector<double> newton_gradient =
        foretold ? std::move(newton.model_gradient) : std::vector<double>();
    const auto bend_gradient = [&](std::span<const double> at, std::span<double> g) {
      if (!foretold) return projected_gradient(at, g);
      if (newton_gradient.size() == x.size()) {
        std::copy(newton_gradient.begin(), newton_gradient.end(), g.begin());
      } else {
        std::vector<double> d(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) d[i] = at[i] - x[i];
        hessian.product(d, g);
        for (std::size_t i = 0; i < x.size(); ++i) g[i] += G[i];
      }
      std::vector<int32_t> inward;
      std::vector<std::pair<int32_t, double>> out_of_range;
      project_on_bounds(at, bounds, g, inward, out_of_range, nullptr, held_bounds);
      return true;
    };
    return descend(
        std::move(newton), x, F, cases, bounds, probe_value,
        [this](std::span<const double> at, std::span<double> g) {
          return projected_gradient(at, g);
        },
        bend_gradient, curvatures(), foretold);
  }

  // 7. With a Ramsay curve, the long descent from X: along a valley or a
  // plateau where the curve's coefficients move far while the items
  // follow, the likelihood is far from quadratic beyond the grid's
  // spacing; the probes' steps gain a little of what the descent reaches,
  // and an estimator going on from their point stops again a little
  // further on. So too where the Newton step predicted half the tolerance
  // or more and gained less than half of that (steep items whose slopes
  // and asymptotes trade along a bent valley: EM, which crawls there,
  // stops 0.025 of -2 log L above what a descent reaches, and the short
  // descent's steps gain ever less). The descent's end replaces BEND where
  // it lies lower (code 3).
  void descend_along_curve(ProbeResult& bend) {
    const bool unforetold = bend.code == 2 && bend.predicted >= 0.5 * F_tolerance &&
                            bend.gain < 0.5 * bend.predicted && !(bend.gain > F_tolerance);
    if ((MLRCOM.BSP != 0 || unforetold) && curved() && N <= CURVE_DESCENT_PARAMETERS) {
      ProbeResult steps = curve_descent();
      if (steps.gain > bend.gain) {
        bend = std::move(steps);
        bend.code = 3;
      }
    }
  }

  // BEND more than the tolerance lower fails the point: a saddle (code 1)
  // or a lower point.
  void lower_point_fault(ProbeResult& bend) {
    if (bend.gain > F_tolerance) bend.gain = own_fall(bend.point);
    if (!(bend.gain > F_tolerance)) return;
    if (bend.code == 1)
      fault(PointFault::saddle, "THE POINT IS A SADDLE OF THE LIKELIHOOD: -2 LOG L FALLS BY " +
                                    reason_number(2.0 * bend.gain) +
                                    " ALONG A DIRECTION OF NEGATIVE CURVATURE");
    else
      fault(PointFault::lower_point,
            bend.code == 3 ? "A DESCENT FROM THE END POINT LOWERS -2 LOG L BY " +
                                 reason_number(2.0 * bend.gain)
                           : "A NEARBY POINT LOWERS -2 LOG L BY " + reason_number(2.0 * bend.gain) +
                                 ": THE NEWTON STEP FROM THE END POINT");
    check.better = std::move(bend.point);
  }

  std::span<const int32_t> IY;
  std::span<const double> COV;
  bool PROBE;
  PointCheck& check;
  double& GMAX;
  const int32_t NPAT, NITEM, N, NGRP;
  std::span<const double> X;
  bool tabled = false, fast_path = false, built = false, afresh = false;
  bool x_tabled = false;  // farray formed at X (tables_at_x)
  ProbArray farray, garray;
  std::vector<double> x, G, x0;
  std::optional<QuietLikelihood> quiet;
  double F = 0.0;
  // The curvature probe's products (products.h), whose tables give the
  // gradient of a covariate model too.
  HessianProducts hessian;
  std::span<const double> G_at_x;
  std::vector<ModelBound> bounds;
  std::vector<double> Gp;  // G projected on the bounds
  HeldBounds held_bounds;  // the projection's storage
  std::vector<int32_t> held;
  std::vector<std::pair<int32_t, double>> beyond;
  double cases = 0.0, tol = 0.0;
  static constexpr double F_tolerance = 0.5 * PROBE_TOLERANCE;
  int32_t worst = 0;
  ProbeValue probe_value;
  std::vector<double> own_curvature;  // curvatures()
  bool curvatures_asked = false;
  CurveRunOff curve_off;
  ProbeResult steeper;
  StepMaxima steps;
  // The point at which gradient() walks, and the step probe's re-fit's
  // gradient, direction and trial (their storage kept between calls).
  std::vector<double> gradient_at, refit_g, refit_g_new, refit_d, refit_trial;
  // The inverse of each parameter's own curvature, the re-fit's first
  // model (formed at the first re-fit).
  std::vector<double> refit_inverse;
  // The re-fit's start's shift of each held code from X (moved_back).
  std::vector<double> refit_shift;
};

}  // namespace

PointCheck maximum_check(std::span<const double> X, std::span<const int32_t> IY,
                         std::span<const double> COV, bool PROBE) {
  PointCheck check;
  const int32_t NPAT = DATDES.NNN, NITEM = DATDES.IVB, N = PARVAL.NFRCE;
  if (NPAT < 1 || NITEM < 1 || N < 1 ||
      IY.size() < std::size_t(NPAT) * (std::size_t(NITEM) + 1) || X.size() < std::size_t(N))
    return check;

  // 1. An item without a second category.
  if (const int32_t j = one_category_item(IY, NPAT, NITEM); j != 0) {
    check.fault = PointFault::one_category;
    check.reason = "ITEM " + std::to_string(j) +
                   " IS ANSWERED IN ONE CATEGORY ONLY: ITS LIKELIHOOD HAS NO MAXIMUM";
    check.no_maximum = true;
    return check;
  }
  // 1. A category no case gives, whose intercept runs off.
  if (const std::vector<EmptyCategory> e = runaway_intercepts(IY, NPAT, NITEM, N); !e.empty()) {
    check.fault = PointFault::empty_category;
    check.reason = runaway_reason(e.front());
    check.no_maximum = true;
    return check;
  }

  EndPointTest test(X, IY, COV, PROBE, check);
  if (!test.size_tables() || !test.walk_end_point()) return check;
  test.project_gradient();
  test.ready_probes();
  test.probe_run_off();
  if (test.beyond_limit() || test.gradient_fails() || test.rises_beyond_guard() || !PROBE ||
      !(check.value < PROBE_CEILING))
    return check;
  test.probe_stationary_point();
  test.test_step_maxima();
  return check;
}

bool may_go_on(const PointCheck& check) {
  if (check.no_maximum) return !check.better.empty();
  return check.fault == PointFault::gradient || check.fault == PointFault::bound ||
         check.fault == PointFault::lower_point || check.fault == PointFault::saddle ||
         check.fault == PointFault::plateau || check.fault == PointFault::step_maxima ||
         (check.fault == PointFault::slope && !check.better.empty());
}

PointCheck settle_convergence(std::span<const double> X, std::span<const int32_t> IY,
                              std::span<const double> COV) {
  // A solver that stopped for another reason (a limit, an error) keeps it,
  // unless the data give the truer one: no number of iterations reaches a
  // maximum that the likelihood does not have along the way it goes.
  const bool solver_failed = SOLVER_END.converged == 0 && SOLVER_END.no_descent == 0;
  PointCheck check = maximum_check(X, IY, COV);
  if (std::string off = curve_takes_weight_off(X, check.better, IY); !off.empty()) {
    check.reason = std::move(off);
    check.weight_off = true;
  }
  // (So too a step item whose location moved by whole nodes lies lower:
  // the solver's limit was spent between the wrong nodes.)
  const bool truer = check.no_maximum ||
                     (check.fault == PointFault::step_maxima && !check.better.empty());
  if (!check.reason.empty() && (!solver_failed || truer)) {
    SOLVER_END.converged = 0;
    SOLVER_END.reason = check.reason;
  } else if (check.reason.empty() && SOLVER_END.converged == 0 && SOLVER_END.no_descent == 1) {
    SOLVER_END.converged = 1;
    SOLVER_END.reason.clear();
  }
  SOLVER_END.note = SOLVER_END.converged == 1 ? check.note : std::string();
  if (!solver_failed) return check;
  PointCheck value_only;
  value_only.value = check.value;
  return value_only;
}

}  // namespace pellam
