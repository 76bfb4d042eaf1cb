// q3pair_bench.cpp: Yen's Q3 of 10^5 cases and 100 two-parameter items
// (one group, one trait, the 15-node grid) with 10^3 and with 10^5 distinct
// response patterns: the whole of Q3PAIR (EAP estimates, residuals, the
// correlations and their table, the listing in memory) and the correlation
// step PCORR alone. The correlations grow with the patterns, not the cases.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "diagnostics/q3pair.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

constexpr int32_t kItems = 100, kCases = 100000;

struct Problem : bench::Model {
  explicit Problem(bench::Model m) : bench::Model(std::move(m)) {}
  std::vector<int32_t> IC, INDX;
  std::string labels;
};

Problem setup(int32_t npat) {
  bench::reset_all();
  bench::normal_grid(15);
  NTOTAL = kCases;
  Problem P(bench::scored_two_pl(kItems, npat, 0.005, 73));
  const std::size_t n = std::size_t(npat), N = kCases, I = kItems;
  // each row's frequency: the cases below that fall on it
  std::fill(P.IY.begin() + std::ptrdiff_t(I * n), P.IY.end(), 0);
  P.IC.assign(N * (I + 1), 0);
  for (std::size_t c = 0; c < N; ++c) {
    const std::size_t p = c % n;
    P.IY[I * n + p] += 1;
    for (std::size_t j = 0; j < I; ++j) P.IC[j * N + c] = P.IY[j * n + p];
    P.IC[I * N + c] = int32_t(p + 1);
  }
  // The pattern file the EAP scorer reads.
  rt::open_memory(UNIT_PATTERN);
  std::vector<int32_t> rec(I, 2);
  rt::write_record(UNIT_PATTERN, std::as_bytes(std::span<const int32_t>(rec)));
  rec.resize(I + 1);
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t j = 0; j <= I; ++j) rec[j] = P.IY[j * n + p];
    rt::write_record(UNIT_PATTERN, std::as_bytes(std::span<const int32_t>(rec)));
  }
  P.INDX = bench::item_list(kItems);
  P.labels.assign(std::size_t(kItems) * 32, ' ');
  return P;
}

void BM_Q3Pair(benchmark::State& state) {
  Problem P = setup(int32_t(state.range(0)));
  for (auto _ : state) {
    rt::open_memory(UNIT_LISTING);
    Q3PAIR(P.IY, P.X, P.INDX, P.labels, P.IC);
  }
  rt::close(UNIT_LISTING, false);
  rt::close(UNIT_PATTERN, false);
}
BENCHMARK(BM_Q3Pair)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Pcorr(benchmark::State& state) {
  const int32_t npat = int32_t(state.range(0));
  std::mt19937_64 rng(5);
  std::normal_distribution<double> normal;
  std::vector<double> D(std::size_t(npat) * kItems), W(std::size_t(npat), double(kCases) / npat);
  for (double& d : D) d = normal(rng);
  std::vector<double> Q(std::size_t(kItems) * (kItems + 1) / 2);
  for (auto _ : state) {
    PCORR(D, W, npat, kItems, double(kCases), Q);
    benchmark::DoNotOptimize(Q.data());
  }
}
BENCHMARK(BM_Pcorr)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellam
