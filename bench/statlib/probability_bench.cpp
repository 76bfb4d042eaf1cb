// The library's p-values: the F tail over growing denominator degrees of
// freedom (large t-tests, analyses of variance and Spearman p-values), and the
// upper incomplete gamma ratio through each of its methods.
#include <benchmark/benchmark.h>

#include <cmath>

#include "probability.h"

namespace {

using namespace tabulon;

// F near the 5% point of F(1, df2) and a few values around it.
void BM_fTailProbability(benchmark::State& state) {
  const int df2 = int(state.range(0));
  const double F[] = {0.5, 2.0, 3.0, 3.84, 6.6, 12.0};
  for (auto _ : state) {
    double sum = 0;
    for (int df1 : {1, 3, 10})
      for (double f : F) sum += fTailProbability(df1, df2, f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 18);
}
BENCHMARK(BM_fTailProbability)->RangeMultiplier(10)->Range(100, 100000000);

// One (a, x) pair per method: a = 0.5, small a and x, small a by the continued
// fraction, half-integer sums, Taylor series, continued fraction, asymptotic
// expansion, Temme's expansion, Wilson-Hilferty.
void BM_gammaTailProbability(benchmark::State& state) {
  static const double cases[][2] = {{0.5, 2.0},    {0.3, 0.5},     {0.3, 4.0},
                                    {2.5, 3.0},    {4.2, 1.5},     {4.2, 8.0},
                                    {50.0, 120.0}, {1500.0, 1800}, {1500.0, 2200.0}};
  const double* c = cases[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(gammaTailProbability(c[0], c[1]));
}
BENCHMARK(BM_gammaTailProbability)->DenseRange(0, 8);

}  // namespace
