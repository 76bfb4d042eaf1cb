// pabili_bench.cpp: ML and MAP person scoring of 10^4 and 10^5 response
// patterns of 40 two-parameter items (one group, one trait), reported as the
// time per pattern; the time should grow linearly with the patterns.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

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
  reset_option_blocks();
  reset_model_records();
  RUNOPT.MAXCAT = 2;
  RUNOPT.THRANGE = 4.0;
  FACINF.FACTORS = 1;
  DATDES.IVB = kItems;
  DATDES.NNN = npat;
  GRPCOM.NGRP = 1;
  GRPCOM.NPATG[0] = npat;
  GRPCOM.SDCD[0] = -1;
  NTOTAL = npat;
  Problem P;
  for (int32_t j = 1; j <= kItems; ++j) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = 2;
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = 1;
    P.X.push_back(-1.5 + 3.0 * (j - 1) / (kItems - 1));
    PATTERN_MATRIX.at(j, 3) = int32_t(P.X.size());
    P.X.push_back(0.7 + 0.02 * j);
    PATTERN_MATRIX.at(j, 5) = int32_t(P.X.size());
  }
  PARVAL.NFRCE = int32_t(P.X.size());
  std::mt19937_64 rng(42);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unif;
  const std::size_t n = std::size_t(npat);
  P.IY.assign(n * (kItems + 1), 1);
  for (std::size_t p = 0; p < n; ++p) {
    const double t = normal(rng);
    for (int32_t j = 0; j < kItems; ++j) {
      const double z = P.X[std::size_t(2 * j + 1)] * t - P.X[std::size_t(2 * j)];
      P.IY[std::size_t(j) * n + p] = unif(rng) < 1.0 / (1.0 + std::exp(-z)) ? 1 : 0;
    }
  }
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
