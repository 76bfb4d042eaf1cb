// pabili_bench.cpp: ML and MAP person scoring of 10^4 and 10^5 response
// patterns of 40 two-parameter items (one group, one trait), reported as the
// time per pattern; the time should grow linearly with the patterns.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "diagnostics/pabili.h"

namespace pellam {
namespace {

constexpr int32_t kItems = 40;

struct Problem {
  std::vector<double> X;
  std::vector<int32_t> IY;
};

Problem setup(int32_t npat) {
  bench::reset_all();
  bench::one_group(kItems, 2, 1, npat);
  RUNOPT.THRANGE = 4.0;
  GRPCOM.SDCD[0] = -1;
  NTOTAL = npat;
  Problem P;
  for (int32_t j = 1; j <= kItems; ++j) {
    bench::item(j, 2, 1, false);
    bench::put(P.X, j, 3, -1.5 + 3.0 * (j - 1) / (kItems - 1));
    bench::put(P.X, j, 5, 0.7 + 0.02 * j);
  }
  PARVAL.NFRCE = int32_t(P.X.size());
  std::mt19937_64 rng(42);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unif;
  double t = 0.0;
  P.IY = bench::pattern_table(npat, kItems, [&](int32_t, int32_t j) {
    if (j == 0) t = normal(rng);
    const double z = P.X[std::size_t(2 * j + 1)] * t - P.X[std::size_t(2 * j)];
    return unif(rng) < 1.0 / (1.0 + std::exp(-z)) ? 1 : 0;
  });
  return P;
}

void BM_Score(benchmark::State& state) {
  const int32_t npat = int32_t(state.range(0));
  const bool map = state.range(1) != 0;
  Problem P = setup(npat);
  std::vector<double> TH(std::size_t(npat) * 3), SE(std::size_t(npat) * 3);
  for (auto _ : state) {
    score_patterns(map, P.IY, P.X, TH, SE);
    benchmark::DoNotOptimize(TH.data());
  }
  state.SetLabel(map ? "MAP" : "ML");
  state.counters["per_pattern"] = benchmark::Counter(
      double(npat), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Score)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellam
