// mcmcvek2.cpp: the general-plus-specific MCMC run, its additive sampler and
// the hierarchical twin.
#include "mcmc/mcmcvek2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/fmrg.h"
#include "mcmc/dmatmean.h"
#include "mcmc/dmatmul.h"
#include "mcmc/gsmul2.h"
#include "mcmc/mchtmlout.h"
#include "mcmc/mcmcvek.h"
#include "mcmc/mirtmain.h"
#include "numerics/dcdflib.h"
#include "output/irtmcxml2.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Codes carry their meaning in the sign: a positive one is the number of a free parameter, a
// negative one marks a fixed value, and 0 means the item does not load on the factor.
int32_t loading_code(int32_t j, int32_t f) { return PATTERN_MATRIX.at(j, RUNOPT.MAXCAT + 2 + f); }

// The factor f >= FIRST (1-based) on which item j (1-based) loads; 0 when none.
int32_t loaded_factor(int32_t j, int32_t first, int32_t nf) {
  // The lowest-numbered factor wins, so the result is unique only if the item has at most one
  // loading from first on; structures 1 to 3 provide that.
  for (int32_t f = first; f <= nf; ++f)
    if (loading_code(j, f) != 0) return f;
  return 0;
}

// The value a fixed correlation code stands for.
double fixed_value(int32_t code) {
  // Code -1 is the constant 1. Lower codes index the table of fixed values from its start: -2
  // reads FXCE[0] and -3 reads FXCE[1]. Code 0, or a code past the end of the table, gives 0.
  if (code == -1) return 1.0;
  if (code < -1 && std::size_t(-code - 1) <= PARVAL.FXCE.size())
    return PARVAL.FXCE[std::size_t(-code - 2)];
  return 0.0;
}

// Whether a correlation below the diagonal of the first nf dimensions is
// free.
bool correlation_free(int32_t nf) {
  // RPATMX holds the lower triangle row by row with its diagonal, so element (i, k) sits at (i -
  // 1) i / 2 + k - 1: (2, 1) is at 1, (3, 1) at 3 and (3, 2) at 4.
  for (int32_t i = 2; i <= nf; ++i)
    for (int32_t k = 1; k < i; ++k)
      if (PATTERN_MATRIX.RPATMX[std::size_t((i - 1) * i / 2 + k - 1)] > 0) return true;
  return false;
}

// R (nf x nf) from the correlation codes: unit diagonal, fixed values
// elsewhere (free ones start at 0).
void fixed_correlation(std::span<double> R, int32_t nf) {
  const std::size_t q = std::size_t(nf);
  for (std::size_t c = 0; c < q; ++c)
    for (std::size_t d = 0; d < q; ++d) {
      double v = 1.0;
      if (c != d) {
        // Only the lower triangle is stored, so the larger index serves as the row; both halves of
        // R then read the same code and R stays symmetric.
        const std::size_t i = std::max(c, d) + 1, k = std::min(c, d) + 1;
        const int32_t code = PATTERN_MATRIX.RPATMX[(i - 1) * i / 2 + k - 1];
        v = code > 0 ? 0.0 : fixed_value(code);
      }
      R[d * q + c] = v;
    }
}

// The free-format progress line of text and t (the text, a blank, I11),
// formatted on the stack so that a sweep allocates nothing.
void progress(const char* TEXT, int32_t t) {
  char line[64];
  // snprintf returns the length it wanted, which can exceed the buffer, or a negative number on
  // failure; the clamp keeps the view inside line.
  const int length = std::snprintf(line, sizeof line, " %s %11d", TEXT, int(t));
  rt::console(std::string_view(line, std::size_t(std::clamp(length, 0, int(sizeof line) - 1))));
}

// One draw of N(m, v) truncated to x > 0, by inversion of one uniform.
double positive_normal(double m, double v) {
  double u = 0.0;
  RANDU(1, std::span<double>(&u, 1));
  // Dividing by the standard deviation gives a unit-variance draw, and since s is positive the cut
  // at 0 stays where it is. The latent draw for a response of 1 is that same truncated normal. v
  // must be above 0.
  const double s = std::sqrt(v);
  return s * latent_draw(m / s, 1, u);
}

// The item's starting threshold from its proportion correct.
double start_threshold(std::span<const int32_t> column) {
  // Responses other than 0 and 1 enter neither the sum nor the count; a column without valid ones
  // keeps p at 0.5.
  double sum = 0.0;
  int32_t n = 0;
  for (const int32_t y : column)
    if (y == 0 || y == 1) sum += y, ++n;
  double p = 0.5;
  // Proportions of exactly 0 or 1 have no finite normal quantile, so p is held half a response
  // away from the ends: 20 right answers out of 20 give 0.975 instead of 1.
  if (n > 0) p = std::clamp(sum / n, 0.5 / n, 1.0 - 0.5 / n);
  return -2.2360680103302 * STVALN(p);
}

// Summaries of a K x J chain into MEAN, SDV, SE (J each; the MCSE over 10
// batches, left 0 when the chain is too short for them).
void summarise(std::span<const double> CHAIN, int32_t K, int32_t J, std::span<double> MEAN,
               std::span<double> SDV, std::span<double> SE) {
  // Clearing first gives defined zeros when the chain is empty or the batch routine leaves its
  // output alone.
  std::fill(MEAN.begin(), MEAN.end(), 0.0);
  std::fill(SDV.begin(), SDV.end(), 0.0);
  std::fill(SE.begin(), SE.end(), 0.0);
  if (K < 1 || J < 1) return;
  DMATMEAN(CHAIN, K, J, 1, 1, K, J, MEAN, 1);
  DMATSTD(CHAIN, K, J, 1, 1, K, J, SDV, 1);
  DMCSE(CHAIN, K, J, 1, 1, K, J, SE, 1, 10);
}

// Files one parameter's estimate, standard deviation and Monte Carlo error under its 1-based free
// code. Fixed or absent parameters (code 0 or below) are skipped, so callers may pass any pattern
// slot. Only EST's length is tested; SD and MCSE must be at least as long.
void hand(std::span<double> EST, std::span<double> SD, std::span<double> MCSE, int32_t code,
          double e, double s, double m) {
  if (code <= 0 || std::size_t(code) > EST.size()) return;
  EST[std::size_t(code - 1)] = e;
  SD[std::size_t(code - 1)] = s;
  MCSE[std::size_t(code - 1)] = m;
}

// Cuts W into consecutive segments of the given sizes. Element 0 of the result stays empty so that
// s[k] is segment k counted from 1. Nothing is checked here: W must hold the sum of the sizes,
// which mcmcvek2_branch tests beforehand.
template <std::size_t n>
std::array<std::span<double>, n + 1> carve(std::span<double> W, const int64_t (&sizes)[n]) {
  std::array<std::span<double>, n + 1> s{};
  std::size_t at = 0;
  for (std::size_t k = 0; k < n; ++k) {
    s[k + 1] = W.subspan(at, std::size_t(sizes[k]));
    at += std::size_t(sizes[k]);
  }
  return s;
}

// Lengths of the 28 segments of the general-plus-specific run. M2NOA binds its names to them by
// position, so a change of order here must be made there too. The last one is scratch: 100 covers
// the opening uniforms, and N nf + 3 nf nf the four work pieces of the Wishart draw. The 64-bit
// arithmetic keeps large products from overflowing.
void mcmcvek2_sizes(int64_t N, int64_t J, int64_t nf, int64_t K, int64_t (&z)[28]) {
  const int64_t S = nf - 1, qq = nf * nf;
  const int64_t sizes[28] = {
      K * J,  K * J,  K * J, J * nf, J,     S * 3, N * nf,
      N * nf, qq,     N * J, N * J,  N * J, qq,    qq,
      qq,     nf * J, N * 3, 9,      9,     3 * J, 3,
      9,      3,      qq,    3,      S * 3, S,     std::max({int64_t(100), J, N * nf + 3 * qq})};
  std::copy(std::begin(sizes), std::end(sizes), std::begin(z));
}

// Lengths of the 12 segments of the hierarchical run, bound by position in M2NOH1. Segment 10
// holds the ability means followed by their standard deviations; segment 11 is not touched by the
// sampler and takes the six summary vectors afterwards.
void mh1_sizes(int64_t N, int64_t J, int64_t nf, int64_t K, int64_t (&z)[12]) {
  const int64_t sizes[12] = {K * J, K * J,  K * nf, J,
                             J,     nf,     N * nf, N,
                             N * J, 2 * nf, 6 * J,  std::max({int64_t(100), J, N * nf + 2 * N})};
  std::copy(std::begin(sizes), std::end(sizes), std::begin(z));
}

}  // namespace

// Counts doubles, not words of the work array; the caller doubles the result before comparing it
// with LEN. It adds the same table that carve_mcmcvek2 cuts by, so the two cannot disagree.
int64_t mcmcvek2_doubles(int64_t N, int64_t J, int64_t nf, int64_t K) {
  int64_t z[28];
  mcmcvek2_sizes(N, J, nf, K, z);
  int64_t D = 0;
  for (const int64_t v : z) D += v;
  return D;
}

// W must hold at least mcmcvek2_doubles of the same four arguments. The segments are views into W
// and stay valid only as long as it does.
Mcmcvek2Segments carve_mcmcvek2(std::span<double> W, int64_t N, int64_t J, int64_t nf, int64_t K) {
  int64_t z[28];
  mcmcvek2_sizes(N, J, nf, K, z);
  Mcmcvek2Segments g;
  g.s = carve(W, z);
  return g;
}

// The hierarchical counterpart of mcmcvek2_doubles, likewise in doubles.
int64_t mh1_doubles(int64_t N, int64_t J, int64_t nf, int64_t K) {
  int64_t z[12];
  mh1_sizes(N, J, nf, K, z);
  int64_t D = 0;
  for (const int64_t v : z) D += v;
  return D;
}

// W must hold at least mh1_doubles of the same arguments.
Mh1Segments carve_mh1(std::span<double> W, int64_t N, int64_t J, int64_t nf, int64_t K) {
  int64_t z[12];
  mh1_sizes(N, J, nf, K, z);
  Mh1Segments g;
  g.s = carve(W, z);
  return g;
}

// Writes a heading record, then one record per kept draw with threshold, specific slope and
// general slope for each item, tab-separated. The chains are K x J by columns, so draw r of item j
// is at j K + r.
void PRINTSAMPLE2(int32_t UNIT, int32_t, int32_t, std::span<const double> A0,
                  std::span<const double> A, std::span<const double> B, int32_t K, int32_t J) {
  const std::string_view TAB = "\t";
  std::vector<rt::Item> items;
  items.reserve(std::size_t(std::max(J, 0)) * 9);
  for (int32_t j = 1; j <= J; ++j)
    items.insert(items.end(), {std::string_view("Beta"), j, TAB, std::string_view("Alpha"), j, TAB,
                               std::string_view("Alpha0"), j, TAB});
  rt::write(UNIT, "(1000(A,I0,A,A,I0,A,A,I0,A))", items);
  for (int32_t r = 0; r < K; ++r) {
    items.clear();
    for (int32_t j = 0; j < J; ++j) {
      const std::size_t e = std::size_t(j) * std::size_t(K) + std::size_t(r);
      items.insert(items.end(), {B[e], TAB, A[e], TAB, A0[e], TAB});
    }
    rt::write(UNIT, "(1000(F5.2,A1,F5.2,A1,F5.2,A1))", items);
  }
}

