// eap_bench.cpp: EAP scoring (eap_scores) of 10^4 response patterns of 40
// two-parameter items on 15 points per trait, for 1, 2 and 3 traits, against
// one evaluation of the marginal likelihood GIRTFCNALL on the same patterns
// and grid (its probability table built beforehand by MAKEFARRAY, timed
// apart). Counters: EAP_ms, F_ms and MAKEF_ms per call, and EAP_over_F, the
// ratio of the two main figures (target: at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "diagnostics/apabili.h"
#include "likelihood/girtfcn.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"

namespace pellam {
namespace {

constexpr int32_t kItems = 40, kPatterns = 10000, kNodes = 15;

struct Problem {
  std::vector<double> X;
  std::vector<int32_t> IY;
  ProbArray fa;
};

void setup(Problem& P, int32_t D) {
  reset_option_blocks();
  reset_model_records();
  reset_case_words();
  const int32_t M = 2;
  RUNOPT.MAXCAT = M;
  RUNOPT.NQUAD = kNodes;
  RUNOPT.THRANGE = 4.0;
  FACINF.FACTORS = D;
  DATDES.IVB = kItems;
  DATDES.NNN = kPatterns;
  GRPCOM.NGRP = 1;
  GRPCOM.NPATG[0] = kPatterns;
  GRPCOM.SDCD[0] = -1;
  NTOTAL = kPatterns;
  const double h = 8.0 / (kNodes - 1);
  for (int32_t q = 0; q < kNodes; ++q) {
    const double x = -4.0 + q * h;
    QUADGR.QNODE[std::size_t(q)] = x;
    QUADGR.QWGT[std::size_t(q)] = std::exp(-x * x / 2) / 2.5066282749176025 * h;
  }
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  std::normal_distribution<double> Z(0.0, 1.0);
  P.X.clear();
  for (int32_t j = 1; j <= kItems; ++j) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = 2;
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = 1;
    P.X.push_back(-1.5 + 3.0 * (j - 1) / (kItems - 1));
    PATTERN_MATRIX.at(j, 3) = int32_t(P.X.size());
    for (int32_t d = 1; d <= D; ++d) {
      P.X.push_back((0.6 + U(rng)) / D);
      PATTERN_MATRIX.at(j, M + 2 + d) = int32_t(P.X.size());
    }
    PARMAP.IUSE[std::size_t(j - 1)] = 1;
  }
  PARVAL.NFRCE = int32_t(P.X.size());
  const std::size_t n = kPatterns;
  P.IY.assign(n * (kItems + 1), 1);
  for (std::size_t p = 0; p < n; ++p) {
    double t[3];
    for (int32_t d = 0; d < D; ++d) t[d] = Z(rng);
    for (int32_t j = 0; j < kItems; ++j) {
      const std::size_t c = std::size_t(j) * std::size_t(D + 1);
      double z = -P.X[c];
      for (int32_t d = 0; d < D; ++d) z += P.X[c + 1 + std::size_t(d)] * t[d];
      P.IY[std::size_t(j) * n + p] = U(rng) < 1.0 / (1.0 + std::exp(-z)) ? 1 : 0;
    }
  }
  size_prob_array(P.fa, 0, kItems, 0, M, grid_points(kNodes, D));
}

void BM_EapAgainstLikelihood(benchmark::State& state) {
  const int32_t D = int32_t(state.range(0));
  Problem P;
  setup(P, D);
  std::vector<double> TH(std::size_t(kPatterns) * std::size_t(D + 2)),
      SE(std::size_t(kPatterns) * std::size_t(D + 2));
  double te = 0.0, tf = 0.0, tm = 0.0, F = 0.0;
  int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    eap_scores(P.IY, P.X, TH, SE);
    benchmark::DoNotOptimize(TH.data());
    const auto t1 = std::chrono::steady_clock::now();
    MAKEFARRAY(PARVAL.NFRCE, P.X, P.IY, P.fa);
    const auto t2 = std::chrono::steady_clock::now();
    GIRTFCNALL(PARVAL.NFRCE, P.X, F, P.IY, {}, P.fa);
    benchmark::DoNotOptimize(F);
    const auto t3 = std::chrono::steady_clock::now();
    te += std::chrono::duration<double>(t1 - t0).count();
    tm += std::chrono::duration<double>(t2 - t1).count();
    tf += std::chrono::duration<double>(t3 - t2).count();
    ++n;
  }
  state.counters["EAP_ms"] = 1e3 * te / double(n);
  state.counters["F_ms"] = 1e3 * tf / double(n);
  state.counters["MAKEF_ms"] = 1e3 * tm / double(n);
  state.counters["EAP_over_F"] = te / tf;
}
BENCHMARK(BM_EapAgainstLikelihood)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pellam
