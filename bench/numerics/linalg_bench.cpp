// Timings of the symmetric inverses (DPINV, INVSYM) and the symmetric
// eigenproblem (EIGSYM) on positive definite matrices of growing order.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/units.h"
#include "numerics/dpinv.h"
#include "numerics/eigsym.h"
#include "numerics/invsym.h"
#include "runtime/rt.h"

namespace {

// A well-conditioned packed positive definite matrix of order n.
std::vector<double> packed_pd(int n) {
  // The lower triangle is stored row by row, n(n+1)/2 values: order 3 takes 6, in the order (1,1),
  // (2,1), (2,2), (3,1), (3,2), (3,3).
  std::vector<double> a(static_cast<std::size_t>(n) * (n + 1) / 2);
  std::size_t k = 0;
  // Off-diagonal values are at most 0.5 in size, so those of a row sum to at most (n-1)/2, below
  // the diagonal n+1. This dominance makes the matrix positive definite and keeps its condition
  // number below 3: for n = 50 the eigenvalues lie between 26.5 and 75.5.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) a[k++] = i == j ? n + 1.0 : std::cos(0.37 * i * j) * 0.5;
  return a;
}

void BM_DPINV(benchmark::State& state) {
  const int n = int(state.range(0));
  rt::open_memory(pellam::UNIT_LISTING);
  const auto a0 = packed_pd(n);
  std::vector<double> a(a0.size()), w(n);
  for (auto _ : state) {
    state.PauseTiming();
    // The call gets a writable, so each iteration starts again from a0; the pause keeps this copy
    // out of the time.
    a = a0;
    state.ResumeTiming();
    double det = 0;
    int32_t ier = 0;
    pellam::DPINV(n, a, w, 1e-10, det, ier, 0, "BENCH");
    benchmark::DoNotOptimize(a.data());
  }
}

void BM_INVSYM(benchmark::State& state) {
  const int n = int(state.range(0));
  rt::open_memory(pellam::UNIT_LISTING);
  const auto a0 = packed_pd(n);
  std::vector<double> a(a0.size()), w(n), d(n);
  std::vector<int32_t> ip(n);
  for (auto _ : state) {
    state.PauseTiming();
    a = a0;
    state.ResumeTiming();
    double logdet = 0, det = 0;
    int32_t ier = 0;
    pellam::INVSYM(n, a, ip, w, d, 1e-10f, -1, "BENCH", logdet, det, ier);
    benchmark::DoNotOptimize(a.data());
  }
}

void BM_EIGSYM(benchmark::State& state) {
  const int n = int(state.range(0));
  const int matz = int(state.range(1));
  const auto a0 = packed_pd(n);
  // The cast widens n before the product. The n x n array z is allocated for both values of matz.
  std::vector<double> a(a0.size()), w(n), z(static_cast<std::size_t>(n) * n), f1(n), f2(n);
  for (auto _ : state) {
    state.PauseTiming();
    a = a0;
    state.ResumeTiming();
    int32_t ierr = 0;
    pellam::EIGSYM(n, n, int32_t(a.size()), a, w, matz, z, f1, f2, ierr);
    benchmark::DoNotOptimize(w.data());
  }
}

}  // namespace

BENCHMARK(BM_DPINV)->Arg(50)->Arg(200)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_INVSYM)->Arg(50)->Arg(200)->Arg(600)->Unit(benchmark::kMillisecond);
// Each pair is the order and matz, so both settings are timed at the same order.
BENCHMARK(BM_EIGSYM)->Args({100, 0})->Args({100, 1})->Args({500, 0})->Args({500, 1})
    ->Unit(benchmark::kMillisecond);
