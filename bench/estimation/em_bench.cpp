// em_bench.cpp: cost of one EM cycle (E-step, item M-steps and the stop
// test by the marginal likelihood, the default) of the one-dimensional EM
// on a 2PL of 30 items and a graded model of 20 items with 5 categories,
// 2*10^4 cases, 15 nodes (BM_EmCycle), and of the EM over the product grid
// (EM_M) on a 2PL of 16 items, 8 on each of two independent dimensions,
// 4000 cases, 15 x 15 points (BM_EmCycleTwoDims), and the same with their
// correlation estimated (BM_EmCycleCorrelated). Each run makes 5 cycles
// from the start values; counter ms_cycle is the time per cycle, cpu_ms_cycle
// the processor time of the thread per cycle (the steadier figure on a
// loaded machine). The window
// lines of the cycles are sent to /dev/null while a run is timed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "estimation/em1.h"
#include "estimation/em_m.h"
#include "likelihood/prob_arrays.h"

namespace {

using namespace pellam;

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

double logistic(double z) { return 1.0 / (1.0 + std::exp(-z)); }

struct Model {
  std::vector<double> X;
  std::vector<int32_t> IY;
};

// DIMS 1: items on one dimension; 2: the first half of the items on the
// first dimension, the rest on the second (correlation 0.5 in the data, an
// independent product grid in the model, or with CORRELATED the correlation
// a free parameter).
void build(bool graded, Model& m, int32_t dims = 1, bool correlated = false) {
  bench::reset_all();
  const int32_t J = dims == 2 ? 16 : graded ? 20 : 30;
  const int32_t N = dims == 2 ? 4000 : 20000, Q = 15;
  const int32_t M = graded ? 5 : 2;
  bench::one_group(J, M, dims, N);
  bench::normal_grid(Q);
  TECOPT.CMETHOD = 2;
  TECOPT.CONVCR = 0.0f;
  TECOPT.ITENOR = 5;
  std::mt19937_64 rng(7);
  std::vector<double> a, b;
  bench::draw_items(J, rng, a, b);
  m.X.clear();
  for (int32_t j = 1; j <= J; ++j) {
    bench::item(j, M, graded ? 4 : 12);
    for (int32_t k = 1; k <= M - 1; ++k) bench::put(m.X, j, k + 2, 0.0);
    bench::put(m.X, j, M + 2 + (dims == 2 && j > J / 2 ? 2 : 1), 0.0);
  }
  if (correlated) {
    FACINF.VARFORM = 1;
    PATTERN_MATRIX.RPATMX[0] = PATTERN_MATRIX.RPATMX[2] = -1;
    m.X.push_back(0.0);
    PATTERN_MATRIX.RPATMX[1] = int32_t(m.X.size());
  }
  PARVAL.NFRCE = int32_t(m.X.size());
  std::uniform_real_distribution<double> U(0.0, 1.0);
  std::normal_distribution<double> Z(0.0, 1.0);
  double t1 = 0.0, t2 = 0.0;
  m.IY = bench::pattern_table(N, J, [&](int32_t, int32_t j) {
    if (j == 0) {
      t1 = Z(rng);
      t2 = dims == 2 ? 0.5 * t1 + std::sqrt(0.75) * Z(rng) : 0.0;
    }
    const double t = dims == 2 && j >= J / 2 ? t2 : t1;
    int32_t y = 0;
    const double u = U(rng);
    for (int32_t k = 0; k < M - 1; ++k)
      if (u < logistic(a[std::size_t(j)] * (t - b[std::size_t(j)] + 0.75 * (M - 2) / 2 - 0.75 * k)))
        ++y;
    return y;
  });
}

template <int Dims, bool Correlated = false>
void em_cycles(benchmark::State& state) {
  Model m;
  build(state.range(0) != 0, m, Dims, Correlated);
  std::vector<double> X(m.X.size()), FVAL(2);
  double t = 0.0, cpu = 0.0, F = 0.0;
  int64_t cycles = 0;
  const int devnull = ::open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    std::fflush(stdout);
    const int saved = ::dup(1);
    ::dup2(devnull, 1);
    int32_t NITER = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = thread_seconds();
    if (Dims == 1)
      EM1(X, FVAL, NITER, m.IY, {});
    else
      EM_M(X, FVAL, NITER, m.IY, {});
    t += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += thread_seconds() - c0;
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    cycles += NITER;
    F = FVAL[0];
  }
  ::close(devnull);
  state.counters["ms_cycle"] = 1e3 * t / double(cycles);
  state.counters["cpu_ms_cycle"] = 1e3 * cpu / double(cycles);
  state.counters["F"] = F;
}

void BM_EmCycle(benchmark::State& state) { em_cycles<1>(state); }
void BM_EmCycleTwoDims(benchmark::State& state) { em_cycles<2>(state); }
void BM_EmCycleCorrelated(benchmark::State& state) { em_cycles<2, true>(state); }

BENCHMARK(BM_EmCycle)->Arg(0)->Arg(1)->ArgName("graded")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmCycleTwoDims)->Arg(0)->ArgName("graded")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmCycleCorrelated)->Arg(0)->ArgName("graded")->Unit(benchmark::kMillisecond);

}  // namespace
