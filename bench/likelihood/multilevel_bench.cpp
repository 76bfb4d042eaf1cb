// multilevel_bench.cpp: cost of the two-level likelihood and its gradient
// (GIRTFCN_ML, GIRTGDN_ML) on a random intercept with a level-2 covariate,
// THETA = B0 + D1, B0 = G00 + G01 W + U0: 2000 cases in 200 clusters of ten
// (W constant within a cluster, so the walk tabulates the items once per
// cluster) or with W drawn for every case (once per case), 20 two-category
// items, 15 nodes, so a 15 x 15 grid over (U0, e). Beside it, the covariate-free one-dimensional
// table walk (GIRTFCN1, GIRTGDN1) on the same responses and 15 nodes.
// Counters: milliseconds per evaluation of F and of G, and ns per case,
// grid point and item of each (points: 225 for the two-level model, 15 for
// the table walk).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"

namespace {

using namespace pellam;

constexpr int32_t J = 20, N = 2000, Q = 15, M = 2;

struct Model {
  std::vector<double> X, COV;
  std::vector<int32_t> IY;
};

// CLUSTER 0: no multilevel model; else cases per value of W.
void build(Model& m, int32_t CLUSTER) {
  const bool multilevel = CLUSTER > 0;
  reset_option_blocks();
  reset_model_records();
  reset_case_words();
  reset_mldata_words();
  RUNOPT.MAXCAT = M;
  RUNOPT.NQUAD = Q;
  FACINF.FACTORS = 1;
  DATDES.IVB = J;
  GRPCOM.NGRP = 1;
  GRPCOM.SDCD[0] = -1;
  GRPCOM.NPATG[0] = N;
  const double h = 8.0 / (Q - 1);
  for (int32_t q = 0; q < Q; ++q) {
    const double x = -4.0 + q * h;
    QUADGR.QNODE[std::size_t(q)] = x;
    QUADGR.QWGT[std::size_t(q)] = std::exp(-x * x / 2) / 2.5066282749176025 * h;
  }
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  m.X.clear();
  for (int32_t j = 1; j <= J; ++j) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = 2;
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = 12;
    m.X.push_back(-1.5 + 3 * U(rng));
    PATTERN_MATRIX.at(j, 3) = int32_t(m.X.size());
    m.X.push_back(0.5 + U(rng));
    PATTERN_MATRIX.at(j, M + 3) = int32_t(m.X.size());
    PARMAP.IUSE[std::size_t(j - 1)] = 1;
  }
  DATDES.NNN = N;
  m.COV.assign(std::size_t(N), 0.0);
  if (multilevel) {
    MLRCOM.MLFLAG = 1;
    MLRCOM.MLSIZE1 = 1;
    MLRCOM.MLSIZE2 = 2;
    m.X.push_back(0.1);  // G00
    PATTERN_MATRIX.at(501, 1) = int32_t(m.X.size());
    m.X.push_back(0.4);  // G01
    PATTERN_MATRIX.at(501, 2) = int32_t(m.X.size());
    m.X.push_back(0.6);  // scale of U0
    PATTERN_MATRIX.RPATMX[0] = int32_t(m.X.size());
    m.X.push_back(0.8);  // scale of the level-1 residual
    D1CODE = int32_t(m.X.size());
    for (int32_t c = 0; c < N / CLUSTER; ++c) {
      const double w = 2 * U(rng) - 1;
      for (int32_t i = 0; i < CLUSTER; ++i) m.COV[std::size_t(c * CLUSTER + i)] = w;
    }
  }
  PARVAL.NFRCE = int32_t(m.X.size());
  m.IY.assign(std::size_t(N) * (J + 1), 1);
  for (int32_t p = 0; p < N; ++p)
    for (int32_t j = 0; j < J; ++j) m.IY[std::size_t(j) * N + std::size_t(p)] = U(rng) < 0.5;
}

void BM_Multilevel(benchmark::State& state) {
  const bool multilevel = state.range(0) != 0;
  static Model m;
  build(m, int32_t(state.range(0)));
  std::vector<double> G(m.X.size());
  const double cells = double(N) * (multilevel ? Q * Q : Q) * J;
  double tf = 0.0, tg = 0.0;
  int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    double F = 0.0;
    if (multilevel)
      GIRTFCN_ML(PARVAL.NFRCE, m.X, F, m.IY, m.COV);
    else
      GIRTFCN1(PARVAL.NFRCE, m.X, F, m.IY);
    benchmark::DoNotOptimize(F);
    const auto t1 = std::chrono::steady_clock::now();
    std::fill(G.begin(), G.end(), 0.0);
    if (multilevel)
      GIRTGDN_ML(PARVAL.NFRCE, m.X, G, m.IY, m.COV);
    else
      GIRTGDN1(PARVAL.NFRCE, m.X, G, m.IY);
    benchmark::DoNotOptimize(G.data());
    const auto t2 = std::chrono::steady_clock::now();
    tf += std::chrono::duration<double>(t1 - t0).count();
    tg += std::chrono::duration<double>(t2 - t1).count();
    ++n;
  }
  state.counters["F_ms"] = 1e3 * tf / double(n);
  state.counters["G_ms"] = 1e3 * tg / double(n);
  state.counters["F_ns_per_cell"] = 1e9 * tf / double(n) / cells;
  state.counters["G_ns_per_cell"] = 1e9 * tg / double(n) / cells;
}

// cluster 0: the covariate-free table walk; 10 and 1: the two-level model
// with W constant over ten cases or drawn for each.
BENCHMARK(BM_Multilevel)->Arg(0)->Arg(10)->Arg(1)->ArgName("cluster")->Unit(benchmark::kMillisecond);

}  // namespace
