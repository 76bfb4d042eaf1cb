// em_population.cpp: the latent-density parts of the EM cycle over the
// product grid (see em_population.h).
#include "estimation/em_population.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "estimation/end_point/bounds.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "optim/setulb.h"
#include "optim/taskword.h"

namespace pellam {

namespace {

constexpr int32_t CORRECTIONS = 5;
constexpr double STEP = double(1.0e-6f);  // M-step differences
// The correlation step's objective is a sum over the grid points, cheap to
// evaluate: its solver runs to the precision of the objective, so that no
// shortfall of the step is carried from cycle to cycle.
constexpr double CORRELATION_FACTR = 10.0;
constexpr double SCORE_STEP = 1.0e-5;           // differences of log W in l
constexpr double NEWTON_STEP = 1.0e-4;          // differences of the gradient along the EM step
// The Newton step: at most MAX_ALPHA EM steps, and within the trust region
// (CorrelationStep::radius) of these bounds.
constexpr double MAX_ALPHA = 1.0e4;
constexpr double MIN_RADIUS = 0.01;
constexpr double MAX_RADIUS = 2.0;
constexpr double RADIUS_GROWTH = 2.0;
constexpr double CHECK_STEP = double(1.0e-3f);  // gradient check differences

bool ramsay_model() { return FACINF.FACTORS == 1 && MLRCOM.BSP > 0; }
bool correlated_model() { return FACINF.FACTORS > 1 && FACINF.VARFORM != 0; }

int32_t rpat(int32_t a, int32_t j) {
  return PATTERN_MATRIX.RPATMX[std::size_t(a * (a - 1) / 2 + j - 1)];
}

// An unbounded L-BFGS-B problem of N variables: OBJECTIVE(x, f, g) at every
// request, until the solver stops; x holds its final point. The solver sees
// f measured from its value at the start: its relative-reduction test
// (FACTR times the machine precision times |f|) would otherwise compare each
// decrease with the level of the whole objective (the marginal -log L of the
// spline step), which no parameter moves, and end the M-step after the first
// few steps while its gain is still far above the precision of f.
// With LIMIT above 0 every entry of x stays within +-LIMIT.
template <class Objective>
void minimise(std::vector<double>& x, double factr, Objective objective, double limit = 0.0) {
  const int32_t n = int32_t(x.size());
  if (n < 1) return;
  std::vector<double> l(x.size(), -limit), u(x.size(), limit), g(x.size(), 0.0);
  std::vector<int32_t> nbd(x.size(), limit > 0.0 ? 2 : 0), iwa(3 * x.size(), 0);
  if (limit > 0.0)
    for (double& e : x) e = std::clamp(e, -limit, limit);
  std::vector<double> wa(std::size_t(setulb_work_size(n, CORRECTIONS)), 0.0);
  std::string task, csave;
  bool lsave[4] = {};
  int32_t isave[44] = {};
  double dsave[29] = {};
  double f = 0.0, offset = 0.0;
  bool first = true;
  set_word(task, "START");
  for (;;) {
    SETULB(n, CORRECTIONS, x, l, u, nbd, f, g, factr, 1.0e-5, wa, iwa, task, -1, csave, lsave,
           isave, dsave);
    if (word_starts(task, "FG")) {
      objective(x, f, g);
      if (first && std::isfinite(f)) offset = f;
      first = false;
      f -= offset;
      continue;
    }
    if (word_starts(task, "NEW_X")) continue;
    break;
  }
}

// The coefficients of the Ramsay curve in X (K of them, at the codes
// IKNOTS) that minimise OBJECTIVE(), a function of X, from their values
// there, by minimise on differences of STEP; X keeps its coefficients as
// they were.
template <class Objective>
std::vector<double> curve_minimum(std::span<double> X, int32_t K, Objective objective) {
  const auto at = [&](int32_t k) -> double& {
    return X[std::size_t(MLRCOM.IKNOTS[std::size_t(k)] - 1)];
  };
  std::vector<double> b(static_cast<std::size_t>(K));
  for (int32_t k = 0; k < K; ++k) b[std::size_t(k)] = at(k);
  const std::vector<double> b0 = b;
  minimise(b, 1.0e7, [&](std::vector<double>& x, double& f, std::vector<double>& g) {
    for (int32_t k = 0; k < K; ++k) at(k) = x[std::size_t(k)];
    f = objective();
    for (int32_t k = 0; k < K; ++k) {
      at(k) += STEP;
      g[std::size_t(k)] = (objective() - f) / STEP;
      at(k) -= STEP;
    }
  });
  for (int32_t k = 0; k < K; ++k) at(k) = b0[std::size_t(k)];
  return b;
}

double fcnc(std::span<const double> X, std::span<const int32_t> IY) {
  double F = 0.0;
  GIRTFCNC(PARVAL.NFRCE, X, F, IY);
  return F;
}

double fcnrc(std::span<const double> X, std::span<const int32_t> IY) {
  double F = 0.0;
  GIRTFCNRC(PARVAL.NFRCE, X, F, IY);
  return F;
}

}  // namespace

bool em_cycle_weights(std::span<const double> X, std::span<const double> base,
                      std::span<double> W) {
  std::copy(base.begin(), base.end(), W.begin());
  return density_weights(X, W);
}

int32_t em_correlation_factor(std::span<const double> X, std::vector<double>& l,
                              std::vector<int32_t>& FMAP) {
  const int32_t D = std::max(FACINF.FACTORS, 1);
  FMAP.assign(std::size_t(D) * std::size_t(D), 0);
  l.clear();
  std::vector<double> diag(std::size_t(D), 1.0);
  std::vector<int32_t> row;  // row a of each entry
  const auto fmap = [&](int32_t a, int32_t j) -> int32_t& {
    return FMAP[std::size_t(j - 1) * std::size_t(D) + std::size_t(a - 1)];
  };
  for (int32_t a = 2; a <= D; ++a) {
    double da = 1.0;
    for (int32_t j = 1; j < a; ++j) {
      const int32_t K = rpat(a, j);
      if (K < 1) continue;
      double v = std::size_t(K) <= X.size() ? X[std::size_t(K - 1)] : 0.0;
      if (j > 1) {
        for (int32_t w = 1; w < j; ++w) {
          const int32_t p = fmap(a, w), q = fmap(j, w);
          if (p > 0 && q > 0) v -= l[std::size_t(p - 1)] * l[std::size_t(q - 1)];
        }
        v /= diag[std::size_t(j - 1)];
      }
      l.push_back(v);
      row.push_back(a);
      fmap(a, j) = int32_t(l.size());
      da -= v * v;
    }
    diag[std::size_t(a - 1)] = std::sqrt(da);
  }
  for (std::size_t n = 0; n < l.size(); ++n) l[n] /= diag[std::size_t(row[n] - 1)];
  return int32_t(l.size());
}

// With W(g) proportional to b(g) exp(-(x' P x - x'x) / 2), b the product
// weight, x the point's traits and P = R^-1, and the n(g) summing to N, the
// objective is, up to a constant,
//   Q = -tr(P S) / 2 - N log sum_g exp(c(g) - x_g' P x_g / 2),
// c(g) = log b(g) + x_g'x_g / 2, S = sum_g n(g) x_g x_g'. Its derivative by
// P is -(S - N T) / 2, T the second moments of the grid density W / sum W;
// by R it is G = -P (dQ/dP) P; and through R = E M E, M = L L', E =
// diag(M)^(-1/2), by an entry l(a, j) of the unit-diagonal factor L,
//   dQ/dl(a, j) = 2 (E G E L)(a, j) - 2 l(a, j) (R G)(a, a) / M(a, a).
CorrelationObjective::CorrelationObjective(std::span<const int32_t> FMAP, const EmGrid& grid,
                                           std::span<const double> base,
                                           std::span<const double> counts)
    : D_(std::size_t(std::max(grid.D, 1))), FMAP_(FMAP), grid_(grid) {
  S_.assign(D_ * D_, 0.0);
  for (int64_t g = 0; g < grid.points; ++g) {
    const double b = base[std::size_t(g)];
    if (!(b > 0.0)) continue;  // a point of weight 0 keeps it at every R
    const double* x = grid.theta.data() + std::size_t(g) * D_;
    double xx = 0.0;
    for (std::size_t a = 0; a < D_; ++a) xx += x[a] * x[a];
    points_.push_back(g);
    c_.push_back(std::log(b) + 0.5 * xx);
    const double n = counts.empty() ? 0.0 : counts[std::size_t(g)];
    N_ += n;
    for (std::size_t a = 0; a < D_; ++a)
      for (std::size_t j = 0; j < D_; ++j) S_[at(a, j)] += n * x[a] * x[j];
  }
  t_.resize(points_.size());
  for (std::vector<double>* m : {&L_, &Li_, &R_, &P_, &T_, &G_, &H_}) m->assign(D_ * D_, 0.0);
  d_.assign(D_, 1.0);
}

std::size_t CorrelationObjective::pos(std::size_t a, std::size_t j) const {
  return std::size_t(FMAP_[j * D_ + a] - 1);
}

void CorrelationObjective::density(std::span<const double> l) {
  const std::size_t D = D_;
  // L, the diagonal d of L L', and L^-1 by forward substitution.
  for (std::size_t a = 0; a < D; ++a) {
    d_[a] = 1.0;
    for (std::size_t j = 0; j < D; ++j) {
      double v = a == j ? 1.0 : 0.0;
      if (j < a) {
        v = l[pos(a, j)];
        d_[a] += v * v;
      }
      L_[at(a, j)] = v;
    }
  }
  for (std::size_t j = 0; j < D; ++j)
    for (std::size_t a = 0; a < D; ++a) {
      double v = a == j ? 1.0 : 0.0;
      for (std::size_t k = j; k < a; ++k) v -= L_[at(a, k)] * Li_[at(k, j)];
      Li_[at(a, j)] = v;
    }
  // R = E L L' E and P = E^-1 L'^-1 L^-1 E^-1.
  for (std::size_t a = 0; a < D; ++a)
    for (std::size_t b = 0; b < D; ++b) {
      double r = 0.0, p = 0.0;
      for (std::size_t k = 0; k < D; ++k) {
        r += L_[at(a, k)] * L_[at(b, k)];
        p += Li_[at(k, a)] * Li_[at(k, b)];
      }
      const double s = std::sqrt(d_[a] * d_[b]);
      R_[at(a, b)] = r / s;
      P_[at(a, b)] = p * s;
    }
  // t(g) = c(g) - x' P x / 2 and sum_g exp(t(g)), scaled by its largest term.
  double top = -HUGE_VAL;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const double* x = grid_.theta.data() + std::size_t(points_[i]) * D;
    double q = 0.0;
    for (std::size_t a = 0; a < D; ++a) {
      double s = 0.0;
      for (std::size_t b = 0; b < D; ++b) s += P_[at(a, b)] * x[b];
      q += x[a] * s;
    }
    t_[i] = c_[i] - 0.5 * q;
    top = std::max(top, t_[i]);
  }
  top_ = top;
  Z_ = 0.0;
  for (std::size_t i = 0; i < points_.size(); ++i) Z_ += std::exp(t_[i] - top);
}

void CorrelationObjective::log_weights(std::span<const double> l, std::span<double> out) {
  density(l);
  std::fill(out.begin(), out.end(), 0.0);
  const double logZ = top_ + std::log(Z_);
  for (std::size_t i = 0; i < points_.size(); ++i) out[std::size_t(points_[i])] = t_[i] - logZ;
}

double CorrelationObjective::operator()(std::span<const double> l, std::span<double> G) {
  const std::size_t D = D_;
  density(l);
  // T, the second moments of the grid density.
  std::fill(T_.begin(), T_.end(), 0.0);
  for (std::size_t i = 0; i < points_.size(); ++i) {
    const double* x = grid_.theta.data() + std::size_t(points_[i]) * D;
    const double e = std::exp(t_[i] - top_);
    for (std::size_t a = 0; a < D; ++a)
      for (std::size_t b = 0; b < D; ++b) T_[at(a, b)] += e * x[a] * x[b];
  }
  const double Z = Z_;
  double Q = -N_ * (top_ + std::log(Z));
  for (std::size_t k = 0; k < D * D; ++k) {
    Q -= 0.5 * P_[k] * S_[k];
    T_[k] = -0.5 * (S_[k] - N_ * T_[k] / Z);  // now dQ/dP
  }
  // G = -P (dQ/dP) P; H = E G E.
  for (std::size_t a = 0; a < D; ++a)
    for (std::size_t b = 0; b < D; ++b) {
      double s = 0.0;
      for (std::size_t k = 0; k < D; ++k) s += T_[at(a, k)] * P_[at(k, b)];
      H_[at(a, b)] = s;
    }
  for (std::size_t a = 0; a < D; ++a)
    for (std::size_t b = 0; b < D; ++b) {
      double s = 0.0;
      for (std::size_t k = 0; k < D; ++k) s += P_[at(a, k)] * H_[at(k, b)];
      G_[at(a, b)] = -s;
    }
  for (std::size_t a = 0; a < D; ++a)
    for (std::size_t b = 0; b < D; ++b) H_[at(a, b)] = G_[at(a, b)] / std::sqrt(d_[a] * d_[b]);
  for (std::size_t a = 1; a < D; ++a) {
    double rg = 0.0;  // (R G)(a, a)
    for (std::size_t k = 0; k < D; ++k) rg += R_[at(a, k)] * G_[at(k, a)];
    for (std::size_t j = 0; j < a; ++j) {
      double hl = 0.0;  // (H L)(a, j)
      for (std::size_t k = j; k < D; ++k) hl += H_[at(a, k)] * L_[at(k, j)];
      G[pos(a, j)] = -2.0 * (hl - L_[at(a, j)] * rg / d_[a]);
    }
  }
  return -Q;
}

