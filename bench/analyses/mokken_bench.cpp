// mokken_bench.cpp: the Mokken scale analysis for 10^5 and 2 x 10^5 cases of
// 50 five-category items from one trait. The covariances cost O(N I^2), the
// sorted columns and the selection do not grow faster than the cases, so
// doubling the cases should about double the time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analyses/mokken.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

constexpr int32_t kItems = 50, kCats = 5;

void BM_MOKKEN(benchmark::State& state) {
  const int32_t N = int32_t(state.range(0));
  rt::close_all();
  reset_option_blocks();
  reset_model_records();
  std::vector<int32_t> resp(std::size_t(N) * kItems), itemv;
  std::mt19937 gen(12345);
  std::normal_distribution<double> z;
  for (int32_t i = 0; i < N; ++i) {
    const double t = z(gen);
    for (int32_t j = 0; j < kItems; ++j)
      resp[std::size_t(j) * std::size_t(N) + std::size_t(i)] =
          int32_t(std::clamp(t + z(gen), -2.4999, 2.4999) + 3.5);
  }
  for (int32_t j = 1; j <= kItems; ++j) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = kCats;
    itemv.push_back(j);
  }
  const std::string labels(32 * kItems, ' ');
  const std::size_t I = kItems, P = I * (I + 1) / 2;
  std::vector<double> V(P), VM(P), HIJ(P), ZIJ(P), HI(I), ZI(I), MEAN(I), HNEW(I);
  std::vector<int32_t> sorted(std::size_t(N) * I), iscale(I), icode(I), list(I), nfree(I);
  for (auto _ : state) {
    state.PauseTiming();
    rt::open_memory(UNIT_LISTING);
    state.ResumeTiming();
    MOKKEN(labels, resp, N, kItems, itemv, {}, 0, sorted, V, VM, HIJ, HI, ZIJ, ZI, MEAN, HNEW,
           iscale, icode, list, nfree);
    benchmark::DoNotOptimize(HI.data());
    state.PauseTiming();
    rt::close(UNIT_LISTING, false);
    state.ResumeTiming();
  }
  state.SetComplexityN(N);
}
BENCHMARK(BM_MOKKEN)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellam
