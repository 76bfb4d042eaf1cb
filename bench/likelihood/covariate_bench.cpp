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

constexpr int32_t J = 30, N = 10000, Q = 15, M = 2;

struct Model {
  std::vector<double> X, COV;
  std::vector<int32_t> IY;
};

// kind 0: no covariate; 1: a subject covariate; 2: an item covariate; 3
// and 4: the same with a continuous covariate.
void build(Model& m, int kind) {
  const bool continuous = kind > 2;
  if (continuous) kind -= 2;
  reset_option_blocks();
  reset_model_records();
  reset_case_words();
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
  std::mt19937_64 rng(11);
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
  DATDES.NNN = N;
  m.IY.assign(std::size_t(N) * (J + 1), 1);
  for (int32_t p = 0; p < N; ++p)
    for (int32_t j = 0; j < J; ++j) m.IY[std::size_t(j) * N + std::size_t(p)] = U(rng) < 0.5;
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
  double t = 0.0;
  int64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    double F = 0.0;
    const std::vector<double>& X = *Xs[n & 1];
    if (kind == 0) {
      GIRTFCN1(PARVAL.NFRCE, X, F, m.IY);
      GIRTGDN1(PARVAL.NFRCE, X, G, m.IY);
    } else {
      GIRTFCN(PARVAL.NFRCE, X, F, m.IY, m.COV);
      GIRTGDN(PARVAL.NFRCE, X, G, m.IY, m.COV);
    }
    benchmark::DoNotOptimize(F);
    benchmark::DoNotOptimize(G.data());
    t += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++n;
  }
  state.counters["ns_per_cell"] = 1e9 * t / double(n) / cells;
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