void CorrelationSums::start(std::span<const double> X, const EmGrid& grid,
                            std::span<const double> base) {
  std::vector<double> l;
  std::vector<int32_t> FMAP;
  K = em_correlation_factor(X, l, FMAP);
  ng_ = std::size_t(grid.points);
  const std::size_t k = std::size_t(K);
  vsum.assign(K > 0 ? ng_ : 0, 0.0);
  U.assign(k * k, 0.0);
  u_.assign(k, 0.0);
  s.assign(k * ng_, 0.0);
  ws_.assign(k * ng_, 0.0);
  if (K < 1) return;
  CorrelationObjective objective(FMAP, grid, base, {});
  std::vector<double> up(ng_), down(ng_);
  for (std::size_t e = 0; e < k; ++e) {
    const double l0 = l[e];
    l[e] = l0 + SCORE_STEP;
    objective.log_weights(l, up);
    l[e] = l0 - SCORE_STEP;
    objective.log_weights(l, down);
    l[e] = l0;
    for (std::size_t g = 0; g < ng_; ++g) {
      s[e * ng_ + g] = (up[g] - down[g]) / (2.0 * SCORE_STEP);
      ws_[e * ng_ + g] = grid.weight[g] * s[e * ng_ + g];
    }
  }
}

void CorrelationSums::add(const double* v, double f) {
  if (K < 1) return;
  const std::size_t k = std::size_t(K);
  const int64_t NP = int64_t(ng_);
  // vsum with the first score's sum, in one pass over the points.
  if (!(f > 0.0)) {
    for (std::size_t g = 0; g < ng_; ++g) vsum[g] += v[g];
    return;
  }
  for (std::size_t e = 0; e < k; ++e)
    u_[e] = em_score_sum(NP, v, ws_.data() + e * ng_, e == 0 ? vsum.data() : nullptr);
  for (std::size_t e = 0; e < k; ++e)
    for (std::size_t m = 0; m < k; ++m) U[e * k + m] += u_[e] * u_[m] / f;
}

