// em_m.cpp: EM over the product grid of several dimensions (see em_m.h).
#include "estimation/em_m.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "estimation/em1.h"
#include "estimation/em_accel.h"
#include "estimation/em_population.h"
#include "estimation/end_point/verdict.h"
#include "estimation/lbfgsb.h"
#include "estimation/xtoxd.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "likelihood/pattern_walk.h"
#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"
#include "model/qmultiiter.h"
#include "model/rcurve.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// sum_g w[g] W[g] over g = 0..n-1 in order, and the same of t with T at
// once (two chains side by side); kept out of line so that each chain
// stays in a register.
[[gnu::noinline]] double weighted_sum(const double* w, const double* W, std::size_t n) {
  double s = 0.0;
  for (std::size_t g = 0; g < n; ++g) s += w[g] * W[g];
  return s;
}
[[gnu::noinline]] void weighted_sums(const double* w, const double* W, const double* t,
                                     const double* T, std::size_t n, double& sw, double& st) {
  double a = 0.0, b = 0.0;
  for (std::size_t g = 0; g < n; ++g) {
    a += w[g] * W[g];
    b += t[g] * T[g];
  }
  sw = a;
  st = b;
}
// sum over the points l in ORDER of t[l-1] T[l-1].
[[gnu::noinline]] double ordered_sum(const double* t, const double* T,
                                     std::span<const int64_t> order) {
  double s = 0.0;
  for (const int64_t l : order) s += t[l - 1] * T[l - 1];
  return s;
}

// With a Ramsay curve EM creeps along the valley in which the curve and the
// item parameters trade (each cycle a small step, the same way). Every SPAN
// cycles the likelihood is followed along the step that the span made,
// X - Xspan: the step is doubled from X while the likelihood falls (up to
// 10^4 spans), X kept where it is when the first span does not improve it.
// A single cycle's step is no guide: its fast components overshoot where
// the slow one has barely moved; over a span they have settled.
constexpr int32_t SPAN = 10;
void follow_span(std::span<double> X, std::span<const double> Xspan, std::vector<double>& X1,
                 std::span<const int32_t> IY, ProbArray& farray) {
  X1.assign(X.begin(), X.begin() + std::ptrdiff_t(Xspan.size()));
  const auto point = [&](double t) {
    for (std::size_t i = 0; i < X1.size(); ++i) X[i] = X1[i] + t * (X1[i] - Xspan[i]);
  };
  double best = em_check_likelihood(X, IY, farray), alpha = 0.0;
  for (double t = 1.0; t <= 1e4; t *= 2.0) {
    point(t);
    const double f = em_check_likelihood(X, IY, farray);
    if (!(f < best)) break;
    best = f;
    alpha = t;
  }
  point(alpha);
}

[[noreturn]] void allocation_failure(const char* what, int64_t NG) {
  rt::write_list(rt::CONSOLE, {std::string_view(what), int32_t(std::min<int64_t>(NG, INT32_MAX))});
  rt::stop(1, what);
}

}  // namespace

