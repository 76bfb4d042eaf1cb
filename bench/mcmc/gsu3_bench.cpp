// One sweep of the 3PNO sampler (N 5000, J 40) against 2 N J calls of
// CUMNOR, STVALN and RANDU, the work of its two passes over the cells.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "mcmc/bench_sampler.h"
#include "mcmc/gsu3.h"
#include "mcmc/mchtmlout.h"
#include "runtime/rt.h"

namespace {

using namespace pellam;

constexpr int32_t N = 5000, J = 40;

// GSU3 runs a whole chain with its summaries and hand-on; the chain of one
// kept draw after one burn-in iteration is timed per iteration.
void BM_Gsu3TwoIterations(benchmark::State& state) {
  bench::shape(J, 2, 1);
  bench::chain(N, J, 1, 3, 1, 2, 777);
  std::mt19937_64 g(2);
  std::normal_distribution<double> z;
  double t = 0.0;
  const std::vector<int32_t> Y = bench::pattern_table(N, J, [&](int32_t, int32_t j) {
    if (j == 0) t = z(g);
    return (t - 0.05 * (j - 20) + z(g)) > 0 ? 1 : 0;
  });
  std::vector<int32_t> W(std::size_t(N) * J);
  std::vector<double> est(600), sd(600), se(600), tab(9 * J), ad(J), bd(J), cd(J), a(J), b(J),
      c(J), th(N), nc(J), zz(std::size_t(N) * J), x(2 * N), zc(N), xtx(4), s0(4), vb(4), work(9);
  // The listing (and so the sample file) in the temporary folder.
  rt::open(UNIT_LISTING, "/tmp/gsu3_bench.out", rt::Status::Unknown);
  for (auto _ : state) {
    // The table, the sample file and the hand-on cost a few J operations.
    GSU3(Y, {}, est, sd, se, {}, {}, {}, tab, ad, bd, cd, a, b, c, th, nc, zz, x, zc, xtx, s0, vb,
         W, work);
  }
  rt::close(UNIT_LISTING, false);
  state.SetLabel("2 iterations");
}
BENCHMARK(BM_Gsu3TwoIterations)->Unit(benchmark::kMillisecond);

void BM_TwoCellDrawsReference(benchmark::State& state) {
  bench::cell_draws(state, 777, 2 * int64_t(N) * J);
}
BENCHMARK(BM_TwoCellDrawsReference)->Unit(benchmark::kMillisecond);

}  // namespace
