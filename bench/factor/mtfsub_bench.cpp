// Minimum-trace factor analysis for 20 and 50 variables: the whole call,
// and its two costs per iteration, one eigen-decomposition of the reduced
// matrix per line-search trial and one quadratic programme. The counters
// give the iterations, trials and programmes of one call and the time of
// each part per iteration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "factor/bench_loadings.h"
#include "factor/mtfsub.h"
#include "factor/qpgen2.h"
#include "numerics/eigsym.h"

namespace {

using namespace pellam;

// A correlation matrix of n variables with three correlated factors and a
// little deterministic noise, packed.
std::vector<double> correlations(int n) {
  return bench::grouped_correlations(n, 3, 12345, 0.6, 0.15, 0.2);
}

void BM_MTFSUB(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto s = correlations(n);
  MtfWork w(n);
  std::vector<double> psi(n);
  std::vector<int32_t> info(4);
  for (auto _ : state) {
    MTFSUB(n, n * (n + 1) / 2, s, w, psi, info);
    benchmark::DoNotOptimize(psi.data());
  }
  state.counters["code"] = info[3];
  state.counters["iterations"] = w.iterations;
  state.counters["trials"] = w.trials;
  state.counters["programmes"] = w.programmes;
}
BENCHMARK(BM_MTFSUB)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);

// One trial of the line search: the eigen-decomposition of S - diag(psi).
void BM_EIGSYM_trial(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto s = correlations(n);
  const int e = n * (n + 1) / 2;
  std::vector<double> a(e), w(n), z(n * n), fv1(n), fv2(n);
  for (auto _ : state) {
    a = s;
    for (int i = 1; i <= n; ++i) a[i * (i + 1) / 2 - 1] -= 0.4;
    int32_t ierr = 0;
    EIGSYM(n, n, e, a, w, 1, z, fv1, fv2, ierr);
    benchmark::DoNotOptimize(z.data());
  }
}
BENCHMARK(BM_EIGSYM_trial)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);

// One programme as an iteration sets it up: three near-equal smallest
// eigenvalues (three equalities) and n bounds on the eigenvalues.
void BM_QPGEN2_programme(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto s = correlations(n);
  const int e = n * (n + 1) / 2;
  std::vector<double> a = s, lam(n), u(n * n), fv1(n), fv2(n);
  for (int i = 1; i <= n; ++i) a[i * (i + 1) / 2 - 1] -= 0.45;
  int32_t ierr = 0;
  EIGSYM(n, n, e, a, lam, 1, u, fv1, fv2, ierr);
  // descending from EIGSYM: column n is the smallest
  const int m = 3, meq = 3, q = meq + n;
  std::vector<double> amat0(n * q), bvec0(q);
  int c = 0;
  for (int l = 2; l <= m; ++l)
    for (int j = 1; j < l; ++j, ++c)
      for (int i = 0; i < n; ++i) amat0[c * n + i] = -u[(n - j) * n + i] * u[(n - l) * n + i];
  for (int k = 1; k <= n; ++k, ++c) {
    for (int i = 0; i < n; ++i) amat0[c * n + i] = -u[(n - k) * n + i] * u[(n - k) * n + i];
    bvec0[c] = -lam[n - k] / 2;
  }
  std::vector<double> d(n * n), dv(n), sol(n), amat(n * q), bvec(q), work(qpgen2_work_size(n, q));
  std::vector<int32_t> iact(q);
  int32_t nact = 0, iter[2];
  for (auto _ : state) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) d[j * n + i] = i == j ? 1.0 : 0.0;
    for (auto& x : dv) x = 1.0;
    amat = amat0;
    bvec = bvec0;
    double crval = 0;
    ierr = 0;
    QPGEN2(d, dv, n, n, sol, crval, amat, bvec, n, q, meq, iact, nact, iter, work, ierr);
    benchmark::DoNotOptimize(sol.data());
  }
  state.counters["active"] = nact;
  state.counters["added"] = iter[0];
}
BENCHMARK(BM_QPGEN2_programme)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
