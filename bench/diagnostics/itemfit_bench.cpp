// itemfit_bench.cpp: the interval item fits (Yen's Q1, Bock, McKinley-Mills)
// of one group of distinct patterns on 40 dichotomous 2PL items: each fit
// reads the pattern file, orders the group once and walks every item once.
// Arg: the number of distinct patterns (5·10^4, and 10^4 against 10^5 for
// the growth: n log n in the ordering, n in the walks).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/readiy.h"
#include "diagnostics/itemfit.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

constexpr int32_t kItems = 40;

struct Run {
  std::vector<double> X, THETA, fit;
};

Run setup(int32_t npat) {
  bench::reset_all();
  bench::one_group(kItems, 2, 1, npat);
  Run r;
  bench::fixed_items(
      r.X, kItems, 1, 4, [](int32_t j) { return -1.0 + 2.0 * j / kItems; },
      [](int32_t j) { return 0.8 + 0.02 * j; });
  std::mt19937_64 rng(7);
  std::normal_distribution<double> N01;
  std::uniform_int_distribution<int32_t> bit(0, 1), freq(1, 3);
  rt::close(UNIT_PATTERN);
  rt::open_memory(UNIT_PATTERN);
  const auto record = [](const std::vector<int32_t>& v) {
    std::vector<std::byte> b(v.size() * 4);
    std::memcpy(b.data(), v.data(), b.size());
    rt::write_record(UNIT_PATTERN, b);
  };
  record(std::vector<int32_t>(kItems, 2));
  std::vector<int32_t> row(kItems + 1);
  NTOTAL = 0;
  for (int32_t p = 0; p < npat; ++p) {
    for (int32_t j = 0; j < kItems; ++j) row[std::size_t(j)] = bit(rng);
    row[kItems] = freq(rng);
    NTOTAL += row[kItems];
    record(row);
    r.THETA.push_back(N01(rng));
  }
  r.THETA.resize(r.THETA.size() * 3, 0.0);
  r.fit.assign(kItems, 0.0);
  return r;
}

void IntervalFits(benchmark::State& state) {
  Run r = setup(int32_t(state.range(0)));
  for (auto _ : state) {
    ITEMFITQ1P(r.X, r.THETA, {}, r.fit);
    ITEMFITBOCKP(r.X, r.THETA, {}, 10, r.fit);
    ITEMFITMILLSP(r.X, r.THETA, {}, r.fit);
    benchmark::DoNotOptimize(r.fit.data());
  }
  rt::close(UNIT_PATTERN);
}
BENCHMARK(IntervalFits)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The ordering and the walks alone, on the pattern table in memory.
void IntervalFitsInMemory(benchmark::State& state) {
  Run r = setup(int32_t(state.range(0)));
  std::vector<int32_t> IY(std::size_t(DATDES.NNN) * (kItems + 1));
  std::vector<double> DY;
  READIY(IY, DY);
  for (auto _ : state) {
    for (const IntervalFit kind :
         {IntervalFit::YenQ1, IntervalFit::Bock, IntervalFit::McKinleyMills})
      interval_item_fit(kind, IY, r.X, r.THETA, 10, r.fit);
    benchmark::DoNotOptimize(r.fit.data());
  }
  rt::close(UNIT_PATTERN);
}
BENCHMARK(IntervalFitsInMemory)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellam
