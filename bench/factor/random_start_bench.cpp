// The gradient-projection searches for 100 variables and 6 factors: geomin
// (rotation code 9) and the target stage, 100 random starts each. Every
// benchmark also times, in the same run, the reference operation of one
// step: one p x m x m product (L = A T^-1') and one m x m inversion. The
// counters give the criterion evaluations of one search, the time per
// evaluation (the whole search divided by its evaluations, so the
// projection, the trial and the bookkeeping count in), the time of the
// reference operation, their ratio, and the heap allocations made during
// the searches (expected 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "data/fmrg.h"
#include "factor/bench_loadings.h"
#include "factor/mlprod.h"
#include "factor/random_start.h"

// The allocation counter: the global operator new counts and forwards to
// malloc. (GCC takes the pairing of the replaced operators with malloc and
// free for a mismatch once they are inlined.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace pellam;

constexpr int kP = 100, kM = 6;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Loadings of six correlated group factors with deterministic noise.
std::vector<double> loadings() {
  std::vector<double> a(kP * kM);
  bench::Lcg uniform(97531);
  for (int k = 0; k < kM; ++k)
    for (int i = 0; i < kP; ++i)
      a[k * kP + i] = (i % kM == k ? 0.55 : 0.05) + 0.2 * (uniform() - 0.5);
  return a;
}

// Seconds of one reference operation: L = A T^-1' (MLFFTR) and T^-1 by
// PSEUDO, averaged over many repetitions.
double reference_seconds(const std::vector<double>& A) {
  std::vector<double> T(kM * kM), Ti(kM * kM), L(kP * kM);
  for (int k = 0; k < kM; ++k)
    for (int i = 0; i < kM; ++i) T[k * kM + i] = i == k ? 1.0 : 0.1 / (1 + i + k);
  constexpr int reps = 20000;
  double sink = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < reps; ++r) {
    int32_t info = 0;
    T[0] = 1.0 + 1e-9 * r;
    PSEUDO(kM, kM, T, Ti, {}, {}, {}, {}, {}, info);
    MLFFTR(A, Ti, L, kM, kP, kM);
    sink += L[r % (kP * kM)];
  }
  benchmark::DoNotOptimize(sink);
  return seconds_since(t0) / reps;
}

// One search: 100 random starts of the oblique descent with criterion C.
void search(benchmark::State& state, const GpCriterion& C) {
  const std::vector<double> A = loadings();
  const double ref = reference_seconds(A);
  GpStore store(kP, kM);
  GpWork W = store.work();
  std::vector<double> T(kM * kM);
  long evaluations = 0, allocations = 0;
  double seconds = 0;
  for (auto _ : state) {
    reset_fmrg();
    const long before = g_allocations.load();
    const auto t0 = std::chrono::steady_clock::now();
    for (int start = 0; start < 100; ++start) {
      QRANDM(kM, kM, T, W.Tt, W.v, W.M);
      evaluations += gp_oblique_descent(kP, kM, A, T, C, W).evaluations;
    }
    seconds += seconds_since(t0);
    allocations += g_allocations.load() - before;
  }
  const double per_eval = seconds / double(evaluations);
  state.counters["evaluations"] = double(evaluations) / double(state.iterations());
  state.counters["per_eval_us"] = per_eval * 1e6;
  state.counters["reference_us"] = ref * 1e6;
  state.counters["ratio"] = per_eval / ref;
  state.counters["allocations"] = double(allocations);
}

void BM_GeominSearch(benchmark::State& state) {
  GpCriterion C;
  C.code = 9;
  search(state, C);
}
BENCHMARK(BM_GeominSearch)->Unit(benchmark::kMillisecond);

void BM_TargetSearch(benchmark::State& state) {
  // The target: the loadings with the small ones set to zero, those cells
  // specified, the others free.
  static const std::vector<double> A = loadings();
  static std::vector<double> H(A.size()), Wt(A.size());
  for (std::size_t i = 0; i < A.size(); ++i) {
    Wt[i] = std::fabs(A[i]) >= 0.3 || std::fabs(A[i]) < 0.1 ? 1.0 : 0.0;
    H[i] = std::fabs(A[i]) >= 0.3 ? A[i] : 0.0;
  }
  GpCriterion C;
  C.code = 0;
  C.H = H;
  C.W = Wt;
  search(state, C);
}
BENCHMARK(BM_TargetSearch)->Unit(benchmark::kMillisecond);

}  // namespace
