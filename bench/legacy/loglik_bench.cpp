// Benchmarks of the older one-dimensional likelihood and gradient: 30 items,
// 15 nodes, 2000 and 4000 patterns held in memory (the pattern file is
// closed before the timing, so an evaluation reads no file).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/getptn.h"
#include "legacy/legacy_tables.h"
#include "legacy/loglik.h"
#include "runtime/rt.h"

namespace {

using namespace pellam;

// Resets the shared option and model records, fills them for npat patterns and returns the
// parameter vector. It must run before LOGLIK or LGRADN, and PARVAL.NFRCE then equals the length
// of the vector returned.
std::vector<double> setup(int32_t npat) {
  bench::reset_all();
  reset_legacy_saved();
  const int32_t J = 30, Q = 15;
  bench::shape(J, 2, 1);
  bench::normal_grid(Q);
  std::vector<double> X;
  // The two formulas are linear in j: j = 15 gives 0.0 from the first and 1.1 from the second.
  bench::fixed_items(
      X, J, 1, 5, [&](int32_t j) { return -1.5 + 3.0 * j / J; },
      [](int32_t j) { return 0.8 + 0.02 * j; });
  PARVAL.NFRCE = int32_t(X.size());
  DATDES.NNN = npat;
  rt::open_memory(UNIT_PATTERN);
  write_int_record(UNIT_PATTERN, std::vector<int32_t>(std::size_t(J), 2));
  // The fixed seed gives both benchmarks the same patterns at equal npat, so their times compare.
  std::mt19937 gen(7);
  std::vector<int32_t> rec(std::size_t(J) + 1);
  for (int32_t i = 0; i < npat; ++i) {
    for (int32_t j = 0; j < J; ++j) rec[std::size_t(j)] = int32_t(gen() & 1u);
    // The extra last entry runs from 1 to 3, while the J before it are 0 or 1.
    rec[std::size_t(J)] = 1 + int32_t(gen() % 3u);
    write_int_record(UNIT_PATTERN, rec);
  }
  // Must come before the close, while the records written above can still be read from the unit.
  hold_legacy_patterns();
  rt::close(UNIT_PATTERN, false);
  return X;
}

void BM_LOGLIK(benchmark::State& state) {
  const std::vector<double> X = setup(int32_t(state.range(0)));
  double F = 0.0;
  for (auto _ : state) {
    LOGLIK(PARVAL.NFRCE, X, F);
    benchmark::DoNotOptimize(F);
  }
}
BENCHMARK(BM_LOGLIK)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_LGRADN(benchmark::State& state) {
  const std::vector<double> X = setup(int32_t(state.range(0)));
  // One gradient element for each entry of X, allocated outside the timed loop.
  std::vector<double> G(X.size());
  for (auto _ : state) {
    LGRADN(PARVAL.NFRCE, X, G);
    benchmark::DoNotOptimize(G.data());
  }
}
BENCHMARK(BM_LGRADN)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
