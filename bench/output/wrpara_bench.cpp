// wrpara_bench.cpp: the item parameter file with its Hessian block (SAVE
// CONTENT 3, text form) for a 2PL model of 30 items and 10^4 cases (every
// case its own pattern row) on 15 nodes, against one gradient evaluation
// of the same likelihood (GIRTGDN1). The Hessian takes NFRCE + 1 = 61
// gradients, so WRPARA should cost about 61 gradients; the writing itself
// (the same file without the Hessian, CONTENT 2) is a few per cent of it.
// Counters: grad_ms, file_ms (CONTENT 2) and the ratio to one gradient.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "likelihood/girtgdn.h"
#include "output/wrpara.h"
#include "runtime/rt.h"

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

void BM_WRPARA(benchmark::State& state) {
  Model m = build(15);
  NTOTAL = DATDES.NNN;
  const std::string labels(32 * 30, 'L');
  std::vector<int32_t> indx(30);
  for (int32_t j = 0; j < 30; ++j) indx[std::size_t(j)] = j + 1;
  const std::vector<double> COV;
  std::vector<double> H(std::size_t(PARVAL.NFRCE) * std::size_t(PARVAL.NFRCE));
  std::vector<double> G(m.X.size());
  const auto file = std::filesystem::temp_directory_path() / "pellam_wrpara_bench.txt";
  rt::open_memory(3);
  SAVOPT.TYPE = 1;
  const auto time = [&](auto&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  double tg = 0.0, tw = 0.0;
  for (int k = 0; k < 5; ++k) tg += time([&] { GIRTGDN1(PARVAL.NFRCE, m.X, G, m.IY); }) / 5;
  SAVOPT.CONTENT = 2;
  for (int k = 0; k < 5; ++k) {
    SAVEFN[0] = file.string();
    tw += time([&] { WRPARA(m.X, indx, labels, 1000.0, H, m.IY, COV); }) / 5;
  }
  SAVOPT.CONTENT = 3;
  for (auto _ : state) {
    SAVEFN[0] = file.string();
    WRPARA(m.X, indx, labels, 1000.0, H, m.IY, COV);
    benchmark::DoNotOptimize(H.data());
  }
  state.counters["grad_ms"] = 1e3 * tg;
  state.counters["file_ms"] = 1e3 * tw;
  rt::close(3);
  std::filesystem::remove(file);
}

BENCHMARK(BM_WRPARA)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
