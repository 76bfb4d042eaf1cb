// fmrg.cpp: the order-102 multiple recursive uniform generator and its
// uniform and normal vector fillers.
#include "data/fmrg.h"

#include <algorithm>
#include <cmath>

namespace pellam {

namespace {

constexpr double kModulus = 2147483647.0;          // 2^31 - 1
constexpr double kSeedMultiplier = 16807.0;        // fills the ring from the seed
constexpr double kMultiplier = 46329.0;            // of x(n-102)
constexpr double kOffset = 2.328306437622898e-10;  // keeps the uniform off 0
constexpr double kTwoPi = 6.283185307179586;

// fmod(t, kModulus) without the library call for 0 <= t < 2^52, the range of
// every step from a seed in 0 .. 2^31 - 1: the quotient rounded from the
// division is off by at most one, and t - q m is exact there, so the result
// is fmod's to the last bit.
double mod_m(double t) {
  if (!(t >= 0.0 && t < 4503599627370496.0)) return std::fmod(t, kModulus);
  double r = t - std::trunc(t / kModulus) * kModulus;
  if (r < 0.0) r += kModulus;
  if (r >= kModulus) r -= kModulus;
  return r;
}

void seed_ring(double seed) {
  auto& S = FMRG_STATE.S;
  S[0] = seed;
  for (std::size_t i = 1; i < S.size(); ++i) S[i] = std::fmod(kSeedMultiplier * S[i - 1], kModulus);
  FMRG_STATE.p = 1;
}

}  // namespace

void reset_fmrg() { FMRG_STATE = FmrgState{}; }

void FMRGI(int32_t flag, double& seed) {
  if (flag == 0) {
    seed_ring(seed);
    return;
  }
  if (FMRG_STATE.p == 0) seed_ring(FMRG_DEFAULT_SEED);
  seed = FMRG_STATE.S[0];
  seed_ring(seed);
}

void FMRGK(double& u) {
  if (FMRG_STATE.p == 0) seed_ring(FMRG_DEFAULT_SEED);
  auto& S = FMRG_STATE.S;
  const int32_t p = FMRG_STATE.p;
  const int32_t prev = p == 1 ? 102 : p - 1;  // x(n-1) sits in the slot before, circularly
  double& x = S[std::size_t(p - 1)];
  x = mod_m(kMultiplier * x + S[std::size_t(prev - 1)]);
  FMRG_STATE.p = p == 102 ? 1 : p + 1;
  u = x / 2147483647.0 + kOffset;
}

void RANDU(int32_t n, std::span<double> u) {
  const std::size_t count = std::min<std::size_t>(std::size_t(std::max(n, 0)), u.size());
  for (std::size_t i = 0; i < count; ++i) FMRGK(u[i]);
}

void RANDN(int32_t n, std::span<double> z) {
  const int32_t count = int32_t(std::min<std::size_t>(std::size_t(std::max(n, 0)), z.size()));
  if (count <= 0) return;
  RANDU(count, z);
  int32_t i = 1;
  for (; i + 1 <= count; i += 2) {
    const double r = std::sqrt(-2.0 * std::log(z[std::size_t(i - 1)]));
    const double a = kTwoPi * z[std::size_t(i)];
    z[std::size_t(i - 1)] = r * std::cos(a);
    z[std::size_t(i)] = r * std::sin(a);
  }
  if (count % 2 == 1) {
    double v = 0.0;
    FMRGK(v);
    z[std::size_t(count - 1)] =
        std::sqrt(-2.0 * std::log(z[std::size_t(count - 1)])) * std::cos(kTwoPi * v);
  }
}

}  // namespace pellam