// Gibbs sampler of the general-plus-specific normal-ogive model. A sweep draws latent responses,
// abilities, each item's two slopes and threshold, and the factor correlation if one is free, then
// restandardises the abilities. The current state lives in the segments, and sweeps past the
// burn-in are copied to the three chains. MCMCST must be filled first, with factors equal to nf -
// 1.
void M2NOA(std::span<const int32_t> OY, const Mcmcvek2Segments& SEG, std::span<const char>,
           int32_t nf, const M2noaHook* HOOK) {
  const int32_t N = MCMCST.cases, J = MCMCST.items, S = MCMCST.factors;
  const int32_t T = MCMCST.chain_length, BURN = MCMCST.burn_in;
  // With the flag at 1 the item coefficients get no prior; otherwise they have normal priors,
  // which the start values below set to mean 0 and variance 1.
  const bool flat = MCMCST.prior_flag == 1;
  const std::size_t n = std::size_t(std::max(N, 0)), nj = std::size_t(std::max(J, 0));
  const std::size_t q = std::size_t(std::max(nf, 1)), ns = std::size_t(std::max(S, 0));
  const std::size_t K = std::size_t(std::max(T - BURN, 0));
  const auto& s = SEG.s;
  const std::span<double> GCH = s[1], SCH = s[2], BCH = s[3], ALPHA = s[4], BETA = s[5],
                          PMEAN = s[6], THETA = s[7], TMEAN = s[8], V = s[9], Z = s[10],
                          ETA = s[11], ZB = s[12], R = s[13], PREC = s[14], LV = s[15], H = s[16],
                          X = s[17], XTX = s[18], VB = s[19], MUB = s[20], MU0 = s[21],
                          SIG0I = s[22], XZ = s[23], DSC = s[24], CAND = s[25], PVAR = s[26],
                          NK = s[27], SCRATCH = s[28];

  // Fixed for the run: each item's specific factor (0-based column), whether
  // step 7 runs, and the seven private matrices.
  std::vector<int32_t> spec(nj);
  // An item on factors 1 and 3 gets 2, the 0-based column of factor 3. An item without a specific
  // factor gets -1, matches no factor in the item step and keeps its starting values.
  for (std::size_t j = 0; j < nj; ++j) spec[j] = loaded_factor(int32_t(j + 1), 2, nf) - 1;
  const bool draw_r = correlation_free(nf);
  std::vector<double> WD(q * q), WSCALE(q * q), SIGMA(q * q), MM(q), SS(q), DTH(q * n), ATA(q * q);

  // Start.
  for (std::size_t k = 0; k < ns; ++k) {
    // Items per specific factor, needed later as the divisor of the mean log slope.
    int32_t c = 0;
    for (std::size_t j = 0; j < nj; ++j)
      if (spec[j] == int32_t(k + 1)) ++c;
    NK[k] = c;
  }
  std::fill(THETA.begin(), THETA.end(), 0.0);
  for (std::size_t f = 0; f < q; ++f)
    for (std::size_t j = 0; j < nj; ++j)
      ALPHA[f * nj + j] = loading_code(int32_t(j + 1), int32_t(f + 1)) != 0 ? 1.0 : 0.0;
  std::fill(BETA.begin(), BETA.end(), 0.0);
  fixed_correlation(R, nf);
  std::fill(PMEAN.begin(), PMEAN.end(), 0.0);
  std::fill(PVAR.begin(), PVAR.end(), 1.0);
  // Items whose specific slope is not free would leave their column of the
  // sample file to whatever the memory held before.
  std::fill(SCH.begin(), SCH.end(), 0.0);
  // The generator is seeded only when SIMPRES is 0; otherwise the draws go on from its present
  // state.
  if (SIMOPT.SIMPRES == 0) seed_sampler(false);
  // These hundred uniforms are never read, but they advance the generator, so dropping them would
  // change the whole chain.
  RANDU(100, SCRATCH);

  int32_t info = 0;
  double u = 0.0;
  const std::span<double> u1(&u, 1);
  for (int32_t t = 1; t <= T; ++t) {
    progress("iteration ", t);

    // Linear predictor and latent responses.
    DMATMUL(ETA, THETA, ALPHA, N, J, N, nf, J, nf, 3, info);
    for (std::size_t j = 0; j < nj; ++j)
      for (std::size_t i = 0; i < n; ++i) ETA[j * n + i] -= BETA[j];
    // Cases run outside and items inside although the arrays are stored by item. The order decides
    // which uniform goes to which response, so swapping the loops changes the results for a given
    // seed.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < nj; ++j) {
        const std::size_t c = j * n + i;
        RANDU(1, u1);
        Z[c] = latent_draw(ETA[c], OY[c], u);
      }
    // Adding the threshold back leaves ZB = THETA ALPHA' plus unit-variance noise, a plain
    // regression for the abilities.
    for (std::size_t j = 0; j < nj; ++j)
      for (std::size_t i = 0; i < n; ++i) ZB[j * n + i] = Z[j * n + i] + BETA[j];

    // Abilities.
    JSYMINV0(R, PREC, nf, SCRATCH);
    DMATMUL(ATA, ALPHA, ALPHA, nf, nf, J, nf, J, nf, 2, info);
    DMATSUM(PREC, PREC, ATA, nf, nf, nf, nf, nf, nf, 1, info);
    JSYMINV0(PREC, V, nf, SCRATCH);
    DMATMUL(H, V, ALPHA, nf, J, nf, nf, J, nf, 3, info);
    DMATMUL(TMEAN, ZB, H, N, nf, N, J, nf, J, 3, info);
    cholesky_lower(V, nf, LV);
    // THETA first receives zero-mean draws with covariance V; the conditional means are added on
    // the next line.
    RNMVN(LV, N, nf, THETA, SCRATCH);
    for (std::size_t e = 0; e < n * q; ++e) THETA[e] += TMEAN[e];

    // Item parameters, specific factor by specific factor.
    std::fill(DSC.begin(), DSC.end(), 0.0);
    double log_general = 0.0;
    for (std::size_t k = 0; k < ns; ++k) {
      const std::size_t f = k + 1;  // 0-based column of the factor
      for (std::size_t i = 0; i < n; ++i) {
        X[i] = THETA[i];
        X[n + i] = THETA[f * n + i];
        // The column of -1 makes the third coefficient the threshold itself, matching the
        // predictor a0 theta0 + a1 theta1 - b.
        X[2 * n + i] = -1.0;
      }
      for (std::size_t c = 0; c < 3; ++c) {
        MU0[c] = PMEAN[c * ns + k];
        for (std::size_t d = 0; d < 3; ++d)
          SIG0I[d * 3 + c] = c == d ? 1.0 / PVAR[c * ns + k] : 0.0;
      }
      // Items of the same specific factor share these regressors, so X'X and its inverse are
      // formed once per factor and only X'z differs by item.
      DMATMUL(XTX, X, X, 3, 3, N, 3, N, 3, 2, info);
      if (!flat) DMATSUM(XTX, XTX, SIG0I, 3, 3, 3, 3, 3, 3, 1, info);
      JSYMINV0(XTX, VB, 3, SCRATCH);
      // The prior's share of the right-hand side, prior precision times prior mean; it stays 0
      // with flat priors.
      double c0[3] = {0.0, 0.0, 0.0};
      if (!flat)
        for (std::size_t c = 0; c < 3; ++c)
          for (std::size_t d = 0; d < 3; ++d) c0[c] += SIG0I[d * 3 + c] * MU0[d];
      for (std::size_t j = 0; j < nj; ++j) {
        if (spec[j] != int32_t(f)) continue;
        const double* z = Z.data() + j * n;
        double r0 = 0.0, r1 = 0.0, r2 = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
          r0 += X[i] * z[i];
          r1 += X[n + i] * z[i];
          r2 -= z[i];
        }
        XZ[0] = r0 + c0[0], XZ[1] = r1 + c0[1], XZ[2] = r2 + c0[2];
        for (std::size_t c = 0; c < 3; ++c)
          MUB[j * 3 + c] = VB[c] * XZ[0] + VB[3 + c] * XZ[1] + VB[6 + c] * XZ[2];
      }
      // The precision, kept for the one-at-a-time fallback before the
      // segment takes the Cholesky factor.
      double P[9];
      std::copy_n(XTX.begin(), 9, P);
      cholesky_lower(VB, 3, XTX);
      double log_specific = 0.0;
      for (std::size_t j = 0; j < nj; ++j) {
        if (spec[j] != int32_t(f)) continue;
        const double* mu = MUB.data() + j * 3;
        bool done = false;
        // Redrawing the whole triple until both slopes are positive samples the joint normal
        // truncated to that region. The bound of 100 keeps an item whose mean lies far below 0
        // from stalling the sweep.
        for (int tries = 0; tries < 100 && !done; ++tries) {
          RNMVN(XTX, 1, 3, CAND, SCRATCH);
          for (std::size_t c = 0; c < 3; ++c) CAND[c] += mu[c];
          done = CAND[0] > 0.0 && CAND[1] > 0.0 && std::isfinite(CAND[0]) &&
                 std::isfinite(CAND[1]) && std::isfinite(CAND[2]);
        }
        if (!done) {
          // One Gibbs pass over the three coefficients from the item's
          // current values: x_c | rest ~ N(mu_c - sum_{d != c} P_cd (x_d -
          // mu_d) / P_cc, 1 / P_cc), the slopes truncated at 0.
          CAND[0] = ALPHA[j], CAND[1] = ALPHA[f * nj + j], CAND[2] = BETA[j];
          // The order matters: each coefficient is conditioned on the values already renewed in
          // this pass. The threshold, c = 2, has no sign restriction.
          for (std::size_t c = 0; c < 3; ++c) {
            double m = mu[c];
            for (std::size_t d = 0; d < 3; ++d)
              if (d != c) m -= P[d * 3 + c] * (CAND[d] - mu[d]) / P[c * 3 + c];
            const double v = 1.0 / P[c * 3 + c];
            if (c < 2) {
              CAND[c] = positive_normal(m, v);
            } else {
              double e = 0.0;
              RANDN(1, std::span<double>(&e, 1));
              CAND[c] = m + std::sqrt(v) * e;
            }
          }
        }
        ALPHA[f * nj + j] = CAND[1];
        ALPHA[j] = CAND[0];
        BETA[j] = CAND[2];
        log_specific += std::log(CAND[1]);
      }
      // Geometric means from log sums (the plain product over- or
      // underflows on long tests).
      DSC[f * q + f] = NK[k] > 0 ? std::exp(log_specific / NK[k]) : 1.0;
    }
    // The logarithm needs general slopes above 0. Structure 3 loads every item on factor 1, so
    // they start at 1, and the draws keep them positive.
    for (std::size_t j = 0; j < nj; ++j) log_general += std::log(ALPHA[j]);
    DSC[0] = nj > 0 ? std::exp(log_general / double(nj)) : 1.0;

    // Factor correlation, only when the model frees one.
    if (draw_r) {
      // Abilities are scaled by the geometric mean slope of their factor, so slopes of 0.5 and 2
      // leave the scale at 1. DTH is stored factor by case, which makes the mode 3 product below
      // the nf x nf cross product.
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < q; ++c) DTH[i * q + c] = DSC[c * q + c] * THETA[c * n + i];
      DMATMUL(SIGMA, DTH, DTH, nf, nf, nf, N, nf, N, 3, info);
      JSYMINV0(SIGMA, WSCALE, nf, SCRATCH);
      const std::size_t nq = n * q;
      // Inverting a Wishart draw whose scale is the inverse cross product gives an inverse-Wishart
      // covariance. The three scratch pieces after the first n q doubles must not overlap.
      WISHRND(WD, WSCALE, nf, N, SCRATCH.first(nq), SCRATCH.subspan(nq, q * q),
              SCRATCH.subspan(nq + q * q, q * q), SCRATCH.subspan(nq + 2 * q * q, q * q));
      JSYMINV0(WD, SIGMA, nf, SCRATCH);
      // Rescales the covariance to unit diagonal: a covariance of 1.2 with variances 4 and 1
      // becomes 0.6.
      for (std::size_t d = 0; d < q; ++d)
        for (std::size_t c = 0; c < q; ++c)
          R[d * q + c] = SIGMA[d * q + c] / std::sqrt(SIGMA[c * q + c] * SIGMA[d * q + d]);
    }
    // The hook gets the sweep and step number and runs in each sweep, whether or not a correlation
    // was drawn. At step 7 it sees the state before restandardisation, at step 8 after it.
    if (HOOK != nullptr && *HOOK) (*HOOK)(t, 7);

    // Re-standardisation of the abilities.
    DMATMEAN(THETA, N, nf, 1, 1, N, nf, MM, 1);
    DMATSTD(THETA, N, nf, 1, 1, N, nf, SS, 1);
    // A factor whose spread is 0 or not finite is only centred, which avoids a division by 0.
    for (std::size_t c = 0; c < q; ++c)
      if (!(SS[c] > 0.0) || !std::isfinite(SS[c])) SS[c] = 1.0;
    for (std::size_t c = 0; c < q; ++c)
      for (std::size_t i = 0; i < n; ++i) THETA[c * n + i] = (THETA[c * n + i] - MM[c]) / SS[c];
    // Slopes and thresholds absorb the change of scale so the predictor is unchanged. With mean
    // 0.5, deviation 2, slope 1.5, threshold 1 and ability 2.5, the predictor is 2.75; afterwards
    // ability 1, slope 3 and threshold 0.25 give 2.75 again. The shift needs the old slopes, so it
    // must precede their rescaling.
    for (std::size_t j = 0; j < nj; ++j) {
      double shift = 0.0;
      for (std::size_t c = 0; c < q; ++c) shift += MM[c] * ALPHA[c * nj + j];
      BETA[j] -= shift;
    }
    for (std::size_t c = 0; c < q; ++c)
      for (std::size_t j = 0; j < nj; ++j) ALPHA[c * nj + j] *= SS[c];
    if (HOOK != nullptr && *HOOK) (*HOOK)(t, 8);

    if (t > BURN) {
      // Row 0 is the first sweep after the burn-in: with a burn-in of 1000, sweeps 1001 to 2000
      // fill rows 0 to 999.
      const std::size_t r = std::size_t(t - BURN - 1);
      for (std::size_t j = 0; j < nj; ++j) {
        GCH[j * K + r] = ALPHA[j];
        BCH[j * K + r] = BETA[j];
      }
      for (std::size_t f = 1; f < q; ++f)
        for (std::size_t j = 0; j < nj; ++j)
          if (loading_code(int32_t(j + 1), int32_t(f + 1)) > 0) SCH[j * K + r] = ALPHA[f * nj + j];
    }
  }
}

