// lbfgsb_bench.cpp: the bound-constrained solver's own cost per iteration,
// without the evaluations of F and G, on the extended Rosenbrock function
// (n = 10^3 and 10^5) from (-1.2, 1, -1.2, 1, ...), without bounds and with
// every variable boxed in [-2, 2]. Only the time spent inside SETULB is
// counted; the counter "per_iter" is that time divided by the iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "optim/setulb.h"
#include "optim/taskword.h"

namespace {

void rosen(const std::vector<double>& x, double& f, std::vector<double>& g) {
  f = 0.0;
  for (std::size_t i = 0; i + 1 < x.size(); i += 2) {
    double t = x[i + 1] - x[i] * x[i];
    f += 100.0 * t * t + (1.0 - x[i]) * (1.0 - x[i]);
    g[i] = -400.0 * x[i] * t - 2.0 * (1.0 - x[i]);
    g[i + 1] = 200.0 * t;
  }
}

void BM_SetulbExtendedRosenbrock(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const bool boxed = state.range(1) != 0;
  const int32_t m = 5;
  std::vector<double> x(n), l(n, -2.0), u(n, 2.0), g(n), work(pellam::setulb_work_size(n, m));
  std::vector<int32_t> nbd(n, boxed ? 2 : 0), iwork(3 * static_cast<std::size_t>(n));
  std::string task, lstask;
  bool lstate[4];
  int32_t istate[44];
  double dstate[29];
  double f = 0.0;
  int64_t iterations = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) x[i] = i % 2 == 0 ? -1.2 : 1.0;
    pellam::set_word(task, "START");
    double spent = 0.0;
    for (;;) {
      auto t0 = std::chrono::steady_clock::now();
      pellam::SETULB(n, m, x, l, u, nbd, f, g, 1e7, 1e-5, work, iwork, task, -1, lstask, lstate,
                     istate, dstate);
      spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (pellam::word_starts(task, "FG")) {
        rosen(x, f, g);
      } else if (!pellam::word_starts(task, "NEW_X")) {
        break;
      }
    }
    iterations += istate[29];
    seconds += spent;
    state.SetIterationTime(spent);
    benchmark::DoNotOptimize(f);
  }
  state.counters["iterations"] = static_cast<double>(iterations) / state.iterations();
  state.counters["per_iter"] = iterations > 0 ? seconds / iterations : 0.0;
}

BENCHMARK(BM_SetulbExtendedRosenbrock)
    ->ArgsProduct({{1000, 100000}, {0, 1}})
    ->ArgNames({"n", "boxed"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
