// emcem.cpp: the second Monte Carlo EM core (dichotomous items).
#include "MCEM/emcem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "MCEM/dsmcem.h"
#include "numerics/dcdflib.h"
#include "numerics/invmatrix.h"
#include "numerics/ranlib.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// 0.02 rounded to single precision. The first outer iteration whose largest change is below it
// switches all later ones to a single inner step.
constexpr double kInnerDrop = 0.019999999552965164;
// Log weight of an impossible draw. Its exponential is exactly 0, so such a draw drops out of the
// weighted sums.
constexpr double kNegInf = -std::numeric_limits<double>::infinity();

}  // namespace

// Matrices are stored by columns, so entry (i, k) of an n-row matrix is at k * n + i. Each outer
// iteration turns the data into two totals, s1 (expected sum of y*) and S2 (expected sum of y*
// y*'), and the inner steps then work from these alone without going back to Y. PSI and R are
// copied through and stay as given. The draws come from the shared ranlib generator, so a result
// can be repeated only from the same seeds.
void EMCEM(int32_t NPAT, int32_t IVB, int32_t Q, std::span<const double> Y,
           std::span<const double> TAU0, std::span<const double> LAM0,
           std::span<const double> FREE, std::span<const double> PSI0,
           std::span<const double> R0, int32_t D, int32_t DINC, int32_t ITMAX, int32_t INNER,
           double CONV, std::span<double> TAU, std::span<double> LAM, std::span<double> PSI,
           std::span<double> R) {
  const std::size_t n = std::size_t(std::max(IVB, 0)), q = std::size_t(std::max(Q, 0));
  const std::size_t np = std::size_t(std::max(NPAT, 0)), q1 = q + 1;
  std::copy_n(TAU0.begin(), n, TAU.begin());
  std::copy_n(LAM0.begin(), n * q, LAM.begin());
  std::copy_n(PSI0.begin(), n, PSI.begin());
  std::copy_n(R0.begin(), q * q, R.begin());
  double ntotal = 0.0;
  // The total frequency is the N of the M-step as long as no pattern is left out.
  for (std::size_t l = 0; l < np; ++l) ntotal += Y[n * np + l];

  std::vector<double> tau_old(n), lam_old(n * q), r_old(q * q);
  std::vector<double> s1(n), S2(n * n), p1(n), P2(n * n);
  std::vector<double> cov(q * q), parm(q * (q + 3) / 2 + 1), zero(q, 0.0), work(q), theta(q);
  std::vector<double> lw, mm, vv;  // per draw: log weight, moments (sized per iteration)
  std::vector<double> Rinv(q * q), G(q * q), C(q * q), c1(n), C2(n * n), LW(n * q);
  std::vector<double> Sth(q), Sthy(q * n), Sthth(q * q), M(q1 * q1), T(q * n);
  std::vector<double> Mff(q1 * q1), Mffinv(q1 * q1), rhs(q1), b(q1);
  std::vector<int32_t> pos(q1);
  int32_t inner = INNER;
  int64_t draws = D;
  double change = 0.0;
  int32_t ier = 0;

  for (int32_t t = 1;; ++t) {
    if (t >= 2) rt::write_list(rt::CONSOLE, {"biggest parameter change:", change});
    std::copy_n(TAU.begin(), n, tau_old.begin());
    std::copy_n(LAM.begin(), n * q, lam_old.begin());
    std::copy_n(R.begin(), q * q, r_old.begin());
    std::fill(s1.begin(), s1.end(), 0.0);
    std::fill(S2.begin(), S2.end(), 0.0);
    // SETGMN overwrites the covariance it is given with its factor, so it works on a copy and R
    // stays intact.
    std::copy_n(R.begin(), q * q, cov.begin());
    SETGMN(zero, cov, Q, parm);
    const std::size_t nd = std::size_t(std::max<int64_t>(draws, 1));
    // Resized here because the number of draws grows from one iteration to the next.
    lw.assign(nd, 0.0);
    mm.assign(nd * n, 0.0);
    vv.assign(nd * n, 0.0);
    double kept = 0.0;
    bool dropped = false;

    // E-step: fresh draws for every pattern
    for (std::size_t l = 0; l < np; ++l) {
      double mx = kNegInf;
      for (std::size_t d = 0; d < nd; ++d) {
        GENMN(parm, theta, work);
        double s = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
          double eta = TAU[j];
          for (std::size_t k = 0; k < q; ++k) eta += LAM[k * n + j] * theta[k];
          const double sd = PSI[j];
          double P = 0, Qc = 0;
          // P is the probability of y* <= 0 and Qc that of y* > 0. With eta = 1 and sd = 1 they
          // are about 0.159 and 0.841. Taking Qc from CUMNOR rather than as 1 - P keeps a small
          // upper tail accurate.
          CUMNOR((0.0 - eta) / sd, P, Qc);
          const bool positive = Y[j * np + l] == 1.0;
          const double factor = positive ? Qc : P;
          // Written as a negation so that a NaN probability is also treated as weight 0. The rows
          // of mm and vv for this draw may then still hold an earlier pattern's moments, which the
          // skip on w == 0 below keeps out of the sums.
          if (!(factor > 0.0)) {
            s = kNegInf;
            break;  // weight 0: no moments
          }
          s += std::log(factor);
          const double bound[2] = {0.0, 0.0};
          double m = 0, v = 0;
          M2TNORM(eta, sd, bound, positive ? 1 : 0, m, v);
          mm[d * n + j] = m;
          vv[d * n + j] = v;
        }
        lw[d] = s;
        if (s > mx) mx = s;
      }
      if (!(mx > kNegInf)) {
        rt::write_list(rt::CONSOLE, {"zero likelihood at every draw: pattern", int32_t(l + 1)});
        dropped = true;
        continue;
      }
      std::fill(p1.begin(), p1.end(), 0.0);
      std::fill(P2.begin(), P2.end(), 0.0);
      double sw = 0.0;
      for (std::size_t d = 0; d < nd; ++d) {
        // Relative to the largest, the best draw has weight 1 and sw is at least 1. Log weights of
        // -800 and -801 would both underflow to 0 if exponentiated directly, but here give 1 and
        // about 0.368.
        const double w = std::exp(lw[d] - mx);
        if (w == 0.0) continue;
        sw += w;
        const double* m = &mm[d * n];
        for (std::size_t k = 0; k < n; ++k) {
          p1[k] += w * m[k];
          // Given theta the items are independent, so the expected product of two different items
          // is the product of their means. On the diagonal it is the variance plus the squared
          // mean.
          for (std::size_t i = 0; i < n; ++i)
            P2[k * n + i] += w * (i == k ? vv[d * n + k] + m[k] * m[k] : m[i] * m[k]);
        }
      }
      const double f = Y[n * np + l];
      kept += f;
      for (std::size_t k = 0; k < n; ++k) {
        s1[k] += f * p1[k] / sw;
        for (std::size_t i = 0; i < n; ++i) S2[k * n + i] += f * P2[k * n + i] / sw;
      }
    }
    // N has to cover the same patterns as s1 and S2, or the centring and the regressions below
    // would be off.
    const double N = dropped ? kept : ntotal;

    // factor-analysis EM steps with R and psi fixed
    for (int32_t it = 0; it < inner; ++it) {
      INVMATRIX(std::span<const double>(R.data(), q * q), Rinv, Q, ier);
      for (std::size_t k = 0; k < q; ++k)  // Lambda' Psi^-2, q x n
        for (std::size_t j = 0; j < n; ++j) LW[j * q + k] = LAM[k * n + j] / (PSI[j] * PSI[j]);
      for (std::size_t b2 = 0; b2 < q; ++b2)
        for (std::size_t a = 0; a < q; ++a) {
          double s = Rinv[b2 * q + a];
          for (std::size_t j = 0; j < n; ++j) s += LW[j * q + a] * LAM[b2 * n + j];
          G[b2 * q + a] = s;
        }
      INVMATRIX(G, C, Q, ier);
      // First and second moments about the current TAU, expanded from the raw totals so no pass
      // over the data is needed. With N = 100, s1 = 30 and TAU = 0.2 the centred sum is 10.
      for (std::size_t j = 0; j < n; ++j) c1[j] = s1[j] - N * TAU[j];
      for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = 0; i < n; ++i)
          C2[k * n + i] = S2[k * n + i] - s1[i] * TAU[k] - TAU[i] * s1[k] + N * TAU[i] * TAU[k];
      // T = C Lambda' Psi^-2 (q x n)
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t a = 0; a < q; ++a) {
          double s = 0.0;
          for (std::size_t c = 0; c < q; ++c) s += C[c * q + a] * LW[j * q + c];
          T[j * q + a] = s;
        }
      for (std::size_t a = 0; a < q; ++a) {
        double s = 0.0;
        for (std::size_t j = 0; j < n; ++j) s += T[j * q + a] * c1[j];
        Sth[a] = s;
      }
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t a = 0; a < q; ++a) {
          double s = 0.0;
          // The expected sum of theta y*'. Since y* is its centred part plus TAU, the c1 term adds
          // the share of the mean back.
          for (std::size_t i = 0; i < n; ++i) s += T[i * q + a] * (C2[j * n + i] + c1[i] * TAU[j]);
          Sthy[j * q + a] = s;
        }
      for (std::size_t b2 = 0; b2 < q; ++b2)
        for (std::size_t a = 0; a < q; ++a) {
          // The expected sum of theta theta' is the posterior covariance C once per case, plus the
          // outer products of the posterior means.
          double s = N * C[b2 * q + a];
          for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = 0; i < n; ++i) s += T[i * q + a] * C2[j * n + i] * T[j * q + b2];
          Sthth[b2 * q + a] = s;
        }
      // M is the cross-product matrix of (1, theta), shared by all items. It and Sthy are complete
      // before any item is updated, so the order of the items does not matter.
      M[0] = N;
      for (std::size_t a = 0; a < q; ++a) {
        M[a + 1] = Sth[a];
        M[(a + 1) * q1] = Sth[a];
        for (std::size_t b2 = 0; b2 < q; ++b2) M[(b2 + 1) * q1 + a + 1] = Sthth[b2 * q + a];
      }
      for (std::size_t j = 0; j < n; ++j) {
        // An item with no free coefficient keeps its current threshold and loadings.
        const int32_t nf = std::clamp(int32_t(FREE[j]), 0, int32_t(q1));
        if (nf == 0) continue;
        const int32_t fixed = int32_t(FREE[n + j]);
        int32_t used = 0;
        for (int32_t u = 0; u < nf; ++u) {
          const int32_t p = int32_t(FREE[std::size_t(2 + u) * n + j]);
          // Positions outside 1 to Q + 1 are ignored, and used counts those that remain.
          if (p >= 1 && p <= int32_t(q1)) pos[std::size_t(used++)] = p - 1;
        }
        if (used == 0) continue;
        const std::size_t f = std::size_t(used);
        b[0] = TAU[j];
        for (std::size_t k = 0; k < q; ++k) b[k + 1] = LAM[k * n + j];
        for (std::size_t u = 0; u < f; ++u) {
          const std::size_t pu = std::size_t(pos[u]);
          const double mj = pu == 0 ? s1[j] : Sthy[j * q + pu - 1];
          // The coefficient fixed at 1 is moved to the right-hand side as 1 times its column of M.
          // Its stored value is not written here, so the start values have to hold that 1 already.
          const double mfc =
              fixed >= 1 && fixed <= int32_t(q1) ? M[std::size_t(fixed - 1) * q1 + pu] : 0.0;
          rhs[u] = mj - mfc;
          // Packed with f rows rather than q1, because INVMATRIX is handed exactly f x f values.
          for (std::size_t v = 0; v < f; ++v) Mff[v * f + u] = M[std::size_t(pos[v]) * q1 + pu];
        }
        INVMATRIX(std::span<const double>(Mff.data(), f * f),
                  std::span<double>(Mffinv.data(), f * f), used, ier);
        for (std::size_t u = 0; u < f; ++u) {
          double s = 0.0;
          for (std::size_t v = 0; v < f; ++v) s += Mffinv[v * f + u] * rhs[v];
          // Only free positions are replaced; the others keep the values loaded into b above.
          b[std::size_t(pos[u])] = s;
        }
        TAU[j] = b[0];
        for (std::size_t k = 0; k < q; ++k) LAM[k * n + j] = b[k + 1];
      }
    }

    // Starts below any real change, so the first one is taken. A NaN sticks once seen, and as it
    // fails both comparisons below, the loop then goes on to ITMAX.
    change = -DBL_MAX;
    for (double c : {largest_change(TAU.first(n), tau_old), largest_change(LAM.first(n * q), lam_old),
                     largest_change(R.first(q * q), r_old)}) {
      if (std::isnan(c) || std::isnan(change))
        change = std::numeric_limits<double>::quiet_NaN();
      else if (c > change)
        change = c;
    }
    if (change < kInnerDrop) inner = 1;
    // the limit is reached, not only met exactly, so a limit below 1 runs one
    if (t >= ITMAX || change < CONV) break;
    // Added after the stop test, so iteration t uses D + (t - 1) * DINC draws: 10, 12, 14 for D =
    // 10 and DINC = 2.
    draws += DINC;
  }
}

}  // namespace pellam