// Gibbs sampler of the hierarchical model: each item loads on one first-order ability, and ability
// k is normal with variance 1 around LAMBDA[k] times a second-order ability XI, itself standard
// normal. Unlike M2NOA it leaves the running state unscaled and standardises only the slopes and
// thresholds it stores.
void M2NOH1(std::span<const int32_t> OY, const Mh1Segments& SEG, std::span<const char>,
            int32_t nf) {
  const int32_t N = MCMCST.cases, J = MCMCST.items;
  const int32_t T = MCMCST.chain_length, BURN = MCMCST.burn_in;
  const std::size_t n = std::size_t(std::max(N, 0)), nj = std::size_t(std::max(J, 0));
  const std::size_t q = std::size_t(std::max(nf, 1));
  const std::size_t K = std::size_t(std::max(T - BURN, 0));
  const auto& s = SEG.s;
  const std::span<double> ACH = s[1], BCH = s[2], LCH = s[3], A = s[4], B = s[5], LAMBDA = s[6],
                          THETA = s[7], XI = s[8], Z = s[9], MS = s[10], SCRATCH = s[12];
  std::vector<int32_t> fac(nj);
  // An item without a loading gets -1; its slope stays 0, so its predictor is just minus the
  // threshold.
  for (std::size_t j = 0; j < nj; ++j) fac[j] = loaded_factor(int32_t(j + 1), 1, nf) - 1;

  for (std::size_t j = 0; j < nj; ++j) {
    A[j] = fac[j] >= 0 ? 2.0 : 0.0;
    B[j] = start_threshold(OY.subspan(j * n, n));
  }
  std::fill(LAMBDA.begin(), LAMBDA.end(), 1.0);
  std::fill(THETA.begin(), THETA.end(), 0.0);
  std::fill(XI.begin(), XI.end(), 0.0);
  if (SIMOPT.SIMPRES == 0) seed_sampler(false);

  double u = 0.0;
  const std::span<double> u1(&u, 1);
  for (int32_t t = 1; t <= T; ++t) {
    progress("MCMC simulation sample ", t);
    // Latent responses.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < nj; ++j) {
        const std::size_t c = j * n + i;
        const double th = fac[j] >= 0 ? THETA[std::size_t(fac[j]) * n + i] : 0.0;
        RANDU(1, u1);
        Z[c] = latent_draw(A[j] * th - B[j], OY[c], u);
      }
    // First-order abilities given the second-order one.
    RANDN(int32_t(n * q), SCRATCH);
    for (std::size_t k = 0; k < q; ++k) {
      const std::span<double> th = THETA.subspan(k * n, n);
      // th gathers precision-weighted terms, starting from the prior mean with precision 1. If
      // that mean is 0.5 and one item has slope 2 and z + b = 3, the precision is 5 and the
      // conditional mean (0.5 + 6) / 5 = 1.3.
      double prec = 1.0;
      for (std::size_t i = 0; i < n; ++i) th[i] = LAMBDA[k] * XI[i];
      for (std::size_t j = 0; j < nj; ++j) {
        if (fac[j] != int32_t(k)) continue;
        prec += A[j] * A[j];
        const double* z = Z.data() + j * n;
        for (std::size_t i = 0; i < n; ++i) th[i] += A[j] * (z[i] + B[j]);
      }
      const double v = 1.0 / prec, sv = std::sqrt(v);
      for (std::size_t i = 0; i < n; ++i) th[i] = v * th[i] + sv * SCRATCH[k * n + i];
    }
    // The second-order ability.
    double ll = 0.0;
    for (std::size_t k = 0; k < q; ++k) ll += LAMBDA[k] * LAMBDA[k];
    // The loadings act as slopes and the first-order abilities as responses, so the precision is
    // the prior's 1 plus the sum of squared loadings.
    const double vx = 1.0 / (ll + 1.0), svx = std::sqrt(vx);
    RANDN(N, SCRATCH);
    for (std::size_t i = 0; i < n; ++i) {
      double m = 0.0;
      for (std::size_t k = 0; k < q; ++k) m += LAMBDA[k] * THETA[k * n + i];
      XI[i] = vx * m + svx * SCRATCH[i];
    }
    // Slopes and thresholds, factor by factor: (a, beta) ~ N(Vb X'z, Vb),
    // X = (theta_k, -1), Vb = (X'X + I)^-1.
    for (std::size_t k = 0; k < q; ++k) {
      const std::span<const double> th = THETA.subspan(k * n, n);
      double s1 = 0.0, s2 = 0.0;
      for (std::size_t i = 0; i < n; ++i) s1 += th[i], s2 += th[i] * th[i];
      const double p11 = s2 + 1.0, p12 = -s1, p22 = double(N) + 1.0;
      // Stays above 0, because the squared sum of the abilities cannot exceed N times their sum of
      // squares and the identity adds to both diagonal terms.
      const double det = p11 * p22 - p12 * p12;
      const double v11 = p22 / det, v12 = -p12 / det, v22 = p11 / det;
      // The Cholesky factor of the 2 x 2 covariance written out; the max keeps rounding from
      // putting a negative number under the root.
      const double l11 = std::sqrt(v11), l21 = v12 / l11;
      const double l22 = std::sqrt(std::max(v22 - l21 * l21, 0.0));
      for (std::size_t j = 0; j < nj; ++j) {
        if (fac[j] != int32_t(k)) continue;
        const double* z = Z.data() + j * n;
        double r1 = 0.0, r2 = 0.0;
        for (std::size_t i = 0; i < n; ++i) r1 += th[i] * z[i], r2 -= z[i];
        const double m1 = v11 * r1 + v12 * r2, m2 = v12 * r1 + v22 * r2;
        double e[2] = {0.0, 0.0}, a = 0.0, b = 0.0;
        bool done = false;
        for (int tries = 0; tries < 100 && !done; ++tries) {
          RANDN(2, std::span<double>(e, 2));
          a = m1 + l11 * e[0];
          b = m2 + l21 * e[0] + l22 * e[1];
          done = a > 0.0 && std::isfinite(a) && std::isfinite(b);
        }
        if (!done) {
          // The slope comes from its truncated marginal and the threshold from its normal given
          // that slope, whose standard deviation is l22. Together they have the same truncated
          // joint distribution that the rejection loop aims at.
          a = positive_normal(m1, v11);
          RANDN(1, std::span<double>(e, 1));
          b = m2 + v12 / v11 * (a - m1) + l22 * e[0];
        }
        A[j] = a;
        B[j] = b;
      }
    }
    // Second-order loadings.
    double xx = 0.0;
    for (std::size_t i = 0; i < n; ++i) xx += XI[i] * XI[i];
    // Regression of each first-order ability on XI with a standard normal prior cut at 0. Keeping
    // the loadings positive fixes the direction of XI.
    const double vl = 1.0 / (xx + 1.0);
    for (std::size_t k = 0; k < q; ++k) {
      double xt = 0.0;
      for (std::size_t i = 0; i < n; ++i) xt += XI[i] * THETA[k * n + i];
      LAMBDA[k] = positive_normal(vl * xt, vl);
    }

    if (t > BURN) {
      const std::size_t r = std::size_t(t - BURN - 1);
      DMATMEAN(THETA, N, nf, 1, 1, N, nf, MS.first(q), 1);
      DMATSTD(THETA, N, nf, 1, 1, N, nf, MS.subspan(q, q), 1);
      for (std::size_t j = 0; j < nj; ++j) {
        // An unloaded item borrows factor 0's mean and deviation, which has no effect because its
        // slope is 0.
        const std::size_t k = fac[j] >= 0 ? std::size_t(fac[j]) : 0;
        // Draws are stored on the scale where the sweep's abilities have mean 0 and deviation 1:
        // slope 2 and threshold 1 with mean 0.5 and deviation 1.5 are kept as 3 and 0.
        ACH[j * K + r] = A[j] * MS[q + k];
        BCH[j * K + r] = B[j] - A[j] * MS[k];
      }
      for (std::size_t k = 0; k < q; ++k) LCH[k * K + r] = LAMBDA[k];
    }
  }
}

