// hs_bench.cpp: whole solves of the SQP solver: HS71 (4 variables, one
// equality, one inequality, bounds 1..5) from its standard start, and a
// convex quadratic of 200 variables, sum (x_i - c_i)^2 + (sum x_i)^2 with
// every variable boxed in [0, 1]. BM_ZeroFixedLimitTables measures what a
// solver sized by its limits would clear once per solve (the MAXN x MAXRESTR
// gradient and decomposition tables and the MAXN x MAXN quasi-Newton
// matrix): an HS71 solve should cost less than 1% of it.
#include <benchmark/benchmark.h>

#include <vector>

#include "DONLP2/donlp2.h"
#include "DONLP2/o8.h"
#include "DONLP2/problem.h"

namespace {

using namespace pellam;

// Each problem struct describes itself through the O8Problem overrides: SETUP0 writes sizes, start
// point and UNITGRAD rows into the shared O8 record, and the other methods return values and
// gradients on request. solve_bench points O8.problem at one of them before it calls DONLP2, and
// reads the outcome back from O8. An inequality holds when its value is at least zero. The
// numbering of the bounds in SETUP0 must match the one that EG and EGRADG decode, or a bound would
// be paired with another one's gradient.
struct HS71 : O8Problem {
  void SETUP0() override {
    O8.N = 4;
    O8.NH = 1;
    O8.NG = 9;
    const double x0[] = {1.0, 5.0, 5.0, 1.0};
    for (int32_t i = 1; i <= 4; ++i) O8.X[i] = x0[i - 1];
    for (int32_t k = 1; k <= 4; ++k) {
      for (int32_t s = 0; s < 2; ++s) {
        // The equality is restriction 1 and the product inequality restriction 2, so the bounds
        // start at 3: k = 1 gives r = 3 (lower) and 4 (upper), and k = 4 ends at 10 = NH + NG. EG
        // sees the same bound as I = r - NH.
        const int32_t r = O8.NH + 1 + 2 * k - 1 + s;
        O8.UNITGRAD(1, r) = 1;
        O8.UNITGRAD(2, r) = k;
        O8.UNITGRAD(3, r) = s == 0 ? 1 : -1;
      }
    }
  }
  void EF(Vec1 x, double& f) override {
    O8.NFEVAL += 1;
    f = x(1) * x(4) * (x(1) + x(2) + x(3)) + x(3);
  }
  void EGRADF(Vec1 x, Vec1 g) override {
    g(1) = x(4) * (2 * x(1) + x(2) + x(3));
    g(2) = x(1) * x(4);
    g(3) = x(1) * x(4) + 1;
    g(4) = x(1) * (x(1) + x(2) + x(3));
  }
  void EH(int32_t, Vec1 x, double& h) override {
    h = x(1) * x(1) + x(2) * x(2) + x(3) * x(3) + x(4) * x(4) - 40;
  }
  void EGRADH(int32_t, Vec1 x, Vec1 g) override {
    for (int32_t i = 1; i <= 4; ++i) g(i) = 2 * x(i);
  }
  void EG(int32_t I, Vec1 x, double& g) override {
    if (I == 1) {
      g = x(1) * x(2) * x(3) * x(4) - 25;
    } else {
      // I = 1 is taken, so variable k has I = 2k below and 2k + 1 above: I = 7 gives k = 3, upper
      // = 1 and g = 5 - x(3).
      const int32_t k = I / 2, upper = I % 2;
      g = upper ? 5.0 - x(k) : x(k) - 1.0;
    }
  }
  void EGRADG(int32_t I, Vec1 x, Vec1 g) override {
    for (int32_t i = 1; i <= 4; ++i) g(i) = 0.0;
    if (I == 1) {
      g(1) = x(2) * x(3) * x(4), g(2) = x(1) * x(3) * x(4), g(3) = x(1) * x(2) * x(4),
      g(4) = x(1) * x(2) * x(3);
    } else {
      g(I / 2) = I % 2 ? -1.0 : 1.0;
    }
  }
};

struct BoxedQuadratic : O8Problem {
  static constexpr int32_t n = 200;
  // The targets run from -0.3 (i % 7 = 0) to 1.2 (i % 7 = 6), so some lie outside the box on
  // either side.
  static double c(int32_t i) { return (i % 7) * 0.25 - 0.3; }
  void SETUP0() override {
    O8.N = n;
    O8.NH = 0;
    O8.NG = 2 * n;
    for (int32_t i = 1; i <= n; ++i) O8.X[i] = 0.5;
    for (int32_t k = 1; k <= n; ++k)
      for (int32_t s = 0; s < 2; ++s) {
        const int32_t r = 2 * k - 1 + s;
        O8.UNITGRAD(1, r) = 1;
        O8.UNITGRAD(2, r) = k;
        O8.UNITGRAD(3, r) = s == 0 ? 1 : -1;
      }
  }
  void EF(Vec1 x, double& f) override {
    double s = 0.0;
    f = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      f += (x(i) - c(i)) * (x(i) - c(i));
      s += x(i);
    }
    f += s * s;
  }
  void EGRADF(Vec1 x, Vec1 g) override {
    double s = 0.0;
    for (int32_t i = 1; i <= n; ++i) s += x(i);
    // The sum must be complete first, since the derivative of s * s adds the same 2s to every
    // component.
    for (int32_t i = 1; i <= n; ++i) g(i) = 2 * (x(i) - c(i)) + 2 * s;
  }
  void EH(int32_t, Vec1, double& h) override { h = 0.0; }
  void EGRADH(int32_t, Vec1, Vec1) override {}
  void EG(int32_t I, Vec1 x, double& g) override {
    // Without a general inequality ahead of them, the bounds pair up from 1: I = 3 and I = 4 both
    // give k = 2, odd for the lower bound.
    const int32_t k = (I + 1) / 2;
    g = I % 2 ? x(k) : 1.0 - x(k);
  }
  void EGRADG(int32_t I, Vec1, Vec1 g) override {
    for (int32_t i = 1; i <= n; ++i) g(i) = 0.0;
    g((I + 1) / 2) = I % 2 ? 1.0 : -1.0;
  }
};

