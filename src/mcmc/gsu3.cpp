// gsu3.cpp: the three-parameter normal-ogive Gibbs sampler.
#include "mcmc/gsu3.h"

#include <algorithm>
#include <cmath>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/fmrg.h"
#include "mcmc/dmatmean.h"
#include "mcmc/dmatmul.h"
#include "mcmc/gsmul2.h"
#include "mcmc/mchtmlout.h"
#include "mcmc/mirtmain.h"
#include "numerics/dcdflib.h"
#include "numerics/ranlib.h"
#include "runtime/rt.h"

namespace pellam {

// Y is read by columns, so item j's responses start at j * n. NCORR keeps the raw count of correct
// responses, while the threshold uses the clamped proportion.
void gsu3_start(std::span<const int32_t> Y, std::span<double> A, std::span<double> B,
                std::span<double> C, std::span<double> THETA, std::span<double> NCORR) {
  const std::size_t n = std::size_t(MCMCST.cases), nj = std::size_t(MCMCST.items);
  for (std::size_t j = 0; j < nj; ++j) {
    double correct = 0.0;
    int32_t valid = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const int32_t y = Y[j * n + i];
      if (y == 0 || y == 1) correct += y, ++valid;
    }
    NCORR[j] = correct;
    // Keeps STVALN away from 0 and 1: ten valid responses, all correct, give 0.95 instead of 1.
    // With one valid response both bounds meet at 0.5, and an item with none takes 0.5 without
    // dividing by zero.
    const double p = valid > 0 ? std::clamp(correct / valid, 0.5 / valid, 1.0 - 0.5 / valid) : 0.5;
    A[j] = 2.0;
    B[j] = -STVALN(p) * 2.2360680103302;
    C[j] = double(0.2f);
  }
  std::fill_n(THETA.begin(), n, 0.0);
}

