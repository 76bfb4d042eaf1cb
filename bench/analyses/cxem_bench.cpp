// cxem_bench.cpp: latent class EM iterations (M-step and E-step) over
// 40 binary items and 5 classes, for 2000 and 4000 patterns: the time should
// grow linearly in the patterns.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "analyses/cxem.h"

namespace {

// Draws random binary patterns and random class memberships, then times blocks of 100 EM cycles on
// them. PARAMET comes first in a cycle because the start is given as memberships in fit.H, not as
// parameters. The fit is not reset between benchmark iterations, so each block continues from the
// previous one.
void BM_LatentClassIterations(benchmark::State& state) {
  using namespace pellam;
  LatentClassLayout lay;
  lay.NPAT = int32_t(state.range(0));
  lay.IVB = 40;
  lay.NCLASS = 5;
  for (int j = 1; j <= 40; ++j) lay.OB.push_back(j);
  std::mt19937 gen(7);
  std::vector<int32_t> IY(std::size_t(lay.NPAT) * 41);
  for (int i = 0; i < lay.NPAT; ++i) {
    for (int j = 0; j < 40; ++j) IY[std::size_t(i + lay.NPAT * j)] = int32_t(gen() & 1u);
    IY[std::size_t(i + lay.NPAT * 40)] = 1;
  }
  lay.N = lay.NPAT;
  std::vector<double> Y;
  LatentClassFit fit;
  // Must precede the loop below, which writes into fit.H by index.
  size_fit(lay, fit);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < lay.NPAT; ++i) {
    double s = 0.0;
    for (int c = 0; c < 5; ++c) s += fit.H[std::size_t(i + lay.NPAT * c)] = u(gen);
    // Scales each pattern's five memberships to sum to 1, as class probabilities must.
    for (int c = 0; c < 5; ++c) fit.H[std::size_t(i + lay.NPAT * c)] /= s;
  }
  for (auto _ : state) {
    for (int it = 0; it < 100; ++it) {
      PARAMET(lay, IY, Y, fit);
      DISTRIB(lay, IY, Y, fit);
    }
    benchmark::DoNotOptimize(fit.loglik);
  }
}
BENCHMARK(BM_LatentClassIterations)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
