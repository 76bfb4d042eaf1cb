// EFAC extraction for 100 variables and 5 factors: the whole call, the
// smoothing step alone (SMUTHR) and the iteration alone from the same
// start. The counters give the iterations of one call, the decompositions
// per iteration (at most five: the step halvings), the time per iteration
// (wall and processor) and the smoothing step's share of the whole call.
//
// On this matrix the iteration does not converge: the largest eigenvalue
// of R is 38.9, so a gradient step on T is stable only for alpha below
// 2/38.9 = 0.051, while the smallest step the halving tries is 0.0625 and
// is taken even when the criterion rises. The criterion settles into a
// cycle of two values and all 1000 iterations run, nearly every one with
// five decompositions of a 105 x 100 matrix.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "core/option_blocks.h"
#include "factor/bench_loadings.h"
#include "factor/efac.h"

namespace {

using namespace pellam;

constexpr int kN = 100, kF = 5;

// A correlation matrix with five correlated factors and a little
// deterministic noise, packed.
std::vector<double> correlations(int n) {
  return bench::grouped_correlations(n, 5, 2468, 0.6, 0.1, 0.15);
}

struct Arrays {
  int N, F, M;
  std::vector<double> RW, L, B, T, E, BN, TN, TT, D, U, V, SV, WK;
  Arrays(int n, int f)
      : N(n), F(f), M(n + f), RW(n * (n + 1) / 2), L(n * n), B(n * M), T(M * n), E(n * M),
        BN(n * M), TN(M * n), TT(M * n), D(M * n), U(M * n), V(n * n), SV(n),
        WK(std::size_t(efac_work_doubles(n, f))) {}
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double cpu_seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// DSVDC, counted.
int64_t svd_calls = 0;
void counted_svd(std::span<double> X, int32_t LDX, int32_t N, int32_t P, std::span<double> S,
                 std::span<double> E, std::span<double> U, int32_t LDU, std::span<double> V,
                 int32_t LDV, std::span<double> WORK, int32_t JOB, int32_t& INFO) {
  ++svd_calls;
  DSVDC(X, LDX, N, P, S, E, U, LDU, V, LDV, WORK, JOB, INFO);
}

void BM_Efac(benchmark::State& state) {
  TECOPT = Tecopt{};
  const std::vector<double> R = correlations(kN);
  Arrays a(kN, kF);
  std::vector<double> w(kN);
  double smooth = 0, iterate = 0, iterate_cpu = 0;
  svd_calls = 0;
  int32_t ierr = 0, iter = 0;
  for (auto _ : state) {
    // The two parts of one EFAC call, timed apart.
    auto t0 = std::chrono::steady_clock::now();
    std::vector<double>& RW = a.RW;
    RW = R;
    int32_t status = 0;
    int64_t need = 0;
    bool flag = false;
    SMUTHR(RW, kN, a.V, status, a.WK, int64_t(a.WK.size()), need, flag);
    std::copy_n(a.WK.begin(), kN, w.begin());
    smooth += seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_seconds();
    efac_iterate(R, a.RW, kN, kF, a.M, a.L, a.B, a.T, a.E, a.BN, a.TN, a.TT, a.D, a.U, a.V, a.SV,
                 w, a.WK, ierr, iter, -1, counted_svd);
    iterate_cpu += cpu_seconds() - c0;
    iterate += seconds_since(t0);
  }
  const double runs = double(state.iterations());
  state.counters["iterations"] = iter;
  state.counters["ierr"] = ierr;
  state.counters["ms_per_iteration"] = 1e3 * iterate / runs / std::max(iter, 1);
  state.counters["cpu_ms_per_iteration"] = 1e3 * iterate_cpu / runs / std::max(iter, 1);
  state.counters["svds_per_iteration"] = double(svd_calls) / runs / std::max(iter, 1);
  state.counters["smoothing_share"] = smooth / (smooth + iterate);
}
BENCHMARK(BM_Efac)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EfacCall(benchmark::State& state) {
  TECOPT = Tecopt{};
  const std::vector<double> R = correlations(kN);
  Arrays a(kN, kF);
  int32_t ierr = 0, iter = 0;
  int64_t count = 0;
  for (auto _ : state)
    EFAC(R, a.RW, kN, kF, a.M, a.L, a.B, a.T, a.E, a.BN, a.TN, a.TT, a.D, a.U, a.V, a.SV, a.WK,
         ierr, iter, -1, int64_t(a.WK.size()), count);
  state.counters["iterations"] = iter;
}
BENCHMARK(BM_EfacCall)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
