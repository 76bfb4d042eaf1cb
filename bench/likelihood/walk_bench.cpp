// walk_bench.cpp: cost of one likelihood-plus-gradient evaluation as the
// L-BFGS-B driver asks for it (the probability tables where the model uses
// them, then F and G at the same point), per pattern row x grid point x item.
// Models: a 2PL of 30 items on one dimension; a graded model of 20 items
// with 5 categories on one dimension; a 2PL of 20 items on two independent
// dimensions (simple structure, 15 x 15 points). 10^4 pattern rows, every
// case its own row, sorted by their responses as the pattern builder sorts
// them, 15 nodes per dimension. Counter ns_ppi: nanoseconds per
// row x point x item of one F+G evaluation. Second argument: the walk's
// vector lanes (0 the widest the processor runs, 2 the SSE2 kernels), so
// that the widths can be compared in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/makefarray.h"
#include "likelihood/pattern_walk.h"
#include "likelihood/prob_arrays.h"

namespace {

using namespace pellam;

enum Kind { TwoPL = 0, Graded5 = 1, TwoDim = 2 };

struct Model {
  std::vector<double> X;
  std::vector<int32_t> IY;
  ProbArray farray, garray;
  int64_t points = 0;
};

double logistic(double z) { return 1.0 / (1.0 + std::exp(-z)); }

void build(Kind kind, Model& m) {
  bench::reset_all();
  const int32_t J = kind == TwoPL ? 30 : 20;
  const int32_t N = 10000, Q = 15;
  const int32_t D = kind == TwoDim ? 2 : 1;
  const int32_t M = kind == Graded5 ? 5 : 2;
  bench::one_group(J, M, D, N);
  bench::normal_grid(Q);
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  std::normal_distribution<double> Z(0.0, 1.0);
  std::vector<double> a, b;
  bench::draw_items(J, rng, a, b);
  m.X.clear();
  for (int32_t j = 1; j <= J; ++j) {
    const std::size_t i = std::size_t(j - 1);
    bench::item(j, M, kind == Graded5 ? 4 : 12);
    if (kind == Graded5) {
      for (int32_t k = 1; k <= M - 1; ++k) bench::put(m.X, j, k + 2, b[i] - 1.5 + 0.75 * (k - 1));
    } else {
      bench::put(m.X, j, 3, -a[i] * b[i]);
    }
    const int32_t d = kind == TwoDim && j > J / 2 ? 2 : 1;
    bench::put(m.X, j, M + 2 + d, a[i]);
  }
  PARVAL.NFRCE = int32_t(m.X.size());
  double t1 = 0.0, t2 = 0.0;
  m.IY = bench::pattern_table(N, J, [&](int32_t, int32_t j) {
    if (j == 0) {
      t1 = Z(rng);
      t2 = Z(rng);
    }
    const double t = kind == TwoDim && j >= J / 2 ? t2 : t1;
    int32_t y = 0;
    if (kind == Graded5) {
      const double u = U(rng);
      for (int32_t k = 0; k < M - 1; ++k)
        if (u < logistic(a[std::size_t(j)] * (t - b[std::size_t(j)] + 1.5 - 0.75 * k))) ++y;
    } else {
      y = U(rng) < logistic(a[std::size_t(j)] * (t - b[std::size_t(j)])) ? 1 : 0;
    }
    return y;
  });
  // The rows in the order the pattern builder leaves them: by their
  // responses, the first item first.
  std::vector<int32_t> rows(static_cast<std::size_t>(N));
  for (int32_t p = 0; p < N; ++p) rows[std::size_t(p)] = p;
  const auto y = [&](int32_t p, int32_t j) {
    return m.IY[std::size_t(j) * std::size_t(N) + std::size_t(p)];
  };
  std::sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
    for (int32_t j = 0; j < J; ++j)
      if (y(a, j) != y(b, j)) return y(a, j) < y(b, j);
    return a < b;
  });
  std::vector<int32_t> sorted(m.IY.size(), 1);
  for (int32_t i = 0; i < N; ++i)
    for (int32_t j = 0; j < J; ++j)
      sorted[std::size_t(j) * std::size_t(N) + std::size_t(i)] = y(rows[std::size_t(i)], j);
  m.IY = sorted;
  m.points = grid_points(Q, D);
  size_prob_array(m.farray, 0, J, 0, M, m.points);
  size_prob_array(m.garray, 1, J, regular_slots(), M, m.points);
}

// One evaluation of F and G at X as the L-BFGS-B driver makes it.
void evaluate(Model& m, double& F, std::vector<double>& G) {
  const bool fast_path = FACINF.FACTORS == 1;
  if (!fast_path) {
    MAKEFARRAY(PARVAL.NFRCE, m.X, m.IY, m.farray);
    MAKEGARRAY(PARVAL.NFRCE, m.X, m.IY, m.garray);
  }
  GIRTFCNGDNALL(PARVAL.NFRCE, m.X, F, G, m.IY, {}, m.farray, m.garray);
}

void BM_LikelihoodPlusGradient(benchmark::State& state) {
  Model m;
  build(Kind(state.range(0)), m);
  WALK_SCRATCH.lanes = int32_t(state.range(1));
  if (walk_lanes(WALK_SCRATCH.lanes) == 0) {
    state.SkipWithError("vector width not run by this processor");
    return;
  }
  std::vector<double> G(m.X.size());
  double F = 0.0;
  bench::Stopwatch t;
  for (auto _ : state) {
    t.time([&] { evaluate(m, F, G); });
    benchmark::DoNotOptimize(F);
    benchmark::DoNotOptimize(G.data());
  }
  state.counters["ns_ppi"] =
      1e9 * t.mean() / (double(DATDES.NNN) * double(m.points) * double(DATDES.IVB));
  state.counters["F"] = F;
}

BENCHMARK(BM_LikelihoodPlusGradient)
    ->ArgsProduct({{TwoPL, Graded5, TwoDim}, {0, 2}})
    ->ArgNames({"model", "lanes"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
