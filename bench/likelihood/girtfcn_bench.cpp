// girtfcn_bench.cpp: cost of one likelihood and one gradient evaluation of
// the one-dimensional fast path (GIRTFCN1, GIRTGDN1, each with its
// tabulation) for a 2PL model of 30 items and 10^4 cases (every case its own
// pattern row), on 15 and 49 nodes. Counters: F_ms and G_ms per evaluation
// and their ratio G_over_F (the gradient's prefix and suffix products keep
// it linear in the items).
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

namespace {

using namespace pellam;

struct Model {
  std::vector<double> X;
  std::vector<int32_t> IY;
};

Model build(int32_t Q) {
  reset_option_blocks();
  reset_model_records();
  reset_case_words();
  const int32_t J = 30, N = 10000;
  RUNOPT.MAXCAT = 2;
  RUNOPT.NQUAD = Q;
  FACINF.FACTORS = 1;
  DATDES.IVB = J;
  GRPCOM.NGRP = 1;
  const double h = 8.0 / (Q - 1);
  for (int32_t q = 0; q < Q; ++q) {
    const double x = -4.0 + q * h;
    QUADGR.QNODE[std::size_t(q)] = x;
    QUADGR.QWGT[std::size_t(q)] = std::exp(-x * x / 2) / 2.5066282749176025 * h;
  }
  Model m;
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> U(0.0, 1.0);
  std::normal_distribution<double> Z(0.0, 1.0);
  std::vector<double> a(J), b(J);
  for (int32_t j = 1; j <= J; ++j) {
    ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] = 2;
    ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = 12;
    a[std::size_t(j - 1)] = 0.7 + U(rng);
    b[std::size_t(j - 1)] = -1.5 + 3 * U(rng);
    m.X.push_back(b[std::size_t(j - 1)]);
    PATTERN_MATRIX.at(j, 3) = int32_t(m.X.size());
    m.X.push_back(a[std::size_t(j - 1)]);
    PATTERN_MATRIX.at(j, 5) = int32_t(m.X.size());
    PARMAP.IUSE[std::size_t(j - 1)] = 1;
  }
  PARVAL.NFRCE = int32_t(m.X.size());
  DATDES.NNN = N;
  m.IY.assign(std::size_t(N) * (J + 1), 1);
  for (int32_t p = 0; p < N; ++p) {
    const double t = Z(rng);
    for (int32_t j = 0; j < J; ++j) {
      const double P = 1 / (1 + std::exp(-(a[std::size_t(j)] * t - b[std::size_t(j)])));
      m.IY[std::size_t(j) * N + std::size_t(p)] = U(rng) < P ? 1 : 0;
    }
  }
  return m;
}

void BM_LikelihoodAndGradient(benchmark::State& state) {
  Model m = build(int32_t(state.range(0)));
  std::vector<double> G(m.X.size());
  double F = 0.0, tf = 0.0, tg = 0.0;
  int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    GIRTFCN1(PARVAL.NFRCE, m.X, F, m.IY);
    const auto t1 = std::chrono::steady_clock::now();
    GIRTGDN1(PARVAL.NFRCE, m.X, G, m.IY);
    const auto t2 = std::chrono::steady_clock::now();
    tf += std::chrono::duration<double>(t1 - t0).count();
    tg += std::chrono::duration<double>(t2 - t1).count();
    ++n;
    benchmark::DoNotOptimize(F);
    benchmark::DoNotOptimize(G.data());
  }
  state.counters["F_ms"] = 1e3 * tf / double(n);
  state.counters["G_ms"] = 1e3 * tg / double(n);
  state.counters["G_over_F"] = tg / tf;
}

BENCHMARK(BM_LikelihoodAndGradient)
    ->Arg(15)
    ->Arg(49)
    ->ArgName("nodes")
    ->Unit(benchmark::kMillisecond);

}  // namespace
