// mchtmlout.h: the hand-on of MCMC estimates to the listing.
//
// The Gibbs samplers estimate normal-ogive models; the likelihood, the
// estimate tables and the parameter and plot files work in the logistic
// metric. MCHTMLOUT, the last step of every MCMC run:
//   1. converts, for PATTERN MATRIX rows 1..J and slots 3 .. 2 MAXCAT + 3 + q
//      (slot 1, the guessing parameter, and slot 2 are left alone):
//      a free code k: EST(k), SD(k) and MCSE(k) times 1.7000000476837158 (the
//      single-precision 1.7), once per code however many slots hold it;
//      -1 (fixed at 1): code -2 with new fixed value 1 = 1.7;
//      k < -1 (fixed at FXCE(-k-1)): code k - 1 with new fixed value -k =
//      FXCE(-k-1) * 1.7, so every fixed value moves one place up in FXCE;
//      FXCE then holds the new values (entries no code refers to become 0);
//   2. sets every item row in use and both parameter maps to the identity;
//   3. evaluates -2 log L = 2 GIRTFCN at the converted estimates and writes
//      the estimate tables (PTPOLY, METHOD 2) with the converted SDs;
//   4. with JPTYPE(1) = 14 (Rasch) sets slot 5 of every item row back to -1
//      afterwards; FXCE(1) keeps its 1.7 for the other converted slots.
// The converted codes, FXCE and estimates stay for the later phases of the
// problem. Every call converts from the codes and fixed values as they stood
// at the first call of the run (kept aside then), so the replications of a
// simulation each show the same conversion. The new fixed values are sized
// from the codes in use.
//   EST, SD, MCSE  by free code (EST(k) at [k-1]); IY the pattern table.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void MCHTMLOUT(std::span<double> EST, std::span<double> SD, std::span<double> MCSE,
               std::span<const int32_t> INDX, std::span<const char> LABELS,
               std::span<const int32_t> IY);

// The factor from the normal-ogive to the logistic metric.
inline constexpr double MCMC_LOGISTIC_FACTOR = double(1.7f);

// Forgets the codes and fixed values kept aside at the first hand-on.
void reset_mchtmlout();

// -2 log L of the estimate tables of the last hand-on (0 before the first).
double mchtmlout_m2ll();

}  // namespace pellam
