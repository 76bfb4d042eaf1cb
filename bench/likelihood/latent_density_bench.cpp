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
  bench::one_group(J, M, D, N);
  bench::normal_grid(Q);
  FACINF.VARFORM = 1;
  GRPCOM.SDCD[0] = -1;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  m.X.clear();
  for (int32_t j = 1; j <= J; ++j) {
    bench::item(j, 2, 12);
    bench::put(m.X, j, 3, -1.5 + 3 * U(rng));
    for (int32_t d = 1; d <= D; ++d) bench::put(m.X, j, M + 2 + d, (0.5 + U(rng)) / D);
  }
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
  m.IY = bench::pattern_table(N, J, [&](int32_t, int32_t) { return U(rng) < 0.5 ? 1 : 0; });
  const int64_t NG = grid_points(Q, D);
  size_prob_array(m.fa, 0, J, 0, M, NG);
  size_prob_array(m.ga, 1, J, regular_slots(), M, NG);
  MAKEFARRAY(PARVAL.NFRCE, m.X, m.IY, m.fa);
  MAKEGARRAY(PARVAL.NFRCE, m.X, m.IY, m.ga);
}

template <class Fn, class Gn>
void run(benchmark::State& state, Fn fcn, Gn gdn, int32_t D, int32_t Q) {
  const double cells = 2000.0 * double(grid_points(Q, D)) * 30.0;
  bench::Stopwatch tf, tg;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tf.time(fcn));
    tg.time(gdn);
  }
  state.counters["F_ms"] = 1e3 * tf.mean();
  state.counters["G_ms"] = 1e3 * tg.mean();
  state.counters["F_ns_per_cell"] = 1e9 * tf.mean() / cells;
}

void BM_TableForm(benchmark::State& state) {
  const int32_t D = int32_t(state.range(0)), Q = int32_t(state.range(1));
  static Model m;
  build(m, D, Q);
  std::vector<double> G(m.X.size());
  run(
      state,
      [&] {
        double F = 0.0;
        GIRTFCN_M(PARVAL.NFRCE, m.X, F, m.IY, m.fa);
        return F;
      },
      [&] {
        std::fill(G.begin(), G.end(), 0.0);
        GIRTGDN_M(PARVAL.NFRCE, m.X, G, m.IY, m.fa, m.ga);
        benchmark::DoNotOptimize(G.data());
      },
      D, Q);
}

void BM_KernelForm(benchmark::State& state) {
  const int32_t D = int32_t(state.range(0)), Q = int32_t(state.range(1));
  static Model m;
  build(m, D, Q);
  std::vector<double> G(m.X.size());
  run(
      state,
      [&] {
        double F = 0.0;
        GIRTFCNC(PARVAL.NFRCE, m.X, F, m.IY);
        return F;
      },
      [&] {
        GIRTGDNC(PARVAL.NFRCE, m.X, G, m.IY);
        benchmark::DoNotOptimize(G.data());
      },
      D, Q);
}

BENCHMARK(BM_TableForm)->Args({2, 15})->Args({3, 10})->ArgNames({"D", "Q"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KernelForm)->Args({2, 15})->Args({3, 10})->ArgNames({"D", "Q"})->Unit(benchmark::kMillisecond);

}  // namespace
