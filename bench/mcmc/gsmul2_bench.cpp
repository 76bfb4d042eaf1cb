// One Gibbs sweep of the 2PNO sampler (N 5000, J 40, two factors in simple
// structure) against N*J calls of CUMNOR, STVALN and RANDU, the work of its
// latent-response step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "mcmc/bench_sampler.h"
#include "mcmc/gsmul2.h"

namespace {

using namespace pellam;

constexpr int32_t N = 5000, J = 40, Q = 2;

// The members behind `s` come before it, and `area` has to keep its size once carved, because the
// segments in `s.sub` are views into it.
struct Setup {
  std::vector<int32_t> Y, nk = std::vector<int32_t>(Q);
  std::vector<double> reserved = std::vector<double>(Q * Q), ap = std::vector<double>(2 * Q),
                      bp = std::vector<double>(2 * Q), ad = std::vector<double>(J),
                      bd = std::vector<double>(J), rd = std::vector<double>(Q * Q), area;
  SamplerArea s;
  Setup() {
    bench::shape(J, 2, Q);
    for (int32_t j = 1; j <= J; ++j) {
      PATTERN_MATRIX.at(j, 3) = j;
      // With two categories the slopes start at column 5, so odd items load on column 5 and even
      // items on column 6; item 2 gets intercept code 2 and slope code 42.
      PATTERN_MATRIX.at(j, 5 + (j - 1) % Q) = J + j;
    }
    bench::chain(N, J, Q, 2, 0, 1, 12345);
    std::mt19937_64 g(1);
    std::normal_distribution<double> z;
    double t0 = 0.0, t1 = 0.0;
    // Here j counts from 0, and both traits are redrawn at j == 0, so a case's items must be asked
    // for in order. The weights 0.5 and sqrt(0.75) give t1 unit variance (0.25 + 0.75) and
    // correlation 0.5 with t0.
    Y = bench::pattern_table(N, J, [&](int32_t, int32_t j) {
      if (j == 0) {
        t0 = z(g);
        t1 = 0.5 * t0 + std::sqrt(0.75) * z(g);
      }
      return ((j % 2 ? t1 : t0) - 0.05 * (j - 20) + z(g)) > 0 ? 1 : 0;
    });
    area.assign(std::size_t(sampler_area_doubles(N, J, Q)), 0.0);
    s = carve_sampler_area(area, N, J, Q);
    auto& b = s.sub;
    INIT(nk, reserved, Y, ap, bp, b[1], b[2], b[3], b[4], b[5], b[5].subspan(Q * Q));
  }
  void sweep() {
    auto& b = s.sub;
    GSMUL2(Y, {}, nk, ap, bp, ad, bd, rd, b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9],
           b[10], b[11], b[12], b[13], b[14], b[15], b[16], b[17], b[18], b[19], b[20], b[21],
           b[22], b[23], b[24], b[25], b[26], b[27], b[28], b[29], b[30]);
  }
};

void BM_Gsmul2Sweep(benchmark::State& state) {
  // Static, so that repeated calls of this function reuse one set-up, and each sweep goes on from
  // the state the last one left.
  static Setup setup;
  for (auto _ : state) setup.sweep();
  benchmark::DoNotOptimize(setup.ad.data());
}
BENCHMARK(BM_Gsmul2Sweep)->Unit(benchmark::kMillisecond);

void BM_CellDrawReference(benchmark::State& state) {
  bench::cell_draws(state, 12345, int64_t(N) * J);
}
BENCHMARK(BM_CellDrawReference)->Unit(benchmark::kMillisecond);

}  // namespace