void em_correlation_mstep(std::span<double> X, const EmGrid& grid, std::span<const double> base,
                          const CorrelationSums& sums, CorrelationStep& step) {
  step.alpha = 1.0;
  const int32_t K = em_correlation_factor(X, step.l0, step.FMAP);
  if (K < 1 || K != sums.K) return;
  const std::size_t k = std::size_t(K), ng = std::size_t(grid.points);
  std::vector<double> n(ng);
  for (std::size_t g = 0; g < ng; ++g) n[g] = grid.weight[g] * sums.vsum[g];
  CorrelationObjective objective(step.FMAP, grid, base, n);
  step.l1 = step.l0;
  // Each entry of the factor within its limit, every correlation within
  // CORRELATION_LIMIT (bounds.h): the step bounded where an entry lies
  // beyond half the limit (a correlation beyond 0.996; below, the step's
  // path as unbounded), its end within the limit.
  const bool near_limit = std::any_of(step.l0.begin(), step.l0.end(), [](double e) {
    return std::abs(e) > 0.5 * CORRELATION_FACTOR_LIMIT;
  });
  minimise(
      step.l1, CORRELATION_FACTR,
      [&](std::vector<double>& x, double& f, std::vector<double>& g) { f = objective(x, g); },
      near_limit ? CORRELATION_FACTOR_LIMIT : 0.0);
  for (double& e : step.l1) e = std::clamp(e, -CORRELATION_FACTOR_LIMIT, CORRELATION_FACTOR_LIMIT);
  EMCORRXTOXD(step.l1, X, step.FMAP);

  // The marginal likelihood along d = l1 - l0: slope -G0'd, and curvature
  // d'Q''d (differences of the gradient along d) plus the posterior
  // variance of the score along d, sum_g n(g) (s(g)'d)^2 - d'U d.
  // The path l(t) = sinh(asinh(l0) + t dz), dz = asinh(l1) - asinh(l0),
  // each entry on the scale of Fisher's z of its correlation's factor (r =
  // tanh z for one correlation), where the likelihood is far nearer a
  // parabola than in l, which grows without bound near r = +-1: at t = 0
  // its tangent v = cosh(z0) dz and second derivative w = l0 dz^2.
  std::vector<double> d(k), v(k), w(k), G0(k), Gp(k), Gm(k), x(k);
  for (std::size_t e = 0; e < k; ++e) {
    d[e] = step.l1[e] - step.l0[e];
    const double dz = std::asinh(step.l1[e]) - std::asinh(step.l0[e]);
    v[e] = std::sqrt(1.0 + step.l0[e] * step.l0[e]) * dz;
    w[e] = step.l0[e] * dz * dz;
  }
  objective(step.l0, G0);
  for (const double t : {NEWTON_STEP, -NEWTON_STEP}) {
    for (std::size_t e = 0; e < k; ++e) x[e] = step.l0[e] + t * v[e];
    objective(x, t > 0 ? Gp : Gm);
  }
  double slope = 0.0, curvature = 0.0, vUv = 0.0;
  for (std::size_t e = 0; e < k; ++e) {
    slope -= G0[e] * v[e];
    curvature -= (Gp[e] - Gm[e]) * v[e] / (2.0 * NEWTON_STEP) + G0[e] * w[e];
    for (std::size_t m = 0; m < k; ++m) vUv += v[e] * sums.U[e * k + m] * v[m];
  }
  double spread = 0.0;
  for (std::size_t g = 0; g < ng; ++g) {
    double sv = 0.0;
    for (std::size_t e = 0; e < k; ++e) sv += sums.s[e * ng + g] * v[e];
    spread += n[g] * sv * sv;
  }
  curvature += spread - vUv;
  // The step's length: the Newton point where the likelihood along the path
  // is concave, else (slope up the path, curvature not negative: the flat
  // tail near r = +-1) the edge of the trust region; never beyond it, and
  // never shorter than the EM step.
  double turn = 0.0, dz_max = 0.0;  // d'd_before, the largest |dz|
  if (step.d_before.size() == k)
    for (std::size_t e = 0; e < k; ++e) turn += d[e] * step.d_before[e];
  for (std::size_t e = 0; e < k; ++e)
    dz_max = std::max(dz_max, std::fabs(std::asinh(step.l1[e]) - std::asinh(step.l0[e])));
  if (turn < 0.0)
    step.radius = std::max(MIN_RADIUS, step.radius / RADIUS_GROWTH);
  else if (turn > 0.0 && step.capped)
    step.radius = std::min(MAX_RADIUS, step.radius * RADIUS_GROWTH);
  step.d_before = d;
  step.capped = false;
  if (!(slope > 0.0) || !(dz_max > 0.0)) return;
  const double edge = step.radius / dz_max;  // t at the trust region's edge
  const double t = curvature < 0.0 ? -slope / curvature : edge;
  step.alpha = std::max(1.0, std::min({t, edge, MAX_ALPHA}));
  step.capped = step.alpha >= edge && edge > 1.0;
}