template <class P>
void solve_bench(benchmark::State& state) {
  P p;
  std::vector<double> x(801);
  double f = 0.0;
  for (auto _ : state) {
    O8.problem = &p;
    DONLP2(Vec1(x.data() + 1, 800), f);
    benchmark::DoNotOptimize(f);
  }
  // p ends with this function, so the global pointer to it must not outlive the call.
  O8.problem = nullptr;
  state.counters["optite"] = O8.OPTITE;
  state.counters["iterations"] = O8.ITERNO;
}

void BM_SolveHS71(benchmark::State& state) { solve_bench<HS71>(state); }
BENCHMARK(BM_SolveHS71)->Unit(benchmark::kMicrosecond);

void BM_SolveBoxedQuadratic200(benchmark::State& state) { solve_bench<BoxedQuadratic>(state); }
BENCHMARK(BM_SolveBoxedQuadratic200)->Unit(benchmark::kMillisecond);

void BM_ZeroFixedLimitTables(benchmark::State& state) {
  std::vector<double> grad(static_cast<std::size_t>(MAXN) * MAXRESTR), qr(grad.size()),
      qn(static_cast<std::size_t>(MAXN) * MAXN);
  for (auto _ : state) {
    std::fill(grad.begin(), grad.end(), 0.0);
    std::fill(qr.begin(), qr.end(), 0.0);
    std::fill(qn.begin(), qn.end(), 0.0);
    benchmark::DoNotOptimize(grad.data());
    benchmark::DoNotOptimize(qr.data());
    benchmark::DoNotOptimize(qn.data());
  }
}
BENCHMARK(BM_ZeroFixedLimitTables)->Unit(benchmark::kMicrosecond);

}  // namespace
