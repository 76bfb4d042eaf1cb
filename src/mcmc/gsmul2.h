// gsmul2.h: the data-augmented Gibbs sampler of the one- and two-parameter
// normal-ogive models (1PNO, 2PNO) with one factor or several factors in
// simple structure (Albert, 1992, J. Educ. Statist. 17, 251-269; Béguin and
// Glas, 2001, Psychometrika 66, 541-562), and the Wishart draw it uses.
//
// Model: P(Y_ij = 1) = Phi(a_j theta_i,f(j) - b_j), latent responses Z_ij =
// a_j theta_i,f(j) - b_j + e_ij with Y_ij = 1 exactly when Z_ij > 0, abilities
// theta_i ~ N(0, R), priors a_j ~ N(0, 1) on a_j > 0 and b_j ~ N(0, 1). The
// 1PNO form holds every slope at 1. Sizes N, J, q, T, B and the parameter
// type come from MCMCST; the factor f(j) of item j is the factor whose slope
// slot (MAXCAT + 2 + k) of PATTERN MATRIX row j is not 0. The entry has made
// sure that every item loads on exactly one factor and every factor has an
// item. All matrices are stored by columns with the leading dimensions given.
//
//   INIT    item counts per factor NK (items loaded on factor k), prior
//           tables (q x 2: mean 0, variance 1), start slopes (2.0, or 1.0
//           for 1PNO), start thresholds -STVALN(p_j) * 2.2360680103302 from
//           the proportion correct p_j over the item's valid responses (0 or
//           1), held within [0.5/n_j, 1 - 0.5/n_j] so that an item that all
//           or none solve starts finite, abilities 1.0, R the identity.
//           Without a SIMULATION section it seeds FMRG from MCSEED; MCSEED 0
//           (none given) and a seed outside 1 .. 2147483646 seed it from
//           FMRG_DEFAULT_SEED (the latter with a NOTE line on the listing).
//   GSMUL2  iterations 1..T, each: one window line "MCMC simulation sample"
//           with t; latent responses (one uniform per cell, cases outermost,
//           by inversion of N(m, 1) truncated to the response's side; a
//           missing response, neither 0 nor 1, is drawn untruncated);
//           abilities theta_i ~ N(V A' zb_i, V), V = (R^-1 + diag(sum a^2))^-1
//           (RNMVN); item parameters, 2PNO: the pair (a, b) from its bivariate
//           normal posterior, redrawn until a > 0, after 100 rejected pairs a
//           from its marginal truncated at 0 by inversion and b from its
//           conditional given a; 1PNO: b from its normal posterior; the factor
//           covariance W ~ Wishart(N, S^-1) with S the scatter of the slope-
//           scaled abilities, R the correlation matrix of W^-1. Iteration
//           B + t is kept as draw t (slopes and thresholds in column t of
//           ADRAW and BDRAW, R in slice t of RDRAW). Nothing is allocated
//           inside the iterations.
//   WISHRND W = L X'X L' with X (n x p) standard normal column by column and
//           L the lower Cholesky factor of S: a Wishart(n, S) draw.
//
// The sampler area that MIRTMAIN carves is the 30 sub-blocks of
// SamplerArea; sampler_area_doubles gives its whole size.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pellam {

void INIT(std::span<int32_t> NK, std::span<double> RESERVED, std::span<const int32_t> Y,
          std::span<double> APRIOR, std::span<double> BPRIOR, std::span<double> A,
          std::span<double> B, std::span<double> THETA, std::span<double> R,
          std::span<double> UNUSED, std::span<double> P);

void GSMUL2(std::span<const int32_t> Y, std::span<const int32_t> IY, std::span<const int32_t> NK,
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
            std::span<double> ZB, std::span<double> SCRATCH);

void WISHRND(std::span<double> W, std::span<const double> S, int32_t p, int32_t n,
             std::span<double> X, std::span<double> Y, std::span<double> L, std::span<double> T);

// Seeds the samplers' generators unless a SIMULATION section runs them (its
// replications continue the simulation's streams): FMRG from MCSEED, 0 and
// seeds outside 1 .. 2147483646 replaced by FMRG_DEFAULT_SEED (the latter
// with a NOTE line on the listing); with RANLIB true also RANLIB's generator
// (the three-parameter sampler's Beta draws), by SETALL from the same seed
// reduced into its seed ranges, so that one seed fixes the whole chain.
void seed_sampler(bool RANLIB);

// One latent response: N(m, 1) truncated to Z > 0 for y = 1 and Z <= 0 for
// y = 0, by inversion of the uniform u; any other y (missing) untruncated.
// When the inversion cannot give a finite value on the response's side (the
// truncation probability rounds to 0 or 1), the far tail is taken by
// symmetry from Phi(m), and as a last resort by its exponential
// approximation, so the result is always finite and on the response's side.
double latent_draw(double m, int32_t y, double u);

// The sampler area: sub-block k (1..30) at sub[k]; sub[30] the scratch
// vector of sampler_scratch_doubles. Sizes from the sampler's N, J, q.
struct SamplerArea {
  std::array<std::span<double>, 31> sub{};
};
int64_t sampler_scratch_doubles(int64_t N, int64_t q);
// P30 - 1 + the scratch: the doubles of the whole sampler area.
int64_t sampler_area_doubles(int64_t N, int64_t J, int64_t q);
// Carves AREA (at least sampler_area_doubles) into the 30 sub-blocks.
SamplerArea carve_sampler_area(std::span<double> AREA, int64_t N, int64_t J, int64_t q);

}  // namespace pellam