// Checks the memory, runs the sampler MODE names (3 general-plus-specific, 1 hierarchical),
// condenses its chains and files the results under the free codes before the reports read them.
// Other modes do nothing. MCMCST must be complete on entry.
void mcmcvek2_branch(std::span<const char> LABELS, std::span<const int32_t> OY,
                     std::span<const int32_t> INDX, std::span<double> EST, std::span<double> SD,
                     std::span<double> MCSE, std::span<const int32_t> IY, std::span<double> W,
                     int32_t MODE, int64_t START) {
  const int64_t N = MCMCST.cases, J = MCMCST.items, nf = FACINF.FACTORS;
  const int32_t K = MCMCST.chain_length - MCMCST.burn_in;
  const int32_t M = RUNOPT.MAXCAT;
  const int64_t LEN = MCMCST.work_length;
  const std::size_t nj = std::size_t(std::max<int64_t>(J, 0));
  if (MODE == 3) {
    const int64_t D = mcmcvek2_doubles(N, J, nf, K);
    // START and LEN count words of the work array, and a double takes two: START 1001 with D =
    // 5000 needs 11001. The failure routine does not return, so the carving below is reached only
    // with enough room.
    const int64_t need = START + 2 * D;
    if (LEN - need < 0 || int64_t(W.size()) < D) mcmc_memory_failure(LEN, need);
    const Mcmcvek2Segments g = carve_mcmcvek2(W, N, J, nf, K);
    M2NOA(OY, g, LABELS, int32_t(nf));
    // The nine summary vectors from segment 8 on, where the abilities'
    // conditional means were.
    const std::size_t at8 = std::size_t(g.s[8].data() - W.data());
    const std::span<double> sum = W.subspan(at8, 9 * nj);
    // Grouped by statistic: 0 to 2 are means, 3 to 5 standard deviations and 6 to 8 Monte Carlo
    // errors, each in the order general slope, specific slope, threshold.
    auto v = [&](std::size_t k) { return sum.subspan(k * nj, nj); };
    write_mcmc_sample([&] {
      PRINTSAMPLE2(UNIT_MCMCSAMPLE, MCMCST.parameter_type, MCMCST.factors, g.s[1], g.s[2], g.s[3],
                   K, int32_t(J));
    });
    summarise(g.s[1], K, int32_t(J), v(0), v(3), v(6));
    summarise(g.s[2], K, int32_t(J), v(1), v(4), v(7));
    summarise(g.s[3], K, int32_t(J), v(2), v(5), v(8));
    for (std::size_t i = 0; i < nj; ++i) {
      const int32_t row = int32_t(i + 1);
      hand(EST, SD, MCSE, PATTERN_MATRIX.at(row, 3), v(2)[i], v(5)[i], v(8)[i]);
      hand(EST, SD, MCSE, PATTERN_MATRIX.at(row, M + 3), v(0)[i], v(3)[i], v(6)[i]);
      // Passing all specific slots is harmless, because hand drops those with code 0 and the one
      // loaded slot takes the item's single specific slope. With MAXCAT 2, factor 3 is slot 7.
      for (int32_t f = 2; f <= nf; ++f)
        hand(EST, SD, MCSE, PATTERN_MATRIX.at(row, M + 2 + f), v(1)[i], v(4)[i], v(7)[i]);
    }
    MCHTMLOUT(EST, SD, MCSE, INDX, LABELS, IY);
  } else if (MODE == 1) {
    const int64_t D = mh1_doubles(N, J, nf, K);
    const int64_t need = START + 2 * D;
    if (LEN - need < 0 || int64_t(W.size()) < D) mcmc_memory_failure(LEN, need);
    const Mh1Segments g = carve_mh1(W, N, J, nf, K);
    M2NOH1(OY, g, LABELS, int32_t(nf));
    const std::span<double> sum = g.s[11];
    // Grouped by parameter here, unlike the other branch: 0 to 2 are the slope's mean, deviation
    // and error, 3 to 5 the threshold's.
    auto v = [&](std::size_t k) { return sum.subspan(k * nj, nj); };
    summarise(g.s[1], K, int32_t(J), v(0), v(1), v(2));
    summarise(g.s[2], K, int32_t(J), v(3), v(4), v(5));
    for (std::size_t i = 0; i < nj; ++i) {
      const int32_t row = int32_t(i + 1);
      hand(EST, SD, MCSE, PATTERN_MATRIX.at(row, 3), v(3)[i], v(4)[i], v(5)[i]);
      const int32_t f = loaded_factor(row, 1, int32_t(nf));
      if (f > 0) hand(EST, SD, MCSE, PATTERN_MATRIX.at(row, M + 2 + f), v(0)[i], v(1)[i], v(2)[i]);
    }
    IRTMCXML2(EST, SD, MCSE, INDX, LABELS, MODE);
    MCHTMLOUT(EST, SD, MCSE, INDX, LABELS, IY);
  }
}

