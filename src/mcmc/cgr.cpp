// cgr.cpp: the batch convergence ratio and the deviance summary.
#include "mcmc/cgr.h"

#include <cmath>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "numerics/dcdflib.h"

namespace pellam {

// Both functions here are plain array arithmetic that report through OUT. CGR walks the fibres
// along one axis of a column-major array, reducing each to batch means and variances. BAYEDEV
// instead runs one log-likelihood helper over the kept draws and once more at the supplied means,
// so both deviances rest on the same terms.
void CGR(std::span<const double> A, int32_t N1, int32_t N2, int32_t N3, int32_t S, int32_t NB,
         std::span<double> OUT, int32_t DIR) {
  if (DIR != 2 && DIR != 3) DIR = 1;
  const int64_t ext[3] = {N1, N2, N3};
  // Widening N1 before the product keeps a large N1 * N2 from overflowing 32 bits.
  const int64_t stride[3] = {1, N1, int64_t(N1) * N2};
  // u and v are the remaining axes, lower first: DIR = 2 gives d = 1, u = 0, v = 2.
  const int d = DIR - 1, u = d == 0 ? 1 : 0, v = d == 2 ? 1 : 2;
  const int64_t n = ext[d];
  // Integer division leaves a tail unread: n = 1000, S = 100, NB = 7 gives L = 128, so the last 4
  // values are unused.
  const int64_t L = NB > 0 ? (n - S) / NB : 0;
  // Both variances below divide by L - 1 and NB - 1, so each count must be at least 2.
  if (L < 2 || NB < 2) return;
  for (int64_t pv = 0; pv < ext[v]; ++pv)
    for (int64_t pu = 0; pu < ext[u]; ++pu) {
      const int64_t base = pu * stride[u] + pv * stride[v];
      double sm = 0.0, smm = 0.0, sw = 0.0;
      for (int32_t b = 0; b < NB; ++b) {
        double s = 0.0, ss = 0.0;
        for (int64_t k = 0; k < L; ++k) {
          const double x = A[std::size_t(base + (S + b * L + k) * stride[d])];
          s += x;
          ss += x * x;
        }
        const double m = s / double(L);
        sm += m;
        smm += m * m;
        sw += (ss - double(L) * m * m) / double(L - 1);
      }
      const double VB = (smm - sm * sm / NB) / double(NB - 1), VW = sw / NB;
      OUT[std::size_t(pv * ext[u] + pu)] = double(L - 1) / double(L) + VB / VW;
    }
}

namespace {

// The log-likelihood of the responses at abilities TH (N x q, by columns),
// slopes A and thresholds B (J each).
double loglik(const double* TH, const double* A, const double* B, std::span<const int32_t> Y,
              int32_t N, int32_t q, int32_t J) {
  double l = 0.0;
  for (int32_t d = 1; d <= q; ++d)
    for (int32_t j = 1; j <= J; ++j) {
      if (PATTERN_MATRIX.at(j, RUNOPT.MAXCAT + 2 + d) <= 0) continue;
      for (int32_t i = 0; i < N; ++i) {
        const int32_t y = Y[std::size_t(j - 1) * std::size_t(N) + std::size_t(i)];
        // Skipping any other code here keeps it out of both deviances.
        if (y != 0 && y != 1) continue;
        const double z =
            TH[std::size_t(d - 1) * std::size_t(N) + std::size_t(i)] * A[j - 1] - B[j - 1];
        double P = 0.0, Q = 0.0;
        CUMNOR(z, P, Q);
        l += y * std::log(P) + (1 - y) * std::log(1.0 - P);
      }
    }
  return l;
}

}  // namespace

void BAYEDEV(std::span<const double> TH, std::span<const double> A, std::span<const double> B,
             std::span<const int32_t> Y, std::span<const double> THM,
             std::span<const double> AM, std::span<const double> BM, std::span<double> OUT,
             int32_t N, int32_t q, int32_t J, int32_t T, int32_t, int32_t BURN) {
  const std::size_t nq = std::size_t(N) * std::size_t(q), j = std::size_t(J);
  double sum = 0.0;
  int64_t kept = 0;
  for (int32_t t = BURN + 1; t <= T; ++t) {
    // Draws are stored from t = 1, burn-in included: BURN = 100 starts at c = 100, the 101st
    // block.
    const std::size_t c = std::size_t(t - 1);
    const double l = loglik(TH.data() + c * nq, A.data() + c * j, B.data() + c * j, Y, N, q, J);
    // One NaN would spoil the whole sum, so the mean divides by kept rather than T - BURN.
    if (std::isnan(l)) continue;
    sum += l;
    ++kept;
  }
  const double Dbar = -2.0 * (sum / double(kept));
  const double Dhat = -2.0 * loglik(THM.data(), AM.data(), BM.data(), Y, N, q, J);
  OUT[0] = Dbar;
  OUT[1] = Dhat;
  OUT[2] = Dbar - Dhat;
  OUT[3] = Dbar + (Dbar - Dhat);
}

}  // namespace pellam
