// gsu3.h: the Gibbs sampler of the three-parameter normal-ogive model
// (3PNO) on one factor, with its summaries, sample file and hand-on
// (Béguin and Glas, 2001, Psychometrika 66, 541-562; Sahu, 2002, J. Statist.
// Comput. Simul. 72, 217-232).
//
// Model: P(Y_ij = 1) = c_j + (1 - c_j) Phi(a_j theta_i - b_j), augmented by
// the indicator W_ij (1: solved by ability) and the latent response Z_ij =
// a_j theta_i - b_j + e_ij with W_ij = 1 exactly when Z_ij > 0; priors
// theta_i ~ N(0, 1), (a_j, b_j) ~ N(0, I) on a_j > 0, c_j ~ Beta(5, 17).
// Sizes N, J, T, B from MCMCST; K = T - B.
//
// Start: the generators seeded (seed_sampler, RANLIB too), a_j = 2, b_j =
// -STVALN(p_j) * 2.2360680103302 with p_j the proportion correct over the
// item's valid responses held within [0.5/n_j, 1 - 0.5/n_j], c_j = 0.2 in
// single precision, theta_i = 0. Iteration t = 1..T: the window line "MCMC
// simulation sample" with t; the indicators of the solved cells (one
// uniform each: W = 1 when u < P / (P + c (1 - P))); the latent responses
// (one uniform per cell, N(m, 1) truncated by W, tail-safe; a missing
// response, neither 0 nor 1, draws Z untruncated and W = 1 exactly when Z >
// 0); the abilities (one normal per case); the slope-threshold pairs (two
// normals per try, redrawn until a > 0; after 100 rejected pairs a from its
// marginal truncated at 0 by inversion, b from its conditional given a);
// the guessing parameters c_j = GENBET(s + 5, n - s + 17) over the n cases
// with W = 0 and a valid response, s of them correct. Iteration B + t is
// kept as row t of ADRAW, BDRAW, CDRAW (K x J).
// After the chain: the J x 9 summary (threshold, slope, guessing: mean, SD,
// MCSE over 10 batches), listed at print level 5 and above; the hand-on by
// code (slot 1 guessing, slot 3 threshold, slot MAXCAT + 3 slope); the
// sample file in the three-parameter layout; MCHTMLOUT.
//   W   integer N x J indicators; WORK at least 9 doubles (JSYMINV0 of 2 x 2)
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void GSU3(std::span<const int32_t> Y, std::span<const int32_t> IY, std::span<double> EST,
          std::span<double> SD, std::span<double> MCSE, std::span<const char> LABELS,
          std::span<const int32_t> INDX, std::span<double> UNUSED, std::span<double> TABLE,
          std::span<double> ADRAW, std::span<double> BDRAW, std::span<double> CDRAW,
          std::span<double> A, std::span<double> B, std::span<double> C,
          std::span<double> THETA, std::span<double> NCORR, std::span<double> Z,
          std::span<double> X, std::span<double> ZCOL, std::span<double> XTX,
          std::span<double> SIG0I, std::span<double> VB, std::span<int32_t> W,
          std::span<double> WORK);

// The start values: a_j = 2, b_j = -STVALN(p_j) * 2.2360680103302 with p_j
// the proportion correct over the item's valid responses (NCORR_j correct)
// held within [0.5/n_j, 1 - 0.5/n_j], c_j = 0.2 in single precision,
// theta_i = 0. Sizes from MCMCST.
void gsu3_start(std::span<const int32_t> Y, std::span<double> A, std::span<double> B,
                std::span<double> C, std::span<double> THETA, std::span<double> NCORR);

// The doubles of the 3PNO layout's blocks 1 to 17 (S18 - 1) and of its
// scratch block.
inline constexpr int64_t GSU3_SCRATCH_DOUBLES = 9;

}  // namespace pellam
