// Maximum-likelihood and least-squares extraction for 100 variables and
// five factors, beside one eigen-decomposition of order 100. An ML call
// costs one eigen-analysis per criterion evaluation (one per Newton step,
// one per halving) and one at the end, besides the Newton systems; the
// counters give its Newton steps and the bound 3 (ITER + 2) in units of
// one eigen-decomposition, to compare with the time of BM_Eigsym100.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/option_blocks.h"
#include "factor/bench_loadings.h"
#include "factor/facalc.h"
#include "factor/facml.h"
#include "numerics/eigsym.h"
#include "numerics/invsym.h"

namespace {

using namespace pellam;

constexpr int kN = 100, kF = 5;

// A correlation matrix of n variables with five factors and a little
// deterministic noise in the loadings, packed.
std::vector<double> correlations(int n) {
  bench::Lcg uniform(24680);
  const std::vector<double> l = bench::grouped_loadings(n, kF, 0.6, 0.1, 0.15, uniform);
  std::vector<double> r;
  for (int i = 0; i < n; ++i) {
    double hi = 0;
    for (int f = 0; f < kF; ++f) hi += l[kF * i + f] * l[kF * i + f];
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      for (int f = 0; f < kF; ++f) s += l[kF * i + f] * l[kF * j + f];
      r.push_back(i == j ? 1.0 : s / std::sqrt(std::max(hi, 1.0)));
    }
  }
  return r;
}

void BM_Eigsym100(benchmark::State& st) {
  const std::vector<double> r = correlations(kN);
  std::vector<double> a(r.size()), w(kN), z(kN * kN), f1(kN), f2(kN);
  for (auto _ : st) {
    a = r;
    int32_t ierr = 0;
    EIGSYM(kN, kN, int32_t(a.size()), a, w, 1, z, f1, f2, ierr);
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK(BM_Eigsym100)->Unit(benchmark::kMillisecond);

void BM_Facml100x5(benchmark::State& st) {
  const std::vector<double> r = correlations(kN);
  std::vector<double> inv = r, w1(kN), w2(kN);
  std::vector<int32_t> ip(kN);
  double logdet = 0, det = 0;
  int32_t ier = 0;
  INVSYM(kN, inv, ip, w1, w2, 1e-10f, -1, "BENCH   ", logdet, det, ier);
  std::vector<double> psi0(kN);
  for (int i = 1; i <= kN; ++i) psi0[i - 1] = std::sqrt(1.0 / inv[i * (i + 1) / 2 - 1]);
  std::vector<double> ri(inv.size()), psi(kN), load(kN * kF), a((kN + 1) * (kN + 2) / 2), v1(kN),
      h(kN), g(kN), v2(kN), s(kN), z(kN * kN);
  int32_t iter = 0, ierr = 0;
  for (auto _ : st) {
    ri = inv;
    psi = psi0;
    z[0] = 500;
    FACML(ri, kN, kF, psi, load, 25, ierr, a, v1, h, g, v2, s, z, iter, 1e-4f, -6);
    benchmark::DoNotOptimize(load.data());
  }
  st.counters["ITER"] = iter;
  st.counters["IERR"] = ierr;
  st.counters["eig_bound"] = 3.0 * (iter + 2);
}
BENCHMARK(BM_Facml100x5)->Unit(benchmark::kMillisecond);

void BM_LeastSquares100x5(benchmark::State& st) {
  const std::vector<double> r = correlations(kN);
  std::vector<double> rs(kN), cs(kN), load(kN * kN), v1(kN), v2(kN), ce(kN), wm(r.size()),
      eig(kN), comm(kN), v3(kN), ev(kN * kN), sc(kN), saved((kN + 1) * (kN + 2) / 2), fr(kN);
  std::vector<char> labels(32 * 3 * kN, ' ');
  std::vector<int32_t> itemno(kN, 1);
  for (auto _ : st) {
    DATDES.IVB = kN;
    FACINF.METHOD = 4;
    FACINF.FACTORS = kF;
    RUNOPT.ERRCODE = 0;
    int64_t count = 0;
    FACALC(r, rs, cs, load, v1, v2, labels, ce, wm, eig, comm, v3, ev, sc, saved, fr, false,
           itemno, 2 * kN, count);
    benchmark::DoNotOptimize(load.data());
  }
}
BENCHMARK(BM_LeastSquares100x5)->Unit(benchmark::kMillisecond);

}  // namespace
