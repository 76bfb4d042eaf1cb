// mcmcvek2.h: the MCMC run of the general-plus-specific (bifactor) structure:
// the additive Gibbs sampler, its summaries, its sample file and its
// hand-on, with the hierarchical second-order twin.
//
// Model (M2NOA), for case i and item j with specific factor f(j) >= 2:
//   P(y_ij = 1) = Phi(eta_ij),  eta_ij = a_j theta_i1 + b_j theta_if - beta_j,
// a_j the general slope, b_j the specific slope, beta_j the threshold;
// abilities theta_i ~ N(0, R); item prior (a_j, b_j, beta_j) ~ N(0, I) on
// a_j > 0, b_j > 0. Data augmentation (Albert, 1992, J. Educ. Statist. 17,
// 251-269) with latent responses Z_ij ~ N(eta_ij, 1), y_ij = 1 exactly when
// Z_ij > 0. Item j's specific factor is the factor f >= 2 whose loading slot
// (MAXCAT + 2 + f) of PATTERN MATRIX row j is not 0; the entry has made sure
// that every item loads on factor 1 and exactly one further factor and that
// every drawn slot holds a free code of its own.
//
// MCMCVEK2(LABELS, OY, INDX, EST, SD, MCSE, IY, W, MODE, START)
//   1. N = NTOTAL, J = IVB, nf = FACTORS (S = nf - 1 specific factors), B =
//      ITRELP, T = B + 1000 when B >= 1000 else 2B, K = T - B; MCMCST gets
//      cases, items, chain length, burn-in, prior flag 0, the parameter type
//      of RUNOPT and factors S; MODE is set to 3 (mcmcvek2_branch does the
//      rest).
//   2. lays out the 28 segments (Mcmcvek2Segments) from W's first element;
//      the layout takes START + 2 D words, D = mcmcvek2_doubles; a shortfall
//      writes the memory lines ("INSUFFICIENT MEMORY ALLOCATION IN MCMC",
//      LEN and the need) and stops the run (status 1) before any sampling;
//   3. runs M2NOA;
//   4. writes the sample file (PRINTSAMPLE2, on UNIT_MCMCSAMPLE, the name of
//      mirtmain.h's mcmc_sample_name; a file that cannot be written is named
//      on the listing and removed, and the run goes on);
//   5. summarises the general-slope, specific-slope and threshold chains
//      (mean, SD, MCSE over 10 batches, per item over the K kept draws) into
//      nine J-vectors from segment 8's first double on, in that order;
//   6. hands them on by code: the threshold code (slot 3), the general slope
//      code (slot MAXCAT + 3) and the specific slope codes (slots MAXCAT + 2
//      + f, f = 2..nf); fixed codes receive nothing;
//   7. calls MCHTMLOUT (normal-ogive estimates to the logistic listing).
//   The mode-1 branch of mcmcvek2_branch runs the hierarchical sampler
//   M2NOH1 on its own layout (Mh1Segments), summarises its slope and
//   threshold chains, hands them on by code (threshold slot 3, the slope
//   slot of the item's factor), writes the XML result file (IRTMCXML2) and
//   calls MCHTMLOUT; it writes no sample file. Mode 2 does nothing. No run
//   takes mode 1 or 2: MCMCVEK2 always sets mode 3.
//
// M2NOA(OY, SEG, LABELS, nf, HOOK): the additive sampler. Start: item counts
// per specific factor (segment 27); abilities 0; slopes 1 where a code is
// not 0, else 0; thresholds 0; prior means 0 and variances 1; R the fixed
// correlation matrix of RPATMX (diagonal 1; an off-diagonal code 0 gives 0,
// -1 gives 1, k < -1 gives FXCE(-k-1)); outside a simulation the generator
// seeded (seed_sampler: MCSEED, 0 its default seed), then 100 uniforms drawn
// and discarded, so the first uniform used is the 101st after seeding.
// Sweep t = 1..T:
//   1. the window line "iteration " t;
//   2. eta = theta alpha' - beta;
//   3. Z_ij: one uniform per cell (cases outer, items inner), N(eta_ij, 1)
//      truncated to the response's side by inversion (latent_draw, which
//      stays finite where Phi rounds to 0 or 1);
//   4. Z + beta;
//   5. theta_i ~ N(V alpha' (z_i + beta), V), V = (alpha'alpha + R^-1)^-1
//      (N nf normals);
//   6. per specific factor f, items in item order: X = (theta_1, theta_f, -1),
//      Vb = (X'X + I)^-1, candidate (a, b, beta) ~ N(Vb X'z_j, Vb) (three
//      normals), redrawn until a > 0 and b > 0 and all three are finite;
//      after 100 rejected candidates the three are drawn one at a time from
//      their univariate conditionals given the other two (a and b truncated
//      at 0, by inversion), starting from the item's current values: still a
//      valid Gibbs step on the same conditional. The slope scale D holds the
//      geometric mean of each factor's slopes;
//   7. only when a correlation of RPATMX (below the diagonal) is free: S =
//      (D theta')(D theta')', W ~ Wishart(N, S^-1) (N nf normals), Sigma =
//      W^-1, R its correlation matrix. With every correlation fixed R stays
//      the fixed matrix: with the general factor free to correlate with the
//      specific ones the model is not identified;
//   8. re-standardisation: m, s the column means and SDs (divisor N - 1) of
//      theta; theta_c = (theta_c - m_c) / s_c, beta_j -= sum_c m_c alpha_jc,
//      alpha_jc *= s_c, which leaves eta unchanged (a column whose SD is not
//      positive keeps its scale);
//   9. t > B: row t - B of the general-slope chain (every item), of the
//      specific-slope chain (items whose specific slope code is free; the
//      chain is cleared at the start) and of the threshold chain.
// HOOK, when given, is called after step 7 with (t, 7) and after step 8
// with (t, 8). The seven private matrices (W, the Wishart scale, Sigma, m,
// s, D theta', alpha'alpha) are sized once per run; a sweep allocates
// nothing. The prior flag of MCMCST, when 1, drops the prior from step 6.
//
// M2NOH1(OY, SEG, LABELS, nf): the hierarchical twin. Item j loads on one
// first-order factor k(j) (its nonzero slope slot); theta_ik = lambda_k xi_i
// + e_ik with e_ik ~ N(0, 1), xi_i ~ N(0, 1); slopes and thresholds ~ N(0, 1)
// with a_j > 0; lambda_k ~ N(0, 1) truncated at 0 (the sign of xi is not
// identified otherwise). Start: slopes 2.0 where a code is not 0,
// thresholds -2.2360680103302 STVALN(p_j) (p_j the proportion correct held
// within [0.5/n_j, 1 - 0.5/n_j]), lambda 1, abilities 0, the generator
// seeded as above. Sweep t: the window line "MCMC simulation sample " t;
// latent responses; theta_ik ~ N(v(lambda_k xi_i + sum_j a_j (Z_ij +
// beta_j)), v), v = 1 / (1 + sum_j a_j^2) over the items of k; xi_i ~
// N(v sum_k lambda_k theta_ik, v), v = 1 / (lambda'lambda + 1); per factor
// each item's (a, beta) from its bivariate normal posterior, redrawn until
// a > 0 (after 100 rejected pairs a from its marginal truncated at 0, beta
// from its conditional given a); lambda_k ~ N(v xi'theta_k, v) truncated at
// 0, v = 1 / (xi'xi + 1). Kept draw r = t - B: slope a_j s_k, threshold
// beta_j - a_j m_k (m_k, s_k mean and SD of theta_k), and lambda. The
// abilities are not re-standardised.
//
// PRINTSAMPLE2(UNIT, TYPE, S, A0, A, B, K, J): the additive sample file:
// the header "Beta"j, "Alpha"j, "Alpha0"j per item, each followed by a TAB
// ("(1000(A,I0,A,A,I0,A,A,I0,A))"), then per kept draw r the threshold,
// specific-slope and general-slope draws of every item, each F5.2 and a TAB
// ("(1000(F5.2,A1,F5.2,A1,F5.2,A1))"). A0, A, B are K x J (element (r, j)
// at (j-1)K + r-1); TYPE and S are not read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace pellam {

