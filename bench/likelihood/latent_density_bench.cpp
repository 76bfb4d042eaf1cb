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

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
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
  reset_option_blocks();
  reset_model_records();
  reset_case_words();
  const int32_t J = 30, N = 2000, M = 2;
  RUNOPT.MAXCAT = M;
  RUNOPT.NQUAD = Q;
  FACINF.FACTORS = D;
  FACINF.VARFORM = 1;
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
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  m.X.clear();
  for (int32_t j = 1; j <= J; ++j) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = 2;
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = 12;
    m.X.push_back(-1.5 + 3 * U(rng));
    PATTERN_MATRIX.at(j, 3) = int32_t(m.X.size());
    for (int32_t d = 1; d <= D; ++d) {
      m.X.push_back((0.5 + U(rng)) / D);
      PATTERN_MATRIX.at(j, M + 2 + d) = int32_t(m.X.size());
    }
    PARMAP.IUSE[std::size_t(j - 1)] = 1;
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
  DATDES.NNN = N;
  m.IY.assign(std::size_t(N) * (J + 1), 1);
  for (int32_t p = 0; p < N; ++p)
    for (int32_t j = 0; j < J; ++j) m.IY[std::size_t(j) * N + std::size_t(p)] = U(rng) < 0.5;
  const int64_t NG = grid_points(Q, D);
  size_prob_array(m.fa, 0, J, 0, M, NG);
  size_prob_array(m.ga, 1, J, regular_slots(), M, NG);
  MAKEFARRAY(PARVAL.NFRCE, m.X, m.IY, m.fa);
  MAKEGARRAY(PARVAL.NFRCE, m.X, m.IY, m.ga);
}

template <class Fn, class Gn>
void run(benchmark::State& state, Fn fcn, Gn gdn, int32_t D, int32_t Q) {
  const double cells = 2000.0 * double(grid_points(Q, D)) * 30.0;
  double tf = 0.0, tg = 0.0;
  int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(fcn());
    const auto t1 = std::chrono::steady_clock::now();
    gdn();
    const auto t2 = std::chrono::steady_clock::now();
    tf += std::chrono::duration<double>(t1 - t0).count();
    tg += std::chrono::duration<double>(t2 - t1).count();
    ++n;
  }
  state.counters["F_ms"] = 1e3 * tf / double(n);
  state.counters["G_ms"] = 1e3 * tg / double(n);
  state.counters["F_ns_per_cell"] = 1e9 * tf / double(n) / cells;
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
