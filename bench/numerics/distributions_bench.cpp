// Normal tail areas and normal deviates: the inner calls of the polychoric
// correlations and the Monte Carlo estimators.
#include <benchmark/benchmark.h>

#include <vector>

#include "numerics/dcdflib.h"
#include "numerics/normal.h"
#include "numerics/ranlib.h"

namespace {

using namespace pellam;

constexpr int kCalls = 1000000;
constexpr int kDraws = 10000000;

// Arguments spread over both tails and the centre.
double argument(int i) { return -9.0 + 18.0 * (i % 1000) / 999.0; }

void BM_ALNORM(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0;
    // The arguments repeat every 1000 calls, an even period, so each value always meets the same
    // flag: -9 (i = 0) is asked with false, 9 (i = 999) with true.
    for (int i = 0; i < kCalls; ++i) sum += ALNORM(argument(i), (i & 1) != 0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ALNORM)->Unit(benchmark::kMillisecond);

void BM_CUMNOR(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kCalls; ++i) {
      double r, c;
      CUMNOR(argument(i), r, c);
      // Adding both tails keeps each result in use.
      sum += r + c;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_CUMNOR)->Unit(benchmark::kMillisecond);

void BM_SNORM(benchmark::State& state) {
  // Reset once before the loop, so later iterations continue the random stream instead of
  // replaying it.
  reset_ranlib();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kDraws; ++i) sum += SNORM();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_SNORM)->Unit(benchmark::kMillisecond);

void BM_GENMN(benchmark::State& state) {
  // 10^7 deviates as 2.5 million draws of a 4-variate normal.
  reset_ranlib();
  std::vector<double> mean = {0.0, 0.5, -0.5, 1.0};
  std::vector<double> cov = {1.0, 0.3, 0.2, 0.1, 0.3, 1.0, 0.3, 0.2,
                             0.2, 0.3, 1.0, 0.3, 0.1, 0.2, 0.3, 1.0};
  // The parameter array holds the dimension, 4 means and the 10 entries of the triangular factor:
  // 4 * 7 / 2 + 1 = 15.
  std::vector<double> parm(4 * 7 / 2 + 1), x(4), work(4);
  // The covariance is factored here, outside the timed loop, so only the draws are measured.
  SETGMN(mean, cov, 4, parm);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kDraws / 4; ++i) {
      GENMN(parm, x, work);
      sum += x[0] + x[3];
    }
    benchmark::DoNotOptimize(sum);
  }
  // Counted in single deviates, four to a draw, so the rate compares directly with that of SNORM.
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_GENMN)->Unit(benchmark::kMillisecond);

}  // namespace
