// gsmul2.cpp: start values and the Gibbs sweeps of the 1PNO/2PNO sampler.
#include "mcmc/gsmul2.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/fmrg.h"
#include "mcmc/dmatmul.h"
#include "numerics/dcdflib.h"
#include "numerics/ranlib.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The factor (1..q) on which item j (1..J) loads; 0 when none.
int32_t item_factor(int32_t j, int32_t q) {
  // The first nonzero code wins, so an item with codes on several factors counts for the lowest
  // one only. Any nonzero code loads the item here, while free_slope asks for a positive one.
  for (int32_t k = 1; k <= q; ++k)
    if (PATTERN_MATRIX.at(j, RUNOPT.MAXCAT + 2 + k) != 0) return k;
  return 0;
}

// Whether item j's slope on factor k is drawn (2PNO: a free code).
bool free_slope(int32_t j, int32_t k) { return PATTERN_MATRIX.at(j, RUNOPT.MAXCAT + 2 + k) > 0; }

}  // namespace

// Draws from the normal with mean m and variance 1, kept above 0 for y = 1 and at or below 0 for y
// = 0; any other y leaves it unrestricted. The uniform u is inverted through the distribution
// function, with two fallbacks for the tails.
double latent_draw(double m, int32_t y, double u) {
  if (y != 0 && y != 1) return m + STVALN(u);
  double P = 0.0, Q = 0.0;
  CUMNOR(m, P, Q);
  const double yy = double(y);
  // Q is the probability of a value at or below 0, so v falls in (0, Q) for y = 0 and in (Q, 1)
  // for y = 1. With m = 0 and u = 0.5, v is 0.25 or 0.75 and z about -0.67 or 0.67.
  const double v = (Q * (1.0 - yy) + (1.0 - Q) * yy) * u + Q * yy;
  // Starting from NaN makes on_side reject z when v has rounded to 0 or 1 and no inversion is
  // done.
  double z = std::numeric_limits<double>::quiet_NaN();
  if (v > 0.0 && v < 1.0) z = m + STVALN(v);
  auto on_side = [&](double x) { return std::isfinite(x) && (y == 1 ? x > 0.0 : x <= 0.0); };
  if (on_side(z)) return z;
  if (y == 1) {
    // 1 - v = P(1 - u) from Phi(m) itself: the upper tail by symmetry.
    const double w = P * (1.0 - u);
    if (w > 0.0 && w < 1.0) {
      z = m - STVALN(w);
      if (on_side(z)) return z;
    }
  }
  // Beyond the reach of the inversion the truncated normal is, to first
  // order, exponential from the bound with rate |m|.
  const double rate = std::max(std::fabs(m), 1.0);
  // For m = -40, P underflows to 0 and both inversions fail. With u = 0.5 the draw is 0.693 / 40,
  // about 0.017, and for y = 0 with m = 40 it is the negative of that. u must lie strictly between
  // 0 and 1.
  return y == 1 ? -std::log(u) / rate : std::log(u) / rate;
}

int64_t sampler_scratch_doubles(int64_t N, int64_t q) {
  // The largest of three needs: RNMVN with N draws of q values, JSYMINV0 of order q, and JSYMINV0
  // of order 2 for the item parameters, which takes 6 + 3 = 9.
  return std::max({N * q + q, 3 * q + q * (q + 1) / 2, int64_t(9)});
}

int64_t sampler_area_doubles(int64_t N, int64_t J, int64_t q) {
  // P30 is the 1-based start of the thirtieth part, one more than the sum of the first 29 sizes in
  // carve_sampler_area. A change to one of those sizes must be made here too.
  const int64_t P30 = 29 + 2 * J + 2 * J * N + q * J + 4 * q * N + 10 * q * q + 2 * N;
  return P30 - 1 + sampler_scratch_doubles(N, q);
}

SamplerArea carve_sampler_area(std::span<double> AREA, int64_t N, int64_t J, int64_t q) {
  const int64_t qq = q * q;
  const int64_t sizes[30] = {J,  J,  q * N, qq, J * N, q * N, qq, qq, qq, q * J,
                             4,  4,  4,     4,  2,     2,     2 * N, 2, 2, qq,
                             4,  q * N, qq, qq, qq,    q * N, qq, qq, J * N,
                             sampler_scratch_doubles(N, q)};
  SamplerArea s;
  std::size_t at = 0;
  // The parts are numbered from 1 and lie back to back in this order, so AREA must hold at least
  // sampler_area_doubles(N, J, q) elements.
  for (int k = 1; k <= 30; ++k) {
    s.sub[std::size_t(k)] = AREA.subspan(at, std::size_t(sizes[k - 1]));
    at += std::size_t(sizes[k - 1]);
  }
  return s;
}

void seed_sampler(bool RANLIB) {
  // With SIMPRES set the generators are left in the state they are in.
  if (SIMOPT.SIMPRES != 0) return;
  double seed = RUNOPT.MCSEED;
  if (RUNOPT.MCSEED < 1 || RUNOPT.MCSEED > 2147483646) {
    // A seed of 0 takes the default silently; any other value out of range is noted in the listing
    // first.
    if (RUNOPT.MCSEED != 0)
      rt::write(UNIT_LISTING,
                "(/2X,'NOTE: SEED ',I11,' IS OUTSIDE 1 TO 2147483646; THE SAMPLER STARTS FROM "
                "SEED ',I9)",
                {RUNOPT.MCSEED, int32_t(FMRG_DEFAULT_SEED)});
    seed = FMRG_DEFAULT_SEED;
  }
  FMRGI(0, seed);
  if (RANLIB) {
    // RANLIB's two seeds lie in 1 .. 2147483562 and 1 .. 2147483398.
    const int64_t s = int64_t(seed);
    // The remainder keeps both seeds in range while leaving smaller ones unchanged. The largest
    // seed, 2147483646, becomes 84 and 248.
    SETALL(int32_t(1 + (s - 1) % 2147483562), int32_t(1 + (s - 1) % 2147483398));
  }
}

// Sets the state that the first sweep of GSMUL2 reads: item counts, priors, parameters, abilities
// and factor correlations. It draws no random number after seeding, so the stream begins with the
// sweep.
void INIT(std::span<int32_t> NK, std::span<double>, std::span<const int32_t> Y,
          std::span<double> APRIOR, std::span<double> BPRIOR, std::span<double> A,
          std::span<double> B, std::span<double> THETA, std::span<double> R, std::span<double>,
          std::span<double> P) {
  const int32_t N = MCMCST.cases, J = MCMCST.items, q = MCMCST.factors;
  for (int32_t k = 1; k <= q; ++k) {
    int32_t n = 0;
    for (int32_t j = 1; j <= J; ++j)
      if (item_factor(j, q) == k) ++n;
    NK[std::size_t(k - 1)] = n;
  }
  seed_sampler(false);
  // Each prior array holds q means followed by q variances; GSMUL2 inverts the second half to get
  // precisions.
  for (int32_t k = 0; k < q; ++k) {
    APRIOR[std::size_t(k)] = 0.0;
    APRIOR[std::size_t(q + k)] = 1.0;
    BPRIOR[std::size_t(k)] = 0.0;
    BPRIOR[std::size_t(q + k)] = 1.0;
  }
  // In 1PNO the sweeps never redraw the slopes, so this 1 stays for the whole run; in 2PNO it is
  // only a start value.
  const double a0 = MCMCST.parameter_type == 1 ? 1.0 : 2.0;
  for (int32_t j = 0; j < J; ++j) {
    double sum = 0.0;
    int32_t n = 0;
    for (int32_t i = 0; i < N; ++i) {
      const int32_t y = Y[std::size_t(j) * std::size_t(N) + std::size_t(i)];
      // Responses other than 0 and 1 count neither in the sum nor in the number of answers.
      if (y == 0 || y == 1) {
        sum += y;
        ++n;
      }
    }
    double p = 0.5;
    // Keeps the proportion off 0 and 1, whose normal quantiles are infinite. With 10 answers, all
    // correct gives 0.95 and none correct 0.05. An item without answers keeps 0.5.
    if (n > 0) p = std::clamp(sum / n, 0.5 / n, 1.0 - 0.5 / n);
    P[std::size_t(j)] = p;
    A[std::size_t(j)] = a0;
    // The minus sign makes an easy item, with p above 0.5, start at a negative threshold, in line
    // with the model a * theta - b.
    B[std::size_t(j)] = -STVALN(p) * 2.2360680103302;
  }
  std::fill_n(THETA.begin(), std::size_t(N) * std::size_t(q), 1.0);
  for (int32_t l = 0; l < q; ++l)
    for (int32_t k = 0; k < q; ++k) R[std::size_t(l * q + k)] = k == l ? 1.0 : 0.0;
}

// Draws a p x p Wishart matrix with n degrees of freedom and scale S. X takes n rows of p normals,
// and W = L (X'X) L' with L the Cholesky factor of S. Y, L and T are overwritten as work space.
void WISHRND(std::span<double> W, std::span<const double> S, int32_t p, int32_t n,
             std::span<double> X, std::span<double> Y, std::span<double> L, std::span<double> T) {
  for (int32_t k = 0; k < p; ++k)
    RANDN(n, X.subspan(std::size_t(k) * std::size_t(n), std::size_t(n)));
  int32_t info = 0;
  DMATMUL(Y, X, X, p, p, n, p, n, p, 2, info);
  cholesky_lower(S, p, L);
  DMATMUL(T, L, Y, p, p, p, p, p, p, 1, info);
  DMATMUL(W, T, L, p, p, p, p, p, p, 3, info);
}

// Each sweep draws the latent responses, then the abilities, the item parameters and the factor
// correlations, each given the newest values of the others. A, B, THETA and R carry the state from
// sweep to sweep and must be set before the call, as INIT does.
void GSMUL2(std::span<const int32_t> Y, std::span<const int32_t>, std::span<const int32_t> NK,
            std::span<const double> APRIOR, std::span<const double> BPRIOR,
            std::span<double> ADRAW, std::span<double> BDRAW, std::span<double> RDRAW,
            std::span<double> A, std::span<double> B, std::span<double> THETA,
            std::span<double> R, std::span<double> Z, std::span<double> M, std::span<double> V,
            std::span<double> PREC, std::span<double> CHOLV, std::span<double> H,
            std::span<double> XTX, std::span<double> VB, std::span<double> SIG0,
            std::span<double> SIG0I, std::span<double> MU0, std::span<double> MUB,
            std::span<double> X, std::span<double> AB, std::span<double> ZETA,
            std::span<double> D, std::span<double> LB, std::span<double> DTH,
            std::span<double> S, std::span<double> SINV, std::span<double> WD,
            std::span<double> WX, std::span<double> WL, std::span<double> WT,
            std::span<double> ZB, std::span<double> SCRATCH) {
  const int32_t N = MCMCST.cases, J = MCMCST.items, q = MCMCST.factors;
  const int32_t T = MCMCST.chain_length, BURN = MCMCST.burn_in;
  const bool two = MCMCST.parameter_type != 1;
  const std::size_t n = std::size_t(N), nq = std::size_t(q);
  // Item j's factor (0-based) and the items in the order of the latent step
  // (by factor, then by item); fixed for the run, so sized once here.
  std::vector<int32_t> fac(static_cast<std::size_t>(J)), order;
  order.reserve(std::size_t(J));
  // An item that loads on no factor gets -1. It enters neither order nor counted, so its slope and
  // threshold are not redrawn.
  for (int32_t j = 1; j <= J; ++j) fac[std::size_t(j - 1)] = item_factor(j, q) - 1;
  for (int32_t k = 0; k < q; ++k)
    for (int32_t j = 0; j < J; ++j)
      if (fac[std::size_t(j)] == k) order.push_back(j);
  // Items whose slope enters the ability precision and the means: a drawn
  // slope (2PNO), or, in 1PNO, every loaded item at its slope of 1.
  std::vector<char> counted(static_cast<std::size_t>(J));
  for (int32_t j = 0; j < J; ++j)
    counted[std::size_t(j)] = fac[std::size_t(j)] >= 0 &&
                              (!two || free_slope(j + 1, fac[std::size_t(j)] + 1));
  int32_t info = 0;
  double u = 0.0;
  // A one-element view of u, so that each RANDU(1, u1) leaves its number in u.
  std::span<double> u1(&u, 1);

  for (int32_t t = 1; t <= T; ++t) {
    rt::write_list(rt::CONSOLE, {"MCMC simulation sample ", t});
    // Latent responses.
    for (std::size_t i = 0; i < n; ++i)
      for (const int32_t j : order) {
        const std::size_t c = std::size_t(j) * n + i;
        const double m = THETA[std::size_t(fac[std::size_t(j)]) * n + i] * A[std::size_t(j)] -
                         B[std::size_t(j)];
        // One uniform is used for every person and ordered item, whatever the response, so the
        // place in the random stream does not depend on the data in this step.
        RANDU(1, u1);
        Z[c] = latent_draw(m, Y[c], u);
        // Adding the threshold back leaves slope times ability plus a standard normal error, the
        // form the ability step needs.
        ZB[c] = Z[c] + B[std::size_t(j)];
      }

    // Abilities.
    JSYMINV0(R, PREC, q, SCRATCH);
    for (int32_t j = 0; j < J; ++j)
      if (counted[std::size_t(j)]) {
        const std::size_t k = std::size_t(fac[std::size_t(j)]);
        // An item loads on one factor, so it adds only to that diagonal element. With one factor,
        // R = 1 and slopes 1 and 2, the precision is 1 + 1 + 4 = 6 and V is 1/6.
        PREC[k * nq + k] += A[std::size_t(j)] * A[std::size_t(j)];
      }
    JSYMINV0(PREC, V, q, SCRATCH);
    // H holds each item's weight in the ability means, V times its slope vector. A zero column
    // removes an item that is not counted, to agree with the precision above.
    for (int32_t j = 0; j < J; ++j)
      for (std::size_t k = 0; k < nq; ++k)
        H[std::size_t(j) * nq + k] =
            counted[std::size_t(j)]
                ? V[std::size_t(fac[std::size_t(j)]) * nq + k] * A[std::size_t(j)]
                : 0.0;
    // Row i of M is the posterior mean for person i. In the example above it is (zb1 + 2 zb2) / 6.
    DMATMUL(M, ZB, H, N, q, N, J, q, J, 3, info);
    cholesky_lower(V, q, CHOLV);
    // RNMVN overwrites THETA with draws of mean zero and covariance V, so the means are added
    // afterwards. The old abilities are no longer needed once Z is drawn.
    RNMVN(CHOLV, N, q, THETA, SCRATCH);
    for (std::size_t e = 0; e < n * nq; ++e) THETA[e] += M[e];

    // Item parameters.
    if (two) {
      std::fill_n(D.begin(), nq * nq, 0.0);
      for (int32_t k = 0; k < q; ++k) {
        const std::size_t kk = std::size_t(k);
        const std::span<const double> th = THETA.subspan(kk * n, n);
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
          X[i] = th[i];
          X[n + i] = -1.0;
          s1 += th[i];
          s2 += th[i] * th[i];
        }
        // The cross-products of the columns theta and -1, stored by columns. The signs follow from
        // regressing z on a * theta - b, so the pair drawn is (a, b) itself.
        XTX[0] = s2, XTX[1] = -s1, XTX[2] = -s1, XTX[3] = double(N);
        MU0[0] = APRIOR[kk], MU0[1] = BPRIOR[kk];
        SIG0[0] = APRIOR[nq + kk], SIG0[1] = 0.0, SIG0[2] = 0.0, SIG0[3] = BPRIOR[nq + kk];
        JSYMINV0(SIG0, SIG0I, 2, SCRATCH);
        // Adds the prior precision in place; its inverse VB is the posterior covariance of (a, b).
        // It depends only on the abilities, so it is found once for each factor and shared by its
        // items.
        DMATSUM(XTX, XTX, SIG0I, 2, 2, 2, 2, 2, 2, 1, info);
        JSYMINV0(XTX, VB, 2, SCRATCH);
        cholesky_lower(VB, 2, LB);
        // Prior precision times prior mean, the part that the prior adds to each item's right-hand
        // side below.
        const double pa = SIG0I[0] * MU0[0] + SIG0I[2] * MU0[1];
        const double pb = SIG0I[1] * MU0[0] + SIG0I[3] * MU0[1];
        double logsum = 0.0;
        int32_t drawn = 0;
        for (const int32_t j : order) {
          if (fac[std::size_t(j)] != k || !counted[std::size_t(j)]) continue;
          const std::span<const double> z = Z.subspan(std::size_t(j) * n, n);
          double xz1 = 0.0, xz2 = 0.0;
          for (std::size_t i = 0; i < n; ++i) {
            xz1 += th[i] * z[i];
            xz2 -= z[i];
          }
          const double r1 = xz1 + pa, r2 = xz2 + pb;
          // The posterior mean of the pair, VB times the sum of the data part and the prior part.
          MUB[0] = VB[0] * r1 + VB[2] * r2;
          MUB[1] = VB[1] * r1 + VB[3] * r2;
          bool done = false;
          // Draws pairs until the slope is positive. The limit of 100 keeps the loop finite when
          // nearly all of the posterior lies at negative slopes.
          for (int tries = 0; tries < 100 && !done; ++tries) {
            RANDN(2, ZETA);
            AB[0] = MUB[0] + LB[0] * ZETA[0] + LB[2] * ZETA[1];
            AB[1] = MUB[1] + LB[1] * ZETA[0] + LB[3] * ZETA[1];
            done = AB[0] > 0.0 && std::isfinite(AB[0]) && std::isfinite(AB[1]);
          }
          if (!done) {
            // The slope from its marginal truncated at 0, the threshold from
            // its conditional given the slope: still a draw from the pair's
            // posterior restricted to a > 0.
            const double sa = std::sqrt(VB[0]);
            RANDU(1, u1);
            // latent_draw works with unit variance, so the mean is divided by sa and the draw
            // multiplied by it. A mean of -2 with variance 0.25 becomes -4, and the result is half
            // the draw.
            AB[0] = sa * latent_draw(MUB[0] / sa, 1, u);
            RANDN(1, ZETA);
            const double cm = MUB[1] + VB[1] / VB[0] * (AB[0] - MUB[0]);
            // The conditional variance can round below 0 when slope and threshold are almost
            // perfectly correlated; the clamp avoids the square root of a negative number.
            const double cv = std::max(VB[3] - VB[1] * VB[1] / VB[0], 0.0);
            AB[1] = cm + std::sqrt(cv) * ZETA[0];
          }
          A[std::size_t(j)] = AB[0];
          B[std::size_t(j)] = AB[1];
          logsum += std::log(AB[0]);
          ++drawn;
        }
        const int32_t nk = NK[kk] > 0 ? NK[kk] : drawn;
        // For factor k this is the geometric mean of the drawn slopes: 0.5 and 2 give exp(0) = 1.
        // The slopes are positive by the steps above, so the logarithms exist. A factor without
        // drawn slopes keeps a scale of 1.
        D[kk * nq + kk] = drawn > 0 ? std::exp(logsum / double(nk)) : 1.0;
      }
    } else {
      for (int32_t k = 0; k < q; ++k) {
        const std::size_t kk = std::size_t(k);
        const double mu = BPRIOR[kk], s2 = BPRIOR[nq + kk];
        // The slopes are fixed, so each threshold has a simple normal posterior whose precision is
        // N plus the prior's. With N = 100 and s2 = 1, v is 1/101.
        const double v = 1.0 / (double(N) + 1.0 / s2);
        const std::span<const double> th = THETA.subspan(kk * n, n);
        for (const int32_t j : order) {
          if (fac[std::size_t(j)] != k) continue;
          const std::span<const double> z = Z.subspan(std::size_t(j) * n, n);
          double s = 0.0;
          // Since z = a * theta - b plus error, each person contributes a * theta - z as one
          // observation of b.
          for (std::size_t i = 0; i < n; ++i) s += th[i] * A[std::size_t(j)] - z[i];
          const double m = v * (s + mu / s2);
          RANDN(1, ZETA);
          B[std::size_t(j)] = m + std::sqrt(v) * ZETA[0];
        }
      }
      std::fill_n(D.begin(), nq * nq, 0.0);
      // No slope is drawn in 1PNO, so the abilities enter the covariance step unscaled.
      for (std::size_t k = 0; k < nq; ++k) D[k * nq + k] = 1.0;
    }

    // Factor covariance.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = 0; k < nq; ++k) DTH[i * nq + k] = D[k * nq + k] * THETA[k * n + i];
    // DTH holds one person in each column, so mode 3 sums the cross-products of the scaled
    // abilities over persons into a q x q matrix.
    DMATMUL(S, DTH, DTH, q, q, q, N, q, N, 3, info);
    JSYMINV0(S, SINV, q, SCRATCH);
    // A Wishart draw with scale S^-1 is inverted on the next line, which makes it an inverse
    // Wishart draw of the covariance. CHOLV serves as work space here, since its factor has been
    // used and the next sweep computes it anew.
    WISHRND(WD, SINV, q, N, WX, CHOLV, WL, WT);
    JSYMINV0(WD, S, q, SCRATCH);
    for (std::size_t l = 0; l < nq; ++l)
      for (std::size_t k = 0; k < nq; ++k)
        R[l * nq + k] = S[l * nq + k] / std::sqrt(S[k * nq + k] * S[l * nq + l]);

    // The first BURN sweeps are not stored. Sweep BURN + 1 goes to column 0, so the draw arrays
    // need room for T - BURN draws.
    if (t > BURN) {
      const std::size_t c = std::size_t(t - BURN - 1);
      for (int32_t j = 0; j < J; ++j) {
        ADRAW[c * std::size_t(J) + std::size_t(j)] = A[std::size_t(j)];
        BDRAW[c * std::size_t(J) + std::size_t(j)] = B[std::size_t(j)];
      }
      std::copy_n(R.begin(), nq * nq, RDRAW.begin() + std::ptrdiff_t(c * nq * nq));
    }
  }
}

}  // namespace pellam