// Each step of an iteration overwrites its block in place and conditions on the newest values of
// the others: W feeds Z, Z feeds THETA, both feed A and B, and W with Y feeds C. The steps share
// one random stream, so reordering them or the loops inside them changes the chain a seed gives.
void GSU3(std::span<const int32_t> Y, std::span<const int32_t> IY, std::span<double> EST,
          std::span<double> SD, std::span<double> MCSE, std::span<const char> LABELS,
          std::span<const int32_t> INDX, std::span<double>, std::span<double> TABLE,
          std::span<double> ADRAW, std::span<double> BDRAW, std::span<double> CDRAW,
          std::span<double> A, std::span<double> B, std::span<double> C,
          std::span<double> THETA, std::span<double> NCORR, std::span<double> Z,
          std::span<double> X, std::span<double> ZCOL, std::span<double> XTX,
          std::span<double> SIG0I, std::span<double> VB, std::span<int32_t> W,
          std::span<double> WORK) {
  const int32_t N = MCMCST.cases, J = MCMCST.items;
  // K is both the number of kept draws and the leading dimension of the draw matrices, so T must
  // exceed BURN.
  const int32_t T = MCMCST.chain_length, BURN = MCMCST.burn_in, K = T - BURN;
  const std::size_t n = std::size_t(N), nj = std::size_t(J), nk = std::size_t(K);

  seed_sampler(true);
  gsu3_start(Y, A, B, C, THETA, NCORR);

  double u = 0.0;
  std::span<double> u1(&u, 1);
  double zeta[2] = {0.0, 0.0};
  int32_t info = 0;
  for (int32_t t = 1; t <= T; ++t) {
    rt::write_list(rt::CONSOLE, {"MCMC simulation sample ", t});
    // Indicators.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < nj; ++j) {
        const std::size_t c = j * n + i;
        W[c] = 0;
        // Wrong and missing responses keep W = 0 and use no uniform, so the stream's position
        // depends on the data.
        if (Y[c] != 1) continue;
        double P = 0.0, Q = 0.0;
        CUMNOR(A[j] * THETA[i] - B[j], P, Q);
        RANDU(1, u1);
        // With P = 0.5 and C = 0.2 the bound is 0.5 / 0.6, so about 83 percent of such correct
        // answers count as solved by ability.
        if (u < P / (P + C[j] * (1.0 - P))) W[c] = 1;
      }
    // Latent responses; a missing response sets its indicator by Z.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < nj; ++j) {
        const std::size_t c = j * n + i;
        const bool valid = Y[c] == 0 || Y[c] == 1;
        RANDU(1, u1);
        // The side comes from W, not Y: a correct answer marked as guessed gets Z at or below 0.
        Z[c] = latent_draw(A[j] * THETA[i] - B[j], valid ? W[c] : -1, u);
        if (!valid) W[c] = Z[c] > 0.0 ? 1 : 0;
      }
    // Abilities.
    double s = 0.0;
    for (std::size_t j = 0; j < nj; ++j) s += A[j] * A[j];
    // The 1 is the prior precision of THETA. Missing cells have a drawn Z too, so one variance
    // serves all cases; ten slopes of 2 give v = 1/41.
    const double v = 1.0 / (s + 1.0), sv = std::sqrt(v);
    for (std::size_t i = 0; i < n; ++i) {
      double m = 0.0;
      for (std::size_t j = 0; j < nj; ++j) m += A[j] * (Z[j * n + i] + B[j]);
      RANDN(1, std::span<double>(zeta, 1));
      THETA[i] = v * m + sv * zeta[0];
    }
    // Slopes and thresholds.
    for (std::size_t i = 0; i < n; ++i) {
      X[i] = THETA[i];
      // The column of -1 makes the second coefficient the threshold itself, as Z has mean a *
      // theta - b; xz2 is subtracted below for the same reason.
      X[n + i] = -1.0;
    }
    const double I2[4] = {1.0, 0.0, 0.0, 1.0};
    JSYMINV0(I2, SIG0I, 2, WORK);
    DMATMUL(XTX, X, X, 2, 2, N, 2, N, 2, 2, info);
    // Adding the prior precision keeps the matrix invertible even when the abilities hardly vary.
    // Its inverse VB depends on no item, so it and its factor are computed once per iteration.
    DMATSUM(XTX, XTX, SIG0I, 2, 2, 2, 2, 2, 2, 1, info);
    JSYMINV0(XTX, VB, 2, WORK);
    double L[4];
    cholesky_lower(VB, 2, L);
    for (std::size_t j = 0; j < nj; ++j) {
      double xz1 = 0.0, xz2 = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        ZCOL[i] = Z[j * n + i];
        xz1 += THETA[i] * ZCOL[i];
        xz2 -= ZCOL[i];
      }
      const double m1 = VB[0] * xz1 + VB[2] * xz2, m2 = VB[1] * xz1 + VB[3] * xz2;
      double a = 0.0, b = 0.0;
      bool done = false;
      for (int tries = 0; tries < 100 && !done; ++tries) {
        RANDN(2, std::span<double>(zeta, 2));
        a = m1 + L[0] * zeta[0] + L[2] * zeta[1];
        b = m2 + L[1] * zeta[0] + L[3] * zeta[1];
        done = a > 0.0 && std::isfinite(a) && std::isfinite(b);
      }
      if (!done) {
        const double sa = std::sqrt(VB[0]);
        RANDU(1, u1);
        // Dividing by sa gives the unit variance latent_draw expects, and y = 1 forces a positive
        // result.
        a = sa * latent_draw(m1 / sa, 1, u);
        RANDN(1, std::span<double>(zeta, 1));
        // The max stops rounding from putting a negative variance under the root.
        b = m2 + VB[1] / VB[0] * (a - m1) +
            std::sqrt(std::max(VB[3] - VB[1] * VB[1] / VB[0], 0.0)) * zeta[0];
      }
      A[j] = a;
      B[j] = b;
      if (t > BURN) {
        // Row 0 of column j is the first iteration after burn-in: with BURN = 10, t = 11 lands
        // there.
        ADRAW[j * nk + std::size_t(t - BURN - 1)] = a;
        BDRAW[j * nk + std::size_t(t - BURN - 1)] = b;
      }
    }
    // Guessing parameters.
    for (std::size_t j = 0; j < nj; ++j) {
      double sc = 0.0, cnt = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t c = j * n + i;
        // W = 0 leaves wrong answers and guessed correct ones, the trials that inform C.
        if (W[c] != 0 || (Y[c] != 0 && Y[c] != 1)) continue;
        cnt += 1.0;
        sc += Y[c];
      }
      // With 100 such cases, 20 correct, this draws from Beta(25, 97), mean about 0.20; with none
      // it draws from the prior.
      C[j] = GENBET(sc + 5.0, cnt - sc + 17.0);
      if (t > BURN) CDRAW[j * nk + std::size_t(t - BURN - 1)] = C[j];
    }
  }

  // The empty first entry lets the indices match the one-based column numbers of TABLE.
  const std::span<double> col[10] = {{},
                                     TABLE.subspan(0, nj),
                                     TABLE.subspan(nj, nj),
                                     TABLE.subspan(2 * nj, nj),
                                     TABLE.subspan(3 * nj, nj),
                                     TABLE.subspan(4 * nj, nj),
                                     TABLE.subspan(5 * nj, nj),
                                     TABLE.subspan(6 * nj, nj),
                                     TABLE.subspan(7 * nj, nj),
                                     TABLE.subspan(8 * nj, nj)};
  // This order puts thresholds at column 1, slopes at 4 and guessing at 7, which the hand-on below
  // relies on.
  const std::span<double> draws[3] = {BDRAW, ADRAW, CDRAW};
  for (int d = 0; d < 3; ++d) {
    DMATMEAN(draws[d], K, J, 1, 1, K, J, col[3 * d + 1], 1);
    DMATSTD(draws[d], K, J, 1, 1, K, J, col[3 * d + 2], 1);
    DMCSE(draws[d], K, J, 1, 1, K, J, col[3 * d + 3], 1, 10);
  }
  if (CTLCOM.print_level > 4) {
    rt::write_list(UNIT_LISTING, {"1-3, B-mean, B-std, B-mcse, 4-6, A-mean, A-std,",
                                  " A-mcse, 7-9, G-mean, G-std, G-mcse"});
    MATPRINT(TABLE, J, 9, UNIT_LISTING, "(1000F10.4)");
  }
  for (int32_t i = 1; i <= J; ++i) {
    const std::size_t r = std::size_t(i - 1);
    auto hand = [&](int32_t k, int first) {
      // Codes that are not positive or exceed EST are skipped; items sharing a code overwrite each
      // other, the last one standing.
      if (k <= 0 || std::size_t(k) > EST.size()) return;
      EST[std::size_t(k - 1)] = col[first][r];
      SD[std::size_t(k - 1)] = col[first + 1][r];
      MCSE[std::size_t(k - 1)] = col[first + 2][r];
    };
    hand(PATTERN_MATRIX.at(i, 1), 7);
    hand(PATTERN_MATRIX.at(i, 3), 1);
    hand(PATTERN_MATRIX.at(i, RUNOPT.MAXCAT + 3), 4);
  }
  write_mcmc_sample([&] { PRINTSAMPLE(UNIT_MCMCSAMPLE, 3, FACINF.FACTORS, ADRAW, BDRAW, CDRAW, K, J); });
  // Comes after the hand-on because it is passed the EST, SD and MCSE filled there.
  MCHTMLOUT(EST, SD, MCSE, INDX, LABELS, IY);
}

}  // namespace pellam
