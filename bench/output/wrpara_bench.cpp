// wrpara_bench.cpp: the item parameter file with its Hessian block (SAVE
// CONTENT 3, text form) for a 2PL model of 30 items and 10^4 cases (every
// case its own pattern row) on 15 nodes, against one gradient evaluation
// of the same likelihood (GIRTGDN1). The Hessian takes NFRCE + 1 = 61
// gradients, so WRPARA should cost about 61 gradients; the writing itself
// (the same file without the Hessian, CONTENT 2) is a few per cent of it.
// Counters: grad_ms, file_ms (CONTENT 2) and the ratio to one gradient.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "likelihood/girtgdn.h"
#include "output/wrpara.h"
#include "runtime/rt.h"

namespace {

using namespace pellam;

void BM_WRPARA(benchmark::State& state) {
  bench::reset_all();
  bench::Model m = bench::two_pl(30, 10000, 15, 42);
  NTOTAL = DATDES.NNN;
  const std::string labels(32 * 30, 'L');
  const std::vector<int32_t> indx = bench::item_list(30);
  const std::vector<double> COV;
  std::vector<double> H(std::size_t(PARVAL.NFRCE) * std::size_t(PARVAL.NFRCE));
  std::vector<double> G(m.X.size());
  const auto file = std::filesystem::temp_directory_path() / "pellam_wrpara_bench.txt";
  rt::open_memory(3);
  SAVOPT.TYPE = 1;
  bench::Stopwatch tg, tw;
  for (int k = 0; k < 5; ++k) tg.time([&] { GIRTGDN1(PARVAL.NFRCE, m.X, G, m.IY); });
  SAVOPT.CONTENT = 2;
  for (int k = 0; k < 5; ++k) {
    SAVEFN[0] = file.string();
    tw.time([&] { WRPARA(m.X, indx, labels, 1000.0, H, m.IY, COV); });
  }
  SAVOPT.CONTENT = 3;
  for (auto _ : state) {
    SAVEFN[0] = file.string();
    WRPARA(m.X, indx, labels, 1000.0, H, m.IY, COV);
    benchmark::DoNotOptimize(H.data());
  }
  state.counters["grad_ms"] = 1e3 * tg.mean();
  state.counters["file_ms"] = 1e3 * tw.mean();
  rt::close(3);
  std::filesystem::remove(file);
}

BENCHMARK(BM_WRPARA)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
