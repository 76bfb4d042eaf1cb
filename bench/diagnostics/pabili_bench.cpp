// pabili_bench.cpp: ML and MAP person scoring of 10^4 and 10^5 response
// patterns of 40 two-parameter items (one group, one trait), reported as the
// time per pattern; the time should grow linearly with the patterns.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "diagnostics/pabili.h"

namespace pellam {
namespace {

constexpr int32_t kItems = 40;

bench::Model setup(int32_t npat) {
  bench::reset_all();
  NTOTAL = npat;
  return bench::scored_two_pl(kItems, npat, 0.02, 42);
}

void BM_Score(benchmark::State& state) {
  const int32_t npat = int32_t(state.range(0));
  const bool map = state.range(1) != 0;
  const bench::Model P = setup(npat);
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
