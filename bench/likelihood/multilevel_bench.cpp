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

#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"

namespace {

using namespace pellam;

constexpr int32_t J = 20, N = 2000, Q = 15;

using bench::Model;

// CLUSTER 0: no multilevel model; else cases per value of W.
void build(Model& m, int32_t CLUSTER) {
  const bool multilevel = CLUSTER > 0;
  bench::reset_all();
  reset_mldata_words();
  bench::fixed_scale_group(J, 1, N, Q);
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  m.X.clear();
  for (int32_t j = 1; j <= J; ++j) bench::random_item(m.X, j, 1, rng);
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
  m.IY = bench::coin_responses(N, J, rng);
}

void BM_Multilevel(benchmark::State& state) {
  const bool multilevel = state.range(0) != 0;
  static Model m;
  build(m, int32_t(state.range(0)));
  std::vector<double> G(m.X.size());
  const double cells = double(N) * (multilevel ? Q * Q : Q) * J;
  bench::Stopwatch tf, tg;
  for (auto _ : state) {
    tf.time([&] {
      double F = 0.0;
      if (multilevel)
        GIRTFCN_ML(PARVAL.NFRCE, m.X, F, m.IY, m.COV);
      else
        GIRTFCN1(PARVAL.NFRCE, m.X, F, m.IY);
      benchmark::DoNotOptimize(F);
    });
    tg.time([&] {
      std::fill(G.begin(), G.end(), 0.0);
      if (multilevel)
        GIRTGDN_ML(PARVAL.NFRCE, m.X, G, m.IY, m.COV);
      else
        GIRTGDN1(PARVAL.NFRCE, m.X, G, m.IY);
      benchmark::DoNotOptimize(G.data());
    });
  }
  state.counters["F_ms"] = 1e3 * tf.mean();
  state.counters["G_ms"] = 1e3 * tg.mean();
  state.counters["F_ns_per_cell"] = 1e9 * tf.mean() / cells;
  state.counters["G_ns_per_cell"] = 1e9 * tg.mean() / cells;
}

// cluster 0: the covariate-free table walk; 10 and 1: the two-level model
// with W constant over ten cases or drawn for each.
BENCHMARK(BM_Multilevel)->Arg(0)->Arg(10)->Arg(1)->ArgName("cluster")->Unit(benchmark::kMillisecond);

}  // namespace
