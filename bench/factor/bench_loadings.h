// bench_loadings.h: the fixed factor structures the extraction and rotation
// benchmarks run on: a stream of uniforms that depends on no library, the
// loadings of variables grouped on factors, and the correlations they imply.
#pragma once

#include <cstdint>
#include <vector>

namespace pellam::bench {

// Uniforms on [0, 1) from a linear congruential generator started at SEED
// (the top 24 bits of each 32-bit state), the same on every platform.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : seed_(seed) {}
  double operator()() {
    seed_ = seed_ * 1664525u + 1013904223u;
    return (seed_ >> 8) / 16777216.0;
  }

 private:
  uint32_t seed_;
};

// The loadings of N variables on F factors, variable by variable (l[F i + f]):
// variable i loads MAIN on factor i mod F and CROSS on the others, each plus
// NOISE times a uniform from U.
inline std::vector<double> grouped_loadings(int N, int F, double MAIN, double CROSS, double NOISE,
                                            Lcg& U) {
  std::vector<double> l(std::size_t(F) * std::size_t(N));
  for (int i = 0; i < N; ++i)
    for (int f = 0; f < F; ++f) l[F * i + f] = (i % F == f ? MAIN : CROSS) + NOISE * U();
  return l;
}

// The packed lower triangle of the correlations of N variables with the
// grouped loadings above (seed SEED): the products of the loadings, each off
// the diagonal plus 0.02 (U - 1/2), and a unit diagonal.
inline std::vector<double> grouped_correlations(int N, int F, uint32_t SEED, double MAIN,
                                                double CROSS, double NOISE) {
  Lcg U(SEED);
  const std::vector<double> l = grouped_loadings(N, F, MAIN, CROSS, NOISE, U);
  std::vector<double> s;
  for (int i = 0; i < N; ++i)
    for (int j = 0; j <= i; ++j) {
      double r = 0;
      for (int f = 0; f < F; ++f) r += l[F * i + f] * l[F * j + f];
      s.push_back(i == j ? 1.0 : r + 0.02 * (U() - 0.5));
    }
  return s;
}

}  // namespace pellam::bench
