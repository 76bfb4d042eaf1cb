// probe_curvature.cpp: the curvature probe, a Lanczos run on products of
// the Hessian with a vector (see probes.h).
#include "estimation/end_point/probes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "estimation/end_point/probe_steps.h"
#include "likelihood/girtfcn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "model/item_terms.h"
#include "model/qmultiiter.h"
#include "model/rcurve.h"

namespace pellam {

std::vector<double> usable_curvatures(std::span<const double> DIAGONAL, std::size_t N) {
  if (DIAGONAL.size() < N) return {};
  double top = 0.0, sum = 0.0;
  int32_t count = 0;
  for (std::size_t i = 0; i < N; ++i)
    if (DIAGONAL[i] > 0.0 && std::isfinite(DIAGONAL[i])) {
      top = std::max(top, DIAGONAL[i]);
      sum += DIAGONAL[i];
      ++count;
    }
  const double mean = count > 0 ? sum / count : 1.0;
  std::vector<double> d(N);
  for (std::size_t i = 0; i < N; ++i) {
    const double own = DIAGONAL[i] > 0.0 && std::isfinite(DIAGONAL[i]) ? DIAGONAL[i] : mean;
    d[i] = std::max(own, 1.0e-8 * top);
  }
  return d;
}

namespace {

// The smallest eigenvalue of the leading K x K block of the symmetric
// tridiagonal T (row stride KK), by bisection on the Sturm count.
double smallest_ritz_value(const double* T, std::size_t KK, std::size_t K) {
  if (K == 0) return 0.0;
  const auto d = [&](std::size_t a) { return T[a * KK + a]; };
  const auto e = [&](std::size_t a) { return T[a * KK + a + 1]; };  // a + 1 < K
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (std::size_t a = 0; a < K; ++a) {
    const double r = (a > 0 ? std::abs(e(a - 1)) : 0.0) + (a + 1 < K ? std::abs(e(a)) : 0.0);
    lo = std::min(lo, d(a) - r);
    hi = std::max(hi, d(a) + r);
  }
  // The number of eigenvalues below x.
  const auto below = [&](double x) {
    int32_t count = 0;
    double q = d(0) - x;
    for (std::size_t a = 0;; ++a) {
      if (q == 0.0) q = -1.0e-300;
      if (q < 0.0) ++count;
      if (a + 1 == K) break;
      q = d(a + 1) - x - e(a) * e(a) / q;
    }
    return count;
  };
  for (int32_t it = 0; it < 200 && hi - lo > 1.0e-12 * std::max(std::abs(lo), std::abs(hi)); ++it) {
    const double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    (below(mid) >= 1 ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

// The steps of the Lanczos run before CURVATURE_STEPS that can show that
// more steps would not change what the probe decides (from SETTLED_STEPS
// steps on, the products exact or differences of the gradient, a walk
// each): T positive definite; the Newton step's predicted
// gain growing by ever less, each step's increment at most 0.7 of the one
// before (an increment below a millionth of the tolerance counts as none;
// the increments to come then sum to at most 2.3 times the last); that
// gain plus ten times the last increment below half the tolerance
// (where the run would go on past K) and on the same side of a tenth of
// it as the gain itself (where the descent from the Newton step starts);
// and the smallest Ritz value at least 0.7 of the one before (no direction
// of much smaller curvature, nor of a negative one, coming into view: a
// saddle's shows as that value falls). settled() takes each step's gain
// (-1 where T is not positive definite) and smallest Ritz value in turn.
constexpr int32_t SETTLED_STEPS = 4;
// The steps over which a run past CURVATURE_STEPS measures the pace of its
// predicted gain (CurvatureRun::creeping).
constexpr int32_t CREEP_SPAN = 3;
// A Newton step no longer than this share of the grid's spacing, whose
// predicted gain the caller counts negligible, is not walked.
constexpr double SHORT_STEP = 1.0e-3;
struct SettledRun {
  double older = -1.0, last = -1.0;  // the gains of the two steps before
  double low = 0.0;                  // the smallest Ritz value of the step before
  bool settled(double gain, double smallest) {
    const double floor = 1.0e-6 * TAU;
    const double d = gain - last, d0 = last - older;
    const double reach = gain + 10.0 * std::max(d, 0.0);
    const bool ok = older >= 0.0 && last >= 0.0 && gain >= 0.0 && smallest > 0.0 &&
                    d >= -floor && d <= 0.7 * std::max(d0, 0.0) + floor && reach < 0.5 * TAU &&
                    (gain >= 0.1 * TAU || reach < 0.1 * TAU) && smallest >= 0.7 * low;
    older = last;
    last = gain;
    low = smallest;
    return ok;
  }
};

}  // namespace

namespace {

// Ritz values in ascending order ORDER, their vectors by columns of V
// (k x k, in the basis of the run's vectors).
struct RitzPairs {
  std::size_t k = 0;
  std::vector<double> eval, V;
  std::vector<std::size_t> order;
};

// F at X + t y, kept in RESULT with CODE where it falls furthest yet.
struct CurvatureTrials {
  std::span<const double> X;
  double F0;
  const ProbeValue& VALUE;
  ProbeResult& result;
  std::vector<double> y, x;
  void try_point(double t, int32_t code) {
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = X[i] + t * y[i];
    ++result.evaluations;
    const double f = VALUE(x);
    if (std::isfinite(f) && F0 - f > result.gain) {
      result.gain = F0 - f;
      result.point = x;
      result.code = code;
    }
  }
  // y, in the run's scaled coordinates, back in the model's: its length
  // there (y not yet made of unit length).
  double unscale(std::span<const double> scale) {
    double length = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
      y[i] *= scale[i];
      length += y[i] * y[i];
    }
    return std::sqrt(length);
  }
};

// The Lanczos run of probe_curvature, its steps in the order the probe
// takes them. It works in the coordinates z = x / scale, scale = 1 / sqrt
// of the parameter's own curvature (DIAGONAL), where every parameter's
// curvature is about 1: the Hessian there is S H S and the gradient S G.
// Measured in the model's own units the curvatures span several orders
// (an item's parameters some hundreds, the coefficient of a curve's tail
// a few), and a few steps find only the directions of the largest; the
// valley where the items and the curve trade lies along those of the
// smallest.
class CurvatureRun {
 public:
  CurvatureRun(std::span<const double> X, std::size_t n, const ProbeGradient& GRADIENT,
               const ProbeProduct& PRODUCT)
      : X(X),
        n(n),
        GRADIENT(GRADIENT),
        PRODUCT(PRODUCT),
        K(int32_t(std::min<std::size_t>(n, std::size_t(CURVATURE_STEPS)))),
        // With exact products (a fraction of a walk each) the steps go on
        // past K while the Newton step within them still gains: along a
        // direction of little curvature (a slope of a steep item, an
        // asymptote) ten steps may hold only part of a gain above the
        // tolerance.
        KMAX(PRODUCT ? int32_t(std::min<std::size_t>(n, std::size_t(4 * CURVATURE_STEPS))) : K),
        kk(std::size_t(KMAX)),
        xp(X.begin(), X.begin() + std::ptrdiff_t(n)),
        gp(n),
        gm(n),
        mask(n, 1.0),
        scale(n, 1.0),
        sg(n),
        sv(n),
        gains(kk + 1, -1.0) {}

  // The parameters that lie at a bound of their range stay out of the
  // directions (the bound holds them, or the gradient test has judged
  // them).
  void hold_bounded(std::span<const ModelBound> bounds) {
    for (const ModelBound& b : bounds) {
      if (bound_side(b, X) != 0) {
        mask[std::size_t(b.v - 1)] = 0.0;
        if (b.u >= 1) mask[std::size_t(b.u - 1)] = 0.0;
      }
    }
  }

  // The scales from DIAGONAL and the gradient G in the run's coordinates.
  void scale_coordinates(std::span<const double> DIAGONAL, std::span<const double> G) {
    if (const std::vector<double> d = usable_curvatures(DIAGONAL, n); !d.empty())
      for (std::size_t i = 0; i < n; ++i) scale[i] = 1.0 / std::sqrt(d[i]);
    for (std::size_t i = 0; i < n; ++i) sg[i] = scale[i] * G[i];
  }

  // The exact product where the caller forms it; else forward differences
  // from the gradient at X itself (GX, the caller's, or one walk for the
  // run): a product costs one walk, and its error of order h is far below
  // the curvatures that decide a saddle or a Newton step. False where that
  // gradient cannot be had.
  bool difference_base(std::span<const double> GX) {
    if (PRODUCT) return true;
    if (GX.size() >= n) {
      std::copy(GX.begin(), GX.begin() + std::ptrdiff_t(n), gm.begin());
      return true;
    }
    xp.assign(X.begin(), X.begin() + std::ptrdiff_t(n));
    return GRADIENT(xp, gm);
  }

  // The first vector, from a fixed pseudo-random start (a symmetric start
  // could miss a direction that breaks a symmetry) leaning on G, so that
  // the Newton step within the vectors found reaches far along the
  // directions that G excites. False where it vanishes.
  bool start() {
    Q.assign(n * kk, 0.0);
    w.resize(n);
    T.assign(kk * kk, 0.0);
    qg.assign(kk, 0.0);
    std::mt19937 draw(20261214u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    double gnorm = 0.0, norm = 0.0;
    for (std::size_t i = 0; i < n; ++i) gnorm += mask[i] * sg[i] * sg[i];
    gnorm = std::sqrt(gnorm);
    for (std::size_t i = 0; i < n; ++i) {
      Q[i] = unit(draw) / std::sqrt(double(n));
      if (gnorm > 0.0) Q[i] = 0.2 * Q[i] + sg[i] / gnorm;
      Q[i] *= mask[i];
      norm += Q[i] * Q[i];
    }
    norm = std::sqrt(norm);
    if (!(norm > 0.0)) return false;
    for (std::size_t i = 0; i < n; ++i) Q[i] /= norm;
    project_G(0);
    return true;
  }

  // Lanczos with full reorthogonalisation: its steps until KMAX, until
  // the run has settled what the probe decides, or until the next vector
  // vanishes. False where a product fails.
  bool run() {
    for (int32_t j = 0; j < KMAX; ++j) {
      const std::span<const double> qj(Q.data() + std::size_t(j) * n, n);
      if (!product(qj, w)) return false;
      ++steps;
      orthogonalise(j);
      if (j + 1 == KMAX || enough_steps(j)) break;
      if (!next_vector(j)) break;
    }
    return true;
  }

  // The Ritz pairs of the steps made.
  RitzPairs ritz_pairs() const {
    RitzPairs ritz;
    const std::size_t k = std::size_t(steps);
    ritz.k = k;
    std::vector<double> A(k * k);
    for (std::size_t a = 0; a < k; ++a)
      for (std::size_t b = 0; b < k; ++b) A[b * k + a] = T[b * kk + a];
    symmetric_eigen(int32_t(k), A, ritz.eval, ritz.V);
    ritz.order.resize(k);
    std::iota(ritz.order.begin(), ritz.order.end(), std::size_t(0));
    std::sort(ritz.order.begin(), ritz.order.end(),
              [&](std::size_t a, std::size_t b) { return ritz.eval[a] < ritz.eval[b]; });
    return ritz;
  }

  // Positive curvature in every direction found: the Newton step within
  // them, d = -Q T^-1 Q'G, from the Ritz pairs, shortened to the bounds
  // and REACH, tried with code 2.
  void try_newton_step(const RitzPairs& ritz, std::span<const ModelBound> bounds, double reach,
                       double negligible, CurvatureTrials& trials) {
    const std::size_t k = ritz.k;
    std::vector<double>& y = trials.y;
    std::fill(y.begin(), y.end(), 0.0);
    std::vector<double> qsg(k, 0.0);  // Q'G
    for (std::size_t m = 0; m < k; ++m)
      for (std::size_t i = 0; i < n; ++i) qsg[m] += Q[m * n + i] * mask[i] * sg[i];
    double last = 0.0;  // the step's coefficient of the last vector
    for (std::size_t e = 0; e < k; ++e) {
      double qge = 0.0;  // (V' Q' G)_e
      for (std::size_t m = 0; m < k; ++m) qge += ritz.V[e * k + m] * qsg[m];
      const double c = -qge / ritz.eval[e];
      last += c * ritz.V[e * k + k - 1];
      for (std::size_t m = 0; m < k; ++m) {
        const double cm = c * ritz.V[e * k + m];
        for (std::size_t i = 0; i < n; ++i) y[i] += cm * Q[m * n + i];
      }
    }
    std::vector<double> model_gradient = newton_model_gradient(qsg, last);
    const double length = trials.unscale(scale);
    if (!(length > 0.0 && std::isfinite(length))) return;
    for (std::size_t i = 0; i < n; ++i) y[i] /= length;
    const double t = feasible_step(X.first(n), y, bounds, std::min(length, reach));
    // A whole step shorter than a thousandth of the grid's spacing whose
    // predicted gain is negligible to the caller is not walked: so short a
    // step's gain is the quadratic model's to within a small part of its
    // own (the walk of F there would cost more than the rest of the probe).
    if (t == length && t <= SHORT_STEP * reach && predicted_gain(k) < negligible) return;
    if (t > 0.0) trials.try_point(t, 2);
    ProbeResult& result = trials.result;
    if (result.code == 2) {
      result.predicted = predicted_gain(k);
      result.whole_step = t == length;
      if (result.whole_step) result.model_gradient = std::move(model_gradient);
    }
  }

  // Along the Ritz vectors of the (at most two) negative Ritz values, both
  // ways: steps to where the parabola predicts a fall of 4 PROBE_TOLERANCE
  // and to REACH, within the bounds, tried with code 1.
  void try_negative_curvatures(const RitzPairs& ritz, std::span<const ModelBound> bounds,
                               double reach, CurvatureTrials& trials) const {
    const std::size_t k = ritz.k;
    std::vector<double>& y = trials.y;
    for (std::size_t r = 0; r < ritz.order.size() && r < 2; ++r) {
      const std::size_t e = ritz.order[r];
      if (!(ritz.eval[e] < 0.0)) break;
      std::fill(y.begin(), y.end(), 0.0);
      for (std::size_t m = 0; m < k; ++m) {
        const double c = ritz.V[e * k + m];
        for (std::size_t i = 0; i < n; ++i) y[i] += c * Q[m * n + i];
      }
      // The Ritz vector in the model's coordinates, of unit length, and the
      // curvature along it.
      const double length = trials.unscale(scale);
      if (!(length > 0.0) || !std::isfinite(length)) break;
      for (std::size_t i = 0; i < n; ++i) y[i] /= length;
      const double lambda = ritz.eval[e] / (length * length);
      const double t1 = std::min(std::sqrt(8.0 * TAU / -lambda), reach);
      for (const double sign : {1.0, -1.0}) {
        for (std::size_t i = 0; i < n; ++i) y[i] *= sign;
        const double tmax = feasible_step(X.first(n), y, bounds, reach);
        for (const double t : {std::min(t1, tmax), tmax}) {
          if (t > 0.0) trials.try_point(t, 1);
        }
        for (std::size_t i = 0; i < n; ++i) y[i] *= sign;
      }
    }
  }

 private:
  // The product of the Hessian with V in the run's coordinates into OUT:
  // the caller's exact product, or the difference of the gradients at
  // X + h V and X.
  bool product(std::span<const double> v, std::span<double> out) {
    constexpr double h = 1.0e-4;
    for (std::size_t i = 0; i < n; ++i) sv[i] = scale[i] * v[i];
    if (PRODUCT) {
      if (!PRODUCT(sv, gp)) return false;
      for (std::size_t i = 0; i < n; ++i) out[i] = mask[i] * scale[i] * gp[i];
      return true;
    }
    for (std::size_t i = 0; i < n; ++i) xp[i] = X[i] + h * sv[i];
    if (!GRADIENT(xp, gp)) return false;
    for (std::size_t i = 0; i < n; ++i) out[i] = mask[i] * scale[i] * (gp[i] - gm[i]) / h;
    return true;
  }

  // Q'G (G masked) for the predicted gain of the Newton step.
  void project_G(int32_t m) {
    double dot = 0.0;
    for (std::size_t i = 0; i < n; ++i) dot += Q[std::size_t(m) * n + i] * mask[i] * sg[i];
    qg[std::size_t(m)] = dot;
  }

  // W, the product with vector J, made orthogonal to every vector so far
  // (twice), its coefficients on vectors J - 1 and J the row J of T.
  void orthogonalise(int32_t j) {
    for (int32_t pass = 0; pass < 2; ++pass)
      for (int32_t m = 0; m <= j; ++m) {
        const double* qm = Q.data() + std::size_t(m) * n;
        double dot = 0.0;
        for (std::size_t i = 0; i < n; ++i) dot += w[i] * qm[i];
        if (pass == 0 && (m == j || m == j - 1)) T[std::size_t(j) * kk + std::size_t(m)] = dot;
        for (std::size_t i = 0; i < n; ++i) w[i] -= dot * qm[i];
      }
    if (j >= 1) T[std::size_t(j - 1) * kk + std::size_t(j)] = T[std::size_t(j) * kk + std::size_t(j - 1)];
  }

  // Whether J + 1 steps are enough. Before K: where the run has settled
  // what the probe decides (SettledRun). Past K: unless
  // the last step added a tenth of the tolerance or more to the predicted
  // gain, or that gain lies between half the tolerance and the tolerance,
  // where a few more steps decide the verdict (the gain of a direction of
  // little curvature, such as a 3PL item's asymptote with its slope and
  // intercept, grows slowly), and there unless it creeps (creeping).
  bool enough_steps(int32_t j) {
    if (j + 1 >= SETTLED_STEPS - 2 && j + 1 < K &&
        history.settled(predicted_gain(std::size_t(j + 1)),
                        smallest_ritz_value(T.data(), kk, std::size_t(j + 1))) &&
        j + 1 >= SETTLED_STEPS)
      return true;
    if (j + 1 >= K - CREEP_SPAN) gains[std::size_t(j + 1)] = predicted_gain(std::size_t(j + 1));
    if (j + 1 >= K) {
      const double gain = gains[std::size_t(j + 1)];
      if (!(gain - gained >= 0.1 * TAU) &&
          (!(gain >= 0.5 * TAU && gain < TAU) || creeping(j + 1)))
        return true;
      gained = gain;
    }
    return false;
  }

  // Past K, whether the predicted gain after S steps creeps: at the pace
  // of its last CREEP_SPAN steps, twice over, the steps left before KMAX
  // would not lift it to the tolerance. Along a direction of little
  // curvature the gain of each further step shrinks (those of a Lanczos
  // run on a positive definite T never grow for long), so the run would
  // end below the tolerance with the Newton step all but the one it has.
  bool creeping(int32_t S) const {
    if (S <= K) return false;
    const double gain = gains[std::size_t(S)], before = gains[std::size_t(S - CREEP_SPAN)];
    if (!(before >= 0.0)) return false;
    const double pace = std::max(gain - before, 0.0) / CREEP_SPAN;
    return gain + 2.0 * double(KMAX - S) * pace < TAU;
  }

  // Vector J + 1 from W; false where W has vanished.
  bool next_vector(int32_t j) {
    double beta = 0.0;
    for (std::size_t i = 0; i < n; ++i) beta += w[i] * w[i];
    beta = std::sqrt(beta);
    if (!(beta > 1.0e-10 * std::abs(T[std::size_t(j) * kk + std::size_t(j)]) + 1.0e-300))
      return false;
    double* next = Q.data() + std::size_t(j + 1) * n;
    for (std::size_t i = 0; i < n; ++i) next[i] = w[i] / beta;
    project_G(j + 1);
    return true;
  }

  // The gain of F predicted for the Newton step within the first k
  // vectors, 1/2 b' T^-1 b with b = Q'G, by elimination on the tridiagonal
  // T; -1 when T is not positive definite.
  double predicted_gain(std::size_t k) {
    diag.assign(k, 0.0);
    off.assign(k, 0.0);
    rhs.assign(qg.begin(), qg.begin() + std::ptrdiff_t(k));
    for (std::size_t a = 0; a < k; ++a) {
      diag[a] = T[a * kk + a];
      if (a + 1 < k) off[a] = T[a * kk + a + 1];
    }
    b_kept.assign(rhs.begin(), rhs.end());
    const std::vector<double>& b = b_kept;
    for (std::size_t a = 0; a < k; ++a) {
      if (a > 0) {
        const double l = off[a - 1] / diag[a - 1];
        diag[a] -= l * off[a - 1];
        rhs[a] -= l * rhs[a - 1];
      }
      if (!(diag[a] > 0.0)) return -1.0;
    }
    for (std::size_t a = k; a-- > 0;) {
      if (a + 1 < k) rhs[a] -= off[a] * rhs[a + 1];
      rhs[a] /= diag[a];
    }
    double gain = 0.0;
    for (std::size_t a = 0; a < k; ++a) gain += b[a] * rhs[a];
    return 0.5 * gain;
  }

  // The quadratic model's gradient at the Newton step's point, G + H d,
  // where no parameter lies at a bound (empty else): the run's
  // H Q = Q T + r e_k' (r the last residual, W) gives H d = -Q Q'G + r
  // times the step's LAST coefficient, in the run's coordinates, without a
  // product. QSG: Q'G.
  std::vector<double> newton_model_gradient(std::span<const double> qsg, double last) const {
    const bool all_free = std::all_of(mask.begin(), mask.end(), [](double m) { return m == 1.0; });
    std::vector<double> model_gradient;
    if (!all_free) return model_gradient;
    const std::size_t k = qsg.size();
    model_gradient.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      double qq = 0.0;
      for (std::size_t m = 0; m < k; ++m) qq += Q[m * n + i] * qsg[m];
      model_gradient[i] = (sg[i] - qq + last * w[i]) / scale[i];
    }
    return model_gradient;
  }

  std::span<const double> X;
  std::size_t n;
  const ProbeGradient& GRADIENT;
  const ProbeProduct& PRODUCT;
  int32_t K, KMAX;
  std::size_t kk;                       // T's row stride, KMAX
  std::vector<double> xp, gp, gm;       // the differences' point and gradients
  std::vector<double> mask, scale, sg;  // 0 at a bound; the scales; S G
  std::vector<double> sv;               // S V, the product's vector
  std::vector<double> Q, w, T;          // the vectors (n each), the residual, T (KMAX x KMAX)
  std::vector<double> qg, diag, off, rhs, b_kept;  // Q'G; predicted_gain's elimination
  std::vector<double> gains;            // from K - CREEP_SPAN steps on, the predicted gains
  int32_t steps = 0;                    // the steps made
  double gained = 0.0;                  // past K, the predicted gain of the step before
  SettledRun history;
};

}  // namespace

ProbeResult probe_curvature(std::span<const double> X, double F0, std::span<const double> G,
                            std::span<const ModelBound> bounds, const ProbeValue& VALUE,
                            const ProbeGradient& GRADIENT, const ProbeProduct& PRODUCT,
                            std::span<const double> GX, std::span<const double> DIAGONAL,
                            double NEGLIGIBLE) {
  ProbeResult result;
  const std::size_t n = std::min(X.size(), G.size());
  if (n < 2 || !std::isfinite(F0)) return result;
  CurvatureRun run(X, n, GRADIENT, PRODUCT);
  run.hold_bounded(bounds);
  run.scale_coordinates(DIAGONAL, G);
  if (!run.difference_base(GX) || !run.start() || !run.run()) return result;
  const RitzPairs ritz = run.ritz_pairs();
  const double reach = grid_step();
  CurvatureTrials trials{X, F0, VALUE, result, std::vector<double>(n), std::vector<double>(n)};
  if (!ritz.order.empty() && ritz.eval[ritz.order[0]] > 0.0)
    run.try_newton_step(ritz, bounds, reach, NEGLIGIBLE, trials);
  else
    run.try_negative_curvatures(ritz, bounds, reach, trials);
  return result;
}

}  // namespace pellam