// Fills MCMCST from the run's options, sets MODE to 3 for the caller to read back, and starts the
// general-plus-specific run.
void MCMCVEK2(std::span<const char> LABELS, std::span<const int32_t> OY,
              std::span<const int32_t> INDX, std::span<double> EST, std::span<double> SD,
              std::span<double> MCSE, std::span<const int32_t> IY, std::span<double> W,
              int32_t& MODE, int64_t START) {
  const int32_t B = TECOPT.ITRELP;
  // A burn-in of 500 gives 1000 sweeps and one of 1500 gives 2500. The sum is formed in 64 bits
  // and capped below, since doubling or adding in 32 bits could overflow.
  const int64_t T = B >= 1000 ? int64_t(B) + 1000 : 2 * int64_t(B);
  MCMCST.cases = NTOTAL;
  MCMCST.items = DATDES.IVB;
  MCMCST.chain_length = int32_t(std::min<int64_t>(T, std::numeric_limits<int32_t>::max()));
  MCMCST.burn_in = B;
  MCMCST.prior_flag = 0;
  MCMCST.parameter_type = RUNOPT.JNPARA;
  MODE = 3;
  // Counts the specific factors only, leaving out the general one; M2NOA sizes its loops and prior
  // tables by this number.
  MCMCST.factors = FACINF.FACTORS - 1;
  mcmcvek2_branch(LABELS, OY, INDX, EST, SD, MCSE, IY, W, MODE, START);
}

}  // namespace pellam
