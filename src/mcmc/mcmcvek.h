// mcmcvek.h: the entry of the Gibbs-sampling (MCMC) estimation.
//
// MCMCVEK, once per problem (per replication in a simulation) when ESTIMATE
// is MCMC, after the PATTERN MATRIX and the response tables exist:
//   1. fills MCMCST: N = NTOTAL, J = IVB, q = FACTORS, B = ITRELP, T = B +
//      1000 when B >= 1000 else 2B (K = T - B kept draws), the prior flag 0,
//      the parameter type (Rasch as 1PL), LEN;
//   2. at diagnosis print level 2 and above lists the first and last ten
//      rows of IY and of Y and the parameter type;
//   3. refuses the models no sampler can run (below);
//   4. classifies the loading pattern (MCMCCHKMDL) and picks the sampler:
//      structure 3 the general-plus-specific run (MCMCVEK2, which lays out
//      and checks its own segments), structure 1 or 2 with a
//      1PL, Rasch or 2PL model (or no parameter type) the 1PNO/2PNO run, a
//      3PL with one factor the 3PNO sampler;
//   5. lays out the chosen run's double blocks from W and checks them
//      against LEN: a shortfall writes "INSUFFICIENT MEMORY ALLOCATION IN
//      MCMC" with LEN and the need on the listing and the window and stops
//      the run (status 1).
// A refusal writes "MCMC CANNOT RUN THIS MODEL " to the window, " KOVIRT
// MCMC MODULE CANNOT RUN THIS MODEL." and a "REASON:" line to the listing;
// nothing is estimated and the run goes on. Refused: a burn-in below 10,
// several groups, a frequency variable, covariates, a multilevel model, a
// Ramsay-curve density, continuous variables, items with more than two
// categories, a loading pattern of structure 4, an item whose drawn slots
// hold a fixed code or a free code that another drawn slot shares (the
// samplers draw every item on its own; the 1PL's slopes, common or fixed at
// 1, are held at 1, except in the general-plus-specific run, which draws a
// general slope, a specific slope and a threshold for every item), and a
// three-parameter general-plus-specific model (its guessing parameters are
// not drawn).
// A 3PL model on more than one factor gets the window line "NO 3PL
// MULTI-UNI DINMENTIONAL MCMC AT THIS MOMENT" besides.
//
// Arguments: the variable labels (32 characters each), Y (N x (J + 1) by
// columns, responses 0/1 in columns 1..J), the item variable numbers, IY
// (the pattern table, IVB + 1 columns of DATDES.NNN rows), the estimate,
// standard-deviation and Monte Carlo standard-error vectors (by free code),
// W the open double area of the work array, beginning at word START.
// Returns true when the model was estimated; FVAL (out) then holds -2 log L
// of the estimate tables in its first two values, as the MML driver leaves
// its result array.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellam {

bool MCMCVEK(std::span<const char> LABELS, std::span<const int32_t> Y,
             std::span<const int32_t> INDX, std::span<const int32_t> IY, std::span<double> EST,
             std::span<double> SD, std::span<double> MCSE, std::span<double> W, int64_t START,
             std::span<double> FVAL);

// The structure code of the loading pattern (PATTERN MATRIX rows 1..J, slope
// of factor k in slot MAXCAT + 2 + k, a loading where the code is not 0):
//   1  one factor and every item loaded
//   2  several factors, every item on exactly one, every factor with an item
//   3  every item on factor 1 and exactly one further factor, every factor
//      with an item
//   4  anything else (also several factors with every item on factor 1 only)
int32_t MCMCCHKMDL();

// Why the model cannot be sampled, or empty: the checks of step 3 that do
// not depend on the loading pattern, then, for structure 4, the item or
// factor that breaks it.
std::string mcmc_model_refusal();
// Why the drawn slots of the items cannot be sampled, or empty: each drawn
// slot (the threshold, the slope of the item's factors, and for a 3PL the
// guessing parameter) must hold a free code no other drawn slot holds; the
// 1PL's slopes may be fixed at 1 or share a free code.
std::string mcmc_code_refusal(int32_t STRUCTURE, int32_t TYPE);

// Words of the two layouts from W's first element (1PNO/2PNO: S15, the first
// element of the sampler area; 3PNO: S18, the first element of the scratch
// block).
int64_t mcmc_s15(int64_t N, int64_t J, int64_t q, int64_t K);
int64_t mcmc_s18(int64_t N, int64_t J, int64_t K);

// The most words past its start that the sampler MCMCVEK picks lays out
// for N cases, J items and q factors with burn-in B and parameter type TYPE
// (RUNOPT.JNPARA): the 3PNO for a three-parameter model on one factor, the
// 1PNO/2PNO with its sampler area, on several factors also the
// general-plus-specific run. The run's plan of the work array counts on
// this much behind the MCMC layout.
int64_t mcmc_words(int64_t N, int64_t J, int64_t q, int32_t B, int32_t TYPE);

// The memory lines of a shortfall (listing and window), then the stop.
[[noreturn]] void mcmc_memory_failure(int64_t LEN, int64_t NEED);

}  // namespace pellam
