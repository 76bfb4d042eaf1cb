// latent_density_bench.cpp: cost of one likelihood and one gradient
// evaluation of correlated latent dimensions, 30 two-category items loading
// on every dimension and 2000 distinct pattern rows, for D = 2 on 15 nodes
// and D = 3 on 10 nodes: the table-driven form (GIRTFCN_M, GIRTGDN_M over
// farray and garray, tables built outside the timing as the direct driver
// builds them) and the kernel form (GIRTFCNC, GIRTGDNC, which tabulate the
// kernel themselves). Counters: milliseconds per evaluation, and ns per
// pattern row, grid point and item of each likelihood (flat in the items
// when the cost is linear in them).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"

namespace {

using namespace pellam;

struct Model {
  std::vector<double> X;
  std::vector<int32_t> IY;
  ProbArray fa, ga;
};

void build(Model& m, int32_t D, int32_t Q) {
  bench::reset_all();
  const int32_t J = 30, N = 2000, M = 2;
  bench::fixed_scale_group(J, D, N, Q);
  FACINF.VARFORM = 1;
  std::mt19937_64 rng(7);
  m.X.clear();
  for (int32_t j = 1; j <= J; ++j) bench::random_item(m.X, j, D, rng);
  for (int32_t i = 1; i <= D; ++i)
    for (int32_t k = 1; k <= i; ++k) {
      int32_t& code = PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)];
      if (i == k) {
        code = -1;
      } else {
        m.X.push_back(0.3);
        code = int32_t(m.X.size());
      }
    }
  PARVAL.NFRCE = int32_t(m.X.size());
  m.IY = bench::coin_responses(N, J, rng);
  const int64_t NG = grid_points(Q, D);
  size_prob_array(m.fa, 0, J, 0, M, NG);
  size_prob_array(m.ga, 1, J, regular_slots(), M, NG);
  MAKEFARRAY(PARVAL.NFRCE, m.X, m.IY, m.fa);
  MAKEGARRAY(PARVAL.NFRCE, m.X, m.IY, m.ga);
}

// Builds the model of the benchmark's D and Q (its two arguments), then
// times one likelihood FCN(m) and one gradient GDN(m, G) in each iteration.
template <class Fn, class Gn>
void run(benchmark::State& state, Fn fcn, Gn gdn) {
  const int32_t D = int32_t(state.range(0)), Q = int32_t(state.range(1));
  static Model m;
  build(m, D, Q);
  std::vector<double> G(m.X.size());
  const double cells = 2000.0 * double(grid_points(Q, D)) * 30.0;
  bench::Stopwatch tf, tg;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tf.time([&] { return fcn(m); }));
    tg.time([&] { gdn(m, G); });
  }
  state.counters["F_ms"] = 1e3 * tf.mean();
  state.counters["G_ms"] = 1e3 * tg.mean();
  state.counters["F_ns_per_cell"] = 1e9 * tf.mean() / cells;
}

void BM_TableForm(benchmark::State& state) {
  run(
      state,
      [](Model& m) {
        double F = 0.0;
        GIRTFCN_M(PARVAL.NFRCE, m.X, F, m.IY, m.fa);
        return F;
      },
      [](Model& m, std::vector<double>& G) {
        std::fill(G.begin(), G.end(), 0.0);
        GIRTGDN_M(PARVAL.NFRCE, m.X, G, m.IY, m.fa, m.ga);
        benchmark::DoNotOptimize(G.data());
      });
}

void BM_KernelForm(benchmark::State& state) {
  run(
      state,
      [](Model& m) {
        double F = 0.0;
        GIRTFCNC(PARVAL.NFRCE, m.X, F, m.IY);
        return F;
      },
      [](Model& m, std::vector<double>& G) {
        GIRTGDNC(PARVAL.NFRCE, m.X, G, m.IY);
        benchmark::DoNotOptimize(G.data());
      });
}

BENCHMARK(BM_TableForm)->Args({2, 15})->Args({3, 10})->ArgNames({"D", "Q"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelForm)->Args({2, 15})->Args({3, 10})->ArgNames({"D", "Q"})->Unit(benchmark::kMillisecond);

}  // namespace