void em_correlation_point(const CorrelationStep& step, double t, std::span<double> X) {
  if (step.l1.empty()) return;
  std::vector<double> l = step.l1;
  if (t != 1.0)
    for (std::size_t e = 0; e < l.size(); ++e) {
      const double z0 = std::asinh(step.l0[e]);
      l[e] = std::clamp(std::sinh(z0 + t * (std::asinh(step.l1[e]) - z0)),
                        -CORRELATION_FACTOR_LIMIT, CORRELATION_FACTOR_LIMIT);
    }
  EMCORRXTOXD(l, X, step.FMAP);
}

void em_spline_mstep(std::span<double> X, std::span<const double> counts,
                     std::span<const int32_t> IY) {
  const int32_t K = std::clamp(MLRCOM.KNOTS, 0, int32_t(MLRCOM.IKNOTS.size()));
  const auto at = [&](int32_t k) -> double& {
    return X[std::size_t(MLRCOM.IKNOTS[std::size_t(k)] - 1)];
  };
  for (int32_t k = 0; k < K; ++k) {
    const int32_t c = MLRCOM.IKNOTS[std::size_t(k)];
    if (c < 1 || std::size_t(c) > X.size()) return;  // the model check numbers them all free
  }
  const std::size_t Q = std::min(counts.size(), std::size_t(std::max(RUNOPT.NQUAD, 0)));
  std::vector<double> W(std::max<std::size_t>(Q, 1));
  // -sum_q n(q) log W(q): the expected complete-data log-likelihood of the
  // density, up to its sign and the items' terms, which the coefficients do
  // not move. A point of positive count where the curve puts no mass gives
  // +infinity, which the solver's line search steps back from.
  const auto objective = [&]() {
    ramsay_weights(X, W);
    double f = 0.0;
    for (std::size_t q = 0; q < Q; ++q)
      if (counts[q] > 0.0) f -= counts[q] * std::log(W[q]);
    return f;
  };
  std::vector<double> b0(static_cast<std::size_t>(K));
  for (int32_t k = 0; k < K; ++k) b0[std::size_t(k)] = at(k);
  std::vector<double> b = curve_minimum(X, K, objective);
  // The marginal likelihood along the EM step d = b - b0, where the EM
  // creeps when the curve takes mass off a point: the step is doubled while
  // the likelihood improves (up to 10^4 EM steps), and the EM point
  // kept when the first doubling does not improve it.
  const auto point = [&](double t) {
    for (int32_t k = 0; k < K; ++k)
      at(k) = b0[std::size_t(k)] + t * (b[std::size_t(k)] - b0[std::size_t(k)]);
  };
  point(1.0);
  double best = fcnrc(X, IY), alpha = 1.0;
  for (double t = 2.0; t <= 1e4; t *= 2.0) {
    point(t);
    const double f = fcnrc(X, IY);
    if (!(f < best)) break;
    best = f;
    alpha = t;
  }
  point(alpha);
  // From there the marginal likelihood itself, with the items held: the EM
  // step alone creeps where the curve's mass leaves a point.
  b = curve_minimum(X, K, [&] { return fcnrc(X, IY); });
  for (int32_t k = 0; k < K; ++k) at(k) = b[std::size_t(k)];
}

