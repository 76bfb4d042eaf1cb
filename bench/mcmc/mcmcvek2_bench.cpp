// One sweep of the additive general-plus-specific sampler (J 30, a general
// factor and three specific factors of ten items, nf 4) for N 2000 and N
// 4000: a sweep costs about N J nf, so the second should take at most about
// twice the first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/fmrg.h"
#include "mcmc/bench_sampler.h"
#include "mcmc/mcmcvek2.h"

namespace {

using namespace pellam;

constexpr int32_t J = 30, NF = 4;

struct Setup {
  int32_t N;
  std::vector<int32_t> Y;
  std::vector<double> work;
  Mcmcvek2Segments g;
  explicit Setup(int32_t cases) : N(cases) {
    bench::shape(J, 2, NF);
    for (int32_t j = 1; j <= J; ++j) {
      PATTERN_MATRIX.at(j, 3) = j;
      PATTERN_MATRIX.at(j, 5) = J + j;
      PATTERN_MATRIX.at(j, 6 + (j - 1) / 10) = 2 * J + j;
    }
    std::mt19937_64 gen(1);
    std::normal_distribution<double> z;
    double g0 = 0.0, s[3] = {};
    Y = bench::pattern_table(N, J, [&](int32_t, int32_t j) {
      if (j == 0) {
        g0 = z(gen);
        for (double& v : s) v = z(gen);
      }
      return (g0 + 0.8 * s[j / 10] - 0.05 * (j - 15) + z(gen)) > 0 ? 1 : 0;
    });
    bench::chain(N, J, NF - 1, 2, 0, 1, 12345);
    MCMCST.prior_flag = 0;
    work.assign(std::size_t(mcmcvek2_doubles(N, J, NF, 1)), 0.0);
    g = carve_mcmcvek2(work, N, J, NF, 1);
  }
  // One call is the start and one sweep; the start (fills and 100
  // uniforms) is small beside the sweep.
  void sweep() { M2NOA(Y, g, {}, NF); }
};

void BM_M2noaSweep(benchmark::State& state) {
  Setup setup(int32_t(state.range(0)));
  for (auto _ : state) setup.sweep();
  benchmark::DoNotOptimize(setup.work.data());
}
BENCHMARK(BM_M2noaSweep)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
