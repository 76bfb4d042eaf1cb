// pcurve_bench.cpp: the latent-density curve files over 1000 and 100 000
// grid points (density, standardisation, resampling and the three files).
// The time per point should be about the same at both sizes: every step is
// one pass over the grid with a forward-moving pointer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "core/option_blocks.h"
#include "output/pcurve.h"
#include "runtime/rt.h"

namespace {

void BM_PCURVE(benchmark::State& state) {
  using namespace pellam;
  const auto dir = std::filesystem::temp_directory_path() / "pellam_pcurve_bench";
  std::filesystem::create_directories(dir);
  MODELFN = (dir / "bench.txt").string();
  MLRCOM.BSP = 3;
  MLRCOM.KNOTS = 12;
  for (int32_t k = 1; k <= 12; ++k) MLRCOM.IKNOTS[std::size_t(k - 1)] = k;
  RUNOPT.THRANGE = 4.0;
  const std::vector<double> X = {2.6, 2.2, 1.5, 1.1, 0.2, 0.4, -0.3, -0.9, -1.2, -1.9, -2.4, -3.0};
  rt::open_memory(3);
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) PCURVE(X, n);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  rt::close(3);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PCURVE)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
