// itemfit_thissen_bench.cpp: the summed-score item fit of one group of 10^4
// patterns on 20, 40 and 80 dichotomous 2PL items over 49 nodes (the
// recursion with all rest-score distributions, IVB² S MAXCAT per node, and
// one pass over the patterns).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "diagnostics/itemfit_thissen.h"

namespace pellam {
namespace {

void SummedScoreFit(benchmark::State& state) {
  const int32_t ivb = int32_t(state.range(0)), npat = 10000, Q = 49;
  bench::reset_all();
  bench::one_group(ivb, 2, 1, npat);
  GRPCOM.MEANCD[0] = 0;
  GRPCOM.SDCD[0] = -1;
  bench::normal_grid(Q);
  std::vector<double> X;
  bench::fixed_items(
      X, ivb, 1, 4, [&](int32_t j) { return -1.0 + 2.0 * j / ivb; },
      [](int32_t j) { return 0.8 + 0.01 * j; });
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int32_t> bit(0, 1), freq(1, 3);
  std::vector<int32_t> IY(std::size_t(npat) * std::size_t(ivb + 1));
  for (auto& v : IY) v = bit(rng);
  for (int32_t p = 0; p < npat; ++p) IY[std::size_t(ivb) * npat + std::size_t(p)] = freq(rng);
  std::vector<double> sx2(static_cast<std::size_t>(ivb)), sg2(static_cast<std::size_t>(ivb));
  for (auto _ : state) {
    std::fill(sx2.begin(), sx2.end(), 0.0);
    std::fill(sg2.begin(), sg2.end(), 0.0);
    summed_score_fit(IY, X, false, sx2, sg2);
    benchmark::DoNotOptimize(sx2.data());
  }
}
BENCHMARK(SummedScoreFit)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellam
