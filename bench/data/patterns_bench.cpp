// patterns_bench.cpp: building the response-pattern table (GETPTN: keys,
// sort, merge, scratch file, case-to-pattern map) and reading it back
// (READIY) for 10^4, 10^5 and 10^6 cases on 20 and 60 items. Responses are
// drawn from a fixed generator: binary items with a latent trait, so that
// patterns repeat as in real test data (many distinct patterns at 60 items).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/getptn.h"
#include "data/ncaseg.h"
#include "data/readiy.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

std::vector<int32_t> make_data(int32_t N, int32_t I) {
  std::mt19937 gen(12345);
  std::normal_distribution<double> z;
  std::uniform_real_distribution<double> u;
  std::vector<int32_t> data(std::size_t(N) * std::size_t(I + 2), 0);
  for (int32_t n = 0; n < N; ++n) {
    const double theta = z(gen);
    for (int32_t k = 0; k < I; ++k) {
      const double b = -2.0 + 4.0 * k / std::max(I - 1, 1);
      const double p = 1.0 / (1.0 + std::exp(-1.7 * (theta - b)));
      data[std::size_t(k) * std::size_t(N) + std::size_t(n)] = u(gen) < p ? 1 : 0;
    }
    data[std::size_t(I) * std::size_t(N) + std::size_t(n)] = 1;
  }
  return data;
}

void setup(int32_t I) {
  // The records are globals shared by the benchmarks, so each one starts by clearing what the
  // previous one left.
  rt::close_all();
  reset_option_blocks();
  reset_model_records();
  reset_getptn_saved();
  rt::open_memory(UNIT_LISTING);
  for (int32_t k = 0; k < I; ++k) ITEM_CATEGORY_TABLE.JITEMC[std::size_t(k)] = 2;
  SIMOPT.REPNO = 1;
}

void BM_Getptn(benchmark::State& state) {
  const int32_t N = int32_t(state.range(0)), I = int32_t(state.range(1));
  setup(I);
  const std::vector<int32_t> original = make_data(N, I);
  // IY and freq have room for N rows, the case where no two cases share a pattern.
  std::vector<int32_t> data, INDX(static_cast<std::size_t>(I)), IY(std::size_t(N) * std::size_t(I + 1)),
      freq(static_cast<std::size_t>(N));
  for (int32_t k = 0; k < I; ++k) INDX[std::size_t(k)] = k + 1;
  int32_t npat = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // GETPTN gets a writable matrix, so each iteration starts from a fresh copy, made off the
    // clock.
    data = original;
    state.ResumeTiming();
    GETPTN(INDX, data, {}, {}, IY, freq, N, I, npat, {});
    benchmark::DoNotOptimize(npat);
  }
  state.counters["patterns"] = npat;
  // Items here are cases, whereas BM_Readiy counts patterns, so the two rates are not directly
  // comparable.
  state.SetItemsProcessed(state.iterations() * N);
}

void BM_Readiy(benchmark::State& state) {
  const int32_t N = int32_t(state.range(0)), I = int32_t(state.range(1));
  setup(I);
  std::vector<int32_t> data = make_data(N, I), INDX(static_cast<std::size_t>(I)),
                       IY(std::size_t(N) * std::size_t(I + 1)), freq(static_cast<std::size_t>(N));
  int32_t npat = 0;
  GETPTN(INDX, data, {}, {}, IY, freq, N, I, npat, {});
  // READIY is passed no counts; NNN must hold the number of patterns, not cases, before the loop.
  DATDES.NNN = npat;
  DATDES.IVB = I;
  std::vector<double> DY;
  for (auto _ : state) READIY(IY, DY);
  state.counters["patterns"] = npat;
  state.SetItemsProcessed(state.iterations() * npat);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {10000, 100000, 1000000})
    for (int64_t i : {20, 60}) b->Args({n, i});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Getptn)->Apply(Sizes);
BENCHMARK(BM_Readiy)->Apply(Sizes);

}  // namespace
}  // namespace pellam
