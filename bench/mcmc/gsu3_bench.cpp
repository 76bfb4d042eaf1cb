// One sweep of the 3PNO sampler (N 5000, J 40) against 2 N J calls of
// CUMNOR, STVALN and RANDU, the work of its two passes over the cells.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/fmrg.h"
#include "mcmc/gsu3.h"
#include "mcmc/mchtmlout.h"
#include "numerics/dcdflib.h"
#include "runtime/rt.h"

namespace {

using namespace pellam;

constexpr int32_t N = 5000, J = 40;

// GSU3 runs a whole chain with its summaries and hand-on; the chain of one
// kept draw after one burn-in iteration is timed per iteration.
void BM_Gsu3TwoIterations(benchmark::State& state) {
  RUNOPT.MAXCAT = 2;
  FACINF.FACTORS = 1;
  DATDES.IVB = J;
  MCMCST.cases = N, MCMCST.items = J, MCMCST.factors = 1, MCMCST.parameter_type = 3;
  MCMCST.burn_in = 1, MCMCST.chain_length = 2;
  RUNOPT.MCSEED = 777;
  std::mt19937_64 g(2);
  std::normal_distribution<double> z;
  std::vector<int32_t> Y(std::size_t(N) * (J + 1), 1), W(std::size_t(N) * J);
  for (int32_t i = 0; i < N; ++i) {
    const double t = z(g);
    for (int32_t j = 0; j < J; ++j) Y[std::size_t(j) * N + i] = (t - 0.05 * (j - 20) + z(g)) > 0;
  }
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
  double seed = 777;
  FMRGI(0, seed);
  double u = 0, acc = 0;
  std::span<double> u1(&u, 1);
  for (auto _ : state) {
    for (int64_t c = 0; c < 2 * int64_t(N) * J; ++c) {
      double P, Qv;
      CUMNOR(0.001 * double(c % 2000) - 1.0, P, Qv);
      RANDU(1, u1);
      acc += STVALN(Qv * u + 1e-300);
    }
  }
  benchmark::DoNotOptimize(acc);
}
BENCHMARK(BM_TwoCellDrawsReference)->Unit(benchmark::kMillisecond);

}  // namespace
