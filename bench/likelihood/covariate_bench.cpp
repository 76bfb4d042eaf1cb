// covariate_bench.cpp: cost of one likelihood plus one gradient evaluation
// with covariates (GIRTFCN, GIRTGDN), 10^4 pattern rows of 30 two-category
// items on 15 nodes, with one subject covariate (its effect added to every
// slope) and with one item covariate (an effect on every item), beside the
// covariate-free one-dimensional table kernel (GIRTFCN1, GIRTGDN1) on the
// same rows. The covariate is a 0/1 indicator (kinds 1 and 2), so that rows
// share their covariate terms, or uniform on (-1, 1) (kinds 3 and 4), every
// row its own. Counter: ns per pattern row, grid point and item of the
// likelihood plus the gradient. Iterations alternate between two parameter
// vectors (the second every value times 1 + 1e-9), as an optimiser's steps
// do, so that nothing made at the last step's parameters is taken again;
// the gradient follows the likelihood at the same parameters.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"

namespace {

using namespace pellam;

constexpr int32_t J = 30, N = 10000, Q = 15;

using bench::Model;

// kind 0: no covariate; 1: a subject covariate; 2: an item covariate; 3
// and 4: the same with a continuous covariate.
void build(Model& m, int kind) {
  const bool continuous = kind > 2;
  if (continuous) kind -= 2;
  bench::reset_all();
  bench::fixed_scale_group(J, 1, N, Q);
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  m.X.clear();
  for (int32_t j = 1; j <= J; ++j) {
    bench::random_item(m.X, j, 1, rng);
    if (kind == 2) {
      m.X.push_back(0.4 * U(rng) - 0.2);
      ITEM_CATEGORY_TABLE.at(j, 3) = int32_t(m.X.size());
    }
  }
  NCOVT = 0;
  if (kind == 1) {
    COVCOM.NSCOVT = 1;
    m.X.push_back(0.3);
    COVCOM.SCCODE[0] = int32_t(m.X.size());
    NCOVT = 1;
  } else if (kind == 2) {
    COVCOM.NICOVT = 1;
    NCOVT = 1;
  }
  PARVAL.NFRCE = int32_t(m.X.size());
  m.IY = bench::coin_responses(N, J, rng);
  m.COV.assign(std::size_t(N), 0.0);
  for (auto& c : m.COV) c = continuous ? 2.0 * U(rng) - 1.0 : U(rng) < 0.5 ? 1.0 : 0.0;
}

void BM_Covariates(benchmark::State& state) {
  const int kind = int(state.range(0));
  static Model m;
  build(m, kind);
  std::vector<double> G(m.X.size());
  std::vector<double> X2(m.X);
  for (auto& x : X2) x *= 1.0 + 1e-9;
  const std::vector<double>* Xs[2] = {&m.X, &X2};
  const double cells = double(N) * Q * J;
  bench::Stopwatch t;
  for (auto _ : state) {
    t.time([&] {
      double F = 0.0;
      const std::vector<double>& X = *Xs[t.laps & 1];
      if (kind == 0) {
        GIRTFCN1(PARVAL.NFRCE, X, F, m.IY);
        GIRTGDN1(PARVAL.NFRCE, X, G, m.IY);
      } else {
        GIRTFCN(PARVAL.NFRCE, X, F, m.IY, m.COV);
        GIRTGDN(PARVAL.NFRCE, X, G, m.IY, m.COV);
      }
      benchmark::DoNotOptimize(F);
      benchmark::DoNotOptimize(G.data());
    });
  }
  state.counters["ns_per_cell"] = 1e9 * t.mean() / cells;
}

BENCHMARK(BM_Covariates)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->ArgName("kind")
    ->Unit(benchmark::kMillisecond);

}  // namespace
