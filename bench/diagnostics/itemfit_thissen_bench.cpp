// itemfit_thissen_bench.cpp: the summed-score item fit of one group of 10^4
// patterns on 20, 40 and 80 dichotomous 2PL items over 49 nodes (the
// recursion with all rest-score distributions, IVB² S MAXCAT per node, and
// one pass over the patterns).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "diagnostics/itemfit_thissen.h"

namespace pellam {
namespace {

void SummedScoreFit(benchmark::State& state) {
  const int32_t ivb = int32_t(state.range(0)), npat = 10000, Q = 49;
  reset_option_blocks();
  reset_model_records();
  reset_case_words();
  RUNOPT.MAXCAT = 2;
  RUNOPT.NQUAD = Q;
  FACINF.FACTORS = 1;
  DATDES.IVB = ivb;
  DATDES.NNN = npat;
  GRPCOM.NGRP = 1;
  GRPCOM.NPATG[0] = npat;
  GRPCOM.MEANCD[0] = 0;
  GRPCOM.SDCD[0] = -1;
  for (int32_t q = 1; q <= Q; ++q) {
    const double x = -4.0 + (q - 1) * (8.0 / (Q - 1));
    QUADGR.QNODE[std::size_t(q - 1)] = x;
    QUADGR.QWGT[std::size_t(q - 1)] = std::exp(-x * x / 2) / 2.5066282749176025 * (8.0 / (Q - 1));
  }
  std::vector<double> X;
  for (int32_t j = 1; j <= ivb; ++j) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = 2;
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = 1;
    X.push_back(-1.0 + 2.0 * j / ivb);
    PATTERN_MATRIX.at(j, 3) = int32_t(X.size());
    X.push_back(0.8 + 0.01 * j);
    PATTERN_MATRIX.at(j, 4) = int32_t(X.size());
  }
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
