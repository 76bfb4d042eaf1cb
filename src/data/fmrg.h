// fmrg.h: the program's own uniform generator FMRG, a multiple recursive
// generator of order 102 modulo the prime m = 2^31 - 1:
//   x(n) = (46329 x(n-102) + x(n-1)) mod m,
// seeded by the multiplicative recurrence S(i) = 16807 S(i-1) mod m from one
// seed. Every product stays below 2^53, so the double arithmetic is exact and
// a seed gives the same stream on every platform. Simulated data, bootstrap
// draws, the MCMC samplers and the factor analysis's random fill draw from
// it, one stream in call order.
//
//   FMRGI(flag, seed)  flag 0: seeds from SEED; any other flag: SEED receives
//                      the current first state word S(1). Either way the
//                      generator then restarts from S(1), so reading the seed
//                      back and seeding with it give the same stream.
//   FMRGK(u)           one uniform in (0, 1): S(p)/m + 2.328306437622898e-10
//   RANDU(n, u)        u(1..n) from n draws in order; nothing for n <= 0
//   RANDN(n, z)        n standard normal deviates by Box-Muller over the n
//                      uniforms of RANDU(n, z); an odd n takes one more
//                      uniform for the cosine of the last deviate
//
// A generator that has never been seeded seeds itself from the default
// simulation seed 123456789 at its first draw or read-back, rather than
// running on an all-zero state.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pellam {

// Generator state, alive for the whole run.
struct FmrgState {
  std::array<double, 102> S{};  // the last 102 values of the recurrence, a ring; S(i) at [i-1]
  int32_t p = 0;                // ring position (1..102) of the next value to replace; 0 unseeded
};
inline FmrgState FMRG_STATE;

// The seed a generator that was never seeded starts from.
inline constexpr double FMRG_DEFAULT_SEED = 123456789.0;

void FMRGI(int32_t flag, double& seed);
void FMRGK(double& u);
// Writes u(1..n); U must hold n entries (a shorter U is filled to its end).
void RANDU(int32_t n, std::span<double> u);
void RANDN(int32_t n, std::span<double> z);

// Restores the program-start state (unseeded).
void reset_fmrg();

}  // namespace pellam