// The 28 segments of the additive layout, s[k] for k = 1..28 in table order:
//  1 general-slope chain K x J   2 specific-slope chain K x J
//  3 threshold chain K x J       4 slopes J x nf        5 thresholds J
//  6 prior means S x 3           7 abilities N x nf     8 ability means N x nf
//  9 ability covariance nf x nf 10 latent responses N x J
// 11 linear predictor N x J     12 shifted latent responses N x J
// 13 factor correlation         14 ability precision   15 ability factor
//    (nf x nf each)             16 ability weights nf x J
// 17 item design N x 3          18 design cross-product 3 x 3
// 19 item covariance 3 x 3      20 item means 3 x J    21 prior mean vector 3
// 22 prior precision 3 x 3      23 cross-product vector 3
// 24 slope scale nf x nf        25 item draw 3         26 prior variances S x 3
// 27 specific-factor item counts S
// 28 scratch max(100, J, N nf + 3 nf^2)
struct Mcmcvek2Segments {
  std::array<std::span<double>, 29> s{};
};
// D: the doubles of the 28 segments with the scratch at its minimum size.
int64_t mcmcvek2_doubles(int64_t N, int64_t J, int64_t nf, int64_t K);
// Carves W (at least mcmcvek2_doubles) into the segments.
Mcmcvek2Segments carve_mcmcvek2(std::span<double> W, int64_t N, int64_t J, int64_t nf, int64_t K);

// The segments of the hierarchical layout, s[k] for k = 1..12:
//  1 slope chain K x J    2 threshold chain K x J   3 loading chain K x nf
//  4 slopes J             5 thresholds J            6 loadings lambda nf
//  7 abilities N x nf     8 second-order ability N  9 latent responses N x J
// 10 ability means and SDs 2 nf                    11 summaries 6 J (slope
//    mean, SD, MCSE, threshold mean, SD, MCSE)
// 12 scratch max(100, J, N nf + 2 N)
struct Mh1Segments {
  std::array<std::span<double>, 13> s{};
};
int64_t mh1_doubles(int64_t N, int64_t J, int64_t nf, int64_t K);
Mh1Segments carve_mh1(std::span<double> W, int64_t N, int64_t J, int64_t nf, int64_t K);

using M2noaHook = std::function<void(int32_t T, int32_t STEP)>;

void MCMCVEK2(std::span<const char> LABELS, std::span<const int32_t> OY,
              std::span<const int32_t> INDX, std::span<double> EST, std::span<double> SD,
              std::span<double> MCSE, std::span<const int32_t> IY, std::span<double> W,
              int32_t& MODE, int64_t START);

// Steps 2 to 7 of MCMCVEK2 (MCMCST filled) for the sampler MODE selects.
void mcmcvek2_branch(std::span<const char> LABELS, std::span<const int32_t> OY,
                     std::span<const int32_t> INDX, std::span<double> EST, std::span<double> SD,
                     std::span<double> MCSE, std::span<const int32_t> IY, std::span<double> W,
                     int32_t MODE, int64_t START);

void PRINTSAMPLE2(int32_t UNIT, int32_t TYPE, int32_t S, std::span<const double> A0,
                  std::span<const double> A, std::span<const double> B, int32_t K, int32_t J);

void M2NOA(std::span<const int32_t> OY, const Mcmcvek2Segments& SEG, std::span<const char> LABELS,
           int32_t nf, const M2noaHook* HOOK = nullptr);

void M2NOH1(std::span<const int32_t> OY, const Mh1Segments& SEG, std::span<const char> LABELS,
            int32_t nf);

}  // namespace pellam
