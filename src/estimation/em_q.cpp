// em_q.cpp: EM with adaptive quadrature (see em_q.h).
#include "estimation/em_q.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "estimation/em1.h"
#include "estimation/em_accel.h"
#include "likelihood/girtfcn.h"
#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"
#include "model/qmultiiter.h"
#include "numerics/cholesky.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double STOP = double(1.0e-6f);  // on the squared change of F

// The E-step factors of every cell (item j, category k) at every point of
// a grid, side by side over the points (em1.h): prob_guard(P(j, k, g)) at
// run[((k*NITEM + j-1)*NPP + g-1]; categories the item does not have hold
// 1, so that such a code leaves the item out like a missing one.
void tabulate(std::vector<double>& run, int32_t NITEM, int32_t M, int64_t NPP,
              std::span<const double> X, const std::vector<double>& theta, int32_t D, int64_t NG) {
  const std::size_t npp = std::size_t(NPP);
  std::fill(run.begin(), run.end(), 1.0);
  std::vector<double> p(std::size_t(std::max(M, 1)));
  ItemTerms it;
  for (int32_t j = 1; j <= NITEM; ++j) {
    resolve_item(j, X, it);
    const std::size_t K = std::size_t(std::clamp(it.K, 0, M));
    for (int64_t g = 1; g <= NG; ++g) {
      item_probs(it, theta.data() + std::size_t(g - 1) * std::size_t(D), std::span<double>(p.data(), K));
      for (std::size_t k = 0; k < K; ++k)
        run[(k * std::size_t(NITEM) + std::size_t(j - 1)) * npp + std::size_t(g - 1)] =
            prob_guard(p[k]);
    }
  }
}

// The likelihood of a pattern (its N codes) at every point into
// w[0..NG-1], scaled so that sum_g w[g] wt[g] = 1. Products that underflow
// everywhere are formed again from logarithms, shifted by their largest.
void posterior(int32_t n, const uint32_t* codes, const std::vector<double>& run, int64_t NPP,
               std::span<const double> wt, int64_t NG, double* w) {
  const std::size_t npp = std::size_t(NPP);
  em_products(n, codes, run.data(), nullptr, NPP, w, nullptr);
  double sum = 0.0;
  for (int64_t g = 0; g < NG; ++g) sum += w[g] * wt[std::size_t(g)];
  if (!(sum > 0.0 && std::isfinite(sum))) {
    double top = -HUGE_VAL;
    for (int64_t g = 0; g < NG; ++g) {
      double lw = 0.0;
      for (int32_t m = 0; m < n; ++m) lw += std::log(run[std::size_t(codes[m]) * npp + std::size_t(g)]);
      w[g] = lw;
      top = std::max(top, lw);
    }
    sum = 0.0;
    for (int64_t g = 0; g < NG; ++g) {
      w[g] = std::exp(w[g] - top);
      sum += w[g] * wt[std::size_t(g)];
    }
  }
  for (int64_t g = 0; g < NG; ++g) w[g] /= sum;
}

}  // namespace

bool EMQ(std::span<double> X, std::span<double> FVAL, int32_t& NITER, std::span<const int32_t> IY,
         std::span<const double> COV) {
  const int32_t NITEM = DATDES.IVB;
  const int32_t NPAT = DATDES.NNN;
  const int32_t M = std::max(RUNOPT.MAXCAT, 1);
  const int32_t D = std::max(FACINF.FACTORS, 1);
  const int32_t NPAR = PARVAL.NFRCE;
  const std::size_t np = std::size_t(std::max(NPAT, 0));
  const std::size_t d = std::size_t(D);
  const int64_t NG = grid_points(RUNOPT.NQUAD, D);
  const std::size_t ng = std::size_t(std::max<int64_t>(NG, 0));
  NITER = 0;

  // 1. Set-up: the fixed grid (z, a) and the work arrays.
  std::vector<double> z(ng * d), a(ng);
  std::vector<int32_t> nodes(ng * d);
  for (int64_t g = 1; g <= NG; ++g) {
    const std::span<int32_t> k(nodes.data() + std::size_t(g - 1) * d, d);
    QMULTIITER(int32_t(g), k);
    double w = 1.0;
    for (std::size_t e = 0; e < d; ++e) {
      const std::size_t node = std::size_t(k[e] - 1);
      z[std::size_t(g - 1) * d + e] = QUADGR.QNODE[node];
      w *= QUADGR.QWGT[node];
    }
    a[std::size_t(g - 1)] = w;
  }
  std::vector<double> R(std::size_t(std::max(NITEM, 0)) * ng * std::size_t(M));
  std::vector<double> MU(d), SIG(d * d), M1(d), M2(d * d), LCH(d * d);
  // The present items of every pattern (responses 0..M-1), the cells' runs
  // over the points, one pattern's weights and the counts by code.
  EmPatterns pat;
  em_pattern_codes(IY, NPAT, NITEM, M, pat);
  const int64_t NPP = em_padded(NG);
  const std::size_t npp = std::size_t(NPP);
  const std::size_t ncell = std::size_t(std::max(NITEM, 0)) * std::size_t(M);
  std::vector<double> run(ncell * npp), rsum(ncell * npp), w(npp), v(npp);
  const auto codes_of = [&](int32_t i, int32_t& n) {
    n = int32_t(pat.start[std::size_t(i) + 1] - pat.start[std::size_t(i)]);
    return pat.code.data() + pat.start[std::size_t(i)];
  };
  EmGrid moved;
  moved.points = NG;
  moved.D = D;
  moved.theta.resize(ng * d);
  moved.weight.resize(ng);
  ItemSolver S;
  const std::vector<double> entry(X.begin(), X.begin() + std::max(NPAR, 0));

  const auto freq = [&](int32_t i) { return double(IY[std::size_t(NITEM) * np + std::size_t(i)]); };
  double total = 0.0;
  for (int32_t i = 0; i < NPAT; ++i) total += freq(i);

  // 2. Start values.
  em_start_values(X);

  double F = 1.0, Fprev = 0.0;
  bool F_current = false;
  // The cycles are extrapolated (em_accel.h): after two cycles the step on
  // from their point, moved onto the item M-steps' bounds, kept where F
  // there is no higher than after the first cycle. The stop test stays the
  // change of F that each cycle makes from where it starts; a second cycle
  // that passes it ends the cycles at its point, not extrapolated.
  const bool accelerate = EM_ACCELERATE;
  EmAccelerator acc(std::size_t(std::max(NPAR, 0)));
  bool second = false;  // the cycle to come is an iteration's second
  // 3. Cycles.
  bool done = false;
  while (!done) {
    if (NITER >= TECOPT.ITENOR) break;
    Fprev = F;
    if (accelerate) {
      if (second)
        acc.second(X, F);
      else
        acc.first(X);
    }
    // 4-5. Posterior moments under the standard-normal grid.
    tabulate(run, NITEM, M, NPP, X, z, D, NG);
    std::fill(MU.begin(), MU.end(), 0.0);
    std::fill(SIG.begin(), SIG.end(), 0.0);
    for (int32_t i = 0; i < NPAT; ++i) {
      int32_t n = 0;
      const uint32_t* codes = codes_of(i, n);
      posterior(n, codes, run, NPP, a, NG, w.data());
      std::fill(M1.begin(), M1.end(), 0.0);
      std::fill(M2.begin(), M2.end(), 0.0);
      for (std::size_t g = 0; g < ng; ++g) {
        const double v = w[g] * a[g];
        const double* zg = z.data() + g * d;
        for (std::size_t e = 0; e < d; ++e) {
          M1[e] += v * zg[e];
          for (std::size_t f = 0; f <= e; ++f) M2[e * d + f] += v * zg[e] * zg[f];
        }
      }
      const double nu = freq(i);
      for (std::size_t e = 0; e < d; ++e) {
        MU[e] += M1[e] * nu;
        for (std::size_t f = 0; f <= e; ++f) SIG[e * d + f] += M2[e * d + f] * nu;
      }
    }
    for (std::size_t e = 0; e < d; ++e) MU[e] /= total;
    for (std::size_t e = 0; e < d; ++e)
      for (std::size_t f = 0; f <= e; ++f) {
        SIG[e * d + f] = SIG[e * d + f] / total - MU[e] * MU[f];
        SIG[f * d + e] = SIG[e * d + f];
      }
    // 6. The factor. Points moved by a singular factor would lie on a
    // lower-dimensional set and carry no weight: no cycle runs on them.
    int32_t nullity = 0, fault = 0;
    CHOLESKY(SIG, D, LCH, nullity, fault);
    double JAC = 1.0;
    for (std::size_t e = 0; e < d; ++e) JAC *= LCH[e * d + e];
    if (fault != 0 || nullity != 0 || !(JAC > 0.0 && std::isfinite(JAC))) {
      rt::write_list(rt::CONSOLE, {std::string_view(
                                      "EMQ estimation: the latent covariance matrix is not "
                                      "positive definite!")});
      if (NITER == 0) {
        std::copy(entry.begin(), entry.end(), X.begin());
        return false;
      }
      break;
    }
    // 7. The moved grid and the E-step on it.
    for (int64_t g = 1; g <= NG; ++g) {
      const std::size_t o = std::size_t(g - 1) * d;
      const std::span<double> theta(moved.theta.data() + o, d);
      GENAQX(theta, std::span<const int32_t>(nodes.data() + o, d), MU, LCH);
      double h = 0.0;
      for (std::size_t e = 0; e < d; ++e) h += theta[e] * theta[e] - z[o + e] * z[o + e];
      moved.weight[std::size_t(g - 1)] = a[std::size_t(g - 1)] * std::exp(-0.5 * h) * JAC;
    }
    // The posterior of a pattern at the moved points takes the weights the
    // M-step integrates with, a(g) H JAC (the standard-normal density at the
    // moved point times its cell): with a(g) alone the expected counts would
    // belong to another prior than the M-step's, and the cycles would settle
    // away from the maximum of the likelihood.
    tabulate(run, NITEM, M, NPP, X, moved.theta, D, NG);
    std::fill(rsum.begin(), rsum.end(), 0.0);
    for (int32_t i = 0; i < NPAT; ++i) {
      int32_t n = 0;
      const uint32_t* codes = codes_of(i, n);
      posterior(n, codes, run, NPP, moved.weight, NG, w.data());
      const double nu = freq(i);
      for (std::size_t g = 0; g < ng; ++g) v[g] = w[g] * nu;
      em_add_counts(n, codes, NITEM, M, v.data(), NPP, rsum.data());
    }
    em_counts_by_item(rsum, NITEM, M, NG, NPP, R);
    // 8. Item M-steps on the moved points under the standard-normal prior.
    for (int32_t j = 1; j <= NITEM; ++j)
      em_item_mstep(j, X,
                    std::span<const double>(R).subspan(std::size_t(j - 1) * ng * std::size_t(M),
                                                       ng * std::size_t(M)),
                    moved, 1.0e12, S);
    ++NITER;
    GIRTFCN(NPAR, X, F, IY, COV);
    F_current = true;
    em_cycle_line(NITER, " -2*Marginal Loglikelihood:", 2.0 * F);
    done = !((F - Fprev) * (F - Fprev) > STOP);
    if (!accelerate || done) continue;
    second = !second;
    if (second) continue;
    if (acc.extrapolate(X)) {
      const double F2 = F;
      em_project_items(NITEM, X, S);
      GIRTFCN(NPAR, X, F, IY, COV);
      if (!acc.accept(X, F)) F = F2;
    }
  }

  // 10. End.
  if (!F_current) GIRTFCN(NPAR, X, F, IY, COV);
  FVAL[0] = F;
  FVAL[1] = 2.0 * F;
  rt::write_list(rt::CONSOLE, {std::string_view("End of Estimation using EM")});
  return true;
}

}  // namespace pellam