double em_check_likelihood(std::span<const double> X, std::span<const int32_t> IY,
                           ProbArray& farray) {
  if (ramsay_model()) return fcnrc(X, IY);
  if (correlated_model()) return fcnc(X, IY);
  MAKEFARRAY(PARVAL.NFRCE, X, IY, farray);
  double F = 0.0;
  GIRTFCN_M(PARVAL.NFRCE, X, F, IY, farray);
  return F;
}

void em_check_gradient(std::span<double> X, std::span<const int32_t> IY, std::span<double> G,
                       ProbArray& farray, ProbArray& garray) {
  const int32_t NPAR = PARVAL.NFRCE;
  if (ramsay_model()) {
    GIRTGDNRC(NPAR, X, G, IY);
    return;
  }
  if (correlated_model()) {
    GIRTGDNC(NPAR, X, G, IY);
    std::vector<double> l;
    std::vector<int32_t> FMAP;
    if (em_correlation_factor(X, l, FMAP) < 1) return;
    // Central differences: a one-sided difference is off by half the step
    // times the curvature, which at N 1000 is a gradient of 0.1 at the
    // maximum itself, more than any CMETHOD 3 criterion.
    const int32_t D = FACINF.FACTORS;
    for (int32_t a = 2; a <= D; ++a)
      for (int32_t j = 1; j < a; ++j) {
        const int32_t n = FMAP[std::size_t(j - 1) * std::size_t(D) + std::size_t(a - 1)];
        const int32_t K = rpat(a, j);
        if (n < 1 || K < 1 || std::size_t(K) > G.size()) continue;
        double& ln = l[std::size_t(n - 1)];
        const double l0 = ln;
        ln = l0 + CHECK_STEP;
        EMCORRXTOXD(l, X, FMAP);
        const double Fp = fcnc(X, IY);
        ln = l0 - CHECK_STEP;
        EMCORRXTOXD(l, X, FMAP);
        const double Fm = fcnc(X, IY);
        ln = l0;
        EMCORRXTOXD(l, X, FMAP);
        G[std::size_t(K - 1)] = (Fp - Fm) / (2.0 * CHECK_STEP);
      }
    return;
  }
  MAKEFARRAY(NPAR, X, IY, farray);
  MAKEGARRAY(NPAR, X, IY, garray);
  std::fill(G.begin(), G.end(), 0.0);
  GIRTGDN_M(NPAR, X, G, IY, farray, garray);
}