void EM_M(std::span<double> X, std::span<double> FVAL, int32_t& NITER, std::span<const int32_t> IY,
          std::span<const double>) {
  const int32_t NITEM = DATDES.IVB;
  const int32_t NPAT = DATDES.NNN;
  const int32_t M = RUNOPT.MAXCAT;
  const int32_t D = FACINF.FACTORS;
  const int32_t NPAR = PARVAL.NFRCE;
  const std::size_t np = std::size_t(std::max(NPAT, 0));
  const int64_t NG = grid_points(RUNOPT.NQUAD, D);
  NITER = 0;

  // 1. Set-up.
  ProbArray farray, garray;
  const int64_t NR = int64_t(NITEM) * std::max(GRPCOM.NGRP, 1);
  if (NG < 1 || !size_prob_array(farray, 0, NR, 0, M, NG))
    allocation_failure("error: couldn't allocate memory for farray:", NG);
  if (TECOPT.CMETHOD == 3 && !size_prob_array(garray, 1, NR, regular_slots(), M, NG))
    allocation_failure("error: couldn't allocate memory for garray:", NG);
  const std::size_t ng = std::size_t(NG);
  std::vector<double> R(std::size_t(std::max(NITEM, 0)) * ng * std::size_t(std::max(M, 1)));
  std::vector<double> Xold(X.begin(), X.begin() + std::max(NPAR, 0));
  std::vector<double> G(std::size_t(std::max(NPAR, 0)));
  ItemSolver S;
  double delta = HUGE_VAL;  // within no criterion: the first cycle always runs
  const double tol = TECOPT.CONVCR > 0.0f ? double(TECOPT.CONVCR) : double(0.001f);
  double F = 1.0;
  EmSettledTest settled_test(IY, DATDES.NNN, NITEM, NPAR);
  bool F_current = false;

  // 2. Start values, read as the optimizer vector (or X as given, going on
  // from a point the end-point test left).
  if (!GO_ON) {
    std::vector<double> start(std::size_t(std::max(NPAR, 0)));
    for (int32_t i = 1; i <= NPAR; ++i)
      start[std::size_t(i - 1)] = RUNOPT.STATPRES == 1 ? PARVAL.FRCE[std::size_t(i - 1)] : 0.5;
    if (RUNOPT.STATPRES == 1) item_starts(start);
    // The latent correlations start where their VARIANCES statements put
    // them.
    std::vector<double> model = start;
    latent_start(model, start);
    XTOXD(start, X);
  }

  // The grid: traits and weights of every point.
  EmGrid grid;
  grid.points = NG;
  grid.D = D;
  grid.theta.resize(ng * std::size_t(D));
  grid.weight.resize(ng);
  std::vector<int32_t> idx(static_cast<std::size_t>(D));
  for (int64_t g = 1; g <= NG; ++g) {
    QMULTIITER(int32_t(g), idx);
    double w = 1.0;
    for (int32_t d = 0; d < D; ++d) {
      const std::size_t node = std::size_t(idx[std::size_t(d)] - 1);
      grid.theta[std::size_t(g - 1) * std::size_t(D) + std::size_t(d)] = QUADGR.QNODE[node];
      w *= QUADGR.QWGT[node];
    }
    grid.weight[std::size_t(g - 1)] = w;
  }
  // The product weights; each cycle weights them by the latent density.
  const std::vector<double> product_weight = grid.weight;

  // An item whose probabilities read one trait (its slopes on the others
  // fixed at 0) has the M-step of that trait's line: its expected counts
  // summed over the other traits at each node (times the points' weights),
  // on the nodes of the line (the other traits at any node: a slope 0 adds
  // nothing to the predictor), each of weight 1. The objective is the same
  // sum, taken in another order.
  const int32_t NQ = std::max(RUNOPT.NQUAD, 1);
  const std::size_t nq = std::size_t(NQ);
  std::vector<int32_t> item_trait(std::size_t(std::max(NITEM, 0)), -1);
  std::vector<int32_t> node_of(D > 1 ? ng * std::size_t(D) : 0);
  std::vector<EmGrid> lines;
  std::vector<double> Rline;
  if (D > 1 && NG == int64_t(std::pow(double(NQ), D))) {
    for (int64_t g = 1; g <= NG; ++g) {
      QMULTIITER(int32_t(g), idx);
      for (int32_t d = 0; d < D; ++d)
        node_of[std::size_t(g - 1) * std::size_t(D) + std::size_t(d)] = idx[std::size_t(d)] - 1;
    }
    const int32_t slope0 = M + 2;
    for (int32_t j = 1; j <= NITEM; ++j) {
      const int32_t t = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
      if (!(t == 1 || t == 2 || t == 4 || t >= 10) || slope0 + D > PatternMatrixRecord::SLOTS)
        continue;
      int32_t on = -1, n_on = 0;
      for (int32_t d = 1; d <= D; ++d)
        if (PATTERN_MATRIX.at(j, slope0 + d) != 0) {
          on = d - 1;
          ++n_on;
        }
      if (n_on == 1) item_trait[std::size_t(j - 1)] = on;
    }
    lines.resize(std::size_t(D));
    for (int32_t d = 0; d < D; ++d) {
      EmGrid& L = lines[std::size_t(d)];
      L.points = NQ;
      L.D = D;
      L.theta.assign(nq * std::size_t(D), 0.0);
      L.weight.assign(nq, 1.0);
      std::vector<char> seen(nq, 0);
      for (std::size_t g = 0; g < ng; ++g) {
        const std::size_t q = std::size_t(node_of[g * std::size_t(D) + std::size_t(d)]);
        if (q >= nq || seen[q]) continue;
        seen[q] = 1;
        std::copy_n(grid.theta.begin() + std::ptrdiff_t(g * std::size_t(D)), D,
                    L.theta.begin() + std::ptrdiff_t(q * std::size_t(D)));
      }
    }
    Rline.resize(nq * std::size_t(std::max(M, 1)));
  }
  const auto item_mstep = [&](int32_t j, ItemSolver& solver) {
    const std::span<const double> Rj = std::span<const double>(R).subspan(
        std::size_t(j - 1) * ng * std::size_t(M), ng * std::size_t(M));
    const int32_t d = item_trait[std::size_t(j - 1)];
    if (d < 0) {
      em_item_mstep(j, X, Rj, grid, 1.0e7, solver);
      return;
    }
    std::fill(Rline.begin(), Rline.end(), 0.0);
    const std::size_t m = std::size_t(M);
    for (std::size_t g = 0; g < ng; ++g) {
      const std::size_t q = std::size_t(node_of[g * std::size_t(D) + std::size_t(d)]);
      for (std::size_t k = 0; k < m; ++k) Rline[q * m + k] += Rj[g * m + k] * grid.weight[g];
    }
    em_item_mstep(j, X, Rline, lines[std::size_t(d)], 1.0e7, solver);
  };

  const auto freq = [&](int32_t i) { return double(IY[std::size_t(NITEM) * np + std::size_t(i)]); };
  const auto likelihood = [&] { F = em_check_likelihood(X, IY, farray); };

  // The present items of every pattern, once (responses 0..M-1).
  EmPatterns pat;
  em_pattern_codes(IY, NPAT, NITEM, M, pat);
  // Where every code is in the likelihood, its terms are the E-step's
  // products themselves.
  const bool shared_runs = em_codes_in_likelihood(pat, NITEM, M);
  const int64_t NPP = em_padded(NG);
  const std::size_t npp = std::size_t(NPP);
  const std::size_t ncell = std::size_t(std::max(NITEM, 0)) * std::size_t(std::max(M, 0));
  std::vector<double> erun(ncell * npp), lrun, rsum(ncell * npp);
  std::vector<double> w(npp), term(npp), v(npp);
  // The correlation M-step reads the E-step's sums (em_population.h).
  const bool correlations = FACINF.VARFORM != 0 && D > 1;
  CorrelationSums csums;
  CorrelationStep cstep;
  // The spline M-step reads the E-step's expected count of each grid point
  // (the posterior weights times the point's weight, summed over the rows).
  const bool spline = MLRCOM.BSP > 0 && D == 1;
  std::vector<double> node_counts(spline ? ng : 0, 0.0);
  // A second start from the start values holds the curve at the one nearest
  // the normal until the stop test passes, then frees it (HOLD_CURVE).
  bool held = HOLD_CURVE && spline && !GO_ON;
  if (held) ramsay_nearest_normal(X);
  // The stop test by the likelihood of a standard-normal or independent
  // grid (the likelihood GIRTFCN_M sums over farray) is taken from the
  // E-step of the next cycle, made at once.
  // (The extrapolated cycles take it so under every stop test.)
  const bool fusable = MLRCOM.BSP == 0 && !(FACINF.VARFORM != 0 && D > 1) && GRPCOM.NGRP == 1 &&
                       GRPCOM.NPATG[0] == NPAT;
  const bool fused = TECOPT.CMETHOD == 2 && fusable;

  // The E-step over farray at X with the cycle's grid weights: the
  // posterior weights of each pattern and the expected counts R; with
  // WITH_F also F at X as GIRTFCN_M gives it (the same terms, summed
  // over the points in its order with its weights, the same rescaling of a
  // row whose terms all underflow), from the same pass over the rows.
  const auto estep = [&](bool with_f) {
    // Each (item, category) cell's run over the points: the E-step factor
    // and the likelihood factor (p through prob_guard; the latter 1.0
    // where the item is not in the likelihood's product: row not in use or
    // response past its categories).
    const bool own_terms = with_f && !shared_runs;
    std::fill(erun.begin(), erun.end(), 1.0);
    if (own_terms) std::fill(lrun.begin(), lrun.end(), 1.0);
    for (int32_t k = 1; k <= M; ++k)
      for (int32_t j = 1; j <= NITEM; ++j) {
        const std::size_t c = (std::size_t(k - 1) * std::size_t(NITEM) + std::size_t(j - 1)) * npp;
        const bool in_l = own_terms && PARMAP.IUSE[std::size_t(j - 1)] == 1 &&
                          k - 1 < std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], 998);
        for (int64_t g = 1; g <= NG; ++g) {
          const double p = farray.f(j, k, g);
          erun[c + std::size_t(g - 1)] = prob_guard(p);
          if (in_l) lrun[c + std::size_t(g - 1)] = prob_guard(p);
        }
      }
    const GridScratch& GS = GRID_SCRATCH;
    bool natural = with_f && GS.order.size() == ng;  // the likelihood's order is 1, 2, ...
    for (std::size_t i = 0; natural && i < ng; ++i) natural = GS.order[i] == int64_t(i) + 1;
    // Where the grid's weights are the likelihood's (one group, whose
    // correlated density both take from X) and the E-step's products are
    // its terms, the posterior's sum is the likelihood's sum: one pass over
    // the points in the likelihood's order gives both.
    const bool one_sum = with_f && !own_terms && !natural && GS.order.size() == ng &&
                         GS.W.size() == ng &&
                         std::equal(grid.weight.begin(), grid.weight.end(), GS.W.begin());
    if (with_f) F = 0.0;
    std::fill(rsum.begin(), rsum.end(), 0.0);
    if (correlations) csums.start(X, grid, product_weight);
    std::fill(node_counts.begin(), node_counts.end(), 0.0);
    for (int32_t i = 0; i < NPAT; ++i) {
      const uint32_t* codes = pat.code.data() + pat.start[std::size_t(i)];
      const int32_t n = int32_t(pat.start[std::size_t(i) + 1] - pat.start[std::size_t(i)]);
      em_products(n, codes, erun.data(), own_terms ? lrun.data() : nullptr, NPP, w.data(),
                  term.data());
      const double* terms = own_terms ? term.data() : w.data();
      double sum = 0.0, L = 0.0;
      if (with_f && natural) {
        // Both sums run over the points in their number order.
        weighted_sums(w.data(), grid.weight.data(), terms, GS.W.data(), ng, sum, L);
      } else if (one_sum) {
        L = ordered_sum(terms, GS.W.data(), GS.order);
        sum = L;
      } else {
        sum = weighted_sum(w.data(), grid.weight.data(), ng);
        if (with_f) L = ordered_sum(terms, GS.W.data(), GS.order);
      }
      if (with_f) {
        if (L < DBL_MIN) {
          // Every term underflowed: the row as the likelihood walk sums it.
          const WalkTable T{farray.v.data(), nullptr, farray.rows, 0, farray.cats, farray.points};
          walk_likelihood(T, GS.W, GS.order, IY, NPAT, NITEM, i + 1, i + 1, 0, F);
        } else {
          F -= std::log(L) * freq(i);
        }
      }
      if (!(sum > 0.0 && std::isfinite(sum))) {
        // Every product underflowed: the same posterior from the logarithms,
        // scaled by their largest.
        double top = -HUGE_VAL;
        for (std::size_t g = 0; g < ng; ++g) {
          double lw = 0.0;
          for (int32_t m = 0; m < n; ++m) lw += std::log(erun[std::size_t(codes[m]) * npp + g]);
          w[g] = lw;
          top = std::max(top, lw);
        }
        sum = 0.0;
        for (std::size_t g = 0; g < ng; ++g) {
          w[g] = std::exp(w[g] - top);
          sum += w[g] * grid.weight[g];
        }
      }
      const double nu = freq(i);
      em_posterior_counts(NG, w.data(), sum, nu, v.data());
      em_add_counts(n, codes, NITEM, M, v.data(), NPP, rsum.data());
      if (spline)
        for (std::size_t g = 0; g < ng; ++g) node_counts[g] += v[g] * grid.weight[g];
      csums.add(v.data(), nu);
    }
    em_counts_by_item(rsum, NITEM, M, NG, NPP, R);
  };
  bool estep_done = false;      // farray, the grid weights and R are the E-step at X
  // The next cycle's E-step with the likelihood F at X, over the
  // likelihood's grid (GIRTFCN_M's); false where the grid weights at X
  // cannot be formed.
  const auto estep_with_f = [&]() {
    if (!em_cycle_weights(X, product_weight, grid.weight)) return false;
    MAKEFARRAY(NPAR, X, IY, farray);
    product_grid(farray.points);
    if (density_weights(X, GRID_SCRATCH.W)) {
      estep(true);
    } else {
      estep(false);
      likelihood();
    }
    return true;
  };
  // The cycles are extrapolated (em_accel.h), with the stop test and the
  // window line once an iteration of two cycles: F at the extrapolated point
  // comes with its E-step (else from the likelihood that the correlation
  // step walks too). A Ramsay curve takes its own longer step (the curve's
  // span).
  const bool accelerate = EM_ACCELERATE && (fusable || (correlations && !spline));
  // The extrapolated cycles of one group take F from their E-steps, on a
  // correlated grid too (its weights those of the likelihood).
  const bool fuse = accelerate && MLRCOM.BSP == 0 && GRPCOM.NGRP == 1 && GRPCOM.NPATG[0] == NPAT;
  if ((fusable || fuse) && !shared_runs) lrun.resize(ncell * npp);
  EmAccelerator acc(std::size_t(std::max(NPAR, 0)));
  // The correlations take no part in the step: their M-step is no EM map
  // but the Newton point along the EM step, judged by the likelihood, whose
  // length changes from cycle to cycle (1 to 10^4 EM steps). The squared
  // extrapolation of such moves overshot a correlation near +-1 (0.963 to
  // 0.981), where the EM steps back are a thousandth of the way and the
  // Newton step finds no concave likelihood to return along: EM crept, and
  // stopped CONVERGED short of the maximum or MAY NOT at its limit. The
  // items' parameters are extrapolated; each correlation is the Newton
  // step's of the second cycle.
  if (correlations) {
    std::vector<char> held(std::size_t(std::max(NPAR, 0)), 0);
    for (int32_t a = 2; a <= D; ++a)
      for (int32_t j = 1; j < a; ++j) {
        const int32_t K = PATTERN_MATRIX.RPATMX[std::size_t(a * (a - 1) / 2 + j - 1)];
        if (K >= 1 && K <= NPAR) held[std::size_t(K - 1)] = 1;
      }
    acc.hold(std::move(held));
  }
  // The fused cycles' correlation step: the Newton point, taken with F at
  // the cycle's start, until the E-step at X gives F there; where F rose the
  // EM point replaces it and its E-step is made.
  bool newton_pending = false;
  double newton_start = 0.0;
  const auto newton_checked = [&]() {
    if (!newton_pending) return true;
    newton_pending = false;
    if (F <= newton_start) return true;
    em_correlation_point(cstep, 1.0, X);
    return estep_with_f();
  };
  EmLikelihoodTest stop_test(tol, accelerate, true);
  bool second = false;  // the cycle to come is an iteration's second
  bool F_known = false;         // F is the likelihood where the last cycle ended (correlated)
  bool weights_failed = false;  // the grid weights at X could not be formed
  std::vector<double> Xspan, Xspan_end;  // X where the curve's span began, and where it ended
  int32_t span_cycles = 0;

  // 3. Cycles.
  while (delta > tol) {
    if (NITER >= TECOPT.ITENOR) break;
    // 4. Grid weights of this cycle. The correlations the cycle reaches are
    // those of a triangular factor, so always positive definite; fixed
    // correlations that are not were refused before the first cycle.
    if (weights_failed) break;
    if (!estep_done) {
      if (fuse) {
        if (!estep_with_f()) break;
      } else {
        if (!em_cycle_weights(X, product_weight, grid.weight)) break;
        MAKEFARRAY(NPAR, X, IY, farray);
        estep(false);
      }
    }
    estep_done = false;
    if (accelerate) {
      if (second)
        acc.second(X, F);
      else
        acc.first(X);
    }
    if (spline && !held && span_cycles == 0)
      Xspan.assign(X.begin(), X.begin() + std::max(NPAR, 0));
    for (int32_t j = 1; j <= NITEM; ++j) item_mstep(j, S);
    bool F_at_X = false;  // the correlation step ended with F at X
    // 8. Population M-steps.
    if (correlations && csums.K > 0) {
      // The Newton point along the EM step is kept when the likelihood there
      // is no worse than at the cycle's start; else the EM point, where it
      // never is (the items' M-steps and the EM step each raise the
      // expected complete-data log-likelihood of the same E-step). Without
      // the fused E-steps F then ends at X, so that the next cycle can
      // compare with it; with them the Newton point is judged by the E-step
      // that follows (newton_checked).
      em_correlation_mstep(X, grid, product_weight, csums, cstep);
      if (fuse) {
        if (cstep.alpha > 1.0) {
          newton_start = F;
          em_correlation_point(cstep, cstep.alpha, X);
          newton_pending = true;
        }
      } else {
        bool kept = false;
        if (cstep.alpha > 1.0 && F_known) {
          const double Fstart = F;
          em_correlation_point(cstep, cstep.alpha, X);
          likelihood();
          kept = F <= Fstart;
          if (!kept) em_correlation_point(cstep, 1.0, X);
        }
        if (!kept) likelihood();
        F_known = F_at_X = true;
      }
    }
    if (spline && !held) {
      em_spline_mstep(X, node_counts, IY);
      if (++span_cycles == SPAN) {
        span_cycles = 0;
        follow_span(X, Xspan, Xspan_end, IY, farray);
      }
    }
    ++NITER;
    F_current = false;
    // The first cycle of an iteration: its test and window line, but the
    // likelihood test waits for the iteration's end (its gains are those of
    // the extrapolated sequence).
    bool middle = false;
    if (accelerate) {
      if (!second) {
        // x1: its likelihood (with its E-step on an independent grid), then
        // the second cycle.
        if (fuse) {
          if (!estep_with_f() || !newton_checked()) break;
          estep_done = true;
        } else if (!F_at_X) {
          likelihood();
        }
        F_current = second = middle = true;
      } else {
        second = false;
        if (acc.extrapolate(X)) {
          em_project_items(NITEM, X, S);
          if (fuse) {
            // x' is judged against x1 (x2 needs no F of its own); back at x2
            // its Newton point is judged.
            const bool formed = estep_with_f();
            if (acc.accept(X, formed ? F : HUGE_VAL))
              newton_pending = false;
            else if (!estep_with_f() || !newton_checked())
              break;
          } else {
            // Correlations that form no correlation matrix have no
            // likelihood.
            const double F2 = F;
            double Fx = HUGE_VAL;
            if (em_cycle_weights(X, product_weight, grid.weight)) {
              likelihood();
              Fx = F;
            }
            if (!acc.accept(X, Fx)) {
              // Back at x2: its correlation matrix and F.
              static_cast<void>(em_cycle_weights(X, product_weight, grid.weight));
              if (F_at_X)
                F = F2;
              else
                likelihood();
            }
          }
        } else if (fuse) {
          if (!estep_with_f() || !newton_checked()) break;
        } else if (!F_at_X) {
          likelihood();
        }
        estep_done = fuse;
        F_current = true;
      }
      if (fuse && CTLCOM.print_level > 1)
        rt::write(UNIT_LISTING, "(/,' 1 log likelihood=',F15.5)", {F});
    }
    if (TECOPT.CMETHOD == 2) {
      if (accelerate) {
      } else if (fused && em_cycle_weights(X, product_weight, grid.weight)) {
        // The next cycle's E-step, with the likelihood's grid (GIRTFCN_M's).
        MAKEFARRAY(NPAR, X, IY, farray);
        product_grid(farray.points);
        if (density_weights(X, GRID_SCRATCH.W)) {
          estep(true);
          if (CTLCOM.print_level > 1)
            rt::write(UNIT_LISTING, "(/,' 1 log likelihood=',F15.5)", {F});
        } else {
          estep(false);
          likelihood();
        }
        estep_done = true;
      } else {
        weights_failed = fused;
        if (!F_known) likelihood();
      }
      F_current = true;
      em_cycle_line(NITER, " -2*Marginal Loglikelihood:", 2.0 * F);
      // A look from other starts reads -log L after each iteration, and
      // may end the cycles where they show where they lead; on two or more
      // traits, whose E-steps over the product grid are the dearest, after
      // an iteration's first cycle too (F is then at that cycle's point),
      // so that a look coming back to the end point stops a cycle sooner.
      if (ITERATION_VALUES != nullptr && em_iteration_stops(F, X)) [[unlikely]] {
        delta = 0.0;
        continue;
      }
      if (middle) {
        delta = stop_test.middle(F);
        continue;
      }
      delta = stop_test.value(F);
      if (!held && settled_test.settled(F, [&](std::span<double> g) {
            em_check_gradient(X, IY, g, farray, garray);
          }))
        delta = 0.0;
    } else if (TECOPT.CMETHOD == 3) {
      em_check_gradient(X, IY, G, farray, garray);
      delta = em_gradient_norm(G);
      em_cycle_line(NITER, " L2-Norm of MML's Gradient:", delta);
    } else {
      delta = em_largest_change(std::span<const double>(X).first(Xold.size()), Xold);
      em_cycle_line(NITER, "Maximum Free Parameter Change:", delta);
    }
    if (held && !(delta > tol)) {
      // The held model's stop: the curve is freed, and the stop test starts
      // afresh.
      held = false;
      stop_test = EmLikelihoodTest(tol, accelerate, true);
      delta = HUGE_VAL;
    }
  }

  if (!F_current && !F_known) likelihood();
  FVAL[0] = F;
  FVAL[1] = 2.0 * F;
  if (MLRCOM.BSP > 0 && D == 1) {
    // The item parameters re-expressed for the standardised curve.
    rcurve_standardise(X);
  }
  rt::write_list(rt::CONSOLE, {std::string_view("End of Estimation using EM")});
}

}  // namespace pellam
