// girtfcn_bench.cpp: cost of one likelihood and one gradient evaluation of
// the one-dimensional fast path (GIRTFCN1, GIRTGDN1, each with its
// tabulation) for a 2PL model of 30 items and 10^4 cases (every case its own
// pattern row), on 15 and 49 nodes. Counters: F_ms and G_ms per evaluation
// and their ratio G_over_F (the gradient's prefix and suffix products keep
// it linear in the items).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_support.h"
#include "core/option_blocks.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"

namespace {

using namespace pellam;

void BM_LikelihoodAndGradient(benchmark::State& state) {
  bench::reset_all();
  bench::Model m = bench::two_pl(30, 10000, int32_t(state.range(0)), 42);
  std::vector<double> G(m.X.size());
  double F = 0.0;
  bench::Stopwatch tf, tg;
  for (auto _ : state) {
    tf.time([&] { GIRTFCN1(PARVAL.NFRCE, m.X, F, m.IY); });
    tg.time([&] { GIRTGDN1(PARVAL.NFRCE, m.X, G, m.IY); });
    benchmark::DoNotOptimize(F);
    benchmark::DoNotOptimize(G.data());
  }
  state.counters["F_ms"] = 1e3 * tf.mean();
  state.counters["G_ms"] = 1e3 * tg.mean();
  state.counters["G_over_F"] = tg.seconds / tf.seconds;
}

BENCHMARK(BM_LikelihoodAndGradient)
    ->Arg(15)
    ->Arg(49)
    ->ArgName("nodes")
    ->Unit(benchmark::kMillisecond);

}  // namespace