void ramsay_nearest_normal(std::span<double> X) {
  const int32_t K = std::clamp(MLRCOM.KNOTS, 0, int32_t(MLRCOM.IKNOTS.size()));
  for (int32_t k = 0; k < K; ++k) {
    const int32_t c = MLRCOM.IKNOTS[std::size_t(k)];
    if (c < 1 || std::size_t(c) > X.size()) return;
  }
  const auto at = [&](int32_t k) -> double& {
    return X[std::size_t(MLRCOM.IKNOTS[std::size_t(k)] - 1)];
  };
  const std::size_t Q = std::size_t(std::clamp(RUNOPT.NQUAD, 0, int32_t(QUADGR.QWGT.size())));
  std::vector<double> W(std::max<std::size_t>(Q, 1));
  // The end nodes weigh 0 under every curve: they are left out.
  const auto objective = [&]() {
    ramsay_weights(X, W);
    double f = 0.0;
    for (std::size_t q = 1; q + 1 < Q; ++q) f -= QUADGR.QWGT[q] * std::log(W[q]);
    return f;
  };
  const std::vector<double> b = curve_minimum(X, K, objective);
  for (int32_t k = 0; k < K; ++k) at(k) = b[std::size_t(k)];
}

void EMCORRXTOXD(std::span<const double> x, std::span<double> X, std::span<const int32_t> FMAP) {
  if (FACINF.VARFORM == 0) return;
  const int32_t D = FACINF.FACTORS;
  std::vector<double> d(static_cast<std::size_t>(std::max(D, 0)), 1.0);
  const auto l = [&](int32_t a, int32_t j) {
    return x[std::size_t(FMAP[std::size_t(j - 1) * std::size_t(D) + std::size_t(a - 1)] - 1)];
  };
  const auto code = [&](int32_t a, int32_t j) {
    return PATTERN_MATRIX.RPATMX[std::size_t(a * (a - 1) / 2 + j - 1)];
  };
  for (int32_t s = 1; s <= D; ++s) {
    for (int32_t j = 1; j < s; ++j) {
      const int32_t K = code(s, j);
      if (K < 1) continue;
      const double t = l(s, j);
      d[std::size_t(s - 1)] += t * t;
      double v = t;
      for (int32_t w = 1; w < j; ++w) v += l(s, w) * l(j, w);
      X[std::size_t(K - 1)] = v;
    }
    for (int32_t j = 1; j < s; ++j) {
      const int32_t K = code(s, j);
      if (K >= 1) X[std::size_t(K - 1)] /= std::sqrt(d[std::size_t(s - 1)] * d[std::size_t(j - 1)]);
    }
  }
}

}  // namespace pellam
